// The tab "Tools": opening a page in the browser window, posting a test tweet with media files
// (up to four pictures, or a GIF, or a video) and an alt text, following its progress or
// cancelling it, and the log of the posts; and the camera button over the window. Its controls,
// then its handlers in the main window.
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "Addresses.h"
#include "Controls.h"
#include "FormBuilder.h"
#include "MediaField.h"
#include "PostReport.h"
#include "QtText.h"
#include "TokenText.h"
#include "TwitterAuthorizeUi.h"
#include "TwitterAuthorizeUnit.h"
#include "media/MediaKinds.h"
#include "util/ControlText.h"

using namespace quillot2;
using quillot2::desktop::JoinMediaPaths;
using quillot2::desktop::NavigableAddress;
using quillot2::desktop::NoAddress;
using quillot2::desktop::PostedTweetText;
using quillot2::desktop::Q;
using quillot2::desktop::S;
using quillot2::desktop::SplitMediaPaths;

namespace quillot2::desktop {

QString PostedTweetText(const QString& FieldText) {
  return FieldText.split(QLatin1Char('\n')).join(QStringLiteral("\r\n")) + QStringLiteral("-") +
         QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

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
  AddressBox->addItem(QStringLiteral("https://developer.x.com/en/portal/"));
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

  auto [AltBand, AltRow] = ToolRow(QStringLiteral("AltTextRow"));
  QLabel* AltLabel = NewLabel("AltTextLabel", "Alt text", AltBand);
  AltLabel->setFixedWidth(128);
  AltRow->addWidget(AltLabel);
  AltFileBox = new QComboBox(AltBand);
  AltFileBox->setObjectName(QStringLiteral("AltFileBox"));
  AltFileBox->setToolTip(QStringLiteral("the file the alt text describes"));
  AltFileBox->setFixedWidth(160);
  AltFileBox->setEnabled(false);
  AltRow->addWidget(AltFileBox);
  AltTextField = NewEdit<QLineEdit>(AltBand, "AltTextEdit",
                                    "what the file shows, for those who cannot see it");
  AltRow->addWidget(AltTextField, 1);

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
  // The length of the tweet as the service counts it, the time the post appends included: "213/
  // 280", red over the limit.
  TextCount = NewLabel("TextCountLabel", QString(), TweetArea);
  TextCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Grid->addWidget(TextCount, 1, 0);
  auto Count = [this] {
    const std::size_t Length = WeightedLength(S(PostedTweetText(TweetTextField->toPlainText())));
    TextCount->setText(QStringLiteral("%1/%2").arg(Length).arg(kTextLimit));
    TextCount->setStyleSheet(Length > kTextLimit ? QStringLiteral("color: #d00000;") : QString());
  };
  QObject::connect(TweetTextField, &QPlainTextEdit::textChanged, TextCount, Count);
  Count();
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
  PostStatus = NewLabel("Label41", QStringLiteral("posting\u2026"), LogHeader);
  PostStatus->hide();
  LogRow->addWidget(PostStatus);
  PostProgress = new TProgressLine(LogHeader);
  PostProgress->setObjectName(QStringLiteral("PostProgressBar"));
  PostProgress->setRange(0, 1000);
  PostProgress->hide();
  LogRow->addWidget(PostProgress, 1);
  CancelPostButton = NewButton("CancelPostButton", "Cancel", LogHeader);
  CancelPostButton->setEnabled(false);
  LogRow->addWidget(CancelPostButton);
  Page->addWidget(LogHeader);

  PostLog = new QPlainTextEdit(ToolsPage);
  PostLog->setObjectName(QStringLiteral("Memo1"));
  PostLog->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  PostLog->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  Page->addWidget(PostLog, 1);
}

}  // namespace quillot2::desktop

// --- Handlers of the main window ---------------------------------------------------------------

namespace {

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

}  // namespace

void TTwitterAuthorizeForm::NavigateClicked(QObject*) {
  if (!Quillot2Client)
    return;
  const std::optional<QString> Address = NavigableAddress(ui->AddressBox->currentText());
  if (!Address) {
    ui->PostLog->appendPlainText(QStringLiteral("navigate failed: ") +
                                 NoAddress(ui->AddressBox->currentText()));
    return;
  }
  Quillot2Client->BrowserNavigate(S(*Address));
}

void TTwitterAuthorizeForm::PostTweetClicked(QObject*) {
  QPointer<TTwitterAuthorizeForm> Self(this);
  TResultEvent Callback = [Self](const std::string& AResult) {
    if (Self)
      Self->PostResult(AResult);
  };
  if (!Quillot2Client)
    return;
  const QString Text = PostedTweetText(ui->TweetTextField->toPlainText());
  // The post's rules are checked here, before anything is sent, so that their message comes at
  // once and the client is not held for a post that cannot go.
  auto Refuse = [this](const QString& Why) {
    ui->PostLog->appendPlainText(QStringLiteral("post failed: ") + Why +
                                 QStringLiteral("; nothing posted"));
  };
  QString Why;
  const std::optional<QStringList> Paths = SplitMediaPaths(ui->ImagePathField->text(), Why);
  if (!Paths)
    return Refuse(Why);
  TPostRequest Request{S(Text), {}, {}, {}};
  for (const QString& Path : *Paths)
    Request.Media.push_back({QFile::encodeName(Path).toStdString(), S(FAltTexts.value(Path))});
  if (Request.Media.empty() && !ui->AltTextField->text().isEmpty())
    return Refuse(
        QStringLiteral("the alt text belongs to a file: choose one with [Open], or "
                       "empty the alt text"));
  if (const TPostRequestCheck Check = CheckPostRequest(Request); !Check)
    return Refuse(Q(Check.Message));
  // Files that no sign-in may upload would leave the tweet without them.
  const TPostPlan Plan =
      session::PostPlan(session::TTokens_v1(Quillot2Client->v1_Tokens()),
                        session::TTokens_v2(Quillot2Client->v2_Tokens()), !Request.Media.empty());
  if (!Request.Media.empty() && Plan.Tweet != acNone && Plan.Upload == upNone)
    return Refuse(
        QStringLiteral("files need the scope media.write or API 1.1, and neither is "
                       "signed in: sign in to API 2.0 again (its default scopes hold "
                       "media.write) or to API 1.1"));
  FCancelAsked = false;
  FPostHasMedia = !Request.Media.empty();
  // Every button that calls the client waits until this post's result is in the log: the client
  // serves one request at a time.
  HoldClientButtons(true);
  try {
    Quillot2Client->PostTweet(Request, Callback);
  } catch (...) {
    HoldClientButtons(false);
    throw;
  }
  if (!Quillot2Client->Busy() && FPosting)
    HoldClientButtons(false);  // nothing was started, so no result will come
}

void TTwitterAuthorizeForm::CancelPostClicked(QObject*) {
  if (!Quillot2Client || !FPosting)
    return;
  FCancelAsked = true;
  ui->CancelPostButton->setEnabled(false);
  ui->PostStatus->setText(QStringLiteral("cancelling\u2026"));
  Quillot2Client->Cancel();
}

void TTwitterAuthorizeForm::ShowProgress(const TPostProgress& Progress) {
  if (!FPosting || !FPostHasMedia)
    return;  // a late event of a post that has ended
  const int Done = Progress.Stage == psProcessing ? Progress.ProcessingPercent * 10
                   : Progress.TotalOctets
                       ? static_cast<int>(Progress.SentOctets * 1000 / Progress.TotalOctets)
                       : 0;
  ui->PostProgress->setValue(qBound(0, Done, 1000));
  ui->PostProgress->SetText(Q(session::PostProgressText(Progress)));
}

void TTwitterAuthorizeForm::PostResult(const std::string& AResult) {
  QString Text = Q(AResult);
  if (std::exchange(FCancelAsked, false)) {
    // A post the user stopped says what became of it, as the command line says it.
    const std::string Id = session::PostedTweetId(AResult);
    const quillot2::TErrorCode Code =
        Quillot2Client ? Quillot2Client->LastErrorCode() : quillot2::TErrorCode();
    if (AResult.empty() || !Id.empty())
      Text = Q(session::StoppedPostText("cancelled", EscapeControls(Id),
                                        Code.Operation == eoPostTweet && Code.RequestSent));
  }
  if (Text.isEmpty()) {
    // The client delivers "" for a post that failed; the reason is its error-log line.
    const QString Why = ClientFailure();
    Text = QStringLiteral("post failed: ") +
           (Why.isEmpty() ? QStringLiteral("the service gave no answer") : Why);
    // A sign-in that is missing, or one the service refused to refresh, is told where the user
    // signs in again.
    const quillot2::TErrorCode Code =
        Quillot2Client ? Quillot2Client->LastErrorCode() : quillot2::TErrorCode();
    // Pay-per-use: no credits left fails any request, whatever its text or file.
    if (Code.Kind == quillot2::ekHttpStatus && Code.HttpStatus == 402)
      Text += QStringLiteral(" - ") + Q(session::kCreditsUsedUp) + QStringLiteral(": ") +
              Q(session::kAddCredits);
    if (Code.Kind == quillot2::ekSignInNeeded)
      ShowFailure(ui->FailureLine_v2, Why);
    else if (Code.Operation == quillot2::eoRefreshTokens_v2 && Code.Kind == quillot2::ekHttpStatus)
      ShowFailure(ui->FailureLine_v2, Why + QStringLiteral(" - sign in again: \"start 2.0 Auth\""));
  }
  Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), '\n');
  if (Text.endsWith(QLatin1Char('\n')))
    Text.chop(1);  // the last line's own line end
  ui->PostLog->appendPlainText(Text);
  // The tweet's own address, to open it.
  if (const std::string Id = session::PostedTweetId(AResult); !Id.empty())
    ui->PostLog->appendPlainText(Q(TweetAddress(Id)));
  // What the post that went out did other than asked (an alt text not taken).
  if (Quillot2Client && !AResult.empty())
    for (const std::string& Warning : Quillot2Client->PostWarnings())
      ui->PostLog->appendPlainText(QStringLiteral("warning: the tweet went out, but ") +
                                   Q(Warning));
  if (FClosing) {
    // The close that waited for this post goes on, outside the client's delivery.
    QTimer::singleShot(0, this, [this] {
      FCloseWaitOver = true;
      close();
    });
    return;
  }
  HoldClientButtons(false);
}

namespace {

// Shows the first file of a post in the preview: its picture, or for a video (and a picture this
// toolkit cannot draw) a line naming it. A file that is neither raises the loading error.
void ShowPreview(quillot2::desktop::TImageView* Preview, const QString& FileName) {
  QImageReader Reader(FileName);
  const QImage Picture = Reader.read();
  if (!Picture.isNull())
    return Preview->SetPicture(Picture);
  QFile File(FileName);
  const QByteArray Head =
      File.open(QIODevice::ReadOnly) ? File.read(quillot2::kMediaHeadOctets) : QByteArray();
  if (const quillot2::TMediaKind* Kind =
          quillot2::MediaKindOf(std::string_view(Head.constData(), Head.size())))
    return Preview->SetNote(QStringLiteral("%1: %2").arg(
        QLatin1String(quillot2::MediaClassName(Kind->Class)), QFileInfo(FileName).fileName()));
  throw std::runtime_error(
      S(QStringLiteral("Cannot load the picture %1: %2").arg(FileName, Reader.errorString())));
}

}  // namespace

void TTwitterAuthorizeForm::OpenImageClicked(QObject*) {
  QFileDialog Dialog(this);
  Dialog.setObjectName(QStringLiteral("OpenDialog1"));
  Dialog.setFileMode(QFileDialog::ExistingFiles);
  Dialog.setAcceptMode(QFileDialog::AcceptOpen);
  Dialog.setNameFilters(FileFilterToQt(
      QStringLiteral("media files|*.png;*.jpg;*.jpeg;*.webp;*.gif;*.mp4;*.mov|"
                     "image files|*.png;*.jpg;*.jpeg;*.webp|GIF|*.gif|video|*.mp4;*.mov")));
  // The pictures folder, else the home folder; never the working folder, which for
  // --user-folder is the hidden configuration folder.
  const QString Pictures = PicturesFolder();
  Dialog.setDirectory(Pictures.isEmpty() ? QDir::homePath() : Pictures);
  if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty())
    return;
  QStringList FileNames;
  for (const QString& F : Dialog.selectedFiles())
    FileNames << QDir::toNativeSeparators(F);
  ui->ImagePathField->setText(JoinMediaPaths(FileNames));
  ShowPreview(ui->ImagePreview, FileNames.first());
}

void TTwitterAuthorizeForm::ClearImageClicked(QObject*) {
  ui->ImagePathField->clear();
  FAltTexts.clear();
  ui->AltTextField->clear();
  ui->ImagePreview->Clear();
}

void TTwitterAuthorizeForm::MediaPathsChanged() {
  QString Why;
  const QStringList Paths =
      SplitMediaPaths(ui->ImagePathField->text(), Why).value_or(QStringList());
  // A path edited in place (typed, or one file swapped for another) keeps its alt text; an alt
  // text typed before any file was chosen belongs to the first one chosen.
  for (qsizetype I = 0; I < Paths.size() && I < FAltPaths.size(); ++I)
    if (Paths[I] != FAltPaths[I] && !FAltTexts.contains(Paths[I]) && !Paths.contains(FAltPaths[I]))
      FAltTexts.insert(Paths[I], FAltTexts.take(FAltPaths[I]));
  if (FAltPaths.isEmpty() && !Paths.isEmpty() && !FAltTexts.contains(Paths[0]) &&
      !ui->AltTextField->text().isEmpty())
    FAltTexts.insert(Paths[0], ui->AltTextField->text());
  const QString Current = ui->AltFileBox->currentData().toString();
  FAltPaths = Paths;
  const QSignalBlocker Block(ui->AltFileBox);
  ui->AltFileBox->clear();
  for (const QString& Path : Paths) {
    ui->AltFileBox->addItem(QFileInfo(Path).fileName(), Path);
    ui->AltFileBox->setItemData(ui->AltFileBox->count() - 1, QDir::toNativeSeparators(Path),
                                Qt::ToolTipRole);
  }
  ui->AltFileBox->setCurrentIndex(std::max<int>(0, static_cast<int>(Paths.indexOf(Current))));
  ui->AltFileBox->setEnabled(Paths.size() > 1);
  if (!Paths.isEmpty())
    AltFileChosen();
}

void TTwitterAuthorizeForm::AltFileChosen() {
  const QString Text = FAltTexts.value(ui->AltFileBox->currentData().toString());
  if (ui->AltTextField->text() != Text)
    ui->AltTextField->setText(Text);
}

void TTwitterAuthorizeForm::AltTextEdited() {
  const QString Path = ui->AltFileBox->currentData().toString();
  if (!Path.isEmpty())
    FAltTexts.insert(Path, ui->AltTextField->text());
}

namespace {

// Saves Shot as Name in the folder Folder, made when missing; gives the file's path, or "" and
// the reason in Why.
QString SaveShot(const QImage& Shot, const QString& Folder, const QString& Name, QString& Why) {
  if (!QDir(Folder).exists() && !QDir().mkpath(Folder)) {
    Why = QStringLiteral("Cannot create the folder %1").arg(QDir::toNativeSeparators(Folder));
    return {};
  }
  const QString FileName = Folder + QLatin1Char('/') + Name;
  QImageWriter Writer(FileName, "PNG");
  if (!Writer.write(Shot)) {
    Why = QStringLiteral("Cannot write the file %1: %2")
              .arg(QDir::toNativeSeparators(FileName), Writer.errorString());
    return {};
  }
  return FileName;
}

}  // namespace

void TTwitterAuthorizeForm::ScreenshotClicked(QObject*) {
  const qreal Scale = devicePixelRatioF();
  QImage Shot(ui->Tabs->size() * Scale, QImage::Format_ARGB32_Premultiplied);
  if (Shot.isNull())
    return;
  Shot.setDevicePixelRatio(Scale);
  Shot.fill(Qt::transparent);
  ui->Tabs->render(&Shot);
  const QString Name = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss")) +
                       QStringLiteral(".png");
  QString Why;
  QString Saved = SaveShot(Shot, ExecutableFolder() + QStringLiteral("/ScreenShot"), Name, Why);
  QString Note;
  if (Saved.isEmpty()) {
    // An installed program's folder is not the user's to write: the user's pictures folder
    // (user-dirs.dirs, as xdg-user-dir reads it, else ~/Pictures) takes the shot instead.
    const QString Pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    QString WhyNot = QStringLiteral("no pictures folder");
    if (!Pictures.isEmpty())
      Saved = SaveShot(Shot, Pictures + QStringLiteral("/ScreenShot"), Name, WhyNot);
    if (Saved.isEmpty())
      throw std::runtime_error(S(Why + QStringLiteral("; ") + WhyNot));
    Note = QStringLiteral(" (beside the program: %1)").arg(Why);
  }
  const QString Said = QStringLiteral("saved ") + QDir::toNativeSeparators(Saved) + Note;
  ui->PostLog->appendPlainText(Said);
  QToolTip::showText(ui->ScreenshotButton->mapToGlobal(QPoint(0, ui->ScreenshotButton->height())),
                     Said, ui->ScreenshotButton, {}, 6000);
}
