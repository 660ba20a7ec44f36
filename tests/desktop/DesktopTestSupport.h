// What the window tests share: a working folder per test, the two windows made and ended the way
// the program makes and ends them, the windows aimed at the loopback fake, and a watcher that
// answers the modal boxes the windows raise.
#pragma once

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "FakeService.h"
#include "FmxBrowserFormUnit.h"
#include "Program.h"
#include "TwitterAuthorizeUnit.h"

namespace quillot2::desktoptest {

// The object names of the windows' controls, each constant named after the member of the window
// that holds the control. The windows keep the designer names ("Edit1") as object names, and
// tests and outside checks find the controls by them; a test names a control by what it holds.
// Main window: the tab control and its pages.
constexpr char kTabs[] = "TabControl1";
constexpr char kSetTokensPage[] = "TabItem0";
constexpr char kApi11Page[] = "TabItem1";
constexpr char kApi20Page[] = "TabItem2";
constexpr char kToolsPage[] = "TabItem3";
// "Set tokens"
constexpr char kSetButton[] = "Button13";
constexpr char kPastedConsumerKeyField[] = "Edit22";
constexpr char kPastedConsumerSecretField[] = "Edit21";
constexpr char kPastedBearerTokenField[] = "Edit20";
constexpr char kPastedAccessTokenField[] = "Edit19";
constexpr char kPastedAccessSecretField[] = "Edit18";
constexpr char kPastedClientIdField[] = "Edit24";
constexpr char kPastedClientSecretField[] = "Edit23";
constexpr char kPasteConsumerKeyButton[] = "EditButton5";
constexpr char kPasteConsumerSecretButton[] = "EditButton6";
constexpr char kPasteBearerTokenButton[] = "EditButton7";
constexpr char kPasteAccessTokenButton[] = "EditButton8";
constexpr char kPasteAccessSecretButton[] = "EditButton9";
constexpr char kPasteClientIdButton[] = "EditButton10";
constexpr char kPasteClientSecretButton[] = "EditButton11";
constexpr char kSetNote[] = "Label40";
// "API 1.1 authentication"
constexpr char kStepBox_v1[] = "Layout16";
constexpr char kStartIndicator_v1[] = "Circle1";
constexpr char kGetTokensIndicator_v1[] = "Circle2";
constexpr char kPostIndicator_v1[] = "Circle6";
constexpr char kStartButton_v1[] = "Button1";
constexpr char kGetTokensButton_v1[] = "Button2";
constexpr char kPostButton_v1[] = "Button7";
constexpr char kPinField[] = "Edit9";
constexpr char kPastePinButton[] = "EditButton3";
constexpr char kFailureLine_v1[] = "Label32";
constexpr char kConsumerKeyField[] = "Edit1";
constexpr char kConsumerSecretField[] = "Edit2";
constexpr char kBearerTokenField_v1[] = "Edit15";
constexpr char kAccessTokenField[] = "Edit3";
constexpr char kAccessSecretField[] = "Edit4";
// "API 2.0 authentication"
constexpr char kStepBox_v2[] = "Layout11";
constexpr char kStartIndicator_v2[] = "Circle3";
constexpr char kGetTokensIndicator_v2[] = "Circle4";
constexpr char kPostIndicator_v2[] = "Circle5";
constexpr char kStartButton_v2[] = "Button3";
constexpr char kGetTokensButton_v2[] = "Button4";
constexpr char kPostButton_v2[] = "Button5";
constexpr char kPlainMethodButton[] = "RadioButton1";
constexpr char kS256MethodButton[] = "RadioButton2";
constexpr char kRedirectedAddressField[] = "Edit10";
constexpr char kFailureLine_v2[] = "Label33";
constexpr char kClientIdField[] = "Edit8";
constexpr char kClientSecretField[] = "Edit7";
constexpr char kScopesField[] = "Edit6";
constexpr char kPickScopesButton[] = "EllipsesEditButton1";
constexpr char kRedirectUrlField[] = "Edit5";
constexpr char kShowRedirectButton[] = "EditButton1";
constexpr char kRefreshTokenField[] = "Edit13";
constexpr char kBearerTokenField_v2[] = "Edit12";
constexpr char kBearerObtainedAtField[] = "Edit11";
// "Tools"
constexpr char kNavigateButton[] = "Button6";
constexpr char kAddressBox[] = "ComboEdit1";
constexpr char kPostTweetButton[] = "Button10";
constexpr char kImagePathField[] = "Edit17";
constexpr char kOpenImageButton[] = "EditButton2";
constexpr char kClearImageButton[] = "ClearEditButton1";
constexpr char kTweetTextField[] = "Memo2";
constexpr char kImagePreview[] = "Image1";
constexpr char kPostLog[] = "Memo1";
constexpr char kPostStatus[] = "Label41";
// The scope picker (TScopePicker) and the camera button over the window.
constexpr char kScopePickerPanel[] = "Rectangle12";
constexpr char kScopeGrid[] = "StringGrid1";
constexpr char kApplyButton[] = "Button9";
constexpr char kCancelButton[] = "Button11";
constexpr char kScreenshotButton[] = "SpeedButton1";
// Browser window
constexpr char kAddressField[] = "URLBox";
constexpr char kReloadButton[] = "SpeedButton1";
constexpr char kBrowserArea[] = "BrowserBase";
constexpr char kHintLabel[] = "Label2";

// A fresh folder that is the working directory while it lives.
class TWorkDir {
 public:
  TWorkDir();
  ~TWorkDir();
  QString Path() const { return FDir.path(); }
  QString File(const QString& Name) const { return FDir.filePath(Name); }
  QByteArray Read(const QString& Name) const;  // "" when missing
  bool Write(const QString& Name, const QByteArray& Bytes) const;

 private:
  QTemporaryDir FDir;
  QString FOld;
};

// The program's two windows: the main window (which loads the token files), then the hidden
// browser window; End() closes them as the program does (token files written, client ended).
class TProgram {
 public:
  explicit TProgram(bool Show = true);
  ~TProgram();
  void End();
  TTwitterAuthorizeForm& Main() { return *FMain; }
  TFmxBrowserForm& Browser() { return *FBrowser; }

 private:
  std::unique_ptr<TTwitterAuthorizeForm> FMain;
  std::unique_ptr<TFmxBrowserForm> FBrowser;
};

// Aims every window made from now on at the fake: the client's hosts and trusted roots, the
// default addresses, an off-the-record browser that trusts the test CA (and nothing else the
// engine refused). Undone by the destructor.
class TAimAtFake {
 public:
  explicit TAimAtFake(quillot2::test::FakeService& Fake);
  ~TAimAtFake();
};

// True when the certificate chain the browser engine refused is one the test CA issued for
// 127.0.0.1: the chain ends in the CA itself (same DER octets) or in a certificate that the CA
// signed. Anything else (a self-signed certificate, another CA, a wrong name) is false.
bool IssuedByTestCa(const QList<QByteArray>& ChainDer);

// Member Name of a token JSON text, "" when there is none.
std::string Member(const std::string& Json, const char* Name);

// Answers modal boxes while it lives: each message box is recorded (its text) and answered with
// its button Answer (closed without a button when it has none: "No" for a question); a modal
// dialog of another kind is handed to OnDialog (when set) or rejected. OnMessage, when set, sees
// each box before it is answered (a test takes its picture there).
class TModalWatcher {
 public:
  TModalWatcher();
  ~TModalWatcher();
  QStringList Messages;
  QMessageBox::StandardButton Answer = QMessageBox::Ok;
  std::function<void(QWidget*)> OnDialog;
  std::function<void(QMessageBox*)> OnMessage;

 private:
  QTimer FTimer;
};

// Waits until Condition holds (the event loop runs meanwhile); false on time-out.
bool WaitFor(const std::function<bool()>& Condition, int TimeoutMs = 15000);

// The control of that object name under Root; the test process stops when there is none (a
// renamed control is a fault of its own).
template <class T = QWidget>
T* Find(QWidget& Root, const char* Name) {
  T* W = Root.findChild<T*>(QString::fromLatin1(Name));
  if (!W)
    qFatal("no control named %s of the wanted kind", Name);
  return W;
}

// The step indicators of an API tab of the main window, steps 1 to 3, as "G--": 'G' green (the
// current step), '-' light grey, '?' any other colour.
QString Steps_v1(QWidget& Main);
QString Steps_v2(QWidget& Main);
// Its step buttons as "E--": 'E' enabled, '-' disabled.
QString StepButtons_v1(QWidget& Main);
QString StepButtons_v2(QWidget& Main);

// Common definitions of main() for the window tests: the application is prepared as the program
// prepares it.
// The browser module is the one built with the tests (the test programs do not sit beside it).
#define QUILLOT2_DESKTOP_TEST_MAIN(TestClass)                                           \
  int main(int argc, char** argv) {                                                     \
    PrepareApplication();                                                               \
    QApplication App(argc, argv);                                                       \
    App.setAttribute(Qt::AA_Use96Dpi, true);                                            \
    TFmxBrowserForm::BrowserSetup.ModuleFile = QStringLiteral(QUILLOT2_BROWSER_MODULE); \
    TestClass Test;                                                                     \
    return QTest::qExec(&Test, argc, argv);                                             \
  }

}  // namespace quillot2::desktoptest
