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
  TabItem1 =
      AddTabPage(TabControl1, QStringLiteral("TabItem1"), QStringLiteral("API 1.1 authentication"));
  QVBoxLayout* Page = NewPageLayout(TabItem1);
  Layout16 = AddStepBox(Page, TabItem1, Label1, QStringLiteral("Label1"),
                        QStringLiteral("Twitter API 1.1"), QStringLiteral("Layout16"));
  auto* Box = NewPageLayout(Layout16);
  QHBoxLayout* Row = AddStepRow(Box, Layout16, Circle1, "Circle1", Button1, "Button1",
                                QStringLiteral("start 1.1 Auth"));
  Label11 = NewLabel("Label11", QStringLiteral("start API 1.1 authentication"), Layout16);
  Row->addWidget(Label11, 1);
  Row = AddStepRow(Box, Layout16, Circle2, "Circle2", Button2, "Button2",
                   QStringLiteral("get access tokens"));
  Edit9 = NewEdit<TButtonEdit>("Edit9", Layout16, "copy PIN on a browser and paste it here", false,
                               false);
  EditButton3 = Edit9->AddButton(QStringLiteral("EditButton3"), QStringLiteral("paste"), 40);
  Row->addWidget(Edit9, 1, Qt::AlignVCenter);
  Row->addSpacing(8);
  AddPostStepRow(Box, Layout16, Circle6, "Circle6", Button7, "Button7", Label16, "Label16");
  Page->addWidget(Layout16);
  Label32 = AddFailureLine(Page, TabItem1, QStringLiteral("Label32"));
  Page->addSpacing(8);

  const QString Portal = QStringLiteral("obtained in the DEVELOPER portal");
  const QString User = QStringLiteral("obtained by authorization of a USER");
  auto Field = [&](QLineEdit*& Edit, const char* Name, const char* Caption, const QString& Prompt,
                   bool ReadOnly, bool Masked, bool TopMargin) {
    Edit = AddPlainField(Page, TabItem1, Name, Caption, Prompt, ReadOnly, Masked, TopMargin);
  };
  Field(Edit1, "Edit1", "Consumer Key", Portal, false, false, true);
  Field(Edit2, "Edit2", "Consumer Key Secret", Portal, false, true, false);
  Field(Edit15, "Edit15", "Bearer Token", Portal, false, true, false);
  Field(Edit3, "Edit3", "Access Token", User, true, true, false);
  Field(Edit4, "Edit4", "Access Token Secret", User, true, true, false);
  Page->addStretch(1);
  AlignFieldLabels(TabItem1);
}

}  // namespace quillot2::desktop
