#include "TwitterAuthorizeUnit.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>
#include <stdexcept>

#include "Controls.h"
#include "DateText.h"
#include "FmxBrowserFormUnit.h"
#include "JsonText.h"
#include "TokenFiles.h"

using namespace quillot2;
using quillot2::desktop::TButtonEdit;
using quillot2::desktop::TCheckColumnDelegate;
using quillot2::desktop::TCircle;
using quillot2::desktop::TImageView;
using quillot2::desktop::TRectangle;
using quillot2::desktop::TTabControl;

TQuillot2* Quillot2Client = nullptr;
TClientSetup ClientSetup;

int TTwitterAuthorizeForm::CloseWaitMs = 20000;
std::function<QString()> TTwitterAuthorizeForm::ExecutableFolder = [] {
  return QCoreApplication::applicationDirPath();
};

namespace {

const QColor kStepCurrent = QColor::fromRgba(0xFF00FF00);
const QColor kStepOther = QColor::fromRgba(0xFFE0E0E0);
const QColor kBandGrey(0xF0, 0xF0, 0xF0);
const QColor kBannerGrey(0xE0, 0xE0, 0xE0);

const char* const kV1File = "v1_Tokens.json";
const char* const kV2File = "v2_Tokens.json";

// The OAuth 2.0 scopes that the picker offers, each "scope=description", in grid order.
const char* const kScopes[18] = {
    "tweet.read=All the Tweets you can view, including Tweets from protected accounts.",
    "tweet.write=Tweet and Retweet for you.",
    "tweet.moderate.write=Hide and unhide replies to your Tweets.",
    "users.read=Any account you can view, including protected accounts.",
    "follows.read=People who follow you and people who you follow.",
    "follows.write=Follow and unfollow people for you.",
    "offline.access=Stay connected to your account until you revoke access.",
    "space.read=All the Spaces you can view.",
    "mute.read=Accounts you\u2019ve muted.",
    "mute.write=Mute and unmute accounts for you.",
    "like.read=Tweets you\u2019ve liked and likes you can view.",
    "like.write=Like and un-like Tweets for you.",
    "list.read=Lists, list members, and list followers of lists you\u2019ve created or are a "
    "member "
    "of, including private lists.",
    "list.write=Create and manage Lists for you.",
    "block.read=Accounts you\u2019ve blocked.",
    "block.write=Block and unblock accounts for you.",
    "bookmark.read=Get Bookmarked Tweets from an authenticated user.",
    "bookmark.write=Bookmark and remove Bookmarks from Tweets",
};

enum { kCheckCol = 0, kScopeCol = 1, kDescriptionCol = 2 };

QString Q(const std::string& S) {
  return QString::fromStdString(S);
}
std::string S(const QString& Q) {
  return Q.toStdString();
}

std::string Member(const char* Name, const QString& Value) {
  return JsonQuoteToken(Name) + ":" + JsonQuoteToken(S(Value));
}

// A page of the tab control whose rows stack from the top.
QVBoxLayout* NewPageLayout(QWidget* Page) {
  auto* L = new QVBoxLayout(Page);
  L->setContentsMargins(0, 0, 0, 0);
  L->setSpacing(0);
  return L;
}

// A band 32 high; with a background colour when Fill is valid.
QWidget* NewBand(QWidget* Parent, QColor Fill = QColor()) {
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

QPushButton* NewButton(const QString& ObjectName, const QString& Text, QWidget* Parent,
                       int Width = 0) {
  auto* B = new QPushButton(Text, Parent);
  B->setObjectName(ObjectName);
  if (Width > 0)
    B->setFixedWidth(Width);
  return B;
}

template <class TEdit>
TEdit* NewEdit(const QString& ObjectName, QWidget* Parent, const QString& Prompt, bool ReadOnly,
               bool Masked) {
  auto* E = new TEdit(Parent);
  E->setObjectName(ObjectName);
  E->setPlaceholderText(Prompt);
  E->setReadOnly(ReadOnly);
  if (Masked)
    E->setEchoMode(QLineEdit::Password);
  return E;
}

// A field row: a label 120 wide (left margin 16) and the edit filling the rest (margins top 5,
// right 8, bottom 5).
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

// The field labels of a page are 120 wide, or as wide as the widest caption of the page when a
// caption would not fit in the user's font, so that the edits of a page stay aligned.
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

// One row of a step box: the indicator (margins 4, 8, 4, 8), the step button 128 wide (margins
// 4, 5, 8, 5), then whatever the row shows.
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

// "image files|*.png;*.jpg" (description and patterns, pairs separated by "|") in Qt's form,
// "image files (*.png *.jpg)".
QStringList FileFilterToQt(const QString& Filter) {
  QStringList Result;
  const QStringList Parts = Filter.split(QLatin1Char('|'));
  for (int I = 0; I + 1 < Parts.size(); I += 2) {
    QStringList Patterns = Parts[I + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    Result << Parts[I] + QStringLiteral(" (") + Patterns.join(QLatin1Char(' ')) +
                  QStringLiteral(")");
  }
  return Result;
}

// The pictures folder of the desktop, or empty when there is none.
QString PicturesFolder() {
  for (const QString& F : QStandardPaths::standardLocations(QStandardPaths::PicturesLocation))
    if (QDir(F).exists())
      return F;
  return {};
}

// Removes leading and trailing blanks and control characters.
QString TrimControls(const QString& Text) {
  int B = 0, E = Text.size();
  while (B < E && Text[B].unicode() <= 0x20)
    ++B;
  while (E > B && Text[E - 1].unicode() <= 0x20)
    --E;
  return Text.mid(B, E - B);
}

bool SameTextAscii(const QString& A, const char* B) {
  return A.compare(QLatin1String(B), Qt::CaseInsensitive) == 0 &&
         std::all_of(A.begin(), A.end(), [](QChar C) { return C.unicode() < 0x80; });
}

}  // namespace

TTwitterAuthorizeForm::TTwitterAuthorizeForm(QWidget* Parent) : QWidget(Parent, Qt::Window) {
  setObjectName(QStringLiteral("TwitterAuthorizeForm"));
  setWindowTitle(QStringLiteral("Twitter Authorize"));
  resize(640, 480);

  auto* Root = new QVBoxLayout(this);
  Root->setContentsMargins(0, 0, 0, 0);
  TabControl1 = new TTabControl(this, QSize(150, 24));
  TabControl1->setObjectName(QStringLiteral("TabControl1"));
  Root->addWidget(TabControl1);

  BuildSetTokensTab();
  BuildApi11Tab();
  BuildApi20Tab();
  BuildToolsTab();
  BuildScopePicker();

  SpeedButton1 = new QToolButton(this);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  SpeedButton1->setIcon(quillot2::desktop::CameraIcon());
  SpeedButton1->setIconSize(QSize(17, 17));
  SpeedButton1->setAutoRaise(true);
  SpeedButton1->setFixedSize(24, 24);
  SpeedButton1->setToolTip(QStringLiteral("Screenshot"));
  SpeedButton1->raise();
  Bind(SpeedButton1, &TTwitterAuthorizeForm::SpeedButton1Click);

  FClientButtons = {Button1, Button2, Button3, Button4, EditButton1, Button6, Button10};
  FormResize(this);
  FormCreate(this);
}

TTwitterAuthorizeForm::~TTwitterAuthorizeForm() {
  try {
    FormDestroy(this);
  } catch (const std::exception& E) {
    ShowError(QString::fromUtf8(E.what()));
  }
}

// --- Layout ------------------------------------------------------------------------------------

void TTwitterAuthorizeForm::BuildSetTokensTab() {
  TabItem0 = new QWidget();
  TabItem0->setObjectName(QStringLiteral("TabItem0"));
  TabControl1->addTab(TabItem0, QStringLiteral("Set tokens"));
  QVBoxLayout* Page = NewPageLayout(TabItem0);

  QWidget* Banner = NewBand(TabItem0, kBannerGrey);
  auto* BannerRow = new QHBoxLayout(Banner);
  BannerRow->setContentsMargins(8, 5, 8, 5);
  Label28 = NewLabel(QStringLiteral("Label28"),
                     QStringLiteral("Paste Tokens here from Twitter Developer Portal"), Banner);
  BannerRow->addWidget(Label28);
  BannerRow->addStretch(1);
  Button13 = NewButton(QStringLiteral("Button13"), QStringLiteral("Set"), Banner);
  BannerRow->addWidget(Button13);
  Page->addWidget(Banner);
  Bind(Button13, &TTwitterAuthorizeForm::Button13Click);

  auto Heading = [&](QLabel*& Label, const QString& Name, const QString& Text) {
    Page->addSpacing(8);
    Label = NewHeading(Name, Text, TabItem0);
    Page->addWidget(Label);
  };
  int Tag = 0;
  auto Field = [&](TButtonEdit*& Edit, const QString& EditName, const QString& LabelName,
                   const QString& Caption, const QString& Prompt, bool ReadOnly, bool Masked,
                   QToolButton*& Paste, const QString& PasteName, bool PasteEnabled,
                   bool TopMargin) {
    if (TopMargin)
      Page->addSpacing(8);
    QWidget* Band = NewBand(TabItem0, kBandGrey);
    Edit = NewEdit<TButtonEdit>(EditName, Band, Prompt, ReadOnly, Masked);
    Paste = Edit->AddButton(PasteName, QStringLiteral("Paste"), 48);
    Paste->setProperty("Tag", Tag++);
    Paste->setEnabled(PasteEnabled);
    AddFieldRow(Page, Band, NewLabel(LabelName, Caption, Band), Edit);
    Bind(Paste, &TTwitterAuthorizeForm::PasteToken);
  };
  const QString NoNeed = QStringLiteral("no need to paste this token");
  Heading(Label29, QStringLiteral("Label29"), QStringLiteral("Consumer Keys"));
  Field(Edit22, "Edit22", "Label25", "Consumer Key", "", false, false, EditButton5, "EditButton5",
        true, true);
  Field(Edit21, "Edit21", "Label24", "Consumer Key Secret", "", false, true, EditButton6,
        "EditButton6", true, false);
  Heading(Label30, QStringLiteral("Label30"), QStringLiteral("Authenctication Tokens"));
  Field(Edit20, "Edit20", "Label23", "Bearer Token", NoNeed, true, true, EditButton7, "EditButton7",
        false, true);
  Field(Edit19, "Edit19", "Label22", "Access Token", NoNeed, true, true, EditButton8, "EditButton8",
        false, true);
  Field(Edit18, "Edit18", "Label21", "Access Token Secret", NoNeed, true, true, EditButton9,
        "EditButton9", false, false);
  Heading(Label31, QStringLiteral("Label31"),
          QStringLiteral("OAuth 2.0 Client ID and Client Secret"));
  Field(Edit24, "Edit24", "Label27", "Client ID", "", false, false, EditButton10, "EditButton10",
        true, true);
  Field(Edit23, "Edit23", "Label26", "Client Secret", "", false, true, EditButton11, "EditButton11",
        true, false);
  Page->addStretch(1);
  AlignFieldLabels(TabItem0);
}

void TTwitterAuthorizeForm::BuildApi11Tab() {
  TabItem1 = new QWidget();
  TabItem1->setObjectName(QStringLiteral("TabItem1"));
  TabControl1->addTab(TabItem1, QStringLiteral("API 1.1 authentication"));
  QVBoxLayout* Page = NewPageLayout(TabItem1);

  Page->addSpacing(8);
  Label1 = NewTitle(QStringLiteral("Label1"), QStringLiteral("Twitter API 1.1"), TabItem1);
  Page->addWidget(Label1);

  Page->addSpacing(8);
  Layout16 = new TRectangle(TabItem1, kBandGrey);
  Layout16->setObjectName(QStringLiteral("Layout16"));
  Layout16->setFixedHeight(96);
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
  Row = AddStepRow(Box, Layout16, Circle6, "Circle6", Button7, "Button7",
                   QStringLiteral("post tweets"));
  Button7->setEnabled(false);
  Label16 = NewLabel("Label16", QStringLiteral("authorized by a user"), Layout16);
  Label16->setEnabled(false);
  Row->addWidget(Label16, 1);
  Page->addWidget(Layout16);
  Page->addSpacing(8);
  Bind(Button1, &TTwitterAuthorizeForm::Button1Click);
  Bind(Button2, &TTwitterAuthorizeForm::Button2Click);
  Bind(EditButton3, &TTwitterAuthorizeForm::EditButton3Click);

  const QString Portal = QStringLiteral("obtained in the DEVELOPER portal");
  const QString User = QStringLiteral("obtained by authorization of a USER");
  auto Field = [&](QLineEdit*& Edit, const char* Name, const char* Caption, const QString& Prompt,
                   bool ReadOnly, bool Masked, bool TopMargin) {
    if (TopMargin)
      Page->addSpacing(8);
    QWidget* Band = NewBand(TabItem1);
    Edit = NewEdit<QLineEdit>(Name, Band, Prompt, ReadOnly, Masked);
    AddFieldRow(Page, Band, NewLabel(QString(), Caption, Band), Edit);
  };
  Field(Edit1, "Edit1", "Consumer Key", Portal, false, false, true);
  Field(Edit2, "Edit2", "Consumer Key Secret", Portal, false, true, false);
  Field(Edit15, "Edit15", "Bearer Token", Portal, false, true, false);
  Field(Edit3, "Edit3", "Access Token", User, true, true, false);
  Field(Edit4, "Edit4", "Access Token Secret", User, true, true, false);
  Page->addStretch(1);
  AlignFieldLabels(TabItem1);
}

void TTwitterAuthorizeForm::BuildApi20Tab() {
  TabItem2 = new QWidget();
  TabItem2->setObjectName(QStringLiteral("TabItem2"));
  TabControl1->addTab(TabItem2, QStringLiteral("API 2.0 authentication"));
  QVBoxLayout* Page = NewPageLayout(TabItem2);

  Page->addSpacing(8);
  Label6 = NewTitle(QStringLiteral("Label6"), QStringLiteral("Twitter API 2.0"), TabItem2);
  Page->addWidget(Label6);

  Page->addSpacing(8);
  Layout11 = new TRectangle(TabItem2, kBandGrey);
  Layout11->setObjectName(QStringLiteral("Layout11"));
  Layout11->setFixedHeight(96);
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
  Row = AddStepRow(Box, Layout11, Circle5, "Circle5", Button5, "Button5",
                   QStringLiteral("post tweets"));
  Button5->setEnabled(false);
  Label17 = NewLabel("Label17", QStringLiteral("authorized by a user"), Layout11);
  Label17->setEnabled(false);
  Row->addWidget(Label17, 1);
  Page->addWidget(Layout11);
  Page->addSpacing(8);
  Bind(Button3, &TTwitterAuthorizeForm::Button3Click);
  Bind(Button4, &TTwitterAuthorizeForm::Button4Click);

  const QString Portal = QStringLiteral("obtained in the DEVELOPER portal");
  const QString User = QStringLiteral("obtained by authorization of a USER");
  auto Band = [&](QLabel* Label, QLineEdit* Edit, QWidget* B) {
    AddFieldRow(Page, B, Label, Edit);
  };
  auto Field = [&](QLineEdit*& Edit, const char* Name, const char* Caption, const QString& Prompt,
                   bool ReadOnly, bool Masked, bool TopMargin) {
    if (TopMargin)
      Page->addSpacing(8);
    QWidget* B = NewBand(TabItem2);
    Edit = NewEdit<QLineEdit>(Name, B, Prompt, ReadOnly, Masked);
    Band(NewLabel(QString(), Caption, B), Edit, B);
  };
  Field(Edit8, "Edit8", "Client ID", Portal, false, false, true);
  Field(Edit7, "Edit7", "Client Secret", Portal, false, true, false);

  QWidget* ScopesBand = NewBand(TabItem2);
  Edit6 = NewEdit<TButtonEdit>("Edit6", ScopesBand, QString(), false, false);
  Edit6->setText(QStringLiteral("tweet.read tweet.write users.read offline.access"));
  EllipsesEditButton1 =
      Edit6->AddButton(QStringLiteral("EllipsesEditButton1"), QStringLiteral("..."), 28);
  Band(NewLabel(QString(), QStringLiteral("Scopes"), ScopesBand), Edit6, ScopesBand);
  Bind(EllipsesEditButton1, &TTwitterAuthorizeForm::EllipsesEditButton1Click);

  QWidget* RedirectBand = NewBand(TabItem2);
  Edit5 = NewEdit<TButtonEdit>("Edit5", RedirectBand, QString(), false, false);
  Edit5->setText(Q("https://" + ClientSetup.WebHost + "/home"));
  EditButton1 = Edit5->AddButton(QStringLiteral("EditButton1"), QStringLiteral("Show"), 64);
  Band(NewLabel(QString(), QStringLiteral("Redirect URL"), RedirectBand), Edit5, RedirectBand);
  Bind(EditButton1, &TTwitterAuthorizeForm::EditButton1Click);

  Field(Edit13, "Edit13", "Refresh Token", User, true, true, false);
  Field(Edit12, "Edit12", "Bearer Token", User, true, true, false);
  Field(Edit11, "Edit11", "Bearer obtained at", QString(), true, false, false);
  Page->addStretch(1);
  AlignFieldLabels(TabItem2);
}

void TTwitterAuthorizeForm::BuildToolsTab() {
  TabItem3 = new QWidget();
  TabItem3->setObjectName(QStringLiteral("TabItem3"));
  TabControl1->addTab(TabItem3, QStringLiteral("Tools"));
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
  ComboEdit1->addItem(Q("https://" + ClientSetup.WebHost + "/home"));
  ComboEdit1->addItem(QStringLiteral("https://developer.twitter.com/en/portal/"));
  ComboEdit1->setCurrentIndex(0);
  NavRow->addWidget(ComboEdit1, 1);
  Bind(Button6, &TTwitterAuthorizeForm::Button6Click);

  auto [Layout26, TweetRow] = ToolRow(QStringLiteral("Layout26"));
  Button10 = NewButton(QStringLiteral("Button10"), QStringLiteral("Post tweet"), Layout26, 128);
  TweetRow->addWidget(Button10);
  Edit17 = NewEdit<TButtonEdit>("Edit17", Layout26,
                                "specify a Image file path by click a [Open] button", false, false);
  ClearEditButton1 = Edit17->AddButton(QStringLiteral("ClearEditButton1"), QString(), 28);
  ClearEditButton1->setIcon(quillot2::desktop::CrossIcon());
  ClearEditButton1->setIconSize(QSize(12, 12));
  ClearEditButton1->setAutoRaise(true);
  EditButton2 = Edit17->AddButton(QStringLiteral("EditButton2"), QStringLiteral("Open"), 40);
  TweetRow->addWidget(Edit17, 1);
  Bind(Button10, &TTwitterAuthorizeForm::Button10Click);
  Bind(EditButton2, &TTwitterAuthorizeForm::EditButton2Click);
  Bind(ClearEditButton1, &TTwitterAuthorizeForm::ClearEditButton1Click);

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

void TTwitterAuthorizeForm::BuildScopePicker() {
  Rectangle12 = new TRectangle(this, kBannerGrey, Qt::black, 0.7);
  Rectangle12->setObjectName(QStringLiteral("Rectangle12"));
  auto* Outer = new QVBoxLayout(Rectangle12);
  Outer->setContentsMargins(0, 0, 0, 0);
  Layout1 = new QWidget(Rectangle12);
  Layout1->setObjectName(QStringLiteral("Layout1"));
  Outer->addWidget(Layout1);
  auto* Margins = new QVBoxLayout(Layout1);
  Margins->setContentsMargins(40, 40, 40, 40);

  Rectangle13 = new TRectangle(Layout1, Qt::white, QColor(0xD3, 0xD3, 0xD3));
  Rectangle13->setObjectName(QStringLiteral("Rectangle13"));
  Margins->addWidget(Rectangle13);
  auto* Card = new QVBoxLayout(Rectangle13);
  Card->setContentsMargins(1, 1, 1, 1);
  Card->setSpacing(0);

  StringGrid1 = new QTableWidget(0, 3, Rectangle13);
  StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
  StringGrid1->setHorizontalHeaderLabels(
      {QString(), QStringLiteral("Scope"), QStringLiteral("Description")});
  StringGrid1->verticalHeader()->setVisible(false);
  StringGrid1->verticalHeader()->setDefaultSectionSize(24);
  StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  StringGrid1->horizontalHeader()->setStretchLastSection(false);
  StringGrid1->setColumnWidth(kCheckCol, 28);
  StringGrid1->setColumnWidth(kScopeCol, 150);
  StringGrid1->setColumnWidth(kDescriptionCol, 407);
  StringGrid1->setShowGrid(true);
  StringGrid1->setAlternatingRowColors(true);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid1->setItemDelegateForColumn(kCheckCol, new TCheckColumnDelegate(StringGrid1));
  Card->addWidget(StringGrid1, 1);

  GridPanelLayout2 = new QWidget(Rectangle13);
  GridPanelLayout2->setObjectName(QStringLiteral("GridPanelLayout2"));
  GridPanelLayout2->setFixedHeight(32);
  auto* Halves = new QGridLayout(GridPanelLayout2);
  Halves->setContentsMargins(0, 0, 0, 0);
  Halves->setColumnStretch(0, 1);
  Halves->setColumnStretch(1, 1);
  Button9 = NewButton(QStringLiteral("Button9"), QStringLiteral("Apply"), GridPanelLayout2, 80);
  Button11 = NewButton(QStringLiteral("Button11"), QStringLiteral("Cancel"), GridPanelLayout2, 80);
  Halves->addWidget(Button9, 0, 0, Qt::AlignCenter);
  Halves->addWidget(Button11, 0, 1, Qt::AlignCenter);
  Card->addWidget(GridPanelLayout2);
  Bind(Button9, &TTwitterAuthorizeForm::Button9Click);
  Bind(Button11, &TTwitterAuthorizeForm::Button11Click);

  Rectangle12->setGeometry(rect());
  Rectangle12->raise();
}

// --- Wiring ------------------------------------------------------------------------------------

void TTwitterAuthorizeForm::Bind(QAbstractButton* Button,
                                 void (TTwitterAuthorizeForm::*Handler)(QObject*)) {
  connect(Button, &QAbstractButton::clicked, this,
          [this, Button, Handler] { Guarded([&] { (this->*Handler)(Button); }); });
}

void TTwitterAuthorizeForm::Guarded(const std::function<void()>& Work) {
  try {
    Work();
  } catch (const std::exception& E) {
    ShowError(QString::fromUtf8(E.what()));
  } catch (...) {
    ShowError(QStringLiteral("Unknown error"));
  }
}

void TTwitterAuthorizeForm::ShowError(const QString& Message) {
  QMessageBox::critical(isVisible() ? this : nullptr, QApplication::applicationDisplayName(),
                        Message);
}

void TTwitterAuthorizeForm::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  if (!FShown) {
    FShown = true;  // later showings do nothing
    Guarded([this] { FormShow(this); });
  }
}

void TTwitterAuthorizeForm::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  if (Rectangle12)
    Rectangle12->setGeometry(rect());
  FormResize(this);
}

// --- Start and end -----------------------------------------------------------------------------

void TTwitterAuthorizeForm::FormCreate(QObject*) {
  LoadTokenFiles();
  if (Edit1->text().isEmpty())
    TabControl1->setCurrentWidget(TabItem0);
  else if (Edit8->text().isEmpty())
    TabControl1->setCurrentWidget(TabItem0);
  else
    TabControl1->setCurrentWidget(TabItem1);
  Rectangle12->hide();
  FillScopeGrid();
}

void TTwitterAuthorizeForm::FormShow(QObject*) {
  FClient = std::make_unique<TQuillot2>();
  Quillot2Client = FClient.get();
  // The post's delivery is queued to this window's thread; the worker waits for it itself (and
  // the client can break that wait when it is destroyed), so the main thread never deadlocks.
  FClient->RunOnMainThread = [this](std::function<void()> Work) {
    QMetaObject::invokeMethod(this, std::move(Work), Qt::QueuedConnection);
  };
  if (ClientSetup.Configure)
    ClientSetup.Configure(*FClient);
  QPointer<TFmxBrowserForm> Browser(FmxBrowserForm);
  FClient->BrowserFormShow([Browser](const std::string& Url, const std::string& Hint) {
    if (Browser)
      Browser->BrowserFormShow(Url, Hint);
  });
  FClient->UrlChanged([this](const std::string& NewUrl, bool& DoCloseWebForm) {
    UrlChanged(NewUrl, DoCloseWebForm);
  });
  FClient->AuthStateChanged([this](TAuthState AuthState, TAPIVersion APIVersion) {
    AuthStateChanged(AuthState, APIVersion);
  });
  FClient->SetJsonEvent_v1([this](const std::string& Json) { v1_SetJson(Json); });
  FClient->SetJsonEvent_v2([this](const std::string& Json) { v2_SetJson(Json); });
  FClient->v1_Tokens(GetFormJson_v1());
  FClient->v2_Tokens(GetFormJson_v2());
}

void TTwitterAuthorizeForm::FormDestroy(QObject*) {
  if (FDestroyed)
    return;
  FDestroyed = true;
  // A post under way is let finish (bounded), so that its result and any refreshed tokens reach
  // the fields before they are saved; past the bound the client's destructor stops it.
  if (FClient && FClient->Busy()) {
    QEventLoop Loop;
    QTimer Poll;
    QDeadlineTimer Deadline(CloseWaitMs);
    connect(&Poll, &QTimer::timeout, &Loop, [&] {
      if (!FClient->Busy() || Deadline.hasExpired())
        Loop.quit();
    });
    Poll.start(10);
    Loop.exec();
  }
  std::exception_ptr Error;
  try {
    SaveTokenFiles();
  } catch (...) {
    Error = std::current_exception();
  }
  // The client goes also when a file could not be written: it must not outlive its window.
  if (Quillot2Client == FClient.get())
    Quillot2Client = nullptr;
  FClient.reset();
  if (Error)
    std::rethrow_exception(Error);
}

// --- Token files and JSON ----------------------------------------------------------------------

void TTwitterAuthorizeForm::LoadTokenFiles() {
  if (std::optional<std::string> Json = desktop::LoadTokenFile(kV1File))
    SetFormJson_v1(*Json);
  if (std::optional<std::string> Json = desktop::LoadTokenFile(kV2File))
    SetFormJson_v2(*Json);
}

void TTwitterAuthorizeForm::SaveTokenFiles() {
  desktop::SaveTokenFile(kV1File, GetFormJson_v1());
  desktop::SaveTokenFile(kV2File, GetFormJson_v2());
}

std::string TTwitterAuthorizeForm::GetFormJson_v1() const {
  std::string Json = "{";
  Json += Member("consumer_key", Edit1->text()) + ",";
  Json += Member("consumer_key_secret", Edit2->text()) + ",";
  Json += Member("bearer_token", Edit15->text()) + ",";
  Json += Member("access_token", Edit3->text()) + ",";
  Json += Member("access_token_secret", Edit4->text()) + "}";
  return Json;
}

std::string TTwitterAuthorizeForm::GetFormJson_v2() const {
  const QString Method =
      RadioButton1->isChecked() ? QStringLiteral("plain") : QStringLiteral("S256");
  std::string Json = "{";
  Json += Member("client_id", Edit8->text()) + ",";
  Json += Member("client_id_secret", Edit7->text()) + ",";
  Json += Member("scopes", Edit6->text()) + ",";
  Json += Member("redirect_url", Edit5->text()) + ",";
  Json += Member("challenge_method", Method) + ",";
  Json += Member("refresh_token", Edit13->text()) + ",";
  Json += Member("bearer_token", Edit12->text()) + ",";
  Json += Member("bearer_token_obtained_at", Edit11->text()) + "}";
  return Json;
}

namespace {

// Parses a token JSON text: false for the empty text and for text that is not JSON; a JSON value
// other than an object is refused with the invalid type cast error.
bool ParseTokenJson(const std::string& Json, rapidjson::Document& Doc) {
  if (Json.empty() || !ParseJson(Json, Doc))
    return false;
  if (!Doc.IsObject())
    throw EInvalidCast();
  return true;
}

void Take(const rapidjson::Document& Doc, const char* Name, QLineEdit* Edit) {
  std::string Value;
  if (TryGetJsonString(Doc, Name, Value))
    Edit->setText(Q(Value));
}

}  // namespace

void TTwitterAuthorizeForm::SetFormJson_v1(const std::string& Json) {
  rapidjson::Document Doc;
  if (!ParseTokenJson(Json, Doc))
    return;
  Take(Doc, "consumer_key", Edit1);
  Take(Doc, "consumer_key_secret", Edit2);
  Take(Doc, "bearer_token", Edit15);
  Take(Doc, "access_token", Edit3);
  Take(Doc, "access_token_secret", Edit4);
  ShowState_v1(!Edit3->text().isEmpty() && !Edit4->text().isEmpty() ? osAuthorized
                                                                    : osNoneAuthorized);
}

void TTwitterAuthorizeForm::SetFormJson_v2(const std::string& Json) {
  rapidjson::Document Doc;
  if (!ParseTokenJson(Json, Doc))
    return;
  Take(Doc, "client_id", Edit8);
  Take(Doc, "client_id_secret", Edit7);
  Take(Doc, "scopes", Edit6);
  Take(Doc, "redirect_url", Edit5);
  std::string Method;
  if (TryGetJsonString(Doc, "challenge_method", Method)) {
    if (Method == "plain")
      RadioButton1->setChecked(true);
    else
      RadioButton2->setChecked(true);
  }
  Take(Doc, "refresh_token", Edit13);
  Take(Doc, "bearer_token", Edit12);
  Take(Doc, "bearer_token_obtained_at", Edit11);
  if (Edit11->text().isEmpty())
    Edit11->setText(Q(DateTimeToText(0)));
  ShowState_v2(!Edit13->text().isEmpty() && !Edit12->text().isEmpty() ? osAuthorized
                                                                      : osNoneAuthorized);
}

// --- States ------------------------------------------------------------------------------------

void TTwitterAuthorizeForm::SetWanted(QAbstractButton* Button, bool Enabled) {
  FWanted[Button] = Enabled;
  Button->setEnabled(Enabled && !(FPosting && FClientButtons.contains(Button)));
}

void TTwitterAuthorizeForm::HoldClientButtons(bool Hold) {
  FPosting = Hold;
  for (QAbstractButton* B : FClientButtons)
    B->setEnabled(FWanted.value(B, true) && !Hold);
}

void TTwitterAuthorizeForm::ShowState(TAuthState State, TCircle* const Circles[3],
                                      QAbstractButton* const Buttons[3]) {
  const int Step = State == osNoneAuthorized ? 0 : State == osInProcess ? 1 : 2;
  for (int I = 0; I < 3; ++I) {
    Circles[I]->SetFillColor(I == Step ? kStepCurrent : kStepOther);
    SetWanted(Buttons[I], I == Step);
  }
}

void TTwitterAuthorizeForm::ShowState_v1(TAuthState State) {
  TCircle* const Circles[3] = {Circle1, Circle2, Circle6};
  QAbstractButton* const Buttons[3] = {Button1, Button2, Button7};
  ShowState(State, Circles, Buttons);
}

void TTwitterAuthorizeForm::ShowState_v2(TAuthState State) {
  TCircle* const Circles[3] = {Circle3, Circle4, Circle5};
  QAbstractButton* const Buttons[3] = {Button3, Button4, Button5};
  ShowState(State, Circles, Buttons);
}

void TTwitterAuthorizeForm::AuthStateChanged(TAuthState AuthState, TAPIVersion APIVersion) {
  if (APIVersion == av20)
    ShowState_v2(AuthState);
  else if (APIVersion == av11)
    ShowState_v1(AuthState);
}

void TTwitterAuthorizeForm::UrlChanged(const std::string& NewUrl, bool&) {
  Edit10->setText(Q(NewUrl));
  SetWanted(Button4, NewUrl.find("code=") != std::string::npos);
}

void TTwitterAuthorizeForm::v1_SetJson(const std::string& Json) {
  SetFormJson_v1(Json);
}

void TTwitterAuthorizeForm::v2_SetJson(const std::string& Json) {
  SetFormJson_v2(Json);
}

// --- "Set tokens" ------------------------------------------------------------------------------

QString TTwitterAuthorizeForm::ClipboardText() {
  QClipboard* Clipboard = QGuiApplication::clipboard();
  if (!Clipboard)
    return {};
  const QMimeData* Data = Clipboard->mimeData();
  if (!Data || !Data->hasText())
    return {};
  return Data->text();
}

void TTwitterAuthorizeForm::Button13Click(QObject*) {
  Edit1->setText(Edit22->text());
  Edit2->setText(Edit21->text());
  Edit15->clear();
  Edit3->clear();
  Edit4->clear();
  ShowState_v1(osNoneAuthorized);
  Edit8->setText(Edit24->text());
  Edit7->setText(Edit23->text());
  Edit13->clear();
  Edit12->clear();
  ShowState_v2(osNoneAuthorized);
}

void TTwitterAuthorizeForm::PasteToken(QObject* Sender) {
  QLineEdit* const Targets[] = {Edit22, Edit21, Edit20, Edit19, Edit18, Edit24, Edit23};
  bool Ok = false;
  const int Tag = Sender ? Sender->property("Tag").toInt(&Ok) : -1;
  if (!Ok || Tag < 0 || Tag >= int(std::size(Targets)))
    return;
  Targets[Tag]->setText(ClipboardText());
}

// --- "API 1.1 authentication" ------------------------------------------------------------------

void TTwitterAuthorizeForm::Button1Click(QObject*) {
  if (!Quillot2Client)
    return;
  Edit9->clear();
  Quillot2Client->v1_Tokens(GetFormJson_v1());
  Quillot2Client->Authorize_v1();
}

void TTwitterAuthorizeForm::Button2Click(QObject*) {
  if (!Quillot2Client)
    return;
  Quillot2Client->GetAccessToken_v1(S(Edit9->text()));
}

void TTwitterAuthorizeForm::EditButton3Click(QObject*) {
  Edit9->setText(ClipboardText());
}

// --- "API 2.0 authentication" ------------------------------------------------------------------

void TTwitterAuthorizeForm::Button3Click(QObject*) {
  if (!Quillot2Client)
    return;
  Edit10->clear();
  Quillot2Client->v2_Tokens(GetFormJson_v2());
  Quillot2Client->Authorize_v2();
}

void TTwitterAuthorizeForm::Button4Click(QObject*) {
  if (!Quillot2Client)
    return;
  Quillot2Client->GetAccessToken_v2(S(Edit10->text()));
}

void TTwitterAuthorizeForm::EditButton1Click(QObject*) {
  if (!Quillot2Client)
    return;
  Quillot2Client->BrowserNavigate(S(Edit5->text()));
}

// --- Scope picker ------------------------------------------------------------------------------

void TTwitterAuthorizeForm::FillScopeGrid() {
  StringGrid1->setRowCount(18);
  for (int I = 0; I < 18; ++I) {
    const QStringList Parts = QString::fromUtf8(kScopes[I]).split(QLatin1Char('='));
    if (Parts.size() != 2)
      continue;
    StringGrid1->setItem(I, kCheckCol, new QTableWidgetItem(QStringLiteral("false")));
    StringGrid1->setItem(I, kScopeCol, new QTableWidgetItem(Parts[0]));
    StringGrid1->setItem(I, kDescriptionCol, new QTableWidgetItem(Parts[1]));
  }
}

namespace {

QString CellText(QTableWidget* Grid, int Row, int Col) {
  const QTableWidgetItem* Item = Grid->item(Row, Col);
  return Item ? Item->text() : QString();
}

void SetCellText(QTableWidget* Grid, int Row, int Col, const QString& Text) {
  if (QTableWidgetItem* Item = Grid->item(Row, Col))
    Item->setText(Text);
  else
    Grid->setItem(Row, Col, new QTableWidgetItem(Text));
}

}  // namespace

void TTwitterAuthorizeForm::EllipsesEditButton1Click(QObject*) {
  const QString Text = Edit6->text();
  const QStringList Words = Text.isEmpty() ? QStringList() : Text.split(QLatin1Char(' '));
  const QLocale Locale;
  QStringList Lowered;
  for (const QString& W : Words)
    Lowered << Locale.toLower(W);
  const int Rows = StringGrid1->rowCount();
  for (int R = 0; R < Rows; ++R) {
    const bool Ticked = Lowered.contains(Locale.toLower(CellText(StringGrid1, R, kScopeCol)));
    SetCellText(StringGrid1, R, kCheckCol,
                Ticked ? QStringLiteral("true") : QStringLiteral("false"));
  }
  Rectangle12->show();
  SpeedButton1->raise();
}

void TTwitterAuthorizeForm::Button9Click(QObject*) {
  Rectangle12->hide();
  Edit6->clear();
  QString Scopes;
  const int Rows = StringGrid1->rowCount();
  for (int R = 0; R < Rows; ++R)
    if (SameTextAscii(CellText(StringGrid1, R, kCheckCol), "true"))
      Scopes += CellText(StringGrid1, R, kScopeCol) + QLatin1Char(' ');
  Edit6->setText(TrimControls(Scopes));
}

void TTwitterAuthorizeForm::Button11Click(QObject*) {
  Rectangle12->hide();
}

// --- "Tools" -----------------------------------------------------------------------------------

void TTwitterAuthorizeForm::Button6Click(QObject*) {
  if (!Quillot2Client)
    return;
  Quillot2Client->BrowserNavigate(S(ComboEdit1->currentText()));
}

void TTwitterAuthorizeForm::Button10Click(QObject*) {
  QPointer<TTwitterAuthorizeForm> Self(this);
  TResultEvent Callback = [Self](const std::string& AResult) {
    if (Self)
      Self->PostResult(AResult);
  };
  if (!Quillot2Client)
    return;
  const QString Text = Memo2->toPlainText().split(QLatin1Char('\n')).join(QStringLiteral("\r\n")) +
                       QStringLiteral("-") +
                       QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
  // Every button that calls the client waits until this post's result is in the log: the client
  // serves one request at a time.
  HoldClientButtons(true);
  try {
    Quillot2Client->PostTweet(S(Text), S(Edit17->text()), Callback);
  } catch (...) {
    HoldClientButtons(false);
    throw;
  }
  if (!Quillot2Client->Busy() && FPosting)
    HoldClientButtons(false);  // nothing was started, so no result will come
}

void TTwitterAuthorizeForm::PostResult(const std::string& AResult) {
  QString Text = Q(AResult);
  Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), '\n');
  if (Text.endsWith(QLatin1Char('\n')))
    Text.chop(1);  // the last line's own line end
  Memo1->appendPlainText(Text);
  HoldClientButtons(false);
}

void TTwitterAuthorizeForm::EditButton2Click(QObject*) {
  QFileDialog Dialog(this);
  Dialog.setObjectName(QStringLiteral("OpenDialog1"));
  Dialog.setFileMode(QFileDialog::ExistingFile);
  Dialog.setAcceptMode(QFileDialog::AcceptOpen);
  Dialog.setNameFilters(FileFilterToQt(QStringLiteral("image files|*.png;*.jpg;*.jpeg;*.gif")));
  const QString Pictures = PicturesFolder();
  if (!Pictures.isEmpty())
    Dialog.setDirectory(Pictures);
  if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty())
    return;
  const QString FileName = QDir::toNativeSeparators(Dialog.selectedFiles().first());
  Edit17->setText(FileName);
  QImageReader Reader(FileName);
  const QImage Picture = Reader.read();
  if (Picture.isNull())
    throw std::runtime_error(
        S(QStringLiteral("Cannot load the picture %1: %2").arg(FileName, Reader.errorString())));
  Image1->SetPicture(Picture);
}

void TTwitterAuthorizeForm::ClearEditButton1Click(QObject*) {
  Edit17->clear();
  Image1->Clear();
}

void TTwitterAuthorizeForm::SpeedButton1Click(QObject*) {
  const qreal Scale = devicePixelRatioF();
  QImage Shot(TabControl1->size() * Scale, QImage::Format_ARGB32_Premultiplied);
  if (Shot.isNull())
    return;
  Shot.setDevicePixelRatio(Scale);
  Shot.fill(Qt::transparent);
  TabControl1->render(&Shot);
  const QString Folder = ExecutableFolder() + QStringLiteral("/ScreenShot");
  if (!QDir(Folder).exists() && !QDir().mkpath(Folder))
    throw std::runtime_error(S(QStringLiteral("Cannot create the folder %1").arg(Folder)));
  const QString FileName =
      Folder + QLatin1Char('/') +
      QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss")) +
      QStringLiteral(".png");
  if (!Shot.save(FileName, "PNG"))
    throw std::runtime_error(S(QStringLiteral("Cannot write the file %1").arg(FileName)));
}

void TTwitterAuthorizeForm::FormResize(QObject*) {
  if (SpeedButton1)
    SpeedButton1->move(width() - 26, 2);
}
