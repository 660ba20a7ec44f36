// The tab "API 2.0 authentication": the three steps of the authorization-code flow with PKCE,
// the challenge method, and the keys, scopes and tokens of API 2.0.
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "Controls.h"
#include "Defaults.h"
#include "FormBuilder.h"
#include "TwitterAuthorizeUi.h"

namespace quillot2::desktop {

void TTwitterAuthorizeUi::BuildApi20Tab(const QString& WebHost) {
  TabItem2 =
      AddTabPage(TabControl1, QStringLiteral("TabItem2"), QStringLiteral("API 2.0 authentication"));
  QVBoxLayout* Page = NewPageLayout(TabItem2);
  Layout11 = AddStepBox(Page, TabItem2, Label6, QStringLiteral("Label6"),
                        QStringLiteral("Twitter API 2.0"), QStringLiteral("Layout11"));
  auto* Box = NewPageLayout(Layout11);
  QHBoxLayout* Row = AddStepRow(Box, Layout11, Circle3, "Circle3", Button3, "Button3",
                                QStringLiteral("start 2.0 Auth"));
  Label12 = NewLabel("Label12", QStringLiteral("start API 2.0 authentication"), Layout11);
  Row->addWidget(Label12, 1);
  auto* Group = new QWidget(Layout11);
  Group->setObjectName(QStringLiteral("challengeMethod"));
  Group->setFixedWidth(240);
  auto* GroupRow = new QHBoxLayout(Group);
  GroupRow->setContentsMargins(0, 0, 0, 0);
  GroupRow->setSpacing(0);
  Label20 = NewLabel("Label20", QStringLiteral("ChallengeMethod"), Group);
  GroupRow->addWidget(Label20, 1);
  RadioButton1 = new QRadioButton(QStringLiteral("plain"), Group);
  RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
  RadioButton1->setFixedWidth(64);
  RadioButton2 = new QRadioButton(QStringLiteral("S256"), Group);
  RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
  RadioButton2->setFixedWidth(64);
  RadioButton1->setChecked(true);
  GroupRow->addWidget(RadioButton1);
  GroupRow->addWidget(RadioButton2);
  Row->addWidget(Group);

  Row = AddStepRow(Box, Layout11, Circle4, "Circle4", Button4, "Button4",
                   QStringLiteral("get Access Token"));
  Edit10 = NewEdit<QLineEdit>(
      "Edit10", Layout11, "get access tokens with the redirected URL of a Browser ", false, false);
  Row->addWidget(Edit10, 1, Qt::AlignVCenter);
  Row->addSpacing(8);
  AddPostStepRow(Box, Layout11, Circle5, "Circle5", Button5, "Button5", Label17, "Label17");
  Page->addWidget(Layout11);
  Label33 = AddFailureLine(Page, TabItem2, QStringLiteral("Label33"));
  Page->addSpacing(8);

  const QString Portal = QStringLiteral("obtained in the DEVELOPER portal");
  const QString User = QStringLiteral("obtained by authorization of a USER");
  auto Band = [&](QLabel* Label, QLineEdit* Edit, QWidget* B) {
    AddFieldRow(Page, B, Label, Edit);
  };
  auto Field = [&](QLineEdit*& Edit, const char* Name, const char* Caption, const QString& Prompt,
                   bool ReadOnly, bool Masked, bool TopMargin) {
    Edit = AddPlainField(Page, TabItem2, Name, Caption, Prompt, ReadOnly, Masked, TopMargin);
  };
  Field(Edit8, "Edit8", "Client ID", Portal, false, false, true);
  Field(Edit7, "Edit7", "Client Secret", Portal, false, true, false);

  QWidget* ScopesBand = NewBand(TabItem2);
  Edit6 = NewEdit<TButtonEdit>("Edit6", ScopesBand, QString(), false, false);
  Edit6->setText(QString::fromLatin1(session::kDefaultScopes));
  EllipsesEditButton1 =
      Edit6->AddButton(QStringLiteral("EllipsesEditButton1"), QStringLiteral("..."), 28);
  Band(NewLabel(QString(), QStringLiteral("Scopes"), ScopesBand), Edit6, ScopesBand);

  QWidget* RedirectBand = NewBand(TabItem2);
  Edit5 = NewEdit<TButtonEdit>("Edit5", RedirectBand, QString(), false, false);
  Edit5->setText(QStringLiteral("https://") + WebHost + QStringLiteral("/home"));
  EditButton1 = Edit5->AddButton(QStringLiteral("EditButton1"), QStringLiteral("Show"), 64);
  Band(NewLabel(QString(), QStringLiteral("Redirect URL"), RedirectBand), Edit5, RedirectBand);

  Field(Edit13, "Edit13", "Refresh Token", User, true, true, false);
  Field(Edit12, "Edit12", "Bearer Token", User, true, true, false);
  Field(Edit11, "Edit11", "Bearer obtained at", QString(), true, false, false);
  Page->addStretch(1);
  AlignFieldLabels(TabItem2);
}

}  // namespace quillot2::desktop
