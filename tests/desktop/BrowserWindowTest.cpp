// The browser window with a real browser engine against the loopback fake: showing and hiding,
// the status hint, the address box, reports of completed navigations (failed ones too) to the
// client, certificates, and the browser covering its area (BrowserBase).
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "DesktopTestSupport.h"

using namespace quillot2::desktoptest;
using quillot2::test::Answer;
using quillot2::test::FakeOptions;
using quillot2::test::FakeService;
using quillot2::test::RawRequest;

namespace {

Answer Page(const std::string& Title) {
  Answer A;
  A.Headers = {{"Content-Type", "text/html; charset=utf-8"}};
  A.Body = "<html><head><title>" + Title + "</title></head><body>" + Title + "</body></html>";
  return A;
}

QString UrlBox(TFmxBrowserForm& B) {
  return Find<QLineEdit>(B, kAddressField)->text();
}

// True when a library whose file name holds Part is mapped into this process.
bool Loaded(const char* Part) {
  QFile Maps(QStringLiteral("/proc/self/maps"));
  return Maps.open(QIODevice::ReadOnly) && Maps.readAll().contains(Part);
}

}  // namespace

class TBrowserWindowTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TWorkDir> FDir;
  std::unique_ptr<FakeService> FFake;
  std::unique_ptr<TAimAtFake> FAim;
  std::unique_ptr<TProgram> FProgram;

  QString Address(const char* Path) {
    return QStringLiteral("https://%1%2").arg(QString::fromStdString(FFake->Host()), Path);
  }
  TFmxBrowserForm& B() { return FProgram->Browser(); }
  TTwitterAuthorizeForm& M() { return FProgram->Main(); }

 private slots:
  void initTestCase() {
    // The windows alone load neither the engine nor OpenGL (both come with the first page), nor
    // the keyring's library (no token file here holds a protected value).
    FDir = std::make_unique<TWorkDir>();
    FProgram = std::make_unique<TProgram>();
    QVERIFY(QTest::qWaitForWindowExposed(&M()));
    QVERIFY(!Loaded("libQt6WebEngine"));
    QVERIFY(!Loaded("libGLX_"));    // the OpenGL vendor's library, loaded with the first context
    QVERIFY(!Loaded("libsecret"));  // loaded when the keyring is first asked
    QVERIFY(!Loaded("TQuillot2Browser"));
    FProgram.reset();
    FDir.reset();
  }

  void init() {
    FDir = std::make_unique<TWorkDir>();
    FFake = std::make_unique<FakeService>();
    FFake->On("/one", [](const RawRequest&) { return Page("one"); });
    FFake->On("/two", [](const RawRequest&) { return Page("two"); });
    FAim = std::make_unique<TAimAtFake>(*FFake);
    FProgram = std::make_unique<TProgram>();
  }
  void cleanup() {
    FProgram.reset();
    FAim.reset();
    FFake.reset();
    FDir.reset();
  }

  void theEngineStartsAtTheFirstPage() {
    QCOMPARE(B().objectName(), QStringLiteral("FmxBrowserForm"));
    QCOMPARE(B().windowTitle(), QStringLiteral("TQuillo2 Browser"));
    QVERIFY(!B().isVisible());
    QVERIFY(!B().FWebBrowser);
    QVERIFY(!B().findChild<QWidget*>(QStringLiteral("FWebBrowser")));
    B().BrowserFormShow(Address("/one").toStdString(), "Login and authorize a app");
    QVERIFY(B().isVisible());
    QVERIFY(B().FWebBrowser);
    QVERIFY(Loaded("TQuillot2Browser"));
    QCOMPARE(B().findChild<QWidget*>(QStringLiteral("FWebBrowser")), B().FWebBrowser->Widget());
    QCOMPARE(Find<QLabel>(B(), kHintLabel)->text(), QStringLiteral("Login and authorize a app"));
    QVERIFY(WaitFor([&] { return UrlBox(B()) == Address("/one"); }));
    QCOMPARE(B().FWebBrowser->Title(), QStringLiteral("one"));
  }

  void anEmptyAddressWhileHiddenOnlySetsTheHint() {
    B().BrowserFormShow("", "bye");
    QVERIFY(!B().isVisible());
    QCOMPARE(Find<QLabel>(B(), kHintLabel)->text(), QStringLiteral("bye"));
    QVERIFY(!B().FWebBrowser);
  }

  void everyCompletedNavigationReachesTheClient() {
    // The client passes each report to the main window, which shows it in the field of the
    // redirected address.
    QLineEdit* Redirected = Find<QLineEdit>(M(), kRedirectedAddressField);
    B().BrowserFormShow(Address("/one").toStdString(), "");
    QVERIFY(WaitFor([&] { return Redirected->text() == Address("/one"); }));
    quillot2::desktop::TEmbeddedBrowser* View = B().FWebBrowser;
    // A second page while shown: the same browser, the window stays open.
    B().BrowserFormShow(Address("/two?code=abc").toStdString(), "");
    QVERIFY(WaitFor([&] { return Redirected->text() == Address("/two?code=abc"); }));
    QCOMPARE(UrlBox(B()), Address("/two?code=abc"));
    QVERIFY(Find<QPushButton>(M(), kGetTokensButton_v2)->isEnabled());
    QCOMPARE(B().FWebBrowser, View);
    QVERIFY(B().isVisible());
    // A page that cannot be loaded is reported like any other.
    const QString Refused =
        QStringLiteral("https://127.0.0.1:%1/gone").arg(quillot2::test::UnusedPort());
    B().BrowserFormShow(Refused.toStdString(), "");
    QVERIFY(WaitFor([&] { return Redirected->text() == Refused; }));
    QCOMPARE(UrlBox(B()), Refused);
    QVERIFY(!Find<QPushButton>(M(), kGetTokensButton_v2)->isEnabled());
  }

  void closingOnlyHides() {
    B().BrowserFormShow(Address("/one").toStdString(), "");
    QVERIFY(WaitFor([&] { return UrlBox(B()) == Address("/one"); }));
    quillot2::desktop::TEmbeddedBrowser* View = B().FWebBrowser;
    B().close();
    QVERIFY(!B().isVisible());
    QCOMPARE(B().FWebBrowser, View);
    QCOMPARE(View->Location().toString(), Address("/one"));
    // The main window still runs; the token steps close it the same way.
    QVERIFY(M().isVisible());
    B().BrowserFormShow(Address("/one").toStdString(), "again");
    QVERIFY(B().isVisible());
    B().BrowserFormShow("", "");
    QVERIFY(!B().isVisible());
    QCOMPARE(Find<QLabel>(B(), kHintLabel)->text(), QString());
  }

  void theBrowserCoversBrowserBase_data() {
    QTest::addColumn<QSize>("Size");
    QTest::newRow("designed") << QSize(640, 480);
    QTest::newRow("wider") << QSize(900, 700);
    QTest::newRow("smaller") << QSize(420, 300);
  }
  void theBrowserCoversBrowserBase() {
    QFETCH(QSize, Size);
    B().BrowserFormShow(Address("/one").toStdString(), "");
    QVERIFY(QTest::qWaitForWindowExposed(&B()));
    B().resize(Size);
    QVERIFY(WaitFor([&] { return B().size() == Size; }, 3000));
    QWidget* Base = Find(B(), kBrowserArea);
    QCOMPARE(B().FWebBrowser->Widget()->geometry(), Base->geometry());
    QCOMPARE(Base->geometry().top(), 32);
    QCOMPARE(Base->geometry().bottom(), Size.height() - 22 - 1);
    QCOMPARE(Base->width(), Size.width());
  }

  void theAddressBarChangesNothing() {
    B().BrowserFormShow(Address("/one").toStdString(), "");
    QVERIFY(WaitFor([&] { return UrlBox(B()) == Address("/one"); }));
    QLineEdit* Box = Find<QLineEdit>(B(), kAddressField);
    Box->setFocus();
    Box->selectAll();
    QTest::keyClicks(Box, Address("/two"));
    QTest::keyClick(Box, Qt::Key_Return);
    Find<QToolButton>(B(), kReloadButton)->click();
    QTest::qWait(300);
    for (const RawRequest& R : FFake->Requests())
      QVERIFY2(R.Path != "/two", R.RequestLine.c_str());
    QCOMPARE(B().FWebBrowser->Location().toString(), Address("/one"));
  }

  void aCertificateNotFromTheTestCaIsRefused() {
    FakeService Other(FakeOptions{FakeOptions::SelfSigned});
    Other.On("/one", [](const RawRequest&) { return Page("one"); });
    const QString Url = QStringLiteral("https://%1/one").arg(QString::fromStdString(Other.Host()));
    B().BrowserFormShow(Url.toStdString(), "");
    QVERIFY(WaitFor([&] { return UrlBox(B()) == Url; }));
    QCOMPARE(Other.RequestCount(), 0u);
    QVERIFY(B().FWebBrowser->Title() != QStringLiteral("one"));
  }

  void withoutItsEngineTheWindowStaysBlank_data() {
    QTest::addColumn<QString>("Module");
    QTest::newRow("missing") << QStringLiteral("no-such-module.so");
    QTest::newRow("not a module") << QStringLiteral("junk.so");
  }
  void withoutItsEngineTheWindowStaysBlank() {
    QFETCH(QString, Module);
    QVERIFY(FDir->Write(QStringLiteral("junk.so"), "not a module"));
    TFmxBrowserForm::BrowserSetup.ModuleFile = FDir->File(Module);
    QLineEdit* Redirected = Find<QLineEdit>(M(), kRedirectedAddressField);
    const QString Before = Redirected->text();
    B().BrowserFormShow(Address("/one").toStdString(), "Login and authorize a app");
    TFmxBrowserForm::BrowserSetup.ModuleFile = QStringLiteral(QUILLOT2_BROWSER_MODULE);
    QVERIFY(B().isVisible());
    QVERIFY(!B().FWebBrowser);
    QCOMPARE(Find<QLabel>(B(), kHintLabel)->text(), QStringLiteral("Login and authorize a app"));
    QTest::qWait(300);
    QCOMPARE(UrlBox(B()), QString());
    QCOMPARE(Redirected->text(), Before);
    QCOMPARE(FFake->RequestCount(), 0u);
    B().BrowserFormShow("", "");
    QVERIFY(!B().isVisible());
  }

  void theProgramTrustsNoTestCa() {
    // Without the tests' own trust the engine refuses the fake's certificate like any unknown one.
    TFmxBrowserForm::BrowserSetup.AcceptCertificateError = nullptr;
    B().BrowserFormShow(Address("/one").toStdString(), "");
    QVERIFY(WaitFor([&] { return UrlBox(B()) == Address("/one"); }));
    QCOMPARE(FFake->RequestCount(), 0u);
  }
};

QUILLOT2_DESKTOP_TEST_MAIN(TBrowserWindowTest)
#include "BrowserWindowTest.moc"
