#include "TwitterAuthorizeUnit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <array>
#include <exception>
#include <iterator>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "AccountLine.h"
#include "Controls.h"
#include "FmxBrowserFormUnit.h"
#include "FormBuilder.h"
#include "PostReport.h"
#include "QtText.h"
#include "ScopePicker.h"
#include "TokenFileIntake.h"
#include "TokenFiles.h"
#include "TwitterAuthorizeUi.h"
#include "http/Proxy.h"
#include "token/JsonText.h"
#include "token/TokenMembers.h"
#include "util/DateText.h"

using namespace quillot2;
using quillot2::desktop::kStepCurrent;
using quillot2::desktop::kStepOther;
using quillot2::desktop::Q;
using quillot2::desktop::S;
using quillot2::desktop::TCircle;
using quillot2::desktop::TTwitterAuthorizeUi;

TQuillot2* Quillot2Client = nullptr;
TClientSetup ClientSetup;

int TTwitterAuthorizeForm::CloseWaitMs = 20000;
std::function<QString()> TTwitterAuthorizeForm::ExecutableFolder = [] {
  return QCoreApplication::applicationDirPath();
};

namespace {

using session::kV1File;
using session::kV2File;

}  // namespace

TTwitterAuthorizeForm::TTwitterAuthorizeForm(QWidget* Parent)
    : QWidget(Parent, Qt::Window), ui(std::make_unique<TTwitterAuthorizeUi>()) {
  setObjectName(QStringLiteral("TwitterAuthorizeForm"));
  setWindowTitle(QStringLiteral("Twitter Authorize"));
  resize(640, 480);
  ui->SetupUi(this, Q(ClientSetup.WebHost));
  BindHandlers();

  FClientButtons = {ui->StartButton_v1,
                    ui->GetTokensButton_v1,
                    ui->StartButton_v2,
                    ui->GetTokensButton_v2,
                    ui->ShowRedirectButton,
                    ui->NavigateButton,
                    ui->PostTweetButton,
                    ui->AccountLine_v1->SignOutButton,
                    ui->AccountLine_v2->SignOutButton};
  FormResize(this);
  // Never narrower than the four tab captions with the camera button beside them, nor smaller than
  // the layouts of the tabs need, which the window follows as lines appear (a failure, what "Set"
  // changed): nothing is squeezed or laid over another control.
  ui->Tabs->setMinimumWidth(ui->Tabs->tabBar()->sizeHint().width() + 2 + 26);
  layout()->setSizeConstraint(QLayout::SetMinimumSize);
  FormCreate(this);
  ShowStartLamps();
}

TTwitterAuthorizeForm::~TTwitterAuthorizeForm() {
  try {
    FormDestroy(this);
  } catch (const std::exception& E) {
    ShowError(QString::fromUtf8(E.what()));
  }
}

// --- Wiring ------------------------------------------------------------------------------------

void TTwitterAuthorizeForm::BindHandlers() {
  Bind(ui->SetButton, &TTwitterAuthorizeForm::SetKeysClicked);
  for (QAbstractButton* Paste : ui->PasteButtons)
    Bind(Paste, &TTwitterAuthorizeForm::PasteToken);
  Bind(ui->StartButton_v1, &TTwitterAuthorizeForm::StartAuthClicked_v1);
  Bind(ui->GetTokensButton_v1, &TTwitterAuthorizeForm::GetTokensClicked_v1);
  Bind(ui->PastePinButton, &TTwitterAuthorizeForm::PastePinClicked);
  Bind(ui->StartButton_v2, &TTwitterAuthorizeForm::StartAuthClicked_v2);
  Bind(ui->GetTokensButton_v2, &TTwitterAuthorizeForm::GetTokensClicked_v2);
  Bind(ui->PickScopesButton, &TTwitterAuthorizeForm::PickScopesClicked);
  Bind(ui->ShowRedirectButton, &TTwitterAuthorizeForm::ShowRedirectClicked);
  Bind(ui->AccountLine_v1->SignOutButton, &TTwitterAuthorizeForm::SignOutClicked_v1);
  Bind(ui->AccountLine_v2->SignOutButton, &TTwitterAuthorizeForm::SignOutClicked_v2);
  Bind(ui->NavigateButton, &TTwitterAuthorizeForm::NavigateClicked);
  Bind(ui->PostTweetButton, &TTwitterAuthorizeForm::PostTweetClicked);
  Bind(ui->OpenImageButton, &TTwitterAuthorizeForm::OpenImageClicked);
  Bind(ui->ClearImageButton, &TTwitterAuthorizeForm::ClearImageClicked);
  Bind(ui->CancelPostButton, &TTwitterAuthorizeForm::CancelPostClicked);
  Bind(ui->ScopePickerPanel->ApplyButton, &TTwitterAuthorizeForm::ApplyScopesClicked);
  Bind(ui->ScopePickerPanel->CancelButton, &TTwitterAuthorizeForm::CancelScopesClicked);
  Bind(ui->ScreenshotButton, &TTwitterAuthorizeForm::ScreenshotClicked);
  for (QLineEdit* Key : {ui->ConsumerKeyField, ui->ConsumerSecretField, ui->ClientIdField})
    connect(Key, &QLineEdit::textChanged, this, [this] { ShowStartLamps(); });
  connect(ui->ImagePathField, &QLineEdit::textChanged, this, [this] { MediaPathsChanged(); });
  connect(ui->AltFileBox, &QComboBox::currentIndexChanged, this, [this] { AltFileChosen(); });
  connect(ui->AltTextField, &QLineEdit::textChanged, this, [this] { AltTextEdited(); });
}

void TTwitterAuthorizeForm::Bind(QAbstractButton* Button,
                                 void (TTwitterAuthorizeForm::*Handler)(QObject*)) {
  connect(Button, &QAbstractButton::clicked, this,
          [this, Button, Handler] { Guarded([&] { (this->*Handler)(Button); }); });
}

void TTwitterAuthorizeForm::Guarded(const std::function<void()>& Work) {
  try {
    Work();
  } catch (const std::exception& E) {
    ShowError(QString::fromUtf8(E.what()));
  } catch (...) {
    ShowError(QStringLiteral("Unknown error"));
  }
  TellLogFailures();
}

void TTwitterAuthorizeForm::TellLogFailures() {
  if (!FClient)
    return;
  const std::vector<TLogFailure> Failures = FClient->LogFailures();
  for (; FLogFailuresTold < Failures.size(); ++FLogFailuresTold) {
    const TLogFailure& F = Failures[FLogFailuresTold];
    ui->PostLog->appendPlainText(Q(F.FileName) + QStringLiteral(" could not be written (") +
                                 Q(F.Reason) +
                                 QStringLiteral("); requests go on without that log"));
  }
}

void TTwitterAuthorizeForm::ShowError(const QString& Message) {
  QMessageBox::critical(isVisible() ? this : nullptr, QApplication::applicationDisplayName(),
                        Message);
}

void TTwitterAuthorizeForm::ShowFailure(QLabel* Line, const QString& Text) {
  Line->setText(Text);
  Line->setVisible(!Text.isEmpty());
}

QString TTwitterAuthorizeForm::ClientFailure() const {
  return Quillot2Client ? Q(session::ErrorForUser(Quillot2Client->LastError())) : QString();
}

void TTwitterAuthorizeForm::ShowStartNotes() {
  const QStringList Notes = std::exchange(FStartNotes, {});
  for (const QString& Note : Notes)
    QMessageBox::warning(this, QApplication::applicationDisplayName(), Note);
}

void TTwitterAuthorizeForm::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  if (!FShown) {
    FShown = true;  // later showings do nothing
    Guarded([this] { FormShow(this); });
  }
}

void TTwitterAuthorizeForm::closeEvent(QCloseEvent* Event) {
  if (!FClient || !FClient->Busy() || FCloseWaitOver) {
    QWidget::closeEvent(Event);
    return;
  }
  // The post is stopped; its result and any refreshed tokens are to reach the fields and the
  // files first, which takes about a second.
  Event->ignore();
  if (FClosing)
    return;
  FClosing = true;
  FCancelAsked = true;
  FClient->Cancel();
  ui->Tabs->setCurrentWidget(ui->ToolsPage);
  ui->PostLog->appendPlainText(QStringLiteral("cancelling the post\u2026"));
  for (QAbstractButton* B : findChildren<QAbstractButton*>())
    B->setEnabled(false);
  QTimer::singleShot(CloseWaitMs, this, [this] {
    FCloseWaitOver = true;
    close();
  });
}

void TTwitterAuthorizeForm::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  if (ui->ScopePickerPanel)
    ui->ScopePickerPanel->setGeometry(rect());
  FormResize(this);
}

// --- Start and end -----------------------------------------------------------------------------

void TTwitterAuthorizeForm::FormCreate(QObject*) {
  LoadTokenFiles();
  // "Set" hands over what the fields of "Set tokens" hold: they start with the stored keys, so
  // that "Set" after a restart keeps them.
  ui->PastedConsumerKeyField->setText(ui->ConsumerKeyField->text());
  ui->PastedConsumerSecretField->setText(ui->ConsumerSecretField->text());
  ui->PastedClientIdField->setText(ui->ClientIdField->text());
  ui->PastedClientSecretField->setText(ui->ClientSecretField->text());
  if (ui->ConsumerKeyField->text().isEmpty())
    ui->Tabs->setCurrentWidget(ui->SetTokensPage);
  else if (ui->ClientIdField->text().isEmpty())
    ui->Tabs->setCurrentWidget(ui->SetTokensPage);
  else
    ui->Tabs->setCurrentWidget(ui->Api11Page);
}

void TTwitterAuthorizeForm::FormShow(QObject*) {
  FClient = std::make_unique<TQuillot2>();
  Quillot2Client = FClient.get();
  // The proxy the user set for every program (HTTPS_PROXY, NO_PROXY; as curl reads them).
  const TProxySettings Proxy = ProxyFromEnvironment();
  FClient->Proxy = Proxy.Proxy;
  FClient->NoProxy = Proxy.NoProxy;
  // The post's delivery is queued to this window's thread; the worker waits for it itself (and
  // the client can break that wait when it is destroyed), so the main thread never deadlocks.
  FClient->RunOnMainThread = [this](std::function<void()> Work) {
    // A post's logs are told when its steps reach this thread.
    QMetaObject::invokeMethod(
        this,
        [this, Work = std::move(Work)] {
          Work();
          TellLogFailures();
        },
        Qt::QueuedConnection);
  };
  if (ClientSetup.Configure)
    ClientSetup.Configure(*FClient);
  QPointer<TFmxBrowserForm> Browser(FmxBrowserForm);
  FClient->BrowserFormShow([Browser](const std::string& Url, const std::string& Hint) {
    if (Browser)
      Browser->BrowserFormShow(Url, Hint);
  });
  FClient->UrlChanged([this](const std::string& NewUrl, bool& DoCloseWebForm) {
    UrlChanged(NewUrl, DoCloseWebForm);
  });
  FClient->AuthStateChanged([this](TAuthState AuthState, TAPIVersion APIVersion) {
    AuthStateChanged(AuthState, APIVersion);
  });
  FClient->SetJsonEvent_v1([this](const std::string& Json) { v1_SetJson(Json); });
  FClient->SetJsonEvent_v2([this](const std::string& Json) { v2_SetJson(Json); });
  FClient->Progress([this](const TPostProgress& Progress) { ShowProgress(Progress); });
  FClient->v1_Tokens(GetFormJson_v1());
  FClient->v2_Tokens(GetFormJson_v2());
  if (!FStartNotes.isEmpty())
    QTimer::singleShot(0, this, [this] { ShowStartNotes(); });
}

void TTwitterAuthorizeForm::FormDestroy(QObject*) {
  if (FDestroyed)
    return;
  FDestroyed = true;
  // A post under way is stopped and its end awaited (bounded), so that its result and any
  // refreshed tokens reach the fields before they are saved; past the bound the client's
  // destructor ends it.
  if (FClient && FClient->Busy() && !FCloseWaitOver) {
    FCancelAsked = true;
    FClient->Cancel();
    QEventLoop Loop;
    QTimer Poll;
    QDeadlineTimer Deadline(CloseWaitMs);
    connect(&Poll, &QTimer::timeout, &Loop, [&] {
      if (!FClient->Busy() || Deadline.hasExpired())
        Loop.quit();
    });
    Poll.start(10);
    Loop.exec();
  }
  std::exception_ptr Error;
  try {
    SaveTokenFiles();
  } catch (...) {
    Error = std::current_exception();
  }
  // The client goes also when a file could not be written: it must not outlive its window.
  if (Quillot2Client == FClient.get())
    Quillot2Client = nullptr;
  FClient.reset();
  if (Error)
    std::rethrow_exception(Error);
}

// --- Token files and JSON ----------------------------------------------------------------------

void TTwitterAuthorizeForm::LoadTokenFiles() {
  for (const char* File : {kV1File, kV2File}) {
    const session::TTokenFileIntake In = session::TakeInTokenFile(File);
    if (In.Json) {
      try {
        if (File == kV1File)
          SetFormJson_v1(*In.Json);
        else
          SetFormJson_v2(*In.Json);
      } catch (const EInvalidCast&) {
        throw std::runtime_error(std::string(File) + ": not a JSON object");
      }
    }
    if (!In.Problem.empty())
      FStartNotes << QStringLiteral(
                         "%1 could not be read in full: %2.\n\nThe file is kept as %3; %4")
                         .arg(QString::fromLatin1(File), Q(In.Problem), Q(In.KeptAs),
                              In.Json ? QStringLiteral("the values that could be read are filled "
                                                       "in, the others start empty.")
                                      : QStringLiteral("the program starts without its values."));
  }
}

void TTwitterAuthorizeForm::SaveTokenFiles() {
  session::SaveTokenFile(kV1File, GetFormJson_v1());
  session::SaveTokenFile(kV2File, GetFormJson_v2());
}

bool TTwitterAuthorizeForm::StoreTokenFiles() {
  try {
    SaveTokenFiles();
    return true;
  } catch (const std::exception& E) {
    // Shown after the current event: this may run inside the client's own event or a post's
    // delivery, which must not wait for the user.
    const QString Message =
        QStringLiteral("The tokens could not be saved: %1").arg(QString::fromUtf8(E.what()));
    QTimer::singleShot(0, this, [this, Message] { ShowError(Message); });
    return false;
  }
}

namespace {

// The fields behind the members of the token texts, in the order of their tables (TokenMembers.h).
// The challenge method of v2 has none: its radio buttons stand for it.
std::array<QLineEdit*, std::size(kTokenMembers_v1)> Fields_v1(const TTwitterAuthorizeUi& Ui) {
  QLineEdit* const Fields[] = {Ui.ConsumerKeyField, Ui.ConsumerSecretField, Ui.BearerTokenField_v1,
                               Ui.AccessTokenField, Ui.AccessSecretField};
  static_assert(std::size(Fields) == std::size(kTokenMembers_v1));
  return std::to_array(Fields);
}

std::array<QLineEdit*, std::size(kTokenMembers_v2)> Fields_v2(const TTwitterAuthorizeUi& Ui) {
  QLineEdit* const Fields[] = {
      Ui.ClientIdField, Ui.ClientSecretField, Ui.ScopesField,         Ui.RedirectUrlField,
      nullptr,          Ui.RefreshTokenField, Ui.BearerTokenField_v2, Ui.BearerObtainedAtField};
  static_assert(std::size(Fields) == std::size(kTokenMembers_v2));
  return std::to_array(Fields);
}

// Parses a token JSON text: false for the empty text and for text that is not JSON; a JSON value
// other than an object is refused with the invalid type cast error.
bool ParseTokenJson(const std::string& Json, rapidjson::Document& Doc) {
  if (Json.empty() || !ParseJson(Json, Doc))
    return false;
  if (!Doc.IsObject())
    throw EInvalidCast();
  return true;
}

// Sets each field of Fields whose member is in Doc to the member's text.
void TakeMembers(const rapidjson::Document& Doc, std::span<const TTokenMember> Members,
                 std::span<QLineEdit* const> Fields) {
  std::string Value;
  for (std::size_t I = 0; I < Members.size(); ++I)
    if (Fields[I] && TryGetJsonString(Doc, std::string(Members[I].Name), Value))
      Fields[I]->setText(Q(Value));
}

}  // namespace

std::string TTwitterAuthorizeForm::GetFormJson_v1() const {
  std::vector<std::string> Values;
  for (QLineEdit* Field : Fields_v1(*ui))
    Values.push_back(S(Field->text()));
  return TokenJsonText(kTokenMembers_v1, Values);
}

std::string TTwitterAuthorizeForm::GetFormJson_v2() const {
  std::vector<std::string> Values;
  for (QLineEdit* Field : Fields_v2(*ui))
    Values.push_back(Field                                ? S(Field->text())
                     : ui->PlainMethodButton->isChecked() ? "plain"
                                                          : "S256");
  return TokenJsonText(kTokenMembers_v2, Values);
}

void TTwitterAuthorizeForm::SetFormJson_v1(const std::string& Json) {
  rapidjson::Document Doc;
  if (!ParseTokenJson(Json, Doc))
    return;
  TakeMembers(Doc, kTokenMembers_v1, Fields_v1(*ui));
  ShowState_v1(!ui->AccessTokenField->text().isEmpty() && !ui->AccessSecretField->text().isEmpty()
                   ? osAuthorized
                   : osNoneAuthorized);
}

void TTwitterAuthorizeForm::SetFormJson_v2(const std::string& Json) {
  rapidjson::Document Doc;
  if (!ParseTokenJson(Json, Doc))
    return;
  TakeMembers(Doc, kTokenMembers_v2, Fields_v2(*ui));
  std::string Method;
  if (TryGetJsonString(Doc, std::string(kTokenMembers_v2[tm2ChallengeMethod].Name), Method)) {
    if (Method == "plain")
      ui->PlainMethodButton->setChecked(true);
    else
      ui->S256MethodButton->setChecked(true);
  }
  if (ui->BearerObtainedAtField->text().isEmpty())
    ui->BearerObtainedAtField->setText(Q(DateTimeToText(0)));
  ShowState_v2(!ui->RefreshTokenField->text().isEmpty() &&
                       !ui->BearerTokenField_v2->text().isEmpty()
                   ? osAuthorized
                   : osNoneAuthorized);
}

// --- States ------------------------------------------------------------------------------------

void TTwitterAuthorizeForm::SetWanted(QAbstractButton* Button, bool Enabled) {
  FWanted[Button] = Enabled;
  Button->setEnabled(Enabled && !(FPosting && FClientButtons.contains(Button)));
}

void TTwitterAuthorizeForm::HoldClientButtons(bool Hold) {
  FPosting = Hold;
  for (QAbstractButton* B : FClientButtons)
    B->setEnabled(FWanted.value(B, true) && !Hold);
  // A post shows while it runs: a word in the log's header, how far its upload has come, the
  // button that stops it, and a busy cursor over the window.
  ui->PostStatus->setText(QStringLiteral("posting\u2026"));
  ui->PostStatus->setVisible(Hold);
  ui->PostProgress->setValue(0);
  ui->PostProgress->SetText(QString());
  ui->PostProgress->setVisible(Hold && FPostHasMedia);
  ui->CancelPostButton->setEnabled(Hold);
  if (Hold)
    setCursor(Qt::BusyCursor);
  else
    unsetCursor();
}

void TTwitterAuthorizeForm::ShowState(TAuthState State, TCircle* const Circles[3],
                                      QAbstractButton* const Buttons[3]) {
  const int Step = State == osNoneAuthorized ? 0 : State == osInProcess ? 1 : 2;
  for (int I = 0; I < 3; ++I) {
    Circles[I]->SetFillColor(I == Step ? kStepCurrent : kStepOther);
    // "start" stays available while a sign-in is under way: one that failed in the browser is
    // started again.
    SetWanted(Buttons[I], I == Step || (I == 0 && Step == 1));
  }
}

namespace {

// "the Client ID is missing", "the Consumer Key and the Consumer Key Secret are missing".
QString MissingText(const QStringList& Missing) {
  QStringList Named;
  for (const QString& M : Missing)
    Named << QStringLiteral("the ") + M;
  return Named.join(QStringLiteral(" and ")) +
         (Missing.size() == 1 ? QStringLiteral(" is missing") : QStringLiteral(" are missing"));
}

// Why a start cannot go: "cannot start: the Client ID is missing: paste it on ...".
QString StartRefusal(const QStringList& Missing) {
  return QStringLiteral("cannot start: ") + MissingText(Missing) +
         (Missing.size() == 1 ? QStringLiteral(": paste it") : QStringLiteral(": paste them")) +
         QStringLiteral(" on \"Set tokens\" and press \"Set\"");
}

}  // namespace

bool TTwitterAuthorizeForm::StartLacksKeys(QLabel* FailureLine, const QStringList& Missing) {
  if (Missing.isEmpty())
    return false;
  ShowFailure(FailureLine, StartRefusal(Missing));
  return true;
}

QStringList TTwitterAuthorizeForm::MissingKeys_v1() const {
  QStringList Missing;
  if (ui->ConsumerKeyField->text().trimmed().isEmpty())
    Missing << QStringLiteral("Consumer Key");
  if (ui->ConsumerSecretField->text().trimmed().isEmpty())
    Missing << QStringLiteral("Consumer Key Secret");
  return Missing;
}

QStringList TTwitterAuthorizeForm::MissingKeys_v2() const {
  // The client secret stays optional: a public client has none.
  if (ui->ClientIdField->text().trimmed().isEmpty())
    return {QStringLiteral("Client ID")};
  return {};
}

void TTwitterAuthorizeForm::ShowStartLamps() {
  const QStringList Missing_v1 = MissingKeys_v1(), Missing_v2 = MissingKeys_v2();
  ui->StartIndicator_v1->SetBlocked(Missing_v1.isEmpty() ? QString() : StartRefusal(Missing_v1));
  ui->StartIndicator_v2->SetBlocked(Missing_v2.isEmpty() ? QString() : StartRefusal(Missing_v2));
}

void TTwitterAuthorizeForm::ShowState_v1(TAuthState State) {
  TCircle* const Circles[3] = {ui->StartIndicator_v1, ui->GetTokensIndicator_v1,
                               ui->PostIndicator_v1};
  QAbstractButton* const Buttons[3] = {ui->StartButton_v1, ui->GetTokensButton_v1,
                                       ui->PostButton_v1};
  ShowState(State, Circles, Buttons);
}

void TTwitterAuthorizeForm::ShowState_v2(TAuthState State) {
  TCircle* const Circles[3] = {ui->StartIndicator_v2, ui->GetTokensIndicator_v2,
                               ui->PostIndicator_v2};
  QAbstractButton* const Buttons[3] = {ui->StartButton_v2, ui->GetTokensButton_v2,
                                       ui->PostButton_v2};
  ShowState(State, Circles, Buttons);
}

void TTwitterAuthorizeForm::AuthStateChanged(TAuthState AuthState, TAPIVersion APIVersion) {
  if (APIVersion == av20)
    ShowState_v2(AuthState);
  else if (APIVersion == av11)
    ShowState_v1(AuthState);
  ShowAccountState(AuthState, APIVersion);
}

void TTwitterAuthorizeForm::UrlChanged(const std::string& NewUrl, bool&) {
  ui->RedirectedAddressField->setText(Q(NewUrl));
  SetWanted(ui->GetTokensButton_v2, NewUrl.find("code=") != std::string::npos);
}

// New tokens reach the files at once: a program ended by a signal, a lost display or a crash must
// not come back with the tokens the service has revoked meanwhile.
void TTwitterAuthorizeForm::v1_SetJson(const std::string& Json) {
  SetFormJson_v1(Json);
  StoreTokenFiles();
}

void TTwitterAuthorizeForm::v2_SetJson(const std::string& Json) {
  SetFormJson_v2(Json);
  StoreTokenFiles();
}

void TTwitterAuthorizeForm::FormResize(QObject*) {
  if (ui->ScreenshotButton)
    ui->ScreenshotButton->move(width() - 26, 2);
}
