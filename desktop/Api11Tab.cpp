// The tab "API 1.1 authentication": the three steps of the PIN flow and the keys and tokens of
// API 1.1. Its controls, then its handlers in the main window.
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "AccountLine.h"
#include "Controls.h"
#include "FormBuilder.h"
#include "QtText.h"
#include "TwitterAuthorizeUi.h"
#include "TwitterAuthorizeUnit.h"

using quillot2::desktop::Q;
using quillot2::desktop::S;

namespace quillot2::desktop {

// Builds the tab from top to bottom, as each helper extends the layout it is given: the box with
// the three steps, the failure line, the account line, then the key and token fields. The members
// set here are the controls that the handlers below read and write.
void TTwitterAuthorizeUi::BuildApi11Tab() {
  Api11Page =
      AddTabPage(Tabs, QStringLiteral("TabItem1"), QStringLiteral("API 1.1 authentication"));
  QVBoxLayout* Page = NewPageLayout(Api11Page);
  AddTabTitle(Page, Api11Page, "Label1", "Twitter API 1.1");
  TRectangle* StepBox = NewStepBox(Api11Page, "Layout16");
  QVBoxLayout* Steps = NewPageLayout(StepBox);

  QHBoxLayout* Row = AddStepRow(Steps, StepBox);
  StartIndicator_v1 = AddStepIndicator(Row, "Circle1");
  StartButton_v1 = AddStepButton(Row, "Button1", "start 1.1 Auth");
  Row->addWidget(NewLabel("Label11", "start API 1.1 authentication", StepBox), 1);

  // Row now points to the next step's row; the earlier one stays in Steps.
  Row = AddStepRow(Steps, StepBox);
  GetTokensIndicator_v1 = AddStepIndicator(Row, "Circle2");
  GetTokensButton_v1 = AddStepButton(Row, "Button2", "get access tokens");
  PinField = NewEdit<TButtonEdit>(StepBox, "Edit9", "copy PIN on a browser and paste it here");
  PastePinButton = PinField->AddButton("EditButton3", "paste", 40);
  Row->addWidget(PinField, 1, Qt::AlignVCenter);
  Row->addSpacing(8);

  Row = AddStepRow(Steps, StepBox);
  PostIndicator_v1 = AddStepIndicator(Row, "Circle6");
  PostButton_v1 = AddPostStep(Row, "Button7", "Label16");
  Page->addWidget(StepBox);
  FailureLine_v1 = AddFailureLine(Page, Api11Page, "Label32");
  AccountLine_v1 = new TAccountLine(Api11Page, QStringLiteral("_v1"));
  Page->addWidget(AccountLine_v1);
  Page->addSpacing(8);

  // Binds layout and page, so that the calls below state only what sets a field apart; members
  // they leave out keep their defaults.
  auto Field = [&](const TFieldRow& FieldRow) { return AddField(Page, Api11Page, FieldRow); };
  ConsumerKeyField =
      Field(PortalKey({.Name = "Edit1", .Caption = "Consumer Key", .TopMargin = true}));
  ConsumerSecretField =
      Field(PortalKey({.Name = "Edit2", .Caption = "Consumer Key Secret", .Masked = true}));
  BearerTokenField_v1 =
      Field(PortalKey({.Name = "Edit15", .Caption = "Bearer Token", .Masked = true}));
  AccessTokenField = Field(UserToken({.Name = "Edit3", .Caption = "Access Token"}));
  AccessSecretField = Field(UserToken({.Name = "Edit4", .Caption = "Access Token Secret"}));
  Page->addStretch(1);
  AlignFieldLabels(Api11Page);
}

}  // namespace quillot2::desktop

// --- Handlers of the main window ---------------------------------------------------------------

void TTwitterAuthorizeForm::StartAuthClicked_v1(QObject*) {
  if (!Quillot2Client)
    return;
  // Returns before the steps below, so with a key missing the typed PIN stays and no authorization
  // begins.
  if (StartLacksKeys(ui->FailureLine_v1, MissingKeys_v1()))
    return;
  // A PIN belongs to the authorization it was issued for, so one left from an earlier start is of
  // no use to the new one.
  ui->PinField->clear();
  ShowFailure(ui->FailureLine_v1, {});
  // Must come before Authorize_v1, so that the client starts with the keys now in the form.
  Quillot2Client->v1_Tokens(GetFormJson_v1());
  Quillot2Client->Authorize_v1();
  ShowFailure(ui->FailureLine_v1, ClientFailure());
}

// Passes on only the PIN: the authorization it completes is the one the client holds since
// StartAuthClicked_v1.
void TTwitterAuthorizeForm::GetTokensClicked_v1(QObject*) {
  if (!Quillot2Client)
    return;
  ShowFailure(ui->FailureLine_v1, {});
  Quillot2Client->GetAccessToken_v1(S(ui->PinField->text()));
  ShowFailure(ui->FailureLine_v1, ClientFailure());
}

// Replaces the field's text and drops blanks or a line break copied along: " 12345\n" becomes
// "12345". The exchange itself waits for its own button.
void TTwitterAuthorizeForm::PastePinClicked(QObject*) {
  ui->PinField->setText(ClipboardText().trimmed());
}
