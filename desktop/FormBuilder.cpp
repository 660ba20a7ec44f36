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

QLabel* NewHeading(const QString& ObjectName, const QString& Text, QWidget* Parent) {
  QLabel* L = NewLabel(ObjectName, Text, Parent);
  QFont F = L->font();
  F.setBold(true);
  F.setPixelSize(14);
  L->setFont(F);
  L->setContentsMargins(8, 0, 8, 0);
  return L;
}

namespace {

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

template <class TEdit>
TEdit* AddFieldOf(QVBoxLayout* Page, QWidget* Tab, const TFieldRow& Row) {
  if (Row.TopMargin)
    Page->addSpacing(8);
  QWidget* Band = NewBand(Tab, Row.Band);
  auto* Edit = NewEdit<TEdit>(Band, Row.Name, Row.Prompt);
  Edit->setReadOnly(Row.ReadOnly);
  // Tab goes from one field to fill to the next: a read-only one takes the focus by click only.
  if (Row.ReadOnly)
    Edit->setFocusPolicy(Qt::ClickFocus);
  if (Row.Masked)
    Edit->setEchoMode(QLineEdit::Password);
  QLabel* Label = NewLabel(Row.LabelName, Row.Caption, Band);
  auto* Layout = new QHBoxLayout(Band);
  Layout->setContentsMargins(16, 5, 8, 5);
  Layout->setSpacing(0);
  Label->setProperty("FieldLabel", true);
  Label->setFixedWidth(120);
  Layout->addWidget(Label);
  Layout->addWidget(Edit, 1);
  Page->addWidget(Band);
  return Edit;
}

}  // namespace

void AddTabTitle(QVBoxLayout* Page, QWidget* Tab, const QString& ObjectName, const QString& Text) {
  Page->addSpacing(8);
  Page->addWidget(NewTitle(ObjectName, Text, Tab));
  Page->addSpacing(8);
}

TRectangle* NewStepBox(QWidget* Tab, const QString& ObjectName) {
  auto* Box = new TRectangle(Tab, kStepBoxFill, kStepBoxOutline);
  Box->setObjectName(ObjectName);
  Box->setFixedHeight(96);
  return Box;
}

QHBoxLayout* AddStepRow(QVBoxLayout* Box, QWidget* BoxWidget) {
  auto* RowWidget = new QWidget(BoxWidget);
  RowWidget->setFixedHeight(32);
  auto* Row = new QHBoxLayout(RowWidget);
  Row->setContentsMargins(0, 0, 0, 0);
  Row->setSpacing(0);
  Box->addWidget(RowWidget);
  return Row;
}

TCircle* AddStepIndicator(QHBoxLayout* Row, const QString& ObjectName) {
  auto* Indicator = new TCircle(Row->parentWidget(), kStepOther);
  Indicator->setObjectName(ObjectName);
  Row->addSpacing(4);
  Row->addWidget(Indicator, 0, Qt::AlignVCenter);
  Row->addSpacing(4);
  return Indicator;
}

QPushButton* AddStepButton(QHBoxLayout* Row, const QString& ObjectName, const QString& Caption) {
  QPushButton* Button = NewButton(ObjectName, Caption, Row->parentWidget(), 128);
  Button->setFixedHeight(22);
  Row->addSpacing(4);
  Row->addWidget(Button, 0, Qt::AlignVCenter);
  Row->addSpacing(8);
  return Button;
}

QPushButton* AddPostStep(QHBoxLayout* Row, const QString& ButtonName, const QString& NoteName) {
  QPushButton* Button = AddStepButton(Row, ButtonName, QStringLiteral("post tweets"));
  Button->setEnabled(false);
  QLabel* Note = NewLabel(NoteName, QStringLiteral("authorized by a user"), Row->parentWidget());
  Note->setEnabled(false);
  Row->addWidget(Note, 1);
  return Button;
}

QLabel* NewNoteLine(const QString& ObjectName, QWidget* Parent) {
  auto* L = new TWrapLine(Parent);
  L->setObjectName(ObjectName);
  L->setContentsMargins(16, 4, 8, 0);
  L->hide();
  return L;
}

QLabel* AddFailureLine(QVBoxLayout* Page, QWidget* Tab, const QString& ObjectName) {
  QLabel* L = NewNoteLine(ObjectName, Tab);
  QPalette P = L->palette();
  P.setColor(QPalette::WindowText, kFailureText);
  L->setPalette(P);
  Page->addWidget(L);
  return L;
}

TFieldRow PortalKey(TFieldRow Row) {
  Row.Prompt = QStringLiteral("obtained in the DEVELOPER portal");
  return Row;
}

TFieldRow UserToken(TFieldRow Row) {
  Row.Prompt = QStringLiteral("obtained by authorization of a USER");
  Row.ReadOnly = Row.Masked = true;
  return Row;
}

QLineEdit* AddField(QVBoxLayout* Page, QWidget* Tab, const TFieldRow& Row) {
  return AddFieldOf<QLineEdit>(Page, Tab, Row);
}

TButtonEdit* AddButtonField(QVBoxLayout* Page, QWidget* Tab, const TFieldRow& Row) {
  return AddFieldOf<TButtonEdit>(Page, Tab, Row);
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

}  // namespace quillot2::desktop
