// The main window of TQuillot2Demo: four tabs in which the user enters the application's keys,
// runs both authorization flows of the client, picks OAuth 2.0 scopes and posts a test tweet. It
// owns the one client object and keeps the keys and tokens in "v1_Tokens.json" and
// "v2_Tokens.json" between runs.
#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "TQuillot2ClassUnit.h"

class QAbstractButton;
class QLabel;

namespace quillot2::desktop {
class TAccountLookups;
class TCircle;
struct TTwitterAuthorizeUi;
}  // namespace quillot2::desktop

// The one client object of the program, or nothing: nothing until the main window first shows,
// and again from the moment the main window starts destroying it.
extern quillot2::TQuillot2* Quillot2Client;

// How a new client is set up before the main window wires it. The program leaves it as it is (the
// service's own hosts); tests point the client at a loopback fake of the service.
struct TClientSetup {
  // The web host that the windows' default addresses (redirect URL, home page) name.
  std::string WebHost = "x.com";
  // Runs on the new client right after it is made, before its events are wired.
  std::function<void(quillot2::TQuillot2&)> Configure;
  // Whether the API tabs ask the service which account the tokens belong to. Tests that aim no
  // window at the loopback fake turn it off, so that nothing goes to the service's hosts.
  bool AskAccounts = true;
};
extern TClientSetup ClientSetup;

class TTwitterAuthorizeForm : public QWidget {
  Q_OBJECT

 public:
  // Builds the window and runs FormCreate: loads the token files. A file that cannot be taken in
  // (not JSON, too large, secrets that cannot be turned back) is put aside and reported once when
  // the window first shows; one that exists but cannot be read at all, or holds a JSON value other
  // than an object, throws out of here with a message that names the file.
  explicit TTwitterAuthorizeForm(QWidget* Parent = nullptr);
  // Runs FormDestroy when it did not run yet; an error it raises is shown, never thrown.
  ~TTwitterAuthorizeForm() override;

  // Window destruction: cancels a post that is under way and waits (bounded) for its end, so
  // that tokens it refreshed reach the fields; writes both token files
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
  // SaveTokenFiles for the moments tokens change (new tokens from the client, "Set") and for the
  // program's end by a signal: a failure is shown to the user (after the current event), not
  // thrown. Gives whether both files were written.
  bool StoreTokenFiles();

  // The text on the system clipboard, or the empty text (no clipboard, empty, not text).
  static QString ClipboardText();

  // How long closing the window waits for a post that it cancelled to deliver its result before
  // the client is destroyed anyway (milliseconds): a bound should the cancel not come through.
  // Tests shorten it.
  static int CloseWaitMs;
  // The folder that receives the "ScreenShot" folder: the executable's. Tests point it elsewhere.
  static std::function<QString()> ExecutableFolder;

 protected:
  void showEvent(QShowEvent* Event) override;
  // Closing while a post is under way cancels it and keeps the window open with "cancelling the
  // post…" until the post has ended (about a second; at most CloseWaitMs), then closes it.
  void closeEvent(QCloseEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  // The first activation lets the API tabs ask for their accounts (AccountTabs.cpp).
  void changeEvent(QEvent* Event) override;

 private:
  // Binds the controls' clicks to the handlers below.
  void BindHandlers();
  // Binds a button's click to a handler; an error escaping the handler is shown as a message.
  void Bind(QAbstractButton* Button, void (TTwitterAuthorizeForm::*Handler)(QObject*));
  void ShowError(const QString& Message);
  // A failure line under a step box: Text shown, or the line hidden when Text is empty.
  void ShowFailure(QLabel* Line, const QString& Text);
  // Why the client's last operation failed, in the user's terms: its error text without the
  // operation's internal name (which the error log keeps); empty when nothing failed.
  QString ClientFailure() const;
  // The reports of LoadTokenFiles, shown once after the window first shows.
  void ShowStartNotes();
  // Runs Work as a handler (Bind), then tells the logs the client could not write.
  void Guarded(const std::function<void()>& Work);
  // Appends a line to the log on "Tools" for each log the client newly found it could not write
  // (its requests run on without it): each file once, whenever it was found.
  void TellLogFailures();

  void FormCreate(QObject* Sender);
  void FormShow(QObject* Sender);
  void FormResize(QObject* Sender);

  // The controls' handlers, each in the file of its tab. SetTokensTab.cpp:
  void SetKeysClicked(QObject* Sender);
  void PasteToken(QObject* Sender);
  // Api11Tab.cpp:
  void StartAuthClicked_v1(QObject* Sender);
  void GetTokensClicked_v1(QObject* Sender);
  void PastePinClicked(QObject* Sender);
  // Api20Tab.cpp, with the scope picker's:
  void StartAuthClicked_v2(QObject* Sender);
  void GetTokensClicked_v2(QObject* Sender);
  void ShowRedirectClicked(QObject* Sender);
  // AccountTabs.cpp: the account line of each API tab.
  void SignOutClicked_v1(QObject* Sender);
  void SignOutClicked_v2(QObject* Sender);
  // After a state change of a generation: asks for the account of new tokens (once the window
  // was first activated), or shows that nobody is signed in; enables "Sign out" while tokens are
  // held.
  void ShowAccountState(quillot2::TAuthState State, quillot2::TAPIVersion Api);
  // Asks the service in the background which account Api's tokens belong to.
  void AskAccount(quillot2::TAPIVersion Api);
  void PickScopesClicked(QObject* Sender);
  void ApplyScopesClicked(QObject* Sender);
  void CancelScopesClicked(QObject* Sender);
  // ToolsTab.cpp, with the camera button's:
  void NavigateClicked(QObject* Sender);
  void PostTweetClicked(QObject* Sender);
  // The result callback of a post: appends AResult to the log (for a cancelled post, what became
  // of it), then gives the buttons back.
  void PostResult(const std::string& AResult);
  // "Cancel": stops the post under way; its result then says whether anything was posted.
  void CancelPostClicked(QObject* Sender);
  // The client's progress event: the upload's octets, then the service's processing.
  void ShowProgress(const quillot2::TPostProgress& Progress);
  void OpenImageClicked(QObject* Sender);
  void ClearImageClicked(QObject* Sender);
  // The files of the image field changed: the alt text's file list follows, each file keeping
  // its own alt text.
  void MediaPathsChanged();
  // Shows the alt text of the file the list picks.
  void AltFileChosen();
  // Keeps the alt text typed as the picked file's.
  void AltTextEdited();
  void ScreenshotClicked(QObject* Sender);

  // Enables a button as its step (or UrlChanged) wants it, unless a post holds it back.
  void SetWanted(QAbstractButton* Button, bool Enabled);
  void HoldClientButtons(bool Hold);
  void ShowState(quillot2::TAuthState State, quillot2::desktop::TCircle* const Circles[3],
                 QAbstractButton* const Buttons[3]);
  // The keys a start needs that its tab's fields lack, by their labels: "Consumer Key" and
  // "Consumer Key Secret" for API 1.1, "Client ID" for API 2.0.
  QStringList MissingKeys_v1() const;
  QStringList MissingKeys_v2() const;
  // Rings the start lamp of each tab whose start lacks keys, its tool tip naming them.
  void ShowStartLamps();
  // A start that lacks keys (Missing) sends nothing: its failure line names them and points to
  // "Set tokens". Gives true then.
  bool StartLacksKeys(QLabel* FailureLine, const QStringList& Missing);

  // The controls (TwitterAuthorizeUi.h).
  std::unique_ptr<quillot2::desktop::TTwitterAuthorizeUi> ui;
  std::unique_ptr<quillot2::TQuillot2> FClient;
  bool FShown = false;
  bool FDestroyed = false;
  bool FPosting = false;
  // The running post carries media (its progress is shown); it was asked to stop.
  bool FPostHasMedia = false;
  bool FCancelAsked = false;
  // Closing waits for a post (closeEvent); FCloseWaitOver once that wait has ended.
  bool FClosing = false;
  bool FCloseWaitOver = false;
  QStringList FStartNotes;
  // The alt text of each chosen file, by its path, and the files the alt text's list shows.
  QHash<QString, QString> FAltTexts;
  QStringList FAltPaths;
  std::size_t FLogFailuresTold = 0;  // of the client's LogFailures()
  QList<QAbstractButton*> FClientButtons;
  QHash<QAbstractButton*, bool> FWanted;
  // The account questions: what each generation's line was last asked for (its user token), a
  // count that makes the answer to an older question be dropped, and whether the window was
  // active yet (the questions wait for that, so that nothing is sent before the user sees it).
  std::string FAccountOf[2];
  int FAccountAsked[2] = {0, 0};
  bool FActivated = false;
  // Last: destroyed first, so that its threads end while the window still stands.
  std::unique_ptr<quillot2::desktop::TAccountLookups> FAccountLookups;
};
