// The main window of TQuillot2Demo: four tabs in which the user enters the application's keys,
// runs both authorization flows of the client, picks OAuth 2.0 scopes and posts a test tweet. It
// owns the one client object and keeps the keys and tokens in "v1_Tokens.json" and
// "v2_Tokens.json" between runs.
#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "TQuillot2ClassUnit.h"

class QAbstractButton;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QToolButton;

namespace quillot2::desktop {
class TButtonEdit;
class TCircle;
class TImageView;
class TRectangle;
class TTabControl;
}  // namespace quillot2::desktop

// The one client object of the program, or nothing: nothing until the main window first shows,
// and again from the moment the main window starts destroying it.
extern quillot2::TQuillot2* Quillot2Client;

// How a new client is set up before the main window wires it. The program leaves it as it is (the
// service's own hosts); tests point the client at a loopback fake of the service.
struct TClientSetup {
  // The web host that the windows' default addresses (redirect URL, home page) name.
  std::string WebHost = "twitter.com";
  // Runs on the new client right after it is made, before its events are wired.
  std::function<void(quillot2::TQuillot2&)> Configure;
};
extern TClientSetup ClientSetup;

class TTwitterAuthorizeForm : public QWidget {
  Q_OBJECT

 public:
  // Builds the window and runs FormCreate: loads the token files (a file that exists but cannot
  // be read, or holds a JSON value other than an object, throws out of here).
  explicit TTwitterAuthorizeForm(QWidget* Parent = nullptr);
  // Runs FormDestroy when it did not run yet; an error it raises is shown, never thrown.
  ~TTwitterAuthorizeForm() override;

  // Window destruction: waits (bounded) for a post that is under way, writes both token files
  // and destroys the client. Runs once; the program calls it before it deletes the window so
  // that a failed write is reported. The client is destroyed also when a write fails; the error
  // is then thrown on.
  void FormDestroy(QObject* Sender);

  // Handlers of the client's events.
  void AuthStateChanged(quillot2::TAuthState AuthState, quillot2::TAPIVersion APIVersion);
  void UrlChanged(const std::string& NewUrl, bool& DoCloseWebForm);
  void v1_SetJson(const std::string& Json);
  void v2_SetJson(const std::string& Json);

  // Token JSON texts from and into the fields.
  std::string GetFormJson_v1() const;
  std::string GetFormJson_v2() const;
  void SetFormJson_v1(const std::string& Json);
  void SetFormJson_v2(const std::string& Json);
  void ShowState_v1(quillot2::TAuthState State);
  void ShowState_v2(quillot2::TAuthState State);
  void LoadTokenFiles();
  void SaveTokenFiles();

  // The text on the system clipboard, or the empty text (no clipboard, empty, not text).
  static QString ClipboardText();

  // How long closing the window waits for a post that is under way to deliver its result before
  // the client is destroyed anyway (milliseconds). Tests shorten it.
  static int CloseWaitMs;
  // The folder that receives the "ScreenShot" folder: the executable's. Tests point it elsewhere.
  static std::function<QString()> ExecutableFolder;

  // --- Controls, by their designer names ---------------------------------------------------
  quillot2::desktop::TTabControl* TabControl1 = nullptr;
  QWidget* TabItem0 = nullptr;
  QWidget* TabItem1 = nullptr;
  QWidget* TabItem2 = nullptr;
  QWidget* TabItem3 = nullptr;

  // "Set tokens"
  QLabel* Label28 = nullptr;
  QPushButton* Button13 = nullptr;
  QLabel* Label29 = nullptr;
  QLabel* Label30 = nullptr;
  QLabel* Label31 = nullptr;
  quillot2::desktop::TButtonEdit* Edit22 = nullptr;
  quillot2::desktop::TButtonEdit* Edit21 = nullptr;
  quillot2::desktop::TButtonEdit* Edit20 = nullptr;
  quillot2::desktop::TButtonEdit* Edit19 = nullptr;
  quillot2::desktop::TButtonEdit* Edit18 = nullptr;
  quillot2::desktop::TButtonEdit* Edit24 = nullptr;
  quillot2::desktop::TButtonEdit* Edit23 = nullptr;
  QToolButton* EditButton5 = nullptr;
  QToolButton* EditButton6 = nullptr;
  QToolButton* EditButton7 = nullptr;
  QToolButton* EditButton8 = nullptr;
  QToolButton* EditButton9 = nullptr;
  QToolButton* EditButton10 = nullptr;
  QToolButton* EditButton11 = nullptr;

  // "API 1.1 authentication"
  QLabel* Label1 = nullptr;
  quillot2::desktop::TRectangle* Layout16 = nullptr;
  quillot2::desktop::TCircle* Circle1 = nullptr;
  quillot2::desktop::TCircle* Circle2 = nullptr;
  quillot2::desktop::TCircle* Circle6 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* Button7 = nullptr;
  QLabel* Label11 = nullptr;
  QLabel* Label16 = nullptr;
  quillot2::desktop::TButtonEdit* Edit9 = nullptr;
  QToolButton* EditButton3 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QLineEdit* Edit2 = nullptr;
  QLineEdit* Edit15 = nullptr;
  QLineEdit* Edit3 = nullptr;
  QLineEdit* Edit4 = nullptr;

  // "API 2.0 authentication"
  QLabel* Label6 = nullptr;
  quillot2::desktop::TRectangle* Layout11 = nullptr;
  quillot2::desktop::TCircle* Circle3 = nullptr;
  quillot2::desktop::TCircle* Circle4 = nullptr;
  quillot2::desktop::TCircle* Circle5 = nullptr;
  QPushButton* Button3 = nullptr;
  QPushButton* Button4 = nullptr;
  QPushButton* Button5 = nullptr;
  QLabel* Label12 = nullptr;
  QLabel* Label17 = nullptr;
  QLabel* Label20 = nullptr;
  QRadioButton* RadioButton1 = nullptr;
  QRadioButton* RadioButton2 = nullptr;
  QLineEdit* Edit10 = nullptr;
  QLineEdit* Edit8 = nullptr;
  QLineEdit* Edit7 = nullptr;
  quillot2::desktop::TButtonEdit* Edit6 = nullptr;
  QToolButton* EllipsesEditButton1 = nullptr;
  quillot2::desktop::TButtonEdit* Edit5 = nullptr;
  QToolButton* EditButton1 = nullptr;
  QLineEdit* Edit13 = nullptr;
  QLineEdit* Edit12 = nullptr;
  QLineEdit* Edit11 = nullptr;

  // "Tools"
  QPushButton* Button6 = nullptr;
  QComboBox* ComboEdit1 = nullptr;
  QPushButton* Button10 = nullptr;
  quillot2::desktop::TButtonEdit* Edit17 = nullptr;
  QToolButton* EditButton2 = nullptr;
  QToolButton* ClearEditButton1 = nullptr;
  QPlainTextEdit* Memo2 = nullptr;
  quillot2::desktop::TImageView* Image1 = nullptr;
  quillot2::desktop::TRectangle* Rectangle11 = nullptr;
  QLabel* Label19 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;

  // Scope picker
  quillot2::desktop::TRectangle* Rectangle12 = nullptr;
  QWidget* Layout1 = nullptr;
  quillot2::desktop::TRectangle* Rectangle13 = nullptr;
  QTableWidget* StringGrid1 = nullptr;
  QWidget* GridPanelLayout2 = nullptr;
  QPushButton* Button9 = nullptr;
  QPushButton* Button11 = nullptr;

  // Camera button above everything
  QToolButton* SpeedButton1 = nullptr;

 protected:
  void showEvent(QShowEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

 private:
  void BuildSetTokensTab();
  void BuildApi11Tab();
  void BuildApi20Tab();
  void BuildToolsTab();
  void BuildScopePicker();
  // Binds a button's click to a handler; an error escaping the handler is shown as a message.
  void Bind(QAbstractButton* Button, void (TTwitterAuthorizeForm::*Handler)(QObject*));
  void ShowError(const QString& Message);
  void Guarded(const std::function<void()>& Work);

  void FormCreate(QObject* Sender);
  void FormShow(QObject* Sender);
  void FormResize(QObject* Sender);
  void FillScopeGrid();

  void Button13Click(QObject* Sender);
  void PasteToken(QObject* Sender);
  void Button1Click(QObject* Sender);
  void Button2Click(QObject* Sender);
  void EditButton3Click(QObject* Sender);
  void Button3Click(QObject* Sender);
  void Button4Click(QObject* Sender);
  void EditButton1Click(QObject* Sender);
  void EllipsesEditButton1Click(QObject* Sender);
  void Button9Click(QObject* Sender);
  void Button11Click(QObject* Sender);
  void Button6Click(QObject* Sender);
  void Button10Click(QObject* Sender);
  void EditButton2Click(QObject* Sender);
  void ClearEditButton1Click(QObject* Sender);
  void SpeedButton1Click(QObject* Sender);

  // The result callback of a post: appends AResult to the log, then gives the buttons back.
  void PostResult(const std::string& AResult);
  // Enables a button as its step (or UrlChanged) wants it, unless a post holds it back.
  void SetWanted(QAbstractButton* Button, bool Enabled);
  void HoldClientButtons(bool Hold);
  void ShowState(quillot2::TAuthState State, quillot2::desktop::TCircle* const Circles[3],
                 QAbstractButton* const Buttons[3]);

  std::unique_ptr<quillot2::TQuillot2> FClient;
  bool FShown = false;
  bool FDestroyed = false;
  bool FPosting = false;
  QList<QAbstractButton*> FClientButtons;
  QHash<QAbstractButton*, bool> FWanted;
};
