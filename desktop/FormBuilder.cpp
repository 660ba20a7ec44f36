#include "FormBuilder.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "Controls.h"

namespace quillot2::desktop {

QVBoxLayout* NewPageLayout(QWidget* Page) {
  auto* L = new QVBoxLayout(Page);
  L->setContentsMargins(0, 0, 0, 0);
  L->setSpacing(0);
  return L;
}

QWidget* AddTabPage(QTabWidget* Tabs, const QString& ObjectName, const QString& Caption) {
  auto* Page = new QWidget();
  Page->setObjectName(ObjectName);
  Tabs->addTab(Page, Caption);
  return Page;
}

TRectangle* AddStepBox(QVBoxLayout* Page, QWidget* Tab, QLabel*& Title, const QString& TitleName,
                       const QString& TitleText, const QString& BoxName) {
  Page->addSpacing(8);
  Title = NewTitle(TitleName, TitleText, Tab);
  Page->addWidget(Title);
  Page->addSpacing(8);
  auto* Box = new TRectangle(Tab, kStepBoxFill, kStepBoxOutline);
  Box->setObjectName(BoxName);
  Box->setFixedHeight(96);
  return Box;
}

QLabel* AddFailureLine(QVBoxLayout* Page, QWidget* Tab, const QString& ObjectName) {
  QLabel* L = NewLabel(ObjectName, QString(), Tab);
  L->setWordWrap(true);
  L->setTextFormat(Qt::PlainText);
  L->setContentsMargins(16, 4, 8, 0);
  QPalette P = L->palette();
  P.setColor(QPalette::WindowText, kFailureText);
  L->setPalette(P);
  L->hide();
  Page->addWidget(L);
  return L;
}

QWidget* NewBand(QWidget* Parent, QColor Fill) {
  QWidget* Band = Fill.isValid() ? new TRectangle(Parent, Fill) : new QWidget(Parent);
  Band->setFixedHeight(32);
  return Band;
}

QLabel* NewLabel(const QString& ObjectName, const QString& Text, QWidget* Parent) {
  auto* L = new QLabel(Text, Parent);
  if (!ObjectName.isEmpty())
    L->setObjectName(ObjectName);
  L->setWordWrap(false);
  return L;
}

QPushButton* NewButton(const QString& ObjectName, const QString& Text, QWidget* Parent, int Width) {
  auto* B = new QPushButton(Text, Parent);
  B->setObjectName(ObjectName);
  if (Width > 0)
    B->setFixedWidth(Width);
  return B;
}

void AddFieldRow(QVBoxLayout* Page, QWidget* Band, QLabel* Label, QLineEdit* Edit) {
  auto* Row = new QHBoxLayout(Band);
  Row->setContentsMargins(16, 5, 8, 5);
  Row->setSpacing(0);
  Label->setProperty("FieldLabel", true);
  Label->setFixedWidth(120);
  Row->addWidget(Label);
  Row->addWidget(Edit, 1);
  Page->addWidget(Band);
}

QLineEdit* AddPlainField(QVBoxLayout* Page, QWidget* Tab, const char* Name, const char* Caption,
                         const QString& Prompt, bool ReadOnly, bool Masked, bool TopMargin) {
  if (TopMargin)
    Page->addSpacing(8);
  QWidget* Band = NewBand(Tab);
  auto* Edit = NewEdit<QLineEdit>(Name, Band, Prompt, ReadOnly, Masked);
  AddFieldRow(Page, Band, NewLabel(QString(), Caption, Band), Edit);
  return Edit;
}

void AlignFieldLabels(QWidget* Page) {
  const QList<QLabel*> Labels = Page->findChildren<QLabel*>();
  int Width = 120;
  for (QLabel* L : Labels)
    if (L->property("FieldLabel").toBool())
      Width = qMax(Width, L->fontMetrics().horizontalAdvance(L->text()) + 8);
  for (QLabel* L : Labels)
    if (L->property("FieldLabel").toBool())
      L->setFixedWidth(Width);
}

QLabel* NewHeading(const QString& ObjectName, const QString& Text, QWidget* Parent) {
  QLabel* L = NewLabel(ObjectName, Text, Parent);
  QFont F = L->font();
  F.setBold(true);
  F.setPixelSize(14);
  L->setFont(F);
  L->setContentsMargins(8, 0, 8, 0);
  return L;
}

QLabel* NewTitle(const QString& ObjectName, const QString& Text, QWidget* Parent) {
  QLabel* L = NewLabel(ObjectName, Text, Parent);
  QFont F = L->font();
  F.setBold(true);
  L->setFont(F);
  QPalette P = L->palette();
  P.setColor(QPalette::WindowText, Qt::blue);
  L->setPalette(P);
  L->setContentsMargins(8, 0, 0, 0);
  return L;
}

QHBoxLayout* AddStepRow(QVBoxLayout* Box, QWidget* BoxWidget, TCircle*& Circle,
                        const QString& CircleName, QPushButton*& Button, const QString& ButtonName,
                        const QString& Caption) {
  auto* RowWidget = new QWidget(BoxWidget);
  RowWidget->setFixedHeight(32);
  auto* Row = new QHBoxLayout(RowWidget);
  Row->setContentsMargins(0, 0, 0, 0);
  Row->setSpacing(0);
  Circle = new TCircle(RowWidget, kStepOther);
  Circle->setObjectName(CircleName);
  Row->addSpacing(4);
  Row->addWidget(Circle, 0, Qt::AlignVCenter);
  Row->addSpacing(4);
  Row->addSpacing(4);
  Button = NewButton(ButtonName, Caption, RowWidget, 128);
  Button->setFixedHeight(22);
  Row->addWidget(Button, 0, Qt::AlignVCenter);
  Row->addSpacing(8);
  Box->addWidget(RowWidget);
  return Row;
}

void AddPostStepRow(QVBoxLayout* Box, QWidget* BoxWidget, TCircle*& Circle,
                    const QString& CircleName, QPushButton*& Button, const QString& ButtonName,
                    QLabel*& Note, const QString& NoteName) {
  QHBoxLayout* Row = AddStepRow(Box, BoxWidget, Circle, CircleName, Button, ButtonName,
                                QStringLiteral("post tweets"));
  Button->setEnabled(false);
  Note = NewLabel(NoteName, QStringLiteral("authorized by a user"), BoxWidget);
  Note->setEnabled(false);
  Row->addWidget(Note, 1);
}

}  // namespace quillot2::desktop
