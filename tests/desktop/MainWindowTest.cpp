// The main window without the service: start-up, the active tab, the token files, the step
// indicators, "Set", the "Paste" buttons and the address report of the browser.
#include <sys/stat.h>

#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>

#include "DateText.h"
#include "DesktopTestSupport.h"
#include "TokenFiles.h"

using namespace quillot2::desktoptest;

namespace {

constexpr QRgb kGreen = 0xFF00FF00;
constexpr QRgb kGrey = 0xFFE0E0E0;

QString Text(QWidget& Root, const char* Name) {
  return Find<QLineEdit>(Root, Name)->text();
}

void SetText(QWidget& Root, const char* Name, const QString& Value) {
  Find<QLineEdit>(Root, Name)->setText(Value);
}

bool Enabled(QWidget& Root, const char* Name) {
  return Find(Root, Name)->isEnabled();
}

// The indicator colours and step-button states of one API tab, as "G--" (green step 1) and
// "E--" (step 1 button enabled).
QString Steps(QWidget& Root, const char* C1, const char* C2, const char* C3) {
  QString S;
  for (const char* C : {C1, C2, C3}) {
    const QRgb Argb = CircleArgb(Find(Root, C));
    S += Argb == kGreen ? 'G' : Argb == kGrey ? '-' : '?';
  }
  return S;
}

QString Buttons(QWidget& Root, const char* B1, const char* B2, const char* B3) {
  QString S;
  for (const char* B : {B1, B2, B3})
    S += Enabled(Root, B) ? 'E' : '-';
  return S;
}

QString Steps_v1(QWidget& W) {
  return Steps(W, "Circle1", "Circle2", "Circle6");
}
QString Steps_v2(QWidget& W) {
  return Steps(W, "Circle3", "Circle4", "Circle5");
}
QString Buttons_v1(QWidget& W) {
  return Buttons(W, "Button1", "Button2", "Button7");
}
QString Buttons_v2(QWidget& W) {
  return Buttons(W, "Button3", "Button4", "Button5");
}

const char* const kSecretFields[] = {"Edit2", "Edit15", "Edit3", "Edit4",
                                     "Edit7", "Edit13", "Edit12"};

}  // namespace

class TMainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void firstStartInAnEmptyFolder() {
    TWorkDir Dir;
    TProgram P(false);
    TTwitterAuthorizeForm& W = P.Main();
    QCOMPARE(W.windowTitle(), QStringLiteral("Twitter Authorize"));
    QCOMPARE(W.size(), QSize(640, 480));
    QCOMPARE(P.Browser().windowTitle(), QStringLiteral("TQuillo2 Browser"));
    QCOMPARE(Find<QTabWidget>(W, "TabControl1")->currentWidget(), Find(W, "TabItem0"));
    QCOMPARE(Text(W, "Edit6"),
             QStringLiteral("tweet.read tweet.write users.read offline.access media.write"));
    QCOMPARE(Text(W, "Edit5"), QStringLiteral("https://twitter.com/home"));
    for (const char* Name : {"Edit1", "Edit2", "Edit15", "Edit3", "Edit4", "Edit8", "Edit7",
                             "Edit13", "Edit12", "Edit11", "Edit9", "Edit10"})
      QVERIFY2(Text(W, Name).isEmpty(), Name);
    QVERIFY(Find<QRadioButton>(W, "RadioButton1")->isChecked());
    // Before the client exists nothing has chosen a step.
    QCOMPARE(Steps_v1(W), QStringLiteral("---"));
    QCOMPARE(Buttons_v1(W), QStringLiteral("EE-"));
    QCOMPARE(Steps_v2(W), QStringLiteral("---"));
    QCOMPARE(Buttons_v2(W), QStringLiteral("EE-"));
    QVERIFY(!Quillot2Client);

    W.show();
    QVERIFY(QTest::qWaitForWindowExposed(&W));
    QVERIFY(Quillot2Client);
    QVERIFY(!P.Browser().isVisible());
    QCOMPARE(Steps_v1(W), QStringLiteral("G--"));
    QCOMPARE(Buttons_v1(W), QStringLiteral("E--"));
    QCOMPARE(Steps_v2(W), QStringLiteral("G--"));
    QCOMPARE(Buttons_v2(W), QStringLiteral("E--"));
    QCOMPARE(Text(W, "Edit11"), QString());  // the empty date is not filled in
    // Showing the window again makes no second client.
    quillot2::TQuillot2* First = Quillot2Client;
    W.hide();
    W.show();
    QCOMPARE(Quillot2Client, First);
    P.End();
    QVERIFY(!Quillot2Client);
  }

  void activeTabFollowsTheTokenFiles_data() {
    QTest::addColumn<QByteArray>("V1");
    QTest::addColumn<QByteArray>("V2");
    QTest::addColumn<int>("Tab");
    QTest::newRow("none") << QByteArray() << QByteArray() << 0;
    QTest::newRow("consumer key only")
        << QByteArray(R"({"consumer_key":"ck"})") << QByteArray() << 0;
    QTest::newRow("client id only") << QByteArray() << QByteArray(R"({"client_id":"id"})") << 0;
    QTest::newRow("both") << QByteArray(R"({"consumer_key":"ck"})")
                          << QByteArray(R"({"client_id":"id"})") << 1;
  }
  void activeTabFollowsTheTokenFiles() {
    QFETCH(QByteArray, V1);
    QFETCH(QByteArray, V2);
    QFETCH(int, Tab);
    TWorkDir Dir;
    // Written by hand: no byte-order mark, secrets (none here) in plain text.
    if (!V1.isEmpty())
      QVERIFY(Dir.Write("v1_Tokens.json", V1));
    if (!V2.isEmpty())
      QVERIFY(Dir.Write("v2_Tokens.json", V2));
    TProgram P(false);
    QCOMPARE(Find<QTabWidget>(P.Main(), "TabControl1")->currentIndex(), Tab);
  }

  void handWrittenFilesAreRead_data() {
    QTest::addColumn<QByteArray>("V2");
    QTest::addColumn<bool>("Plain");
    QTest::addColumn<QString>("Edit11");
    const QString Zero = QString::fromStdString(quillot2::DateTimeToText(0));
    QTest::newRow("plain, no date")
        << QByteArray(R"({"challenge_method":"plain"})") << true << Zero;
    QTest::newRow("S256, empty date")
        << QByteArray(R"({"challenge_method":"S256","bearer_token_obtained_at":""})") << false
        << Zero;
    QTest::newRow("capital Plain is S256")
        << QByteArray("\xEF\xBB\xBF{\"challenge_method\":\"Plain\"}") << false << Zero;
    QTest::newRow("no method keeps plain, date kept")
        << QByteArray(R"({"bearer_token_obtained_at":"2024-05-01T21:07:33.250Z"})") << true
        << QStringLiteral("2024-05-01T21:07:33.250Z");
    QTest::newRow("not a date stays")
        << QByteArray(R"({"bearer_token_obtained_at":"soon"})") << true << QStringLiteral("soon");
  }
  void handWrittenFilesAreRead() {
    QFETCH(QByteArray, V2);
    QFETCH(bool, Plain);
    QFETCH(QString, Edit11);
    TWorkDir Dir;
    QVERIFY(Dir.Write("v2_Tokens.json", V2));
    TProgram P(false);
    QCOMPARE(Find<QRadioButton>(P.Main(), "RadioButton1")->isChecked(), Plain);
    QCOMPARE(Find<QRadioButton>(P.Main(), "RadioButton2")->isChecked(), !Plain);
    QCOMPARE(Text(P.Main(), "Edit11"), Edit11);
  }

  void badTokenFiles_data() {
    QTest::addColumn<QString>("File");
    QTest::addColumn<QByteArray>("Content");  // "<dir>": a folder of that name
    QTest::addColumn<bool>("Starts");
    QTest::newRow("v1 not JSON") << "v1_Tokens.json" << QByteArray("{oops") << true;
    QTest::newRow("v2 empty") << "v2_Tokens.json" << QByteArray("\xEF\xBB\xBF") << true;
    QTest::newRow("v1 array") << "v1_Tokens.json" << QByteArray("[1,2]") << false;
    QTest::newRow("v2 string") << "v2_Tokens.json" << QByteArray("\"text\"") << false;
    QTest::newRow("v1 unreadable") << "v1_Tokens.json" << QByteArray("<dir>") << false;
  }
  void badTokenFiles() {
    QFETCH(QString, File);
    QFETCH(QByteArray, Content);
    QFETCH(bool, Starts);
    TWorkDir Dir;
    if (Content == "<dir>")
      QVERIFY(QDir(Dir.Path()).mkdir(File));
    else
      QVERIFY(Dir.Write(File, Content));
    bool Threw = false;
    try {
      TTwitterAuthorizeForm W;
      QCOMPARE(Text(W, "Edit6"),
               QStringLiteral("tweet.read tweet.write users.read offline.access media.write"));
      QVERIFY(Text(W, "Edit1").isEmpty());
    } catch (const std::exception&) {
      Threw = true;
    }
    QCOMPARE(Threw, !Starts);
  }

  void tokenFilesRoundTrip() {
    TWorkDir Dir;
    const QString Secret = QStringLiteral("s3cr3t-");
    {
      TProgram P(false);
      TTwitterAuthorizeForm& W = P.Main();
      SetText(W, "Edit1", QStringLiteral("consumer \"key\" / \u00e9"));
      int N = 0;
      for (const char* Name : kSecretFields)
        SetText(W, Name, Secret + QString::number(++N));
      SetText(W, "Edit8", QStringLiteral("client-id"));
      SetText(W, "Edit6", QStringLiteral("tweet.read"));
      SetText(W, "Edit5", QStringLiteral("https://example.org/cb?a=1&b=2"));
      SetText(W, "Edit11", QStringLiteral("2024-05-01T21:07:33.250+09:00"));
      Find<QRadioButton>(W, "RadioButton2")->setChecked(true);
      P.End();
    }
    for (const char* Name : {"v1_Tokens.json", "v2_Tokens.json"}) {
      const QByteArray Bytes = Dir.Read(Name);
      QVERIFY2(Bytes.startsWith("\xEF\xBB\xBF{"), Name);
      QVERIFY2(!Bytes.contains('\n') && !Bytes.contains('\r'), Name);
      QVERIFY2(!Bytes.contains(Secret.toUtf8()), Name);
      struct stat St {};
      QCOMPARE(::stat(Dir.File(Name).toLocal8Bit().constData(), &St), 0);
      QCOMPARE(St.st_mode & 0777, 0600u);
    }
    const std::optional<std::string> V2 = quillot2::desktop::LoadTokenFile("v2_Tokens.json");
    QVERIFY(V2);
    QVERIFY(V2->find(R"("redirect_url":"https:\/\/example.org\/cb?a=1&b=2")") != std::string::npos);
    QVERIFY(V2->find(R"("challenge_method":"S256")") != std::string::npos);

    TProgram P(false);
    TTwitterAuthorizeForm& W = P.Main();
    QCOMPARE(Text(W, "Edit1"), QStringLiteral("consumer \"key\" / \u00e9"));
    int N = 0;
    for (const char* Name : kSecretFields)
      QCOMPARE(Text(W, Name), Secret + QString::number(++N));
    QCOMPARE(Text(W, "Edit5"), QStringLiteral("https://example.org/cb?a=1&b=2"));
    QCOMPARE(Text(W, "Edit11"), QStringLiteral("2024-05-01T21:07:33.250+09:00"));
    QVERIFY(Find<QRadioButton>(W, "RadioButton2")->isChecked());
    QCOMPARE(Find<QTabWidget>(W, "TabControl1")->currentIndex(), 1);
    // Both access token pairs are there: step 3 at once, before the client exists.
    QCOMPARE(Steps_v1(W), QStringLiteral("--G"));
    QCOMPARE(Buttons_v1(W), QStringLiteral("--E"));
    QCOMPARE(Steps_v2(W), QStringLiteral("--G"));
    QCOMPARE(Buttons_v2(W), QStringLiteral("--E"));
  }

  void secretFieldsAreMasked() {
    TWorkDir Dir;
    TProgram P(false);
    for (const char* Name : kSecretFields)
      QVERIFY2(Find<QLineEdit>(P.Main(), Name)->echoMode() == QLineEdit::Password, Name);
    for (const char* Name : {"Edit21", "Edit20", "Edit19", "Edit18", "Edit23"})
      QVERIFY2(Find<QLineEdit>(P.Main(), Name)->echoMode() == QLineEdit::Password, Name);
    for (const char* Name : {"Edit1", "Edit8", "Edit6", "Edit5", "Edit11", "Edit22", "Edit24"})
      QVERIFY2(Find<QLineEdit>(P.Main(), Name)->echoMode() == QLineEdit::Normal, Name);
    for (const char* Name :
         {"Edit3", "Edit4", "Edit13", "Edit12", "Edit11", "Edit20", "Edit19", "Edit18"})
      QVERIFY2(Find<QLineEdit>(P.Main(), Name)->isReadOnly(), Name);
  }

  void setCopiesTheKeysAndStartsOver_data() {
    QTest::addColumn<QStringList>("Keys");  // Edit22, Edit21, Edit24, Edit23
    QTest::newRow("keys") << QStringList{"ck", "cks", "id", "ids"};
    QTest::newRow("empty") << QStringList{"", "", "", ""};
  }
  void setCopiesTheKeysAndStartsOver() {
    QFETCH(QStringList, Keys);
    TWorkDir Dir;
    TProgram P;
    TTwitterAuthorizeForm& W = P.Main();
    for (const char* Name :
         {"Edit1", "Edit2", "Edit15", "Edit3", "Edit4", "Edit8", "Edit7", "Edit13", "Edit12"})
      SetText(W, Name, QStringLiteral("old"));
    SetText(W, "Edit11", QStringLiteral("2024-05-01T21:07:33.250Z"));
    SetText(W, "Edit9", QStringLiteral("1234567"));
    W.AuthStateChanged(quillot2::osAuthorized, quillot2::av11);
    W.AuthStateChanged(quillot2::osInProcess, quillot2::av20);
    SetText(W, "Edit22", Keys[0]);
    SetText(W, "Edit21", Keys[1]);
    SetText(W, "Edit24", Keys[2]);
    SetText(W, "Edit23", Keys[3]);
    QTest::mouseClick(Find<QPushButton>(W, "Button13"), Qt::LeftButton);
    QCOMPARE(Text(W, "Edit1"), Keys[0]);
    QCOMPARE(Text(W, "Edit2"), Keys[1]);
    QCOMPARE(Text(W, "Edit8"), Keys[2]);
    QCOMPARE(Text(W, "Edit7"), Keys[3]);
    for (const char* Name : {"Edit15", "Edit3", "Edit4", "Edit13", "Edit12"})
      QVERIFY2(Text(W, Name).isEmpty(), Name);
    QCOMPARE(Text(W, "Edit22"), Keys[0]);  // the "Set tokens" fields keep their text
    QCOMPARE(Text(W, "Edit11"), QStringLiteral("2024-05-01T21:07:33.250Z"));
    QCOMPARE(Text(W, "Edit9"), QStringLiteral("1234567"));
    QCOMPARE(Steps_v1(W), QStringLiteral("G--"));
    QCOMPARE(Steps_v2(W), QStringLiteral("G--"));
    QCOMPARE(Buttons_v2(W), QStringLiteral("E--"));
    // Nothing was written: the files come at the end.
    QVERIFY(!QFile::exists(Dir.File("v1_Tokens.json")));
  }

  void pasteButtons_data() {
    QTest::addColumn<QByteArray>("Button");
    QTest::addColumn<QByteArray>("Field");
    QTest::addColumn<bool>("Image");  // an image instead of text on the clipboard
    const char* const Pairs[][2] = {{"EditButton5", "Edit22"},
                                    {"EditButton6", "Edit21"},
                                    {"EditButton10", "Edit24"},
                                    {"EditButton11", "Edit23"},
                                    {"EditButton3", "Edit9"}};
    for (const auto& Pair : Pairs) {
      QTest::addRow("%s text", Pair[0]) << QByteArray(Pair[0]) << QByteArray(Pair[1]) << false;
      QTest::addRow("%s image", Pair[0]) << QByteArray(Pair[0]) << QByteArray(Pair[1]) << true;
    }
  }
  void pasteButtons() {
    QFETCH(QByteArray, Button);
    QFETCH(QByteArray, Field);
    QFETCH(bool, Image);
    TWorkDir Dir;
    TProgram P;
    TTwitterAuthorizeForm& W = P.Main();
    SetText(W, Field.constData(), QStringLiteral("before"));
    QClipboard* C = QGuiApplication::clipboard();
    if (Image) {
      QImage Picture(8, 8, QImage::Format_RGB32);
      Picture.fill(Qt::red);
      C->setImage(Picture);
    } else {
      C->setText(QStringLiteral(" pasted\tvalue "));
    }
    QCOMPARE(TTwitterAuthorizeForm::ClipboardText(),
             Image ? QString() : QStringLiteral(" pasted\tvalue "));
    Find<QToolButton>(W, Button.constData())->click();
    QCOMPARE(Text(W, Field.constData()), Image ? QString() : QStringLiteral(" pasted\tvalue "));
    // Only the button's own field changed.
    for (const char* Other : {"Edit22", "Edit21", "Edit24", "Edit23", "Edit9"})
      if (Field != Other)
        QVERIFY2(Text(W, Other).isEmpty(), Other);
  }

  void tokensThatNeedNoPastingStayClosed() {
    TWorkDir Dir;
    TProgram P;
    for (const char* Name : {"EditButton7", "EditButton8", "EditButton9"})
      QVERIFY2(!Find<QToolButton>(P.Main(), Name)->isEnabled(), Name);
  }

  void addressReportEnablesGetAccessToken() {
    TWorkDir Dir;
    TProgram P;
    TTwitterAuthorizeForm& W = P.Main();
    bool Close = true;
    W.UrlChanged("https://twitter.com/home?state=abc&code=xyz", Close);
    QVERIFY(Close);  // left as it came
    QCOMPARE(Text(W, "Edit10"), QStringLiteral("https://twitter.com/home?state=abc&code=xyz"));
    QVERIFY(Enabled(W, "Button4"));
    W.UrlChanged("https://twitter.com/home?Code=xyz", Close);
    QVERIFY(!Enabled(W, "Button4"));
    W.UrlChanged("https://twitter.com/i/flow/code=1", Close);
    QVERIFY(Enabled(W, "Button4"));
  }

  void clientButtonsWithoutAClientDoNothing() {
    TWorkDir Dir;
    TProgram P(false);
    TTwitterAuthorizeForm& W = P.Main();
    SetText(W, "Edit9", QStringLiteral("kept"));
    SetText(W, "Edit10", QStringLiteral("kept"));
    TModalWatcher Watcher;
    for (const char* Name : {"Button1", "Button2", "Button3", "Button4", "Button6", "Button10"})
      Find<QPushButton>(W, Name)->click();
    QVERIFY(Find<QPushButton>(W, "Button10")->isEnabled());  // no post to wait for
    Find<QToolButton>(W, "EditButton1")->click();
    QCOMPARE(Text(W, "Edit9"), QStringLiteral("kept"));
    QCOMPARE(Text(W, "Edit10"), QStringLiteral("kept"));
    QVERIFY(!P.Browser().isVisible());
    QVERIFY(Watcher.Messages.isEmpty());
  }

  void anErrorOfAHandlerIsShownAndTheWindowStaysUsable() {
    TWorkDir Dir;
    TProgram P;
    TTwitterAuthorizeForm& W = P.Main();
    bool Close = false;
    W.UrlChanged("code=without-an-address", Close);
    TModalWatcher Watcher;
    Find<QPushButton>(W, "Button4")->click();
    QCOMPARE(Watcher.Messages.size(), 1);
    QVERIFY(!Watcher.Messages.first().isEmpty());
    QCOMPARE(Text(W, "Edit10"), QStringLiteral("code=without-an-address"));
    QVERIFY(Text(W, "Edit12").isEmpty());
    // Still working: "Set" does its job.
    SetText(W, "Edit22", QStringLiteral("ck"));
    Find<QPushButton>(W, "Button13")->click();
    QCOMPARE(Text(W, "Edit1"), QStringLiteral("ck"));
  }

  void aFailedSaveStillEndsTheClient() {
    TWorkDir Dir;
    TProgram P;
    QVERIFY(QDir(Dir.Path()).mkdir("v1_Tokens.json"));  // cannot be replaced by a file
    bool Threw = false;
    try {
      P.Main().FormDestroy(&P.Main());
    } catch (const std::exception&) {
      Threw = true;
    }
    QVERIFY(Threw);
    QVERIFY(!Quillot2Client);
    // The first file failed, so the second was not written either.
    QVERIFY(!QFile::exists(Dir.File("v2_Tokens.json")));
  }
};

QUILLOT2_DESKTOP_TEST_MAIN(TMainWindowTest)
#include "MainWindowTest.moc"
