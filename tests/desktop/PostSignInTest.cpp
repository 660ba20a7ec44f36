// "Post tweet" and the sign-ins: a post before any usable sign-in sends nothing, says on the API
// 2.0 tab which sign-in is missing and keeps the keys; a refresh the service refuses asks for a
// new sign-in there, with the service's reason. A log that cannot be written is told once.
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include "DesktopTestSupport.h"
#include "util/DateText.h"

using namespace quillot2::desktoptest;
using quillot2::test::Answer;
using quillot2::test::FakeService;
using quillot2::test::RawRequest;

namespace {

QLineEdit* Edit(QWidget& W, const char* Name) {
  return Find<QLineEdit>(W, Name);
}

}  // namespace

class TPostSignInTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TWorkDir> FDir;
  std::unique_ptr<FakeService> FFake;
  std::unique_ptr<TAimAtFake> FAim;
  std::unique_ptr<TProgram> FProgram;

  TTwitterAuthorizeForm& M() { return FProgram->Main(); }

  std::vector<RawRequest> RequestsTo(const std::string& Path) const {
    std::vector<RawRequest> R;
    for (const RawRequest& Q : FFake->Requests())
      if (Q.Path == Path)
        R.push_back(Q);
    return R;
  }

  // API 2.0 authorized, its tokens never dated (a refresh is due before a post).
  void ShowAuthorized() {
    Edit(M(), kBearerTokenField_v2)->setText(QStringLiteral("bearer-1"));
    Edit(M(), kRefreshTokenField)->setText(QStringLiteral("refresh-1"));
    M().show();
    QVERIFY(QTest::qWaitForWindowExposed(&M()));
    Find<QTabWidget>(M(), kTabs)->setCurrentIndex(3);
  }

 private slots:
  void init() {
    FDir = std::make_unique<TWorkDir>();
    FFake = std::make_unique<FakeService>();
    FFake->On("/2/tweets", [](const RawRequest&) {
      return Answer::Json(R"({"data":{"id":"1801","text":"posted"}})", 201);
    });
    FAim = std::make_unique<TAimAtFake>(*FFake);
    FProgram = std::make_unique<TProgram>(false);
  }
  void cleanup() {
    FProgram.reset();
    FAim.reset();
    FFake.reset();
    FDir.reset();
  }

  // "Post tweet" before any sign-in, with keys typed in after the window showed: nothing is sent,
  // the API 2.0 tab's red line says which sign-in is missing, and the keys stay as typed.
  void postingBeforeAnySignInKeepsTheKeys() {
    M().show();
    QVERIFY(QTest::qWaitForWindowExposed(&M()));
    for (const char* Name :
         {kClientIdField, kClientSecretField, kConsumerKeyField, kConsumerSecretField})
      Edit(M(), Name)->setText(QStringLiteral("typed-") + QLatin1String(Name));
    Find<QTabWidget>(M(), kTabs)->setCurrentIndex(3);
    Find<QPushButton>(M(), kPostTweetButton)->click();
    QPlainTextEdit* Log = Find<QPlainTextEdit>(M(), kPostLog);
    QVERIFY(WaitFor([&] { return !Quillot2Client->Busy() && !Log->toPlainText().isEmpty(); }));
    QVERIFY2(Log->toPlainText().startsWith(QStringLiteral("post failed: ")),
             qPrintable(Log->toPlainText()));
    QCOMPARE(FFake->RequestCount(), std::size_t(0));
    QLabel* RedLine = Find<QLabel>(M(), kFailureLine_v2);
    QVERIFY2(RedLine->text().contains(QStringLiteral("sign in with API 2.0")),
             qPrintable(RedLine->text()));
    for (const char* Name :
         {kClientIdField, kClientSecretField, kConsumerKeyField, kConsumerSecretField})
      QCOMPARE(Edit(M(), Name)->text(), QStringLiteral("typed-") + QLatin1String(Name));
    QVERIFY(FDir->Read(QStringLiteral("v2_Tokens.json")).isEmpty());
  }

  // A refresh the service refuses: nothing is posted, the API 2.0 tab's red line gives the
  // service's reason and the next step, the dead tokens are emptied and the keys kept.
  void aRefusedRefreshAsksForANewSignIn() {
    FFake->On("/2/oauth2/token", [](const RawRequest&) {
      return Answer::Json(R"({"error":"invalid_request",)"
                          R"("error_description":"Value passed for the token was invalid."})",
                          400);
    });
    Edit(M(), kClientIdField)->setText(QStringLiteral("client-1"));
    ShowAuthorized();
    if (QTest::currentTestFailed())
      return;
    Find<QPushButton>(M(), kPostTweetButton)->click();
    QPlainTextEdit* Log = Find<QPlainTextEdit>(M(), kPostLog);
    QVERIFY(WaitFor([&] { return !Quillot2Client->Busy() && !Log->toPlainText().isEmpty(); }));
    QCOMPARE(RequestsTo("/2/tweets").size(), std::size_t(0));
    const QString Red = Find<QLabel>(M(), kFailureLine_v2)->text();
    QVERIFY2(Red.contains(QStringLiteral("Value passed for the token was invalid.")),
             qPrintable(Red));
    QVERIFY2(Red.contains(QStringLiteral("sign in again")), qPrintable(Red));
    QVERIFY(Edit(M(), kRefreshTokenField)->text().isEmpty());
    QVERIFY(Edit(M(), kBearerTokenField_v2)->text().isEmpty());
    QCOMPARE(Edit(M(), kClientIdField)->text(), QStringLiteral("client-1"));
  }

  // A traffic log that cannot be written (a folder in its place) does not stop the posts, and
  // the log on "Tools" says so once, not at every request.
  void aLogThatCannotBeWrittenIsToldOnce() {
    QVERIFY(QDir(FDir->Path()).mkdir(QStringLiteral("HttpLog.txt")));
    FFake->On("/2/oauth2/token", [](const RawRequest&) {
      return Answer::Json(R"({"token_type":"bearer","access_token":"bearer-2",)"
                          R"("refresh_token":"refresh-2","expires_in":7200,)"
                          R"("scope":"tweet.write offline.access"})");
    });
    Edit(M(), kClientIdField)->setText(QStringLiteral("client-1"));
    ShowAuthorized();
    if (QTest::currentTestFailed())
      return;
    QPlainTextEdit* Log = Find<QPlainTextEdit>(M(), kPostLog);
    for (int Post = 1; Post <= 2; ++Post) {
      Find<QPushButton>(M(), kPostTweetButton)->click();
      QVERIFY(WaitFor([&] {
        // Each post's tweet address, once.
        return !Quillot2Client->Busy() &&
               Log->toPlainText().count(QStringLiteral("/status/1801")) == Post;
      }));
    }
    QCOMPARE(RequestsTo("/2/tweets").size(), std::size_t(2));
    const QString Told = QStringLiteral(
        "HttpLog.txt could not be written (Cannot open file \"HttpLog.txt\": Is a directory); "
        "requests go on without that log");
    QVERIFY2(Log->toPlainText().count(Told) == 1, qPrintable(Log->toPlainText()));
  }
};

QUILLOT2_DESKTOP_TEST_MAIN(TPostSignInTest)
#include "PostSignInTest.moc"
