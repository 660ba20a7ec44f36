// The "Tools" tab and the camera button against the loopback fake: navigating, posting a test
// tweet with and without an image while the client buttons are held back, closing the window
// during a post, and the picture preview (the screenshots: ScreenshotTest.cpp; several files,
// alt text, progress and Cancel: PostMediaWindowTest.cpp).
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabWidget>
#include <QToolButton>
#include <atomic>

#include "Controls.h"
#include "DesktopTestSupport.h"
#include "MediaServer.h"
#include "TweetServer.h"
#include "util/DateText.h"

using namespace quillot2::desktoptest;
using quillot2::test::Answer;
using quillot2::test::FakeService;
using quillot2::test::MediaServer;
using quillot2::test::RawRequest;

namespace {

const char kTweetAnswer[] = R"({"data":{"id":"1801","text":"posted"}})";

// Which way the image of a test post goes.
enum TImage { NoImage, ThroughApi20OAuth1, ThroughApi20 };

QLineEdit* Edit(QWidget& W, const char* Name) {
  return Find<QLineEdit>(W, Name);
}

quillot2::desktop::TImageView* Preview(QWidget& W) {
  return Find<quillot2::desktop::TImageView>(W, kImagePreview);
}

// The buttons that call the client, and whether each is enabled now.
QString ClientButtons(QWidget& W) {
  QString S;
  for (const char* Name :
       {kStartButton_v1, kStartButton_v2, kShowRedirectButton, kNavigateButton, kPostTweetButton})
    S += Find<QAbstractButton>(W, Name)->isEnabled() ? 'E' : '-';
  return S;
}

// Makes a picture file of the given format; gives its full path.
QString MakePicture(const QString& Folder, const QString& Name, const char* Format, QSize Size) {
  QImage Picture(Size, QImage::Format_RGB32);
  Picture.fill(QColor(0x20, 0x80, 0xC0));
  const QString Path = QDir(Folder).filePath(Name);
  return Picture.save(Path, Format) ? Path : QString();
}

// Picks a file in the file dialog the way a user types it: selectFile() leaves the name field
// alone while that field has the focus.
void Choose(QFileDialog* Dialog, const QString& Path) {
  if (auto* Name = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
    Name->setText(Path);
  else
    Dialog->selectFile(Path);
}

}  // namespace

class TToolsTabTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TWorkDir> FDir;
  std::unique_ptr<FakeService> FFake;
  std::unique_ptr<MediaServer> FMedia;
  std::unique_ptr<TAimAtFake> FAim;
  std::unique_ptr<TProgram> FProgram;
  std::atomic<int> FDelayMs{0};

  TTwitterAuthorizeForm& M() { return FProgram->Main(); }
  TFmxBrowserForm& B() { return FProgram->Browser(); }
  QString Address(const char* Path) const {
    return QStringLiteral("https://%1%2").arg(QString::fromStdString(FFake->Host()), Path);
  }

  // API 2.0 authorized with tokens obtained just now (no refresh before a post); API 1.1 too
  // when WithV1 (an image is then uploaded).
  void ShowAuthorized(bool WithV1) {
    Edit(M(), kBearerTokenField_v2)->setText(QStringLiteral("bearer-1"));
    Edit(M(), kRefreshTokenField)->setText(QStringLiteral("refresh-1"));
    const quillot2::TDateTime Now = quillot2::UtcMsToLocal(QDateTime::currentMSecsSinceEpoch());
    Edit(M(), kBearerObtainedAtField)
        ->setText(QString::fromStdString(quillot2::DateTimeToText(Now)));
    if (WithV1) {
      for (const char* Name :
           {kConsumerKeyField, kConsumerSecretField, kAccessTokenField, kAccessSecretField})
        Edit(M(), Name)->setText(QStringLiteral("v1-") + QLatin1String(Name));
    }
    M().show();
    QVERIFY(QTest::qWaitForWindowExposed(&M()));
    Find<QTabWidget>(M(), kTabs)->setCurrentIndex(3);
  }

  std::vector<RawRequest> RequestsTo(const std::string& Path) const {
    std::vector<RawRequest> R;
    for (const RawRequest& Q : FFake->Requests())
      if (Q.Path == Path)
        R.push_back(Q);
    return R;
  }

 private slots:
  void init() {
    FDir = std::make_unique<TWorkDir>();
    FFake = std::make_unique<FakeService>();
    FDelayMs = 0;
    FFake->On("/2/tweets", [this](const RawRequest&) {
      Answer A = Answer::Json(kTweetAnswer, 201);
      A.Reason = "Created";
      A.Delay = std::chrono::milliseconds(FDelayMs.load());
      return A;
    });
    FFake->On("/1.1/media/upload.json", [](const RawRequest&) {
      return Answer::Json(R"({"media_id":4242,"media_id_string":"4242"})");
    });
    FFake->On("/one", [](const RawRequest&) {
      Answer A;
      A.Headers = {{"Content-Type", "text/html"}};
      A.Body = "<html><body>one</body></html>";
      return A;
    });
    FMedia = std::make_unique<MediaServer>(*FFake, "bearer-1");
    // The service takes the API 1.1 sign-in on its API 2.0 media endpoints too.
    FMedia->CheckCredentials([](const RawRequest& R) {
      auto Key = [](const char* Name) { return "v1-" + std::string(Name); };
      return quillot2::test::CheckUserContext(
          R, {"bearer-1", Key(kConsumerKeyField), Key(kConsumerSecretField), Key(kAccessTokenField),
              Key(kAccessSecretField)});
    });
    FAim = std::make_unique<TAimAtFake>(*FFake);
    FProgram = std::make_unique<TProgram>(false);
  }
  void cleanup() {
    FProgram.reset();
    FAim.reset();
    FFake.reset();
    FMedia.reset();
    FDir.reset();
    TTwitterAuthorizeForm::CloseWaitMs = 20000;
  }

  void theTabAtStart() {
    QComboBox* Combo = Find<QComboBox>(M(), kAddressBox);
    QVERIFY(Combo->isEditable());
    QCOMPARE(Combo->count(), 2);
    QCOMPARE(Combo->itemText(0), Address("/home"));
    QCOMPARE(Combo->itemText(1), QStringLiteral("https://developer.x.com/en/portal/"));
    QCOMPARE(Combo->currentIndex(), 0);
    QCOMPARE(Combo->currentText(), Address("/home"));
    QCOMPARE(Find<QPlainTextEdit>(M(), kTweetTextField)->toPlainText(),
             QStringLiteral("Twitter API v2 test"));
    QCOMPARE(Edit(M(), kImagePathField)->placeholderText(),
             QStringLiteral("specify a Image file path by click a [Open] button"));
    QCOMPARE(Find<QToolButton>(M(), kOpenImageButton)->text(), QStringLiteral("Open"));
    QVERIFY(Find<QPlainTextEdit>(M(), kPostLog)->toPlainText().isEmpty());
    QVERIFY(Preview(M())->Picture().isNull());
  }

  // Beside the text, its length as the service counts it, the "-" and the time the post appends
  // included; red over the limit.
  void theTextsLengthBesideIt() {
    QLabel* Count = Find<QLabel>(M(), "TextCountLabel");
    QCOMPARE(Count->text(), QStringLiteral("39/280"));  // "Twitter API v2 test" + 20
    QVERIFY(!Count->styleSheet().contains(QLatin1String("color")));
    QPlainTextEdit* Text = Find<QPlainTextEdit>(M(), kTweetTextField);
    Text->setPlainText(QString(130, QChar(0x306E)));  // weight 2 each
    QCOMPARE(Count->text(), QStringLiteral("280/280"));
    QVERIFY(!Count->styleSheet().contains(QLatin1String("color")));
    Text->setPlainText(QString(131, QChar(0x306E)));
    QCOMPARE(Count->text(), QStringLiteral("282/280"));
    QVERIFY(Count->styleSheet().contains(QLatin1String("color: #d00000")));
  }

  void theCameraButtonKeepsToTheRight_data() {
    QTest::addColumn<int>("Width");
    QTest::newRow("designed") << 640;
    QTest::newRow("wider") << 900;
    QTest::newRow("much wider") << 1200;
  }
  void theCameraButtonKeepsToTheRight() {
    QFETCH(int, Width);
    M().show();
    QVERIFY(QTest::qWaitForWindowExposed(&M()));
    M().resize(Width, 480);
    QVERIFY(WaitFor([&] { return M().width() == Width; }, 3000));
    QToolButton* Camera = Find<QToolButton>(M(), kScreenshotButton);
    QCOMPARE(Camera->geometry(), QRect(Width - 26, 2, 24, 24));
    // Above everything, the tab strip included.
    QCOMPARE(M().childAt(Camera->geometry().center()), Camera);
  }

  void postingATweet_data() {
    QTest::addColumn<QString>("Memo");
    QTest::addColumn<int>("Image");
    QTest::addColumn<QString>("Posted");  // the JSON text of what precedes "-" and the date
    QTest::newRow("one line") << QStringLiteral("Twitter API v2 test") << int(NoImage)
                              << QStringLiteral("Twitter API v2 test");
    QTest::newRow("empty memo") << QString() << int(NoImage) << QString();
    QTest::newRow("two lines") << QStringLiteral("line \"one\"\nline two") << int(NoImage)
                               << QStringLiteral("line \\\"one\\\"\\r\\nline two");
    // API 1.1 authorized and scopes without media.write: the image goes up through API 2.0,
    // signed with OAuth 1.0a.
    QTest::newRow("typed image path, API 1.1")
        << QStringLiteral("with a picture") << int(ThroughApi20OAuth1)
        << QStringLiteral("with a picture");
    // API 2.0 only, with the default scopes (media.write among them).
    QTest::newRow("typed image path, API 2.0 only")
        << QStringLiteral("with a picture") << int(ThroughApi20)
        << QStringLiteral("with a picture");
  }
  void postingATweet() {
    QFETCH(QString, Memo);
    QFETCH(int, Image);
    QFETCH(QString, Posted);
    // The client takes the scopes from the fields when the window first shows.
    if (Image == ThroughApi20OAuth1)
      Edit(M(), kScopesField)->setText(QStringLiteral("tweet.read tweet.write offline.access"));
    else
      QVERIFY(Edit(M(), kScopesField)->text().split(' ').contains(QStringLiteral("media.write")));
    ShowAuthorized(Image == ThroughApi20OAuth1);
    if (QTest::currentTestFailed())
      return;
    const QString Before = ClientButtons(M());
    Find<QPlainTextEdit>(M(), kTweetTextField)->setPlainText(Memo);
    if (Image != NoImage)  // typed, so no preview is shown
      Edit(M(), kImagePathField)->setText(MakePicture(FDir->Path(), "p.png", "PNG", QSize(40, 30)));
    FDelayMs = 400;
    QLabel* Status = Find<QLabel>(M(), kPostStatus);
    QVERIFY(!Status->isVisible());
    Find<QPushButton>(M(), kPostTweetButton)->click();
    QVERIFY(Quillot2Client->Busy());
    QCOMPARE(ClientButtons(M()), QStringLiteral("-----"));
    // The post shows while it runs.
    QVERIFY(Status->isVisible());
    QCOMPARE(Status->text(), QStringLiteral("posting\u2026"));
    QCOMPARE(M().cursor().shape(), Qt::BusyCursor);
    QPlainTextEdit* Log = Find<QPlainTextEdit>(M(), kPostLog);
    QVERIFY(WaitFor([&] { return Log->toPlainText().contains(QLatin1String(kTweetAnswer)); }));
    QVERIFY(!Status->isVisible());
    QCOMPARE(M().cursor().shape(), Qt::ArrowCursor);
    // The answer, then the tweet's own address.
    QCOMPARE(Log->toPlainText(), QString::fromLatin1(kTweetAnswer) +
                                     QStringLiteral("\nhttps://x.com/i/web/status/1801"));
    QCOMPARE(ClientButtons(M()), Before);
    QVERIFY(!Quillot2Client->Busy());

    const std::vector<RawRequest> Tweets = RequestsTo("/2/tweets");
    QCOMPARE(Tweets.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(Tweets[0].Header("Authorization")),
             QStringLiteral("Bearer bearer-1"));
    const std::vector<MediaServer::Upload> Uploads = FMedia->Uploads();
    const bool Uploaded = Image == ThroughApi20 || Image == ThroughApi20OAuth1;
    QCOMPARE(Uploads.size(), std::size_t(Uploaded ? 1 : 0));
    QVERIFY(FMedia->Refusals().empty());
    const QString MediaId = Uploaded ? QString::fromStdString(Uploads[0].Id) : QString();
    const QString Media = Image != NoImage ? QStringLiteral(",\"media\":\\{\"media_ids\":\\[\"") +
                                                 MediaId + QStringLiteral("\"\\]\\}")
                                           : QString();
    const QRegularExpression Body(QStringLiteral("^\\{\"text\":\"") +
                                  QRegularExpression::escape(Posted) +
                                  QStringLiteral("-\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\"") +
                                  Media + QStringLiteral("\\}$"));
    QVERIFY2(Body.match(QString::fromStdString(Tweets[0].Body)).hasMatch(), Tweets[0].Body.c_str());
    QCOMPARE(RequestsTo("/1.1/media/upload.json").size(), std::size_t(0));
    if (Uploaded)
      QCOMPARE(QByteArray::fromStdString(Uploads[0].Octets()), FDir->Read("p.png"));
    const QByteArray Record = FDir->Read("Twitter.log");
    QVERIFY(Record.endsWith(QByteArray(" - ") + kTweetAnswer + "\r\n\r\n"));
    QVERIFY(Record.startsWith(Memo.replace('\n', "\r\n").toUtf8() + "-"));
  }

  // API 2.0 only, without media.write: no way up for the picture, so nothing goes out (a tweet
  // would lack it), and the log says which sign-in would take it.
  void aPictureWithNoWayUpPostsNothing() {
    Edit(M(), kScopesField)->setText(QStringLiteral("tweet.read tweet.write offline.access"));
    ShowAuthorized(false);
    if (QTest::currentTestFailed())
      return;
    Edit(M(), kImagePathField)->setText(MakePicture(FDir->Path(), "p.png", "PNG", QSize(40, 30)));
    Find<QPushButton>(M(), kPostTweetButton)->click();
    QPlainTextEdit* Log = Find<QPlainTextEdit>(M(), kPostLog);
    QVERIFY(WaitFor([&] { return !Quillot2Client->Busy() && !Log->toPlainText().isEmpty(); }));
    QVERIFY2(Log->toPlainText().startsWith(QStringLiteral("post failed: ")) &&
                 Log->toPlainText().contains(QStringLiteral("media.write")) &&
                 Log->toPlainText().endsWith(QStringLiteral("; nothing posted")),
             qPrintable(Log->toPlainText()));
    QVERIFY(RequestsTo("/2/tweets").empty());
    QVERIFY(FMedia->Uploads().empty());
  }

  // The error-log line of a post refused for a rate limit reaches the log, with the time the limit
  // ends.
  void aRateLimitedPostSaysWhenTheLimitEnds() {
    ShowAuthorized(false);
    if (QTest::currentTestFailed())
      return;
    const qint64 Reset = QDateTime::currentSecsSinceEpoch() + 300;
    FFake->Queue("/2/tweets", quillot2::test::RateLimited(Reset));
    Find<QPushButton>(M(), kPostTweetButton)->click();
    QPlainTextEdit* Log = Find<QPlainTextEdit>(M(), kPostLog);
    QVERIFY(WaitFor([&] { return !Quillot2Client->Busy() && !Log->toPlainText().isEmpty(); }));
    const QString Until = QDateTime::fromSecsSinceEpoch(Reset).toString(QStringLiteral("hh:mm:ss"));
    const QRegularExpression Expected(
        QStringLiteral("^\n?post failed: HTTP/1\\.1 429 Too Many "
                       "Requests; rate limited until (\\d{4}-\\d\\d-\\d\\d )?") +
        Until + QStringLiteral("$"));
    QVERIFY2(Expected.match(Log->toPlainText()).hasMatch(), qPrintable(Log->toPlainText()));
  }

  // Closing during a post cancels it and keeps the window open with a word of why, every button
  // held back, until the post has ended (or the wait for it is over); then it closes by itself,
  // long before the tweet's answer would have come.
  void closingDuringAPost_data() {
    QTest::addColumn<int>("WaitMs");
    QTest::addColumn<bool>("Told");  // the log says what became of the post
    QTest::newRow("the cancel ends the post") << 20000 << true;
    QTest::newRow("the wait is over first") << 1 << false;
  }
  void closingDuringAPost() {
    QFETCH(int, WaitMs);
    QFETCH(bool, Told);
    ShowAuthorized(false);
    if (QTest::currentTestFailed())
      return;
    Find<QTabWidget>(M(), kTabs)->setCurrentIndex(0);
    TTwitterAuthorizeForm::CloseWaitMs = WaitMs;
    FDelayMs = 60000;
    Find<QPushButton>(M(), kPostTweetButton)->click();
    QVERIFY(Quillot2Client->Busy());
    QVERIFY(WaitFor([&] { return RequestsTo("/2/tweets").size() == 1; }));
    M().close();
    QVERIFY(M().isVisible());
    QCOMPARE(Find<QTabWidget>(M(), kTabs)->currentIndex(), 3);
    QPlainTextEdit* Log = Find<QPlainTextEdit>(M(), kPostLog);
    QVERIFY(Log->toPlainText().endsWith(QStringLiteral("cancelling the post\u2026")));
    for (QAbstractButton* Button : M().findChildren<QAbstractButton*>())
      QVERIFY2(!Button->isEnabled(), qPrintable(Button->objectName()));
    M().close();  // a second close changes nothing
    QVERIFY(M().isVisible());
    QVERIFY(WaitFor([&] { return !M().isVisible(); }, 10000));  // a guard against a hang only
    if (Told)
      QVERIFY(Log->toPlainText().endsWith(
          QStringLiteral("\ncancelled after the tweet request went out; it may have been posted: "
                         "look at the account before posting again")));
    QElapsedTimer Clock;
    Clock.start();
    M().FormDestroy(&M());
    QVERIFY(Clock.elapsed() < 2000);  // the wait is not begun again
    QVERIFY(!Quillot2Client);
    QVERIFY(!Log->toPlainText().contains(QLatin1String(kTweetAnswer)));
    for (const char* Name : {"v1_Tokens.json", "v2_Tokens.json"})
      QVERIFY2(FDir->Read(Name).startsWith("\xEF\xBB\xBF{"), Name);
    FProgram.reset();
  }

  // A post that fails says why in the log, never an empty line.
  void aFailedPostSaysWhy() {
    ShowAuthorized(false);
    if (QTest::currentTestFailed())
      return;
    Answer Refused =
        Answer::Json(R"({"title":"Forbidden","detail":"not allowed","status":403})", 403);
    Refused.Reason = "Forbidden";
    FFake->Queue("/2/tweets", Refused);
    const QString Before = ClientButtons(M());
    Find<QPushButton>(M(), kPostTweetButton)->click();
    QPlainTextEdit* Log = Find<QPlainTextEdit>(M(), kPostLog);
    QVERIFY(WaitFor([&] { return !Log->toPlainText().isEmpty(); }));
    const QString Line = Log->toPlainText();
    // The service's own reason follows the status line; the operation's name is the error log's.
    QCOMPARE(Line, QStringLiteral("post failed: HTTP/1.1 403 Forbidden: not allowed"));
    QVERIFY(FDir->Read("HttpError.log").contains("TQuillot2.DoPostTweet_v2: HTTP/1.1 403"));
    QVERIFY(!Line.contains(QLatin1Char('\n')));
    QCOMPARE(ClientButtons(M()), Before);
  }

  void openingAPicture_data() {
    QTest::addColumn<QString>("Name");
    QTest::addColumn<QByteArray>("Format");  // empty: the dialog is cancelled
    QTest::newRow("png") << "a.png" << QByteArray("PNG");
    QTest::newRow("jpeg") << "b.jpeg" << QByteArray("JPEG");
    QTest::newRow("jpg") << "c.jpg" << QByteArray("JPG");
    QTest::newRow("gif") << "d.gif" << QByteArray("GIF");
    QTest::newRow("cancelled") << "e.png" << QByteArray();
  }
  void openingAPicture() {
    QFETCH(QString, Name);
    QFETCH(QByteArray, Format);
    M().show();
    const QString Old = MakePicture(FDir->Path(), "old.png", "PNG", QSize(10, 10));
    Edit(M(), kImagePathField)->setText(Old);
    Preview(M())->SetPicture(QImage(Old));
    QString Path;
    QSize Size(64, 48);
    if (Format == "GIF") {  // Qt reads GIF but does not write it: a 1 x 1 GIF89a made by hand
      static const char Gif[] =
          "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00"
          "\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;";
      QVERIFY(FDir->Write(Name, QByteArray(Gif, sizeof Gif - 1)));
      Path = FDir->File(Name);
      Size = QSize(1, 1);
    } else {
      Path = MakePicture(FDir->Path(), Name, Format.isEmpty() ? "PNG" : Format.constData(), Size);
    }
    QVERIFY(!Path.isEmpty());
    QStringList Filters;
    QString Folder;
    TModalWatcher Watcher;
    Watcher.OnDialog = [&](QWidget* D) {
      auto* F = qobject_cast<QFileDialog*>(D);
      if (!F)
        return;
      Filters = F->nameFilters();
      Folder = F->directory().absolutePath();
      if (Format.isEmpty()) {
        F->reject();
      } else {
        Choose(F, Path);
        static_cast<QDialog*>(F)->accept();
      }
    };
    Find<QToolButton>(M(), kOpenImageButton)->click();
    QCOMPARE(
        Filters,
        (QStringList{QStringLiteral("media files (*.png *.jpg *.jpeg *.webp *.gif *.mp4 *.mov)"),
                     QStringLiteral("image files (*.png *.jpg *.jpeg *.webp)"),
                     QStringLiteral("GIF (*.gif)"), QStringLiteral("video (*.mp4 *.mov)")}));
    const QString Pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (QDir(Pictures).exists())
      QCOMPARE(Folder, QDir(Pictures).absolutePath());
    QVERIFY(Watcher.Messages.isEmpty());
    if (Format.isEmpty()) {
      QCOMPARE(Edit(M(), kImagePathField)->text(), Old);
      QCOMPARE(Preview(M())->Picture().size(), QSize(10, 10));
    } else {
      QCOMPARE(Edit(M(), kImagePathField)->text(), Path);
      QCOMPARE(Preview(M())->Picture().size(), Size);
      // Scaled to fit, proportions kept.
      const QRect R = Preview(M())->PictureRect();
      QVERIFY(R.width() <= Preview(M())->width() && R.height() <= Preview(M())->height());
      QVERIFY(R.width() == Preview(M())->width() || R.height() == Preview(M())->height());
      QVERIFY(qAbs(R.width() * Size.height() - R.height() * Size.width()) <=
              qMax(Size.width(), Size.height()));
    }
  }

  void aPictureThatCannotBeLoaded() {
    M().show();
    const QString Old = MakePicture(FDir->Path(), "old.png", "PNG", QSize(10, 10));
    Preview(M())->SetPicture(QImage(Old));
    QVERIFY(FDir->Write("broken.png", "this is no picture"));
    const QString Broken = FDir->File("broken.png");
    TModalWatcher Watcher;
    Watcher.OnDialog = [&](QWidget* D) {
      if (auto* F = qobject_cast<QFileDialog*>(D)) {
        Choose(F, Broken);
        static_cast<QDialog*>(F)->accept();
      }
    };
    Find<QToolButton>(M(), kOpenImageButton)->click();
    QVERIFY(WaitFor([&] { return !Watcher.Messages.isEmpty(); }, 3000));
    QCOMPARE(Watcher.Messages.size(), 1);
    QCOMPARE(Edit(M(), kImagePathField)->text(), Broken);
    QCOMPARE(Preview(M())->Picture().size(), QSize(10, 10));
    Find<QToolButton>(M(), kClearImageButton)->click();
    QVERIFY(Edit(M(), kImagePathField)->text().isEmpty());
    QVERIFY(Preview(M())->Picture().isNull());
  }

  void navigate() {
    M().show();
    QComboBox* Combo = Find<QComboBox>(M(), kAddressBox);
    Combo->setEditText(Address("/one"));
    Find<QPushButton>(M(), kNavigateButton)->click();
    QVERIFY(B().isVisible());
    QVERIFY(
        WaitFor([&] { return Find<QLineEdit>(B(), kAddressField)->text() == Address("/one"); }));
    Combo->setEditText(QString());
    Find<QPushButton>(M(), kNavigateButton)->click();
    QVERIFY(!B().isVisible());
  }

  // A bare host is opened over HTTPS; text that is no address is said so in the log and opens
  // nothing.
  void navigateTakesABareHost_data() {
    QTest::addColumn<QString>("Typed");
    QTest::addColumn<QString>("Opened");  // empty: no address
    QTest::newRow("bare host") << "<host>/one"
                               << "https://<host>/one";
    QTest::newRow("blanks around") << "  <host>/one \n"
                                   << "https://<host>/one";
    QTest::newRow("with scheme") << "https://<host>/one"
                                 << "https://<host>/one";
    QTest::newRow("words") << "hello world"
                           << "";
    QTest::newRow("a bare word") << "hello"
                                 << "";
    QTest::newRow("no host") << "https:///one"
                             << "";
  }
  void navigateTakesABareHost() {
    QFETCH(QString, Typed);
    QFETCH(QString, Opened);
    const QString Host = QString::fromStdString(FFake->Host());
    Typed.replace(QStringLiteral("<host>"), Host);
    Opened.replace(QStringLiteral("<host>"), Host);
    M().show();
    QComboBox* Combo = Find<QComboBox>(M(), kAddressBox);
    Combo->setEditText(Typed);
    Find<QPushButton>(M(), kNavigateButton)->click();
    QPlainTextEdit* Log = Find<QPlainTextEdit>(M(), kPostLog);
    if (Opened.isEmpty()) {
      QVERIFY(!B().isVisible());
      QCOMPARE(Log->toPlainText(),
               QStringLiteral("navigate failed: \"%1\" is no address").arg(Typed.trimmed()));
      return;
    }
    QVERIFY(B().isVisible());
    QVERIFY(WaitFor([&] { return Find<QLineEdit>(B(), kAddressField)->text() == Opened; }));
    QVERIFY(Log->toPlainText().isEmpty());
  }
};

QUILLOT2_DESKTOP_TEST_MAIN(TToolsTabTest)
#include "ToolsTabTest.moc"
