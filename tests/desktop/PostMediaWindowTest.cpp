// Posts with media from the "Tools" tab against the loopback fake: several files from the file
// field and an alt text go out as one tweet, a post that breaks a rule sends nothing and says why,
// the progress bar moves, "Cancel" stops a post and says what became of it, and closing the window
// during a post cancels it. Also the file field's own form (MediaField.h).
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <chrono>
#include <optional>

#include "Controls.h"
#include "DesktopTestSupport.h"
#include "MediaField.h"
#include "MediaServer.h"
#include "util/DateText.h"

using namespace quillot2::desktoptest;
using quillot2::desktop::JoinMediaPaths;
using quillot2::desktop::SplitMediaPaths;
using quillot2::test::Answer;
using quillot2::test::FakeService;
using quillot2::test::MediaServer;
using quillot2::test::RawRequest;

namespace {

constexpr char kAltTextField[] = "AltTextEdit";
constexpr char kPostProgress[] = "PostProgressBar";
constexpr char kCancelPostButton[] = "CancelPostButton";

// A tweet answer that comes long after the request, or never within a test: the request is under
// way while the test acts.
Answer Stalled(const std::string& Body) {
  Answer A = Answer::Json(Body);
  A.Delay = std::chrono::seconds(60);
  return A;
}

}  // namespace

class TPostMediaWindowTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TWorkDir> FDir;
  std::unique_ptr<FakeService> FFake;
  std::unique_ptr<MediaServer> FMedia;
  std::unique_ptr<TAimAtFake> FAim;
  std::unique_ptr<TProgram> FProgram;

  TTwitterAuthorizeForm& M() { return FProgram->Main(); }
  QLineEdit* Edit(const char* Name) { return Find<QLineEdit>(M(), Name); }
  QPlainTextEdit* Log() { return Find<QPlainTextEdit>(M(), kPostLog); }

  // API 2.0 signed in just now with the default scopes (media.write among them).
  void ShowSignedIn() {
    Edit(kBearerTokenField_v2)->setText(QStringLiteral("bearer-1"));
    Edit(kRefreshTokenField)->setText(QStringLiteral("refresh-1"));
    const quillot2::TDateTime Now = quillot2::UtcMsToLocal(QDateTime::currentMSecsSinceEpoch());
    Edit(kBearerObtainedAtField)->setText(QString::fromStdString(quillot2::DateTimeToText(Now)));
    M().show();
    QVERIFY(QTest::qWaitForWindowExposed(&M()));
    Find<QTabWidget>(M(), kTabs)->setCurrentIndex(3);
  }

  // Pictures n0.png, n1.png, … (a JPEG as every third), each of Size; gives their paths.
  QStringList Pictures(int Count, QSize Size = QSize(64, 48)) {
    QStringList Paths;
    for (int I = 0; I < Count; ++I) {
      QImage Picture(Size, QImage::Format_RGB32);
      Picture.fill(QColor(0x10 * I, 0x80, 0xC0));
      const bool Jpeg = I % 3 == 2;
      const QString Path = FDir->File(QStringLiteral("n%1.%2").arg(I).arg(Jpeg ? "jpg" : "png"));
      if (!Picture.save(Path, Jpeg ? "JPEG" : "PNG"))
        return {};
      Paths << Path;
    }
    return Paths;
  }

  std::size_t RequestsUnder(const std::string& Prefix) const {
    std::size_t N = 0;
    for (const RawRequest& R : FFake->Requests())
      N += R.Path.rfind(Prefix, 0) == 0;
    return N;
  }

  void Post() { Find<QPushButton>(M(), kPostTweetButton)->click(); }
  bool PostEnded() { return !Quillot2Client->Busy() && !Log()->toPlainText().isEmpty(); }

 private slots:
  void init() {
    FDir = std::make_unique<TWorkDir>();
    FFake = std::make_unique<FakeService>();
    FMedia = std::make_unique<MediaServer>(*FFake, "bearer-1");
    FMedia->ServeTweets();
    FAim = std::make_unique<TAimAtFake>(*FFake);
    FProgram = std::make_unique<TProgram>(false);
  }
  void cleanup() {
    FProgram.reset();
    FAim.reset();
    FMedia.reset();
    FFake.reset();
    FDir.reset();
    TTwitterAuthorizeForm::CloseWaitMs = 20000;
  }

  // Whatever the Open dialog gives comes back whole from the field; a typed text is read by the
  // same rules.
  void theFileField_data() {
    QTest::addColumn<QString>("Text");
    QTest::addColumn<QStringList>("Paths");  // {"!"}: refused
    QTest::newRow("one path") << "/a/b c.png" << QStringList{"/a/b c.png"};
    QTest::newRow("several") << "/a.png; /b.jpg;/c.webp"
                             << QStringList{"/a.png", "/b.jpg", "/c.webp"};
    QTest::newRow("blanks and empties") << " ; /a.png ;; " << QStringList{"/a.png"};
    QTest::newRow("a separator inside")
        << "\"/x;y.png\"; /b.png" << QStringList{"/x;y.png", "/b.png"};
    QTest::newRow("quotes inside") << "\"/say \"\"hi\"\".png\"" << QStringList{"/say \"hi\".png"};
    QTest::newRow("blanks kept in quotes") << "\" /a.png \"" << QStringList{" /a.png "};
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("quote not closed") << "\"/a.png; /b.png" << QStringList{"!"};
    QTest::newRow("text after the quote") << "\"/a\".png" << QStringList{"!"};
  }
  void theFileField() {
    QFETCH(QString, Text);
    QFETCH(QStringList, Paths);
    QString Why;
    const std::optional<QStringList> Read = SplitMediaPaths(Text, Why);
    if (Paths == QStringList{"!"}) {
      QVERIFY(!Read);
      QVERIFY(!Why.isEmpty());
      return;
    }
    QVERIFY2(Read, qPrintable(Why));
    QCOMPARE(*Read, Paths);
    QCOMPARE(SplitMediaPaths(JoinMediaPaths(Paths), Why), std::optional<QStringList>(Paths));
  }

  // Three files and alt texts: one tweet carrying all three media ids in order, each alt text on
  // its own file; the progress bar shows the upload while the post runs.
  void severalFilesGoOutAsOneTweet() {
    ShowSignedIn();
    if (QTest::currentTestFailed())
      return;
    const QStringList Files = Pictures(3);
    QCOMPARE(Files.size(), 3);
    Edit(kImagePathField)->setText(JoinMediaPaths(Files));
    const QString First = QStringLiteral("a blue \"chart\" \u2013 rising");
    const QString Third = QStringLiteral("the same chart, in red");
    Edit(kAltTextField)->setText(First);
    // Each file carries its own alt text: the list picks the file the field describes.
    auto* Which = Find<QComboBox>(M(), "AltFileBox");
    QCOMPARE(Which->count(), 3);
    QVERIFY(Which->isEnabled());
    Which->setCurrentIndex(2);
    QVERIFY(Edit(kAltTextField)->text().isEmpty());
    Edit(kAltTextField)->setText(Third);
    Which->setCurrentIndex(0);
    QCOMPARE(Edit(kAltTextField)->text(), First);
    auto* Bar = Find<QProgressBar>(M(), kPostProgress);
    auto* Cancel = Find<QPushButton>(M(), kCancelPostButton);
    QVERIFY(!Bar->isVisible() && !Cancel->isEnabled());
    int Most = 0;
    connect(Bar, &QProgressBar::valueChanged, this, [&](int V) { Most = qMax(Most, V); });
    Post();
    QVERIFY(Quillot2Client->Busy());
    QVERIFY(Bar->isVisible() && Cancel->isEnabled());
    QVERIFY(WaitFor([&] { return PostEnded(); }));
    QVERIFY(!Bar->isVisible() && !Cancel->isEnabled());
    QCOMPARE(Most, Bar->maximum());

    QVERIFY(FMedia->Refusals().empty());
    const std::vector<MediaServer::Upload> Uploads = FMedia->Uploads();
    QCOMPARE(Uploads.size(), std::size_t(3));
    for (int I = 0; I < 3; ++I) {
      QFile File(Files[I]);
      QVERIFY(File.open(QIODevice::ReadOnly));
      QCOMPARE(QByteArray::fromStdString(Uploads[I].Octets()), File.readAll());
      QCOMPARE(QString::fromStdString(Uploads[I].AltText), I == 0   ? First
                                                           : I == 2 ? Third
                                                                    : QString());
    }
    const std::vector<std::string> Tweets = FMedia->Tweets();
    QCOMPARE(Tweets.size(), std::size_t(1));
    const std::string Ids = "\"media\":{\"media_ids\":[\"" + Uploads[0].Id + "\",\"" +
                            Uploads[1].Id + "\",\"" + Uploads[2].Id + "\"]}";
    QVERIFY2(Tweets[0].find(Ids) != std::string::npos, Tweets[0].c_str());
    QVERIFY2(Log()->toPlainText().startsWith(QStringLiteral("{\"data\":{\"id\":\"")),
             qPrintable(Log()->toPlainText()));
  }

  // An alt text the service refuses leaves the tweet posted and a warning in the log that names
  // the file and the service's reason.
  void aRefusedAltTextIsAWarning() {
    ShowSignedIn();
    if (QTest::currentTestFailed())
      return;
    const QStringList Files = Pictures(1);
    QCOMPARE(Files.size(), 1);
    FMedia->RefuseAltText(400, "Not allowed here.");
    Edit(kImagePathField)->setText(JoinMediaPaths(Files));
    Edit(kAltTextField)->setText(QStringLiteral("a chart"));
    Post();
    QVERIFY(WaitFor([&] { return PostEnded(); }));

    QCOMPARE(FMedia->Tweets().size(), std::size_t(1));
    const QStringList Lines = Log()->toPlainText().split(QLatin1Char('\n'));
    // The answer, the tweet's address, the warning.
    QCOMPARE(Lines.size(), 3);
    QVERIFY2(Lines[0].startsWith(QStringLiteral("{\"data\":{\"id\":\"")), qPrintable(Lines[0]));
    QVERIFY2(Lines[1].contains(QStringLiteral("/status/")), qPrintable(Lines[1]));
    QCOMPARE(Lines[2], QStringLiteral("warning: the tweet went out, but the alt text of n0.png was "
                                      "not taken (HTTP/1.1 400 Bad Request: Not allowed here.)"));
  }

  // A 402 says that the credits are used up and where to add them.
  void noCreditsNamesTheCredits() {
    ShowSignedIn();
    if (QTest::currentTestFailed())
      return;
    Answer NoCredits = Answer::Json(R"({"title":"CreditsDepleted","detail":"Your enrolled account )"
                                    R"(does not have any credits to fulfill this request."})",
                                    402);
    NoCredits.Reason = "Payment Required";
    FFake->Queue("/2/tweets", NoCredits);
    Post();
    QVERIFY(WaitFor([&] { return PostEnded(); }));

    const QString Said = Log()->toPlainText();
    QVERIFY2(Said.startsWith(QStringLiteral("post failed: HTTP/1.1 402 Payment Required: Your "
                                            "enrolled account does not have any credits")),
             qPrintable(Said));
    QVERIFY2(Said.endsWith(QStringLiteral(" - the developer account's API credits are used up: "
                                          "add credits in the X Developer Console "
                                          "(https://console.x.com), then try again")),
             qPrintable(Said));
  }

  // A post that breaks a rule sends nothing and says which rule in the log; the client is not
  // held for it.
  void aBrokenRuleSendsNothing_data() {
    QTest::addColumn<QString>("Field");  // <5 pictures>, <video and picture>, or as typed
    QTest::addColumn<int>("AltChars");
    QTest::addColumn<QString>("Said");  // between "post failed: " and "; nothing posted"
    QTest::newRow("five pictures")
        << "<5 pictures>" << 0 << "a post carries at most 4 images; 5 were given";
    QTest::newRow("a video with a picture")
        << "<video and picture>" << 0 << "a video goes alone in a post: file 1 (clip.mp4)";
    QTest::newRow("alt text too long") << "<1 picture>" << 1001 << "has 1001 characters";
    QTest::newRow("alt text without a file") << "" << 10 << "the alt text belongs to a file";
    QTest::newRow("no such file") << "/no/such/file.png" << 0 << "/no/such/file.png";
    QTest::newRow("quote not closed") << "\"/a.png" << 0 << "is not closed";
  }
  void aBrokenRuleSendsNothing() {
    QFETCH(QString, Field);
    QFETCH(int, AltChars);
    QFETCH(QString, Said);
    ShowSignedIn();
    if (QTest::currentTestFailed())
      return;
    if (Field == "<5 pictures>") {
      Field = JoinMediaPaths(Pictures(5));
    } else if (Field == "<1 picture>") {
      Field = JoinMediaPaths(Pictures(1));
    } else if (Field == "<video and picture>") {
      // An ISO media file of the brand "isom" is an MP4 by its first octets.
      QVERIFY(FDir->Write("clip.mp4", QByteArray("\0\0\0\x18"
                                                 "ftypisom\0\0\0\0isomavc1",
                                                 24) +
                                          QByteArray(2000, 'v')));
      Field = JoinMediaPaths(QStringList{FDir->File("clip.mp4")} + Pictures(1));
    }
    Edit(kImagePathField)->setText(Field);
    Edit(kAltTextField)->setText(QString(AltChars, QChar(0x00E9)));
    const std::size_t Before = FFake->RequestCount();
    Post();
    QVERIFY(!Quillot2Client->Busy());
    QVERIFY(Find<QPushButton>(M(), kPostTweetButton)->isEnabled());
    const QString Line = Log()->toPlainText();
    QVERIFY2(Line.startsWith(QStringLiteral("post failed: ")) &&
                 Line.endsWith(QStringLiteral("; nothing posted")) && Line.contains(Said),
             qPrintable(Line));
    QVERIFY(!Line.contains(QLatin1Char('\n')));
    QTest::qWait(200);
    QCOMPARE(FFake->RequestCount(), Before);
    QCOMPARE(RequestsUnder("/2/"), std::size_t(0));
  }

  // "Cancel" while the upload or the tweet request waits: the post ends within the time of a
  // cancel and says, as the command line does, whether anything was posted.
  void cancelStopsThePost_data() {
    QTest::addColumn<QString>("Stalls");
    QTest::addColumn<QString>("Said");
    QTest::newRow("during the upload") << "/2/media/upload"
                                       << "cancelled; nothing posted";
    QTest::newRow("during the tweet request")
        << "/2/tweets"
        << "cancelled after the tweet request went out; it may have been posted: look at the "
           "account before posting again";
  }
  void cancelStopsThePost() {
    QFETCH(QString, Stalls);
    QFETCH(QString, Said);
    ShowSignedIn();
    if (QTest::currentTestFailed())
      return;
    FFake->Queue(Stalls.toStdString(),
                 Stalled(R"({"data":{"id":"1880028106020515840","media_key":"3_1"}})"));
    Edit(kImagePathField)->setText(JoinMediaPaths(Pictures(1)));
    Post();
    QVERIFY(WaitFor([&] { return RequestsUnder(Stalls.toStdString()) == 1; }));
    auto* Cancel = Find<QPushButton>(M(), kCancelPostButton);
    QVERIFY(Quillot2Client->Busy() && Cancel->isEnabled());
    Cancel->click();
    QVERIFY(!Cancel->isEnabled());
    QVERIFY(WaitFor([&] { return PostEnded(); }, 5000));  // a guard against a hang only
    QCOMPARE(Log()->toPlainText(), Said);
    QVERIFY(Find<QPushButton>(M(), kPostTweetButton)->isEnabled());
    QVERIFY(!Find<QProgressBar>(M(), kPostProgress)->isVisible());
    QVERIFY(FMedia->Tweets().empty());
    QCOMPARE(RequestsUnder("/2/tweets"), std::size_t(Stalls == "/2/tweets" ? 1 : 0));
  }

  // Closing the window while an upload waits cancels the post: the window goes without waiting
  // for the upload, and the tokens are still written.
  void closingDuringAnUploadCancelsIt() {
    ShowSignedIn();
    if (QTest::currentTestFailed())
      return;
    FFake->Queue("/2/media/upload", Stalled("{}"));
    Edit(kImagePathField)->setText(JoinMediaPaths(Pictures(1)));
    Post();
    QVERIFY(WaitFor([&] { return RequestsUnder("/2/media/upload") == 1; }));
    M().close();
    QVERIFY(Log()->toPlainText().endsWith(QStringLiteral("cancelling the post\u2026")));
    QVERIFY(WaitFor([&] { return !M().isVisible(); }, 5000));  // a guard against a hang only
    QVERIFY(Log()->toPlainText().endsWith(QStringLiteral("\ncancelled; nothing posted")));
    M().FormDestroy(&M());
    QVERIFY(!Quillot2Client);
    QCOMPARE(RequestsUnder("/2/tweets"), std::size_t(0));
    for (const char* Name : {"v1_Tokens.json", "v2_Tokens.json"})
      QVERIFY2(FDir->Read(Name).startsWith("\xEF\xBB\xBF{"), Name);
  }

  // The Open dialog takes several files; the preview shows the first, or names a video.
  void openingSeveralFiles() {
    M().show();
    const QStringList Files = Pictures(2, QSize(40, 30));
    QVERIFY(FDir->Write("clip.mp4", QByteArray("\0\0\0\x18"
                                               "ftypisom\0\0\0\0isomavc1",
                                               24)));
    for (const QStringList& Chosen : {Files, QStringList{FDir->File("clip.mp4")}}) {
      QStringList Filters;
      TModalWatcher Watcher;
      Watcher.OnDialog = [&](QWidget* D) {
        auto* F = qobject_cast<QFileDialog*>(D);
        if (!F)
          return;
        Filters = F->nameFilters();
        QVERIFY(F->fileMode() == QFileDialog::ExistingFiles);
        QStringList Quoted;
        for (const QString& C : Chosen)
          Quoted << QLatin1Char('"') + QFileInfo(C).fileName() + QLatin1Char('"');
        F->setDirectory(FDir->Path());
        if (auto* Name = F->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
          Name->setText(Quoted.join(QLatin1Char(' ')));
        static_cast<QDialog*>(F)->accept();
      };
      Find<QToolButton>(M(), kOpenImageButton)->click();
      QVERIFY(Watcher.Messages.isEmpty());
      QCOMPARE(Filters.first(),
               QStringLiteral("media files (*.png *.jpg *.jpeg *.webp *.gif *.mp4 *.mov)"));
      QString Why;
      QCOMPARE(SplitMediaPaths(Edit(kImagePathField)->text(), Why),
               std::optional<QStringList>(Chosen));
      auto* Preview = Find<quillot2::desktop::TImageView>(M(), kImagePreview);
      if (Chosen.size() == 2) {
        QCOMPARE(Preview->Picture().size(), QSize(40, 30));
      } else {
        QVERIFY(Preview->Picture().isNull());
        QCOMPARE(Preview->Note(), QStringLiteral("video: clip.mp4"));
      }
    }
    Edit(kAltTextField)->setText(QStringLiteral("a clip"));
    Find<QToolButton>(M(), kClearImageButton)->click();
    QVERIFY(Edit(kImagePathField)->text().isEmpty() && Edit(kAltTextField)->text().isEmpty());
    auto* Preview = Find<quillot2::desktop::TImageView>(M(), kImagePreview);
    QVERIFY(Preview->Picture().isNull() && Preview->Note().isEmpty());
  }
};

QUILLOT2_DESKTOP_TEST_MAIN(TPostMediaWindowTest)
#include "PostMediaWindowTest.moc"
