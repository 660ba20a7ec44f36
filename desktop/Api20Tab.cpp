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
  StepBox_v2 = AddStepBox(Page, Api20Page, Title_v2, QStringLiteral("Label6"),
                          QStringLiteral("Twitter API 2.0"), QStringLiteral("Layout11"));
  auto* Box = NewPageLayout(StepBox_v2);
  QHBoxLayout* Row = AddStepRow(Box, StepBox_v2, StartIndicator_v2, "Circle3", StartButton_v2,
                                "Button3", QStringLiteral("start 2.0 Auth"));
  StartNote_v2 = NewLabel("Label12", QStringLiteral("start API 2.0 authentication"), StepBox_v2);
  Row->addWidget(StartNote_v2, 1);
  auto* Group = new QWidget(StepBox_v2);
  Group->setObjectName(QStringLiteral("challengeMethod"));
  Group->setFixedWidth(240);
  auto* GroupRow = new QHBoxLayout(Group);
  GroupRow->setContentsMargins(0, 0, 0, 0);
  GroupRow->setSpacing(0);
  ChallengeMethodLabel = NewLabel("Label20", QStringLiteral("ChallengeMethod"), Group);
  GroupRow->addWidget(ChallengeMethodLabel, 1);
  PlainMethodButton = new QRadioButton(QStringLiteral("plain"), Group);
  PlainMethodButton->setObjectName(QStringLiteral("RadioButton1"));
  PlainMethodButton->setFixedWidth(64);
  S256MethodButton = new QRadioButton(QStringLiteral("S256"), Group);
  S256MethodButton->setObjectName(QStringLiteral("RadioButton2"));
  S256MethodButton->setFixedWidth(64);
  PlainMethodButton->setChecked(true);
  GroupRow->addWidget(PlainMethodButton);
  GroupRow->addWidget(S256MethodButton);
  Row->addWidget(Group);

  Row = AddStepRow(Box, StepBox_v2, GetTokensIndicator_v2, "Circle4", GetTokensButton_v2, "Button4",
                   QStringLiteral("get Access Token"));
  RedirectedAddressField =
      NewEdit<QLineEdit>("Edit10", StepBox_v2,
                         "get access tokens with the redirected URL of a Browser ", false, false);
  Row->addWidget(RedirectedAddressField, 1, Qt::AlignVCenter);
  Row->addSpacing(8);
  AddPostStepRow(Box, StepBox_v2, PostIndicator_v2, "Circle5", PostButton_v2, "Button5",
                 AuthorizedNote_v2, "Label17");
  Page->addWidget(StepBox_v2);
  FailureLine_v2 = AddFailureLine(Page, Api20Page, QStringLiteral("Label33"));
  Page->addSpacing(8);

  const QString Portal = QStringLiteral("obtained in the DEVELOPER portal");
  const QString User = QStringLiteral("obtained by authorization of a USER");
  auto Band = [&](QLabel* Label, QLineEdit* Edit, QWidget* B) {
    AddFieldRow(Page, B, Label, Edit);
  };
  auto Field = [&](QLineEdit*& Edit, const char* Name, const char* Caption, const QString& Prompt,
                   bool ReadOnly, bool Masked, bool TopMargin) {
    Edit = AddPlainField(Page, Api20Page, Name, Caption, Prompt, ReadOnly, Masked, TopMargin);
  };
  Field(ClientIdField, "Edit8", "Client ID", Portal, false, false, true);
  Field(ClientSecretField, "Edit7", "Client Secret", Portal, false, true, false);

  QWidget* ScopesBand = NewBand(Api20Page);
  ScopesField = NewEdit<TButtonEdit>("Edit6", ScopesBand, QString(), false, false);
  ScopesField->setText(
      QStringLiteral("tweet.read tweet.write users.read offline.access media.write"));
  PickScopesButton =
      ScopesField->AddButton(QStringLiteral("EllipsesEditButton1"), QStringLiteral("..."), 28);
  Band(NewLabel(QString(), QStringLiteral("Scopes"), ScopesBand), ScopesField, ScopesBand);

  QWidget* RedirectBand = NewBand(Api20Page);
  RedirectUrlField = NewEdit<TButtonEdit>("Edit5", RedirectBand, QString(), false, false);
  RedirectUrlField->setText(QStringLiteral("https://") + WebHost + QStringLiteral("/home"));
  ShowRedirectButton =
      RedirectUrlField->AddButton(QStringLiteral("EditButton1"), QStringLiteral("Show"), 64);
  Band(NewLabel(QString(), QStringLiteral("Redirect URL"), RedirectBand), RedirectUrlField,
       RedirectBand);

  Field(RefreshTokenField, "Edit13", "Refresh Token", User, true, true, false);
  Field(BearerTokenField_v2, "Edit12", "Bearer Token", User, true, true, false);
  Field(BearerObtainedAtField, "Edit11", "Bearer obtained at", QString(), true, false, false);
  Page->addStretch(1);
  AlignFieldLabels(Api20Page);
}

}  // namespace quillot2::desktop
