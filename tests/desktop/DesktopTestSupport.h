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

// The fill colour of a step indicator as 32-bit ARGB.
QRgb CircleArgb(const QWidget* Circle);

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
