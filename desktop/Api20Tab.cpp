// The tab "API 2.0 authentication": the three steps of the authorization-code flow with PKCE,
// the challenge method, and the keys, scopes and tokens of API 2.0, with the scope picker opened
// from the scopes. Its controls, then its handlers in the main window.
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <optional>
#include <string>

#include "AccountLine.h"
#include "Addresses.h"
#include "Controls.h"
#include "Defaults.h"
#include "FormBuilder.h"
#include "QtText.h"
#include "ScopePicker.h"
#include "TwitterAuthorizeUi.h"
#include "TwitterAuthorizeUnit.h"

using quillot2::osAuthorized;
using quillot2::desktop::NavigableAddress;
using quillot2::desktop::NoAddress;
using quillot2::desktop::Q;
using quillot2::desktop::S;

namespace quillot2::desktop {

// Builds the tab in the same order as the API 1.1 tab, with the challenge method added to the
// first step. WebHost is used only for the redirect URL that the form starts with. The scopes and
// that URL are starting values, which the user can edit before the first step.
void TTwitterAuthorizeUi::BuildApi20Tab(const QString& WebHost) {
  Api20Page =
      AddTabPage(Tabs, QStringLiteral("TabItem2"), QStringLiteral("API 2.0 authentication"));
  QVBoxLayout* Page = NewPageLayout(Api20Page);
  AddTabTitle(Page, Api20Page, "Label6", "Twitter API 2.0");
  TRectangle* StepBox = NewStepBox(Api20Page, "Layout11");
  QVBoxLayout* Steps = NewPageLayout(StepBox);

  QHBoxLayout* Row = AddStepRow(Steps, StepBox);
  StartIndicator_v2 = AddStepIndicator(Row, "Circle3");
  StartButton_v2 = AddStepButton(Row, "Button3", "start 2.0 Auth");
  Row->addWidget(NewLabel("Label12", "start API 2.0 authentication", StepBox), 1);
  // The two radio buttons get a parent of their own: Qt makes radio buttons with the same parent
  // exclude each other, so checking one unchecks the other and no button group is needed.
  auto* Method = new QWidget(StepBox);
  Method->setObjectName(QStringLiteral("challengeMethod"));
  Method->setFixedWidth(240);
  auto* MethodRow = new QHBoxLayout(Method);
  MethodRow->setContentsMargins(0, 0, 0, 0);
  MethodRow->setSpacing(0);
  MethodRow->addWidget(NewLabel("Label20", "ChallengeMethod", Method), 1);
  PlainMethodButton = new QRadioButton(QStringLiteral("plain"), Method);
  PlainMethodButton->setObjectName(QStringLiteral("RadioButton1"));
  PlainMethodButton->setFixedWidth(64);
  S256MethodButton = new QRadioButton(QStringLiteral("S256"), Method);
  S256MethodButton->setObjectName(QStringLiteral("RadioButton2"));
  S256MethodButton->setFixedWidth(64);
  // S256 keeps the verifier out of the authorization address; "plain" stays for a token file that
  // asks for it.
  S256MethodButton->setChecked(true);
  MethodRow->addWidget(PlainMethodButton);
  MethodRow->addWidget(S256MethodButton);
  Row->addWidget(Method);

  Row = AddStepRow(Steps, StepBox);
  GetTokensIndicator_v2 = AddStepIndicator(Row, "Circle4");
  GetTokensButton_v2 = AddStepButton(Row, "Button4", "get Access Token");
  RedirectedAddressField = NewEdit<QLineEdit>(
      StepBox, "Edit10", "get access tokens with the redirected URL of a Browser ");
  Row->addWidget(RedirectedAddressField, 1, Qt::AlignVCenter);
  Row->addSpacing(8);

  Row = AddStepRow(Steps, StepBox);
  PostIndicator_v2 = AddStepIndicator(Row, "Circle5");
  PostButton_v2 = AddPostStep(Row, "Button5", "Label17");
  Page->addWidget(StepBox);
  FailureLine_v2 = AddFailureLine(Page, Api20Page, "Label33");
  AccountLine_v2 = new TAccountLine(Api20Page, QStringLiteral("_v2"));
  Page->addWidget(AccountLine_v2);
  Page->addSpacing(8);

  auto Field = [&](const TFieldRow& FieldRow) { return AddField(Page, Api20Page, FieldRow); };
  ClientIdField = Field(PortalKey({.Name = "Edit8", .Caption = "Client ID", .TopMargin = true}));
  ClientSecretField =
      Field(PortalKey({.Name = "Edit7", .Caption = "Client Secret", .Masked = true}));
  ScopesField = AddButtonField(Page, Api20Page, {.Name = "Edit6", .Caption = "Scopes"});
  ScopesField->setText(QString::fromLatin1(session::kDefaultScopes));
  PickScopesButton = ScopesField->AddButton("EllipsesEditButton1", "...", 28);
  RedirectUrlField = AddButtonField(Page, Api20Page, {.Name = "Edit5", .Caption = "Redirect URL"});
  RedirectUrlField->setText(QStringLiteral("https://") + WebHost + QStringLiteral("/home"));
  ShowRedirectButton = RedirectUrlField->AddButton("EditButton1", "Show", 64);
  RefreshTokenField = Field(UserToken({.Name = "Edit13", .Caption = "Refresh Token"}));
  BearerTokenField_v2 = Field(UserToken({.Name = "Edit12", .Caption = "Bearer Token"}));
  // Read-only, because it reports when the bearer token was obtained and is not for the user to
  // type.
  BearerObtainedAtField =
      Field({.Name = "Edit11", .Caption = "Bearer obtained at", .ReadOnly = true});
  Page->addStretch(1);
  AlignFieldLabels(Api20Page);
}

}  // namespace quillot2::desktop

// --- Handlers of the main window ---------------------------------------------------------------

namespace {

// The value of member "state" of a redirected address's query, or "" when there is none.
std::string StateOfAddress(const QString& Address) {
  const QUrl Url(Address);
  return S(QUrlQuery(Url.query()).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded));
}

}  // namespace

// Works in a fixed order: check the keys, clear what an earlier attempt left, hand the form to the
// client, then authorize. A missing key ends it before the redirected address is cleared.
void TTwitterAuthorizeForm::StartAuthClicked_v2(QObject*) {
  if (!Quillot2Client)
    return;
  if (StartLacksKeys(ui->FailureLine_v2, MissingKeys_v2()))
    return;
  // An address from an earlier sign-in carries that sign-in's state and code, so it cannot
  // complete the new one.
  ui->RedirectedAddressField->clear();
  ShowFailure(ui->FailureLine_v2, {});
  // Must come before Authorize_v2, so that the authorization is made from what the form holds now.
  Quillot2Client->v2_Tokens(GetFormJson_v2());
  Quillot2Client->Authorize_v2();
  ShowFailure(ui->FailureLine_v2, ClientFailure());
}

// Hands the redirected address to the client and then finds the message to show. A failure the
// client reports itself comes first; the checks on state and answer are made only when it reports
// none and is still not authorized.
void TTwitterAuthorizeForm::GetTokensClicked_v2(QObject*) {
  if (!Quillot2Client)
    return;
  ShowFailure(ui->FailureLine_v2, {});
  // Read once, so that the exchange and the state check below work on the same text.
  const QString Address = ui->RedirectedAddressField->text();
  const std::string Result = Quillot2Client->GetAccessToken_v2(S(Address));
  QString Failure = ClientFailure();
  if (Failure.isEmpty() && Quillot2Client->AuthState_v2() != osAuthorized) {
    // The client refuses an address of another (or an abandoned) sign-in without a word.
    const std::string State = StateOfAddress(Address);
    // Example: the client holds "abc" and the address carries "xyz", so the address is from
    // another sign-in. The test for an empty v2_State is needed because an address without a state
    // also gives "", and the two would count as equal.
    if (Quillot2Client->v2_State.empty() || State != Quillot2Client->v2_State)
      Failure = QStringLiteral("the address does not belong to this authorization; start again");
    else if (!Result.empty())
      Failure = QStringLiteral("the service answered without tokens; start again");
  }
  // An empty Failure leaves the line cleared.
  ShowFailure(ui->FailureLine_v2, Failure);
}

void TTwitterAuthorizeForm::ShowRedirectClicked(QObject*) {
  if (!Quillot2Client)
    return;
  ShowFailure(ui->FailureLine_v2, {});
  const std::optional<QString> Address = NavigableAddress(ui->RedirectUrlField->text());
  // Only std::nullopt is a refusal. An empty field gives an optional that holds "", which passes
  // this test and goes on to BrowserNavigate, where it closes the browser window.
  if (!Address) {
    ShowFailure(ui->FailureLine_v2, NoAddress(ui->RedirectUrlField->text()));
    return;
  }
  Quillot2Client->BrowserNavigate(S(*Address));
}

// --- Scope picker ------------------------------------------------------------------------------

void TTwitterAuthorizeForm::PickScopesClicked(QObject*) {
  // The picker starts from the field's present text, so scopes typed by hand are handed to it too.
  ui->ScopePickerPanel->Open(ui->ScopesField->text());
  // Comes after Open, so that the button lies above the panel just shown.
  ui->ScreenshotButton->raise();
}

// Replaces the whole text of the field with the ticked scopes, so text that has no tick in the
// panel is not kept. Hiding the panel first does no harm, as a hidden widget keeps its state.
void TTwitterAuthorizeForm::ApplyScopesClicked(QObject*) {
  ui->ScopePickerPanel->hide();
  ui->ScopesField->clear();
  ui->ScopesField->setText(ui->ScopePickerPanel->TickedScopes());
  ui->ScopesField->setFocus();
}

// Leaves the scopes text as it was. Ticks changed in the panel are not written back, and the next
// PickScopesClicked passes the field's text to Open again.
void TTwitterAuthorizeForm::CancelScopesClicked(QObject*) {
  ui->ScopePickerPanel->hide();
  ui->ScopesField->setFocus();
}
