// The tab "API 2.0 authentication": the three steps of the authorization-code flow with PKCE,
// the challenge method, and the keys, scopes and tokens of API 2.0.
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "Controls.h"
#include "FormBuilder.h"
#include "TwitterAuthorizeUi.h"

namespace quillot2::desktop {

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
  PlainMethodButton->setChecked(true);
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
  Page->addSpacing(8);

  auto Field = [&](const TFieldRow& Spec) { return AddField(Page, Api20Page, Spec); };
  ClientIdField = Field(PortalKey({.Name = "Edit8", .Caption = "Client ID", .TopMargin = true}));
  ClientSecretField =
      Field(PortalKey({.Name = "Edit7", .Caption = "Client Secret", .Masked = true}));
  ScopesField = AddButtonField(Page, Api20Page, {.Name = "Edit6", .Caption = "Scopes"});
  ScopesField->setText(
      QStringLiteral("tweet.read tweet.write users.read offline.access media.write"));
  PickScopesButton = ScopesField->AddButton("EllipsesEditButton1", "...", 28);
  RedirectUrlField = AddButtonField(Page, Api20Page, {.Name = "Edit5", .Caption = "Redirect URL"});
  RedirectUrlField->setText(QStringLiteral("https://") + WebHost + QStringLiteral("/home"));
  ShowRedirectButton = RedirectUrlField->AddButton("EditButton1", "Show", 64);
  RefreshTokenField = Field(UserToken({.Name = "Edit13", .Caption = "Refresh Token"}));
  BearerTokenField_v2 = Field(UserToken({.Name = "Edit12", .Caption = "Bearer Token"}));
  BearerObtainedAtField =
      Field({.Name = "Edit11", .Caption = "Bearer obtained at", .ReadOnly = true});
  Page->addStretch(1);
  AlignFieldLabels(Api20Page);
}

}  // namespace quillot2::desktop
