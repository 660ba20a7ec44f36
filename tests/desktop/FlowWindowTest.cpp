// Both authorization flows through the real windows against the loopback fake and its
// authorization server: the OAuth 2.0 flow through the embedded browser, the PIN flow with the PIN
// pasted from the clipboard, the tokens kept over a restart, and failing steps.
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QToolButton>
#include <mutex>
#include <optional>

#include "Controls.h"
#include "DesktopTestSupport.h"
#include "OAuthServer.h"
#include "TokenFiles.h"
#include "token/JsonText.h"
#include "util/DateText.h"

using namespace quillot2::desktoptest;
using quillot2::test::Answer;
using quillot2::test::FakeService;
using quillot2::test::OAuthServer;
using quillot2::test::RawRequest;

namespace {

Answer Page(const std::string& Body) {
  Answer A;
  A.Headers = {{"Content-Type", "text/html; charset=utf-8"}};
  A.Body = "<html><body>" + Body + "</body></html>";
  return A;
}

Answer Unauthorized() {
  Answer A =
      Answer::Json(R"({"errors":[{"code":32,"message":"Could not authenticate you."}]})", 401);
  A.Reason = "Unauthorized";
  return A;
}

QLineEdit* Edit(QWidget& W, const char* Name) {
  return Find<QLineEdit>(W, Name);
}

// The current step of an API tab: 1, 2 or 3 (the green indicator), 0 when none is green.
int Step_v1(QWidget& W) {
  return Steps_v1(W).indexOf(QLatin1Char('G')) + 1;
}
int Step_v2(QWidget& W) {
  return Steps_v2(W).indexOf(QLatin1Char('G')) + 1;
}

}  // namespace

class TFlowWindowTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TWorkDir> FDir;
  std::unique_ptr<FakeService> FFake;
  std::unique_ptr<OAuthServer> FServer;
  std::unique_ptr<TAimAtFake> FAim;
  std::unique_ptr<TProgram> FProgram;
  std::mutex FPinLock;
  std::string FPin;

  TTwitterAuthorizeForm& M() { return FProgram->Main(); }
  TFmxBrowserForm& B() { return FProgram->Browser(); }
  std::string Host() const { return FFake->Host(); }
  std::string Pin() {
    std::lock_guard<std::mutex> Lock(FPinLock);
    return FPin;
  }

  void EnterKeys() {
    const OAuthServer::Config& C = FServer->Settings();
    Edit(M(), kConsumerKeyField)->setText(QString::fromStdString(C.ConsumerKey));
    Edit(M(), kConsumerSecretField)->setText(QString::fromStdString(C.ConsumerSecret));
    Edit(M(), kClientIdField)->setText(QString::fromStdString(C.ClientId));
    Edit(M(), kClientSecretField)->setText(QString::fromStdString(C.ClientSecret));
  }

  // "start 1.1 Auth": the browser shows the authorization page, whose PIN the user copies.
  void StartPinFlow() {
    Find<QPushButton>(M(), kStartButton_v1)->click();
    QVERIFY(B().isVisible());
    QCOMPARE(Find<QLabel>(B(), kHintLabel)->text(), QStringLiteral("Login and authorize a app"));
    QCOMPARE(Step_v1(M()), 2);
    QVERIFY(WaitFor([&] { return !Pin().empty(); }));
  }

  // "start 2.0 Auth": the browser follows the authorization page to the redirect URL.
  void StartCodeFlow() {
    Find<QPushButton>(M(), kStartButton_v2)->click();
    QVERIFY(B().isVisible());
    QCOMPARE(Find<QLabel>(B(), kHintLabel)->text(), QStringLiteral("Login and authorize a app"));
    QCOMPARE(Step_v2(M()), 2);
    QVERIFY(WaitFor([&] {
      return Edit(M(), kRedirectedAddressField)->text().contains(QStringLiteral("code="));
    }));
    QVERIFY(Find<QPushButton>(M(), kGetTokensButton_v2)->isEnabled());
    const QString Redirected = Edit(M(), kRedirectedAddressField)->text();
    QVERIFY2(Redirected.startsWith(QString::fromStdString("https://" + Host() + "/home?")),
             qPrintable(Redirected));
    QVERIFY(Redirected.contains(QStringLiteral("code=")));
    QVERIFY(FServer->Refusals().empty());
  }

 private slots:
  void init() {
    FDir = std::make_unique<TWorkDir>();
    FFake = std::make_unique<FakeService>();
    OAuthServer::Config C;
    C.RedirectUri = "https://" + FFake->Host() + "/home";
    FServer = std::make_unique<OAuthServer>(*FFake, C);
    {
      std::lock_guard<std::mutex> Lock(FPinLock);
      FPin.clear();
    }
    const std::string Base = "https://" + FFake->Host();
    FFake->On("/oauth/authorize", [this, Base](const RawRequest& R) {
      const std::string P = FServer->ApprovePin(Base + R.Target);
      std::lock_guard<std::mutex> Lock(FPinLock);
      FPin = P;
      return Page("Enter this PIN: <b>" + P + "</b>");
    });
    FFake->On("/i/oauth2/authorize", [this, Base](const RawRequest& R) {
      const std::string To = FServer->ApproveCode(Base + R.Target);
      return To.empty() ? Page("refused") : Answer::Redirect(To);
    });
    FFake->On("/home", [](const RawRequest&) { return Page("home"); });
    FAim = std::make_unique<TAimAtFake>(*FFake);
    FProgram = std::make_unique<TProgram>();
    EnterKeys();
  }
  void cleanup() {
    FProgram.reset();
    FAim.reset();
    FServer.reset();
    FFake.reset();
    FDir.reset();
  }

  void codeFlowThroughTheBrowser_data() {
    QTest::addColumn<bool>("S256");
    QTest::newRow("plain") << false;
    QTest::newRow("S256") << true;
  }
  void codeFlowThroughTheBrowser() {
    QFETCH(bool, S256);
    TModalWatcher Watcher;
    Find<QRadioButton>(M(), S256 ? kS256MethodButton : kPlainMethodButton)->setChecked(true);
    StartCodeFlow();
    if (QTest::currentTestFailed())
      return;
    QCOMPARE(QString::fromStdString(FServer->LastAuthorizeQuery()["code_challenge_method"]),
             S256 ? QStringLiteral("S256") : QStringLiteral("plain"));
    Find<QPushButton>(M(), kGetTokensButton_v2)->click();
    QVERIFY(FServer->Refusals().empty());
    QCOMPARE(Edit(M(), kBearerTokenField_v2)->text().toStdString(), FServer->LastBearerToken());
    QCOMPARE(Edit(M(), kRefreshTokenField)->text().toStdString(), FServer->LastRefreshToken());
    quillot2::TDateTime Obtained = 0;
    QVERIFY(quillot2::TextToDateTime(Edit(M(), kBearerObtainedAtField)->text().toStdString(),
                                     Obtained));
    QVERIFY(Obtained != 0);
    QCOMPARE(Step_v2(M()), 3);
    QVERIFY(Find<QPushButton>(M(), kPostButton_v2)->isEnabled());
    QVERIFY(!Find<QPushButton>(M(), kStartButton_v2)->isEnabled());
    QVERIFY(!B().isVisible());
    QVERIFY(Watcher.Messages.isEmpty());
    QVERIFY(Find<QLabel>(M(), kFailureLine_v2)->isHidden());
    // The new tokens are on disk at once, not only when the program ends.
    const std::optional<std::string> OnDisk = quillot2::session::LoadTokenFile("v2_Tokens.json");
    QVERIFY(OnDisk);
    QCOMPARE(Member(*OnDisk, "refresh_token"), FServer->LastRefreshToken());
    QCOMPARE(Member(*OnDisk, "bearer_token"), FServer->LastBearerToken());

    // The tokens survive a restart through the token files.
    const QString Bearer = Edit(M(), kBearerTokenField_v2)->text();
    FProgram->End();
    FProgram = std::make_unique<TProgram>(false);
    QCOMPARE(Edit(M(), kBearerTokenField_v2)->text(), Bearer);
    QCOMPARE(Step_v2(M()), 3);
    M().show();
    QCOMPARE(Quillot2Client->AuthState_v2(), quillot2::osAuthorized);
    QCOMPARE(Step_v2(M()), 3);
  }

  void pinFlowWithThePinFromTheClipboard() {
    TModalWatcher Watcher;
    StartPinFlow();
    if (QTest::currentTestFailed())
      return;
    QVERIFY(Edit(M(), kPinField)->text().isEmpty());
    // Reports of the pages the user walks through are not the client's business in this flow.
    QVERIFY(Edit(M(), kRedirectedAddressField)->text().isEmpty());
    QGuiApplication::clipboard()->setText(QString::fromStdString(Pin()));
    Find<QToolButton>(M(), kPastePinButton)->click();
    QCOMPARE(Edit(M(), kPinField)->text().toStdString(), Pin());
    Find<QPushButton>(M(), kGetTokensButton_v1)->click();
    QVERIFY(FServer->Refusals().empty());
    QCOMPARE(Edit(M(), kAccessTokenField)->text().toStdString(), FServer->LastAccessToken_v1());
    QCOMPARE(Edit(M(), kAccessSecretField)->text().toStdString(),
             FServer->LastAccessTokenSecret_v1());
    QVERIFY(!Edit(M(), kAccessTokenField)->text().isEmpty());
    QCOMPARE(Step_v1(M()), 3);
    QVERIFY(!B().isVisible());
    QVERIFY(Watcher.Messages.isEmpty());
    const std::optional<std::string> OnDisk = quillot2::session::LoadTokenFile("v1_Tokens.json");
    QVERIFY(OnDisk);
    QCOMPARE(Member(*OnDisk, "access_token"), FServer->LastAccessToken_v1());

    FProgram->End();
    FProgram = std::make_unique<TProgram>(false);
    QCOMPARE(Edit(M(), kAccessTokenField)->text().toStdString(), FServer->LastAccessToken_v1());
    QCOMPARE(Step_v1(M()), 3);
  }

  // A refused step shows the error-log line's message under that tab's step buttons (no box),
  // changes nothing, and the line goes at the next step.
  void aRefusedStepShowsItsReason_data() {
    QTest::addColumn<int>("Which");
    QTest::newRow("start 1.1 Auth") << 1;
    QTest::newRow("get access tokens") << 2;
    QTest::newRow("get Access Token") << 4;
  }
  void aRefusedStepShowsItsReason() {
    QFETCH(int, Which);
    TModalWatcher Watcher;
    const char* Operation = "";
    const char* Line = Which == 4 ? kFailureLine_v2 : kFailureLine_v1;
    const char* Again = Which == 4 ? kStartButton_v2 : kStartButton_v1;
    if (Which == 1) {
      FFake->Queue("/oauth/request_token", Unauthorized());
      Find<QPushButton>(M(), kStartButton_v1)->click();
      QCOMPARE(Step_v1(M()), 1);
      QVERIFY(Find<QPushButton>(M(), kStartButton_v1)->isEnabled());
      QVERIFY(!B().isVisible());
      Operation = "TQuillot2.Authorize_v1";
    } else if (Which == 2) {
      StartPinFlow();
      if (QTest::currentTestFailed())
        return;
      FFake->Queue("/oauth/access_token", Unauthorized());
      Edit(M(), kPinField)->setText(QString::fromStdString(Pin()));
      Find<QPushButton>(M(), kGetTokensButton_v1)->click();
      QCOMPARE(Step_v1(M()), 2);
      QCOMPARE(Edit(M(), kPinField)->text().toStdString(), Pin());
      Operation = "TQuillot2.GetAccessToken_v1";
    } else {
      StartCodeFlow();
      if (QTest::currentTestFailed())
        return;
      FFake->Queue("/2/oauth2/token", Unauthorized());
      const QString Redirected = Edit(M(), kRedirectedAddressField)->text();
      Find<QPushButton>(M(), kGetTokensButton_v2)->click();
      QCOMPARE(Step_v2(M()), 2);
      QCOMPARE(Edit(M(), kRedirectedAddressField)->text(), Redirected);
      Operation = "GetAccessToken_v2: ";
    }
    QVERIFY(Watcher.Messages.isEmpty());
    for (const char* Name :
         {kAccessTokenField, kAccessSecretField, kRefreshTokenField, kBearerTokenField_v2})
      QVERIFY2(Edit(M(), Name)->text().isEmpty(), Name);
    QCOMPARE(Edit(M(), kConsumerKeyField)->text().toStdString(), FServer->Settings().ConsumerKey);
    QCOMPARE(Edit(M(), kClientIdField)->text().toStdString(), FServer->Settings().ClientId);
    // The error log names the operation; the line shows the user the reason alone.
    QVERIFY(Dir().Read("HttpError.log").contains(Operation));
    QLabel* Failure = Find<QLabel>(M(), Line);
    QVERIFY(!Failure->isHidden());
    QVERIFY2(!Failure->text().contains(QLatin1String("TQuillot2.")), qPrintable(Failure->text()));
    QVERIFY2(Failure->text().startsWith(QStringLiteral("HTTP/1.1 401")),
             qPrintable(Failure->text()));
    QVERIFY(Quillot2Client->LastError().find(Failure->text().toStdString()) != std::string::npos);

    // "start" is there in every state but the last: the user starts again, and the line goes.
    QVERIFY(Find<QPushButton>(M(), Again)->isEnabled());
    Find<QPushButton>(M(), Again)->click();
    QVERIFY(Failure->isHidden());
    QCOMPARE(Which == 4 ? Step_v2(M()) : Step_v1(M()), 2);
    QVERIFY(B().isVisible());
  }

  // A start without the keys it needs sends nothing: its lamp is ringed from the moment a key is
  // missing, and the failure line names what is missing and where it goes.
  void aStartWithoutItsKeysSendsNothing_data() {
    QTest::addColumn<QStringList>("Emptied");
    QTest::addColumn<bool>("V2");
    QTest::addColumn<QString>("Says");
    QTest::newRow("consumer key") << QStringList{kConsumerKeyField} << false
                                  << QStringLiteral(
                                         "cannot start: the Consumer Key is missing: paste it on "
                                         "\"Set tokens\" and press \"Set\"");
    QTest::newRow("both API 1.1 keys")
        << QStringList{kConsumerKeyField, kConsumerSecretField} << false
        << QStringLiteral(
               "cannot start: the Consumer Key and the Consumer Key Secret are missing: paste them "
               "on \"Set tokens\" and press \"Set\"");
    QTest::newRow("client ID") << QStringList{kClientIdField} << true
                               << QStringLiteral(
                                      "cannot start: the Client ID is missing: paste it on \"Set "
                                      "tokens\" and press \"Set\"");
  }
  void aStartWithoutItsKeysSendsNothing() {
    QFETCH(QStringList, Emptied);
    QFETCH(bool, V2);
    QFETCH(QString, Says);
    TModalWatcher Watcher;
    auto* Lamp =
        Find<quillot2::desktop::TCircle>(M(), V2 ? kStartIndicator_v2 : kStartIndicator_v1);
    auto* Other =
        Find<quillot2::desktop::TCircle>(M(), V2 ? kStartIndicator_v1 : kStartIndicator_v2);
    QVERIFY(!Lamp->Blocked() && !Other->Blocked());
    for (const QString& Name : Emptied)
      Edit(M(), qPrintable(Name))->clear();
    QVERIFY(Lamp->Blocked());
    QCOMPARE(Lamp->toolTip(), Says);
    QVERIFY(!Other->Blocked());
    // The lamp keeps showing the step; the ring says it cannot start.
    QCOMPARE(V2 ? Step_v2(M()) : Step_v1(M()), 1);

    Find<QPushButton>(M(), V2 ? kStartButton_v2 : kStartButton_v1)->click();
    QCOMPARE(FFake->RequestCount(), 0u);
    QVERIFY(!B().isVisible());
    QCOMPARE(V2 ? Step_v2(M()) : Step_v1(M()), 1);
    QLabel* Failure = Find<QLabel>(M(), V2 ? kFailureLine_v2 : kFailureLine_v1);
    QVERIFY(!Failure->isHidden());
    QCOMPARE(Failure->text(), Says);
    QVERIFY(Watcher.Messages.isEmpty());

    // With the keys back, the ring goes and the start goes out.
    EnterKeys();
    QVERIFY(!Lamp->Blocked());
    Find<QPushButton>(M(), V2 ? kStartButton_v2 : kStartButton_v1)->click();
    QVERIFY(Failure->isHidden());
    QCOMPARE(V2 ? Step_v2(M()) : Step_v1(M()), 2);
  }

  // A sign-in abandoned in the browser strands nobody: "start" stays enabled while the step waits
  // for the browser, and a second start leads to tokens.
  void startAgainWhileASignInWaits() {
    TModalWatcher Watcher;
    FFake->Queue("/i/oauth2/authorize", Page("the user closed this page"));
    Find<QPushButton>(M(), kStartButton_v2)->click();
    QCOMPARE(Step_v2(M()), 2);
    QVERIFY(Find<QPushButton>(M(), kStartButton_v2)->isEnabled());
    QTest::qWait(300);
    QVERIFY(!Edit(M(), kRedirectedAddressField)->text().contains(QStringLiteral("code=")));
    StartCodeFlow();
    if (QTest::currentTestFailed())
      return;
    Find<QPushButton>(M(), kGetTokensButton_v2)->click();
    QCOMPARE(Step_v2(M()), 3);
    QCOMPARE(Edit(M(), kBearerTokenField_v2)->text().toStdString(), FServer->LastBearerToken());
    QVERIFY(Watcher.Messages.isEmpty());

    // Likewise for the PIN flow.
    StartPinFlow();
    if (QTest::currentTestFailed())
      return;
    QVERIFY(Find<QPushButton>(M(), kStartButton_v1)->isEnabled());
    QVERIFY(Find<QPushButton>(M(), kGetTokensButton_v1)->isEnabled());
  }

  // The address the browser reached holds a state of another sign-in (an old tab, a copied
  // address): the tab says so instead of doing nothing.
  void anAddressOfAnotherSignIn_data() {
    QTest::addColumn<QString>("Change");  // what replaces the state in the address
    QTest::newRow("other state") << "state=another-sign-in";
    QTest::newRow("no state") << "";
  }
  void anAddressOfAnotherSignIn() {
    QFETCH(QString, Change);
    TModalWatcher Watcher;
    StartCodeFlow();
    if (QTest::currentTestFailed())
      return;
    QString Address = Edit(M(), kRedirectedAddressField)->text();
    Address.replace(QRegularExpression(QStringLiteral("state=[^&#]*&?")), Change);
    Edit(M(), kRedirectedAddressField)->setText(Address);
    auto TokenRequests = [this] {
      std::size_t N = 0;
      for (const RawRequest& R : FFake->Requests())
        N += R.Path == "/2/oauth2/token";
      return N;
    };
    Find<QPushButton>(M(), kGetTokensButton_v2)->click();
    QLabel* Failure = Find<QLabel>(M(), kFailureLine_v2);
    QVERIFY(!Failure->isHidden());
    QCOMPARE(Failure->text(),
             QStringLiteral("the address does not belong to this authorization; start again"));
    QCOMPARE(TokenRequests(), std::size_t(0));  // nothing went to the service
    QCOMPARE(Step_v2(M()), 2);
    QVERIFY(Watcher.Messages.isEmpty());
  }

 private:
  TWorkDir& Dir() { return *FDir; }
};

QUILLOT2_DESKTOP_TEST_MAIN(TFlowWindowTest)
#include "FlowWindowTest.moc"
