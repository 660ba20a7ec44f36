// The tab "API 1.1 authentication": the three steps of the PIN flow and the keys and tokens of
// API 1.1.
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "Controls.h"
#include "FormBuilder.h"
#include "TwitterAuthorizeUi.h"

namespace quillot2::desktop {

void TTwitterAuthorizeUi::BuildApi11Tab() {
  Api11Page =
      AddTabPage(Tabs, QStringLiteral("TabItem1"), QStringLiteral("API 1.1 authentication"));
  QVBoxLayout* Page = NewPageLayout(Api11Page);
  StepBox_v1 = AddStepBox(Page, Api11Page, Title_v1, QStringLiteral("Label1"),
                          QStringLiteral("Twitter API 1.1"), QStringLiteral("Layout16"));
  auto* Box = NewPageLayout(StepBox_v1);
  QHBoxLayout* Row = AddStepRow(Box, StepBox_v1, StartIndicator_v1, "Circle1", StartButton_v1,
                                "Button1", QStringLiteral("start 1.1 Auth"));
  StartNote_v1 = NewLabel("Label11", QStringLiteral("start API 1.1 authentication"), StepBox_v1);
  Row->addWidget(StartNote_v1, 1);
  Row = AddStepRow(Box, StepBox_v1, GetTokensIndicator_v1, "Circle2", GetTokensButton_v1, "Button2",
                   QStringLiteral("get access tokens"));
  PinField = NewEdit<TButtonEdit>("Edit9", StepBox_v1, "copy PIN on a browser and paste it here",
                                  false, false);
  PastePinButton = PinField->AddButton(QStringLiteral("EditButton3"), QStringLiteral("paste"), 40);
  Row->addWidget(PinField, 1, Qt::AlignVCenter);
  Row->addSpacing(8);
  AddPostStepRow(Box, StepBox_v1, PostIndicator_v1, "Circle6", PostButton_v1, "Button7",
                 AuthorizedNote_v1, "Label16");
  Page->addWidget(StepBox_v1);
  FailureLine_v1 = AddFailureLine(Page, Api11Page, QStringLiteral("Label32"));
  Page->addSpacing(8);

  const QString Portal = QStringLiteral("obtained in the DEVELOPER portal");
  const QString User = QStringLiteral("obtained by authorization of a USER");
  auto Field = [&](QLineEdit*& Edit, const char* Name, const char* Caption, const QString& Prompt,
                   bool ReadOnly, bool Masked, bool TopMargin) {
    Edit = AddPlainField(Page, Api11Page, Name, Caption, Prompt, ReadOnly, Masked, TopMargin);
  };
  Field(ConsumerKeyField, "Edit1", "Consumer Key", Portal, false, false, true);
  Field(ConsumerSecretField, "Edit2", "Consumer Key Secret", Portal, false, true, false);
  Field(BearerTokenField_v1, "Edit15", "Bearer Token", Portal, false, true, false);
  Field(AccessTokenField, "Edit3", "Access Token", User, true, true, false);
  Field(AccessSecretField, "Edit4", "Access Token Secret", User, true, true, false);
  Page->addStretch(1);
  AlignFieldLabels(Api11Page);
}

}  // namespace quillot2::desktop
