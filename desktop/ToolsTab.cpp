// The tab "Tools": opening a page in the browser window, posting a test tweet with an optional
// picture, and the log of the posts.
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

#include "Controls.h"
#include "FormBuilder.h"
#include "TwitterAuthorizeUi.h"

namespace quillot2::desktop {

void TTwitterAuthorizeUi::BuildToolsTab(const QString& WebHost) {
  TabItem3 = AddTabPage(TabControl1, QStringLiteral("TabItem3"), QStringLiteral("Tools"));
  QVBoxLayout* Page = NewPageLayout(TabItem3);

  auto ToolRow = [&](const QString& Name) {
    Page->addSpacing(8);
    QWidget* Band = NewBand(TabItem3);
    Band->setObjectName(Name);
    auto* Row = new QHBoxLayout(Band);
    Row->setContentsMargins(8, 5, 8, 5);
    Row->setSpacing(8);
    Page->addWidget(Band);
    return std::make_pair(Band, Row);
  };

  auto [Layout24, NavRow] = ToolRow(QStringLiteral("Layout24"));
  Button6 = NewButton(QStringLiteral("Button6"), QStringLiteral("Navigate"), Layout24, 128);
  NavRow->addWidget(Button6);
  ComboEdit1 = new QComboBox(Layout24);
  ComboEdit1->setObjectName(QStringLiteral("ComboEdit1"));
  ComboEdit1->setEditable(true);
  ComboEdit1->setInsertPolicy(QComboBox::NoInsert);
  ComboEdit1->addItem(QStringLiteral("https://") + WebHost + QStringLiteral("/home"));
  ComboEdit1->addItem(QStringLiteral("https://developer.twitter.com/en/portal/"));
  ComboEdit1->setCurrentIndex(0);
  NavRow->addWidget(ComboEdit1, 1);

  auto [Layout26, TweetRow] = ToolRow(QStringLiteral("Layout26"));
  Button10 = NewButton(QStringLiteral("Button10"), QStringLiteral("Post tweet"), Layout26, 128);
  TweetRow->addWidget(Button10);
  Edit17 = NewEdit<TButtonEdit>("Edit17", Layout26,
                                "specify a Image file path by click a [Open] button", false, false);
  ClearEditButton1 = Edit17->AddButton(QStringLiteral("ClearEditButton1"), QString(), 28);
  ClearEditButton1->setIcon(CrossIcon());
  ClearEditButton1->setIconSize(QSize(12, 12));
  ClearEditButton1->setAutoRaise(true);
  EditButton2 = Edit17->AddButton(QStringLiteral("EditButton2"), QStringLiteral("Open"), 40);
  TweetRow->addWidget(Edit17, 1);

  auto* GridPanelLayout1 = new QWidget(TabItem3);
  GridPanelLayout1->setObjectName(QStringLiteral("GridPanelLayout1"));
  GridPanelLayout1->setFixedHeight(160);
  auto* Grid = new QGridLayout(GridPanelLayout1);
  Grid->setContentsMargins(8, 8, 8, 8);
  Grid->setHorizontalSpacing(16);
  Grid->setColumnStretch(0, 1);
  Grid->setColumnStretch(1, 1);
  Memo2 = new QPlainTextEdit(GridPanelLayout1);
  Memo2->setObjectName(QStringLiteral("Memo2"));
  Memo2->setPlainText(QStringLiteral("Twitter API v2 test"));
  Grid->addWidget(Memo2, 0, 0);
  Image1 = new TImageView(GridPanelLayout1);
  Image1->setObjectName(QStringLiteral("Image1"));
  Grid->addWidget(Image1, 0, 1);
  Page->addWidget(GridPanelLayout1);

  Rectangle11 = new TRectangle(TabItem3, kBandGrey);
  Rectangle11->setObjectName(QStringLiteral("Rectangle11"));
  Rectangle11->setFixedHeight(32);
  auto* LogRow = new QHBoxLayout(Rectangle11);
  LogRow->setContentsMargins(8, 0, 8, 0);
  Label19 = NewLabel(QStringLiteral("Label19"), QStringLiteral("Log"), Rectangle11);
  LogRow->addWidget(Label19);
  LogRow->addStretch(1);
  Page->addWidget(Rectangle11);

  Memo1 = new QPlainTextEdit(TabItem3);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  Page->addWidget(Memo1, 1);
}

}  // namespace quillot2::desktop
