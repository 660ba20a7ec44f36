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
  ToolsPage = AddTabPage(Tabs, QStringLiteral("TabItem3"), QStringLiteral("Tools"));
  QVBoxLayout* Page = NewPageLayout(ToolsPage);

  auto ToolRow = [&](const QString& Name) {
    Page->addSpacing(8);
    QWidget* Band = NewBand(ToolsPage);
    Band->setObjectName(Name);
    auto* Row = new QHBoxLayout(Band);
    Row->setContentsMargins(8, 5, 8, 5);
    Row->setSpacing(8);
    Page->addWidget(Band);
    return std::make_pair(Band, Row);
  };

  auto [NavigateBand, NavigateRow] = ToolRow(QStringLiteral("Layout24"));
  NavigateButton = NewButton("Button6", "Navigate", NavigateBand, 128);
  NavigateRow->addWidget(NavigateButton);
  AddressBox = new QComboBox(NavigateBand);
  AddressBox->setObjectName(QStringLiteral("ComboEdit1"));
  AddressBox->setEditable(true);
  AddressBox->setInsertPolicy(QComboBox::NoInsert);
  AddressBox->addItem(QStringLiteral("https://") + WebHost + QStringLiteral("/home"));
  AddressBox->addItem(QStringLiteral("https://developer.twitter.com/en/portal/"));
  AddressBox->setCurrentIndex(0);
  NavigateRow->addWidget(AddressBox, 1);

  auto [TweetBand, TweetRow] = ToolRow(QStringLiteral("Layout26"));
  PostTweetButton = NewButton("Button10", "Post tweet", TweetBand, 128);
  TweetRow->addWidget(PostTweetButton);
  ImagePathField = NewEdit<TButtonEdit>(TweetBand, "Edit17",
                                        "specify a Image file path by click a [Open] button");
  ClearImageButton = ImagePathField->AddButton("ClearEditButton1", QString(), 28);
  ClearImageButton->setIcon(CrossIcon());
  ClearImageButton->setIconSize(QSize(12, 12));
  ClearImageButton->setAutoRaise(true);
  OpenImageButton = ImagePathField->AddButton("EditButton2", "Open", 40);
  TweetRow->addWidget(ImagePathField, 1);

  auto* TweetArea = new QWidget(ToolsPage);
  TweetArea->setObjectName(QStringLiteral("GridPanelLayout1"));
  TweetArea->setFixedHeight(160);
  auto* Grid = new QGridLayout(TweetArea);
  Grid->setContentsMargins(8, 8, 8, 8);
  Grid->setHorizontalSpacing(16);
  Grid->setColumnStretch(0, 1);
  Grid->setColumnStretch(1, 1);
  TweetTextField = new QPlainTextEdit(TweetArea);
  TweetTextField->setObjectName(QStringLiteral("Memo2"));
  TweetTextField->setPlainText(QStringLiteral("Twitter API v2 test"));
  Grid->addWidget(TweetTextField, 0, 0);
  ImagePreview = new TImageView(TweetArea);
  ImagePreview->setObjectName(QStringLiteral("Image1"));
  Grid->addWidget(ImagePreview, 0, 1);
  Page->addWidget(TweetArea);

  auto* LogHeader = new TRectangle(ToolsPage, kBandGrey);
  LogHeader->setObjectName(QStringLiteral("Rectangle11"));
  LogHeader->setFixedHeight(32);
  auto* LogRow = new QHBoxLayout(LogHeader);
  LogRow->setContentsMargins(8, 0, 8, 0);
  LogRow->addWidget(NewLabel("Label19", "Log", LogHeader));
  LogRow->addStretch(1);
  Page->addWidget(LogHeader);

  PostLog = new QPlainTextEdit(ToolsPage);
  PostLog->setObjectName(QStringLiteral("Memo1"));
  PostLog->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  PostLog->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  Page->addWidget(PostLog, 1);
}

}  // namespace quillot2::desktop
