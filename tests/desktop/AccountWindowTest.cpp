// The account line of the API tabs against the loopback fake: "signed in as @name" asked in the
// background once the window is active (the window goes on meanwhile), the reason when the
// service cannot tell, and "Sign out" with its revocation and the token files written at once.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <optional>

#include "AccountServer.h"
#include "ConnectProxy.h"
#include "DesktopTestSupport.h"
#include "OAuthServer.h"
#include "TokenFiles.h"

using namespace quillot2::desktoptest;
using quillot2::test::AccountServer;
using quillot2::test::Answer;
using quillot2::test::FakeService;
using quillot2::test::OAuthServer;

namespace {

// Names by which the tests look up the widgets in the main window. The suffix tells the API
// generation, and each has its own label and button.
constexpr char kAccountLabel_v1[] = "AccountLabel_v1";
constexpr char kAccountLabel_v2[] = "AccountLabel_v2";
constexpr char kSignOutButton_v1[] = "SignOutButton_v1";
constexpr char kSignOutButton_v2[] = "SignOutButton_v2";

// The first two belong to API 1.1, the last two to API 2.0. All four differ, so a token stored in
// the wrong member or revoked in the wrong order shows up in a comparison.
const std::string kAccess = "1234567-winAccess";
const std::string kAccessSecret = "winAccessSecret-0123456789";
const std::string kBearer = "winBearer-0123456789abcdef";
const std::string kRefresh = "winRefresh-0123456789abcdef";

// Reads the label anew at each call, which lets WaitFor poll it until the background answer has
// changed the text.
QString Label(QWidget& W, const char* Name) {
  return Find<QLabel>(W, Name)->text();
}

// Both generations expect the same line, because the fake gives the same user name for either kind
// of token.
const QString kSignedInAs = QStringLiteral("signed in as @") + AccountServer::kUsername;

}  // namespace

// Qt Test runs each private slot as a test, and one with a matching _data slot once for each row.
// A test first settles what the service accepts, then writes the token files, and starts the
// program last, since the window asks about the accounts soon after it becomes active.
class TAccountWindowTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TWorkDir> FDir;
  // The two servers and the aim below are all built on this one fake, so it has to outlive them.
  std::unique_ptr<FakeService> FFake;
  std::unique_ptr<OAuthServer> FServer;
  std::unique_ptr<AccountServer> FAccounts;
  // This and the program stay null until StartProgram, so that a test can prepare the service, the
  // files and the environment first.
  std::unique_ptr<TAimAtFake> FAim;
  std::unique_ptr<TProgram> FProgram;

  // Valid from StartProgram until FProgram is reset.
  TTwitterAuthorizeForm& M() { return FProgram->Main(); }

  // The token files as a user signed in with both generations has them.
  void WriteTokenFiles(bool V1, bool V2) {
    // The keys come from the fake server's own settings, so the service recognises the
    // application.
    const OAuthServer::Config& C = FServer->Settings();
    // A generation that is not signed in keeps its members with empty values instead of leaving
    // them out. The values are joined in without escaping, so none may contain a quote or a
    // backslash.
    std::string Json1 = "{\"consumer_key\":\"" + C.ConsumerKey + "\",\"consumer_key_secret\":\"" +
                        C.ConsumerSecret + "\",\"bearer_token\":\"\",\"access_token\":\"" +
                        (V1 ? kAccess : "") + "\",\"access_token_secret\":\"" +
                        (V1 ? kAccessSecret : "") + "\"}";
    std::string Json2 =
        "{\"client_id\":\"" + C.ClientId + "\",\"client_id_secret\":\"" + C.ClientSecret +
        "\",\"scopes\":\"tweet.read users.read offline.access\","
        "\"redirect_url\":\"https://" +
        FFake->Host() + "/home\",\"challenge_method\":\"S256\",\"refresh_token\":\"" +
        (V2 ? kRefresh : "") + "\",\"bearer_token\":\"" + (V2 ? kBearer : "") +
        "\",\"bearer_token_obtained_at\":\"\"}";
    quillot2::session::SaveTokenFile("v1_Tokens.json", Json1);
    quillot2::session::SaveTokenFile("v2_Tokens.json", Json2);
  }

  // The aim at the fake is set before the program exists, so that no request of the window can go
  // elsewhere. The account questions wait for an active window, hence the wait for activation
  // here.
  void StartProgram() {
    FAim = std::make_unique<TAimAtFake>(*FFake);
    FProgram = std::make_unique<TProgram>();
    // Asked again until it holds: a display under load may drop or delay the first request.
    QVERIFY(WaitFor(
        [&] {
          M().activateWindow();
          return M().isActiveWindow();
        },
        30000));
  }

  // Counts requests whatever their answer was. Both generations ask at the same path, so two
  // signed-in accounts give 2.
  std::size_t RequestsTo(const std::string& Path) const {
    std::size_t N = 0;
    for (const auto& R : FFake->Requests())
      N += R.Path == Path;
    return N;
  }

 private slots:
  // Runs before each test and each data row, so no row sees requests or tokens of another. The API
  // 1.1 token is accepted from the start, while the bearer token is left to the tests, which lets
  // one of them have it refused.
  void init() {
    FDir = std::make_unique<TWorkDir>();
    FFake = std::make_unique<FakeService>();
    FServer = std::make_unique<OAuthServer>(*FFake);
    FAccounts = std::make_unique<AccountServer>(*FFake, *FServer);
    FAccounts->AcceptAccessToken_v1(kAccess, kAccessSecret);
  }
  // Takes things down in reverse order, the program first, so that the window is gone before the
  // service it talks to. It also runs after a failed test, and resetting a pointer that is already
  // null does nothing.
  void cleanup() {
    FProgram.reset();
    FAim.reset();
    FAccounts.reset();
    FServer.reset();
    FFake.reset();
    FDir.reset();
  }

  void namesTheAccountAtStart_data() {
    QTest::addColumn<bool>("V1");
    QTest::addColumn<bool>("V2");
    QTest::addColumn<bool>("BearerKnown");
    QTest::addColumn<QString>("Line_v1");
    QTest::addColumn<QString>("Line_v2");
    // One question for each generation that has tokens: a refused one still counts, and a missing
    // sign-in must not be asked about at all.
    QTest::addColumn<int>("Questions");
    QTest::newRow("BothSignedIn") << true << true << true << kSignedInAs << kSignedInAs << 2;
    QTest::newRow("BearerRefused")
        << true << true << false << kSignedInAs
        << QStringLiteral("signed in; the account could not be told: HTTP/1.1 401") << 2;
    QTest::newRow("OnlyApi11") << true << false << true << kSignedInAs
                               << QStringLiteral("not signed in") << 1;
    QTest::newRow("NobodySignedIn") << false << false << true << QStringLiteral("not signed in")
                                    << QStringLiteral("not signed in") << 0;
  }
  void namesTheAccountAtStart() {
    QFETCH(bool, V1);
    QFETCH(bool, V2);
    QFETCH(bool, BearerKnown);
    QFETCH(QString, Line_v1);
    QFETCH(QString, Line_v2);
    QFETCH(int, Questions);
    // Without this the fake does not know the bearer token and answers 401, which is what the
    // BearerRefused row needs.
    if (BearerKnown)
      FAccounts->AcceptBearer(kBearer);
    WriteTokenFiles(V1, V2);
    StartProgram();
    QVERIFY(WaitFor([&] { return Label(M(), kAccountLabel_v1).startsWith(Line_v1); }));
    QVERIFY(WaitFor([&] { return Label(M(), kAccountLabel_v2).startsWith(Line_v2); }));
    // Counted after both labels have settled, since an earlier count could miss a question not yet
    // sent.
    QCOMPARE(int(RequestsTo("/2/users/me")), Questions);
    QCOMPARE(Find<QPushButton>(M(), kSignOutButton_v1)->isEnabled(), V1);
    QCOMPARE(Find<QPushButton>(M(), kSignOutButton_v2)->isEnabled(), V2);
    // A failed question leaves the sign-in as it was.
    QCOMPARE(Steps_v2(M()), V2 ? QStringLiteral("--G") : QStringLiteral("G--"));
  }

  // The question goes through the proxy the user set, as every other request of the window.
  void asksThroughTheProxy() {
    quillot2::test::ConnectProxy Proxy;
    // Null means the variable was not set, which differs from set but empty, so the end of the
    // test can put back exactly what was there.
    const QByteArray Saved = qgetenv("https_proxy");
    // Set before the program starts, because the questions go out without any further action of
    // the test.
    qputenv("https_proxy", QByteArray::fromStdString(Proxy.Url()));
    FAccounts->AcceptBearer(kBearer);
    WriteTokenFiles(true, true);
    StartProgram();
    // Kept in a variable rather than verified at once: a failing QVERIFY would leave the function
    // here and the changed environment would reach the tests that follow.
    const bool Named = WaitFor([&] {
      return Label(M(), kAccountLabel_v1) == kSignedInAs &&
             Label(M(), kAccountLabel_v2) == kSignedInAs;
    });
    const std::size_t Tunnels = Proxy.Tunnels().size();
    // The proxy is local to this function and would be gone before cleanup runs, so the window has
    // to go first.
    FProgram.reset();
    if (Saved.isNull())
      qunsetenv("https_proxy");
    else
      qputenv("https_proxy", Saved);
    QVERIFY(Named);
    QCOMPARE(int(RequestsTo("/2/users/me")), 2);
    QVERIFY2(Tunnels >= 2, qPrintable(QString::number(Tunnels)));
  }

  // The question runs beside the window: while the service takes its time, the window handles
  // its events and shows that it is asking.
  void asksWithoutHoldingTheWindow() {
    FAccounts->AcceptBearer(kBearer);
    Answer Slow = Answer::Json("{\"data\":{\"id\":\"1\",\"username\":\"slow_one\"}}");
    // Leaves time between the arrival of the request and its answer, in which the window's state
    // can be looked at.
    Slow.Delay = std::chrono::milliseconds(1500);
    FFake->Queue("/2/users/me", Slow);
    // With API 2.0 alone signed in there is a single question, so it is certain which one gets the
    // slow answer.
    WriteTokenFiles(false, true);
    StartProgram();
    QVERIFY(WaitFor([&] { return RequestsTo("/2/users/me") == 1; }));
    QVERIFY(Label(M(), kAccountLabel_v2).contains(QStringLiteral("asking")));
    // The user may type meanwhile.
    QTest::keyClicks(Find<QLineEdit>(M(), kPinField), QStringLiteral("12"));
    QCOMPARE(Find<QLineEdit>(M(), kPinField)->text(), QStringLiteral("12"));
    // The name differs from the fake's usual one, which shows that the delayed answer itself
    // reached the label.
    QVERIFY(WaitFor([&] { return Label(M(), kAccountLabel_v2) == "signed in as @slow_one"; }));
  }

  void signOut_data() {
    QTest::addColumn<bool>("V2");
    // 0 lets the revocations succeed, another value makes them fail. The sign-out on this side
    // must be complete in both cases.
    QTest::addColumn<int>("FailRevocations");
    QTest::addColumn<QString>("Line");
    QTest::newRow("Api20") << true << 0 << QStringLiteral("signed out: the tokens are revoked");
    QTest::newRow("Api20RevocationFails")
        << true << 503 << QStringLiteral("signed out here, but the service did not confirm");
    QTest::newRow("Api11") << false << 0
                           << QStringLiteral("signed out: the access token is forgotten here");
  }
  void signOut() {
    QFETCH(bool, V2);
    QFETCH(int, FailRevocations);
    QFETCH(QString, Line);
    // Made before the program, so that it also sees a dialog opened at the start. The sign-out
    // must tell its result in the window and open none.
    TModalWatcher Watcher;
    FAccounts->AcceptBearer(kBearer);
    FAccounts->FailRevocations(FailRevocations);
    WriteTokenFiles(true, true);
    StartProgram();
    // Waits until the account is named, so that a late answer cannot overwrite the line that the
    // sign-out writes.
    QVERIFY(WaitFor([&] { return Label(M(), kAccountLabel_v2) == kSignedInAs; }));

    QPushButton* SignOut = Find<QPushButton>(M(), V2 ? kSignOutButton_v2 : kSignOutButton_v1);
    // click() returns after the connected slots have run, and the checks below do not wait: the
    // line, the button and the files must be final by then.
    SignOut->click();
    QVERIFY2(Label(M(), V2 ? kAccountLabel_v2 : kAccountLabel_v1).startsWith(Line),
             qPrintable(Label(M(), V2 ? kAccountLabel_v2 : kAccountLabel_v1)));
    QVERIFY(!SignOut->isEnabled());
    QVERIFY(Watcher.Messages.isEmpty());
    QCOMPARE(Find<QLabel>(M(), kFailureLine_v2)->isHidden(), FailRevocations == 0);

    // The fields and the files on disk hold no user token of that generation; the keys and the
    // other generation stay.
    const std::optional<std::string> F1 = quillot2::session::LoadTokenFile("v1_Tokens.json");
    const std::optional<std::string> F2 = quillot2::session::LoadTokenFile("v2_Tokens.json");
    // Both files must still exist after the sign-out, and this check has to come before they are
    // dereferenced.
    QVERIFY(F1 && F2);
    QCOMPARE(Member(*F2, "bearer_token"), V2 ? std::string() : kBearer);
    QCOMPARE(Member(*F2, "refresh_token"), V2 ? std::string() : kRefresh);
    QCOMPARE(Member(*F1, "access_token"), V2 ? kAccess : std::string());
    QCOMPARE(Member(*F1, "access_token_secret"), V2 ? kAccessSecret : std::string());
    QCOMPARE(Member(*F2, "client_id_secret"), FServer->Settings().ClientSecret);
    QCOMPARE(Member(*F1, "consumer_key_secret"), FServer->Settings().ConsumerSecret);
    QCOMPARE(Find<QLineEdit>(M(), V2 ? kBearerTokenField_v2 : kAccessTokenField)->text(),
             QString());
    // The signed-out generation is back at its first step and the other stays at its last, so the
    // two expectations mirror each other.
    QCOMPARE(Steps_v2(M()), V2 ? QStringLiteral("G--") : QStringLiteral("--G"));
    QCOMPARE(Steps_v1(M()), V2 ? QStringLiteral("--G") : QStringLiteral("G--"));

    // API 2.0 revoked both tokens, the refresh token first; API 1.1 has nothing to revoke.
    QCOMPARE(int(RequestsTo("/2/oauth2/revoke")), V2 ? 2 : 0);
    // The failing row sends both requests too, so a refused first revocation does not stop the
    // second, but the tokens are compared just where the service accepted them. A wrong size ends
    // the test before the indexing.
    if (V2 && FailRevocations == 0) {
      const auto Revoked = FAccounts->Revoked();
      QCOMPARE(Revoked.size(), std::size_t(2));
      QCOMPARE(Revoked[0].first, kRefresh);
      QCOMPARE(Revoked[1].first, kBearer);
    }
  }
};

// Supplies main with the application object that widgets need. The class is declared in a source
// file, so its moc output has to be included after it.
QTEST_MAIN(TAccountWindowTest)
#include "AccountWindowTest.moc"
