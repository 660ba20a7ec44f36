// The main window without the service: start-up, the active tab, the token files, the step
// indicators, "Set", the "Paste" buttons and the address report of the browser.
#include <sys/stat.h>

#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QToolButton>

#include "DesktopTestSupport.h"
#include "SecretStore.h"
#include "TokenFiles.h"
#include "util/DateText.h"

using namespace quillot2::desktoptest;

namespace {

// Find is asked for the exact widget type, so the name has to belong to a QLineEdit. The text
// comes back as stored in the field, even where the echo mode shows only dots.
QString Text(QWidget& Root, const char* Name) {
  return Find<QLineEdit>(Root, Name)->text();
}

// QLineEdit::setText works on read-only and disabled fields too, so the tests can fill the token
// fields that a user cannot type into.
void SetText(QWidget& Root, const char* Name, const QString& Value) {
  Find<QLineEdit>(Root, Name)->setText(Value);
}

// isEnabled is also false when a parent widget is disabled, so this tells whether the user could
// really use the control, not just how its own flag was set.
bool Enabled(QWidget& Root, const char* Name) {
  return Find(Root, Name)->isEnabled();
}

// The order matters to tokenFilesRoundTrip: it numbers the values while walking this array, then
// walks it again to compare, so the first field gets "s3cr3t-1" and the last "s3cr3t-7". A field
// added here is covered by the round trip and by the masking test at once.
const char* const kSecretFields[] = {kConsumerSecretField, kBearerTokenField_v1, kAccessTokenField,
                                     kAccessSecretField,   kClientSecretField,   kRefreshTokenField,
                                     kBearerTokenField_v2};

}  // namespace

// Each test makes a TWorkDir first and only then the program or the form, because the token files
// are looked up by bare name and read while the form is built. Being declared first, the folder is
// also destroyed last, after the program that may still use it. TProgram P(false) leaves the
// window unshown, which matters because the client comes into being with the first show. QVERIFY
// and QCOMPARE return from the test function on failure, so later steps may rely on earlier
// checks.
class TMainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Walks through one life of the program in order: the state after construction, the state after
  // the first show, a second show, and the end. The checks before show() cannot be moved below it,
  // since showing changes the step indicators and the enabled buttons.
  void firstStartInAnEmptyFolder() {
    TWorkDir Dir;
    TProgram P(false);
    TTwitterAuthorizeForm& W = P.Main();
    QCOMPARE(W.windowTitle(), QStringLiteral("Twitter Authorize"));
    QCOMPARE(W.size(), QSize(640, 480));
    QCOMPARE(P.Browser().windowTitle(), QStringLiteral("TQuillo2 Browser"));
    QCOMPARE(Find<QTabWidget>(W, kTabs)->currentWidget(), Find(W, kSetTokensPage));
    QCOMPARE(Text(W, kScopesField),
             QStringLiteral("tweet.read tweet.write users.read offline.access media.write"));
    QCOMPARE(Text(W, kRedirectUrlField), QStringLiteral("https://x.com/home"));
    for (const char* Name :
         {kConsumerKeyField, kConsumerSecretField, kBearerTokenField_v1, kAccessTokenField,
          kAccessSecretField, kClientIdField, kClientSecretField, kRefreshTokenField,
          kBearerTokenField_v2, kBearerObtainedAtField, kPinField, kRedirectedAddressField})
      QVERIFY2(Text(W, Name).isEmpty(), Name);
    // S256 at start: "plain" would put the verifier itself into the authorization address.
    QVERIFY(Find<QRadioButton>(W, kS256MethodButton)->isChecked());
    QVERIFY(!Find<QRadioButton>(W, kPlainMethodButton)->isChecked());
    // The radio button alone would not prove what gets saved, so the JSON built from the form is
    // checked as well.
    QVERIFY(W.GetFormJson_v2().find(R"("challenge_method":"S256")") != std::string::npos);
    // Before the client exists nothing has chosen a step.
    QCOMPARE(Steps_v1(W), QStringLiteral("---"));
    // One character stands for one step, from left to right. Here the second button is still
    // enabled; once the client exists the expected text is "E--", which leaves just the first step
    // open.
    QCOMPARE(StepButtons_v1(W), QStringLiteral("EE-"));
    QCOMPARE(Steps_v2(W), QStringLiteral("---"));
    QCOMPARE(StepButtons_v2(W), QStringLiteral("EE-"));
    QVERIFY(!Quillot2Client);

    W.show();
    QVERIFY(QTest::qWaitForWindowExposed(&W));
    // The client is created by showing the window, not by building it; a null pointer here would
    // mean that the show handler did not run or did not finish.
    QVERIFY(Quillot2Client);
    QVERIFY(!P.Browser().isVisible());
    QCOMPARE(Steps_v1(W), QStringLiteral("G--"));
    QCOMPARE(StepButtons_v1(W), QStringLiteral("E--"));
    QCOMPARE(Steps_v2(W), QStringLiteral("G--"));
    QCOMPARE(StepButtons_v2(W), QStringLiteral("E--"));
    // With no v2 file the date stays empty even after the show. A v2 file without a date gives a
    // different result, see handWrittenFilesAreRead.
    QCOMPARE(Text(W, kBearerObtainedAtField), QString());  // the empty date is not filled in
    // Showing the window again makes no second client.
    quillot2::TQuillot2* First = Quillot2Client;
    // Hiding and showing makes the window go through its show handling a second time. Comparing
    // the pointers catches a handler that would replace the running client.
    W.hide();
    W.show();
    QCOMPARE(Quillot2Client, First);
    // End() must release the client and leave the global pointer null, so that code testing the
    // pointer does not reach a destroyed object.
    P.End();
    QVERIFY(!Quillot2Client);
  }

  // Qt Test calls this slot before the test of the same name and runs that test once per row. The
  // column names and types must match the QFETCH lines exactly, or the test aborts.
  void activeTabFollowsTheTokenFiles_data() {
    QTest::addColumn<QByteArray>("V1");
    QTest::addColumn<QByteArray>("V2");
    QTest::addColumn<int>("Tab");
    // An empty byte array means that the file is not written at all. Tab 0 is the "Set tokens"
    // page, as the first test shows for an empty folder; a single key is not enough to leave it,
    // so tab 1 is expected only when both the consumer key and the client ID are stored.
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
    // The files have to be in place by now, because the tab is chosen while the form is built. The
    // window is not shown, so the tab cannot be the result of the show handler.
    TProgram P(false);
    QCOMPARE(Find<QTabWidget>(P.Main(), kTabs)->currentIndex(), Tab);
  }

  void handWrittenFilesAreRead_data() {
    QTest::addColumn<QByteArray>("V2");
    QTest::addColumn<bool>("Plain");
    QTest::addColumn<QString>("ObtainedAt");
    // The expected text for a missing date comes from the program's own formatter for time 0, so
    // these rows hold whatever that text looks like. Both a missing and an empty date member lead
    // to it.
    const QString Zero = QString::fromStdString(quillot2::DateTimeToText(0));
    QTest::newRow("plain, no date")
        << QByteArray(R"({"challenge_method":"plain"})") << true << Zero;
    QTest::newRow("S256, empty date")
        << QByteArray(R"({"challenge_method":"S256","bearer_token_obtained_at":""})") << false
        << Zero;
    // Two rules in one row: a leading UTF-8 byte-order mark is accepted, and the method name is
    // compared with case, so "Plain" falls back to S256.
    QTest::newRow("capital Plain is S256")
        << QByteArray("\xEF\xBB\xBF{\"challenge_method\":\"Plain\"}") << false << Zero;
    QTest::newRow("no method is S256, date kept")
        << QByteArray(R"({"bearer_token_obtained_at":"2024-05-01T21:07:33.250Z"})") << false
        << QStringLiteral("2024-05-01T21:07:33.250Z");
    // The date is carried as text and not checked on reading: "soon" reaches the field unchanged
    // instead of being replaced by the zero date.
    QTest::newRow("not a date stays")
        << QByteArray(R"({"bearer_token_obtained_at":"soon"})") << false << QStringLiteral("soon");
    QTest::newRow("plain kept beside other members")
        << QByteArray(R"({"client_id":"id","challenge_method":"plain"})") << true << Zero;
  }
  void handWrittenFilesAreRead() {
    QFETCH(QByteArray, V2);
    QFETCH(bool, Plain);
    QFETCH(QString, ObtainedAt);
    TWorkDir Dir;
    QVERIFY(Dir.Write("v2_Tokens.json", V2));
    TProgram P(false);
    // Both buttons are checked, since one of them must be on and the other off for either value of
    // Plain.
    QCOMPARE(Find<QRadioButton>(P.Main(), kPlainMethodButton)->isChecked(), Plain);
    QCOMPARE(Find<QRadioButton>(P.Main(), kS256MethodButton)->isChecked(), !Plain);
    QCOMPARE(Text(P.Main(), kBearerObtainedAtField), ObtainedAt);
    // The file written at the end says what was read: "plain" stays "plain".
    P.End();
    // This has to follow End(), which writes the file. Before that, the folder still holds the
    // handwritten text, and the row with "Plain" would be compared with its own input.
    const std::optional<std::string> Saved = quillot2::session::LoadTokenFile("v2_Tokens.json");
    QVERIFY(Saved);
    QCOMPARE(QString::fromStdString(Member(*Saved, "challenge_method")),
             Plain ? QStringLiteral("plain") : QStringLiteral("S256"));
  }

  // Separates content that stops the start from content that does not. An empty Error column means
  // that the form must be built without an exception; otherwise the message has to begin with the
  // given text.
  void badTokenFiles_data() {
    QTest::addColumn<QString>("File");
    QTest::addColumn<QByteArray>("Content");  // "<dir>": a folder of that name
    QTest::addColumn<QString>("Error");       // empty: the program starts
    // A file with nothing but the byte-order mark counts as empty, not as broken JSON: the form
    // starts with its default values.
    QTest::newRow("v2 empty") << "v2_Tokens.json" << QByteArray("\xEF\xBB\xBF") << QString();
    // Valid JSON of the wrong kind is refused with an error, unlike text that is not JSON at all,
    // which unreadableTokenFilesAreKeptAside expects to be moved away.
    QTest::newRow("v1 array") << "v1_Tokens.json" << QByteArray("[1,2]")
                              << "v1_Tokens.json: not a JSON object";
    QTest::newRow("v2 string") << "v2_Tokens.json" << QByteArray("\"text\"")
                               << "v2_Tokens.json: not a JSON object";
    // A folder under the file's name makes reading fail. Only the file name and the colon are
    // compared, which leaves the wording of the reason open.
    QTest::newRow("v1 unreadable") << "v1_Tokens.json" << QByteArray("<dir>") << "v1_Tokens.json: ";
  }
  void badTokenFiles() {
    QFETCH(QString, File);
    QFETCH(QByteArray, Content);
    QFETCH(QString, Error);
    TWorkDir Dir;
    if (Content == "<dir>")
      QVERIFY(QDir(Dir.Path()).mkdir(File));
    else
      QVERIFY(Dir.Write(File, Content));
    QString Thrown;
    try {
      // The form is built directly, so that an exception from its constructor lands in the catch
      // block below. For the rows that expect an error the two checks after it are not reached.
      TTwitterAuthorizeForm W;
      QCOMPARE(Text(W, kScopesField),
               QStringLiteral("tweet.read tweet.write users.read offline.access media.write"));
      QVERIFY(Text(W, kConsumerKeyField).isEmpty());
    } catch (const std::exception& E) {
      // An exception with an empty message becomes "?", because an empty Thrown means "started
      // normally" in the check below. Without this, such an exception would pass in the "v2 empty"
      // row.
      Thrown = QString::fromUtf8(E.what());
      if (Thrown.isEmpty())
        Thrown = QStringLiteral("?");
    }
    // A start-up error names the file first, never only the kind of the fault.
    QVERIFY2(Error.isEmpty() ? Thrown.isEmpty() : Thrown.startsWith(Error), qPrintable(Thrown));
    // Nothing was put aside for a file the program refuses to start with.
    QCOMPARE(QDir(Dir.Path()).entryList({"*.unreadable-*"}, QDir::AllEntries | QDir::Hidden),
             QStringList());
  }

  // A file the program cannot take in is put aside whole under a name of its own, the program
  // starts without it (or with what it could read), tells the user once, and writes a fresh file
  // at the end: nothing of the old one is lost.
  void unreadableTokenFilesAreKeptAside_data() {
    // Why is only a part of the message shown to the user. ReadableId is empty where nothing of
    // the file could be used, and "abc" where just the protected values failed.
    QTest::addColumn<QString>("File");
    QTest::addColumn<QByteArray>("Content");
    QTest::addColumn<QString>("Why");
    QTest::addColumn<QString>("ReadableId");  // the client ID after the start
    QTest::newRow("not JSON") << "v2_Tokens.json" << QByteArray(R"({"client_id":"abc",)")
                              << "it is not valid JSON" << QString();
    // The text is valid JSON, so its size is the only reason to reject it: 1,048,576 letters plus
    // 31 bytes around them make 1,048,607 bytes, just above 1 MiB.
    QByteArray Large("{\"client_id\":\"abc\",\"scopes\":\"");
    Large += QByteArray((1 << 20), 'x') + "\"}";
    QTest::newRow("over 1 MiB") << "v2_Tokens.json" << Large << "it is larger than 1 MiB"
                                << QString();
    // The refresh token is protected with a key made up for this row. The file itself is valid, so
    // the client ID must still be read while the refresh token field stays empty.
    quillot2::session::SecretKey Other{};
    Other.fill(0x5A);
    const QByteArray Foreign = QByteArray::fromStdString(
        "{\"client_id\":\"abc\",\"refresh_token\":\"" +
        quillot2::session::ProtectWithKey(Other, "refresh-of-another-account", "refresh_token") +
        "\"}");
    QTest::newRow("another account's secrets")
        << "v2_Tokens.json" << Foreign << "protected values cannot be turned back"
        << "abc";
    QTest::newRow("v1 not JSON") << "v1_Tokens.json" << QByteArray("{oops") << "not valid JSON"
                                 << QString();
  }
  // Follows one bad file through the start, the message, the end and a second start. The kept copy
  // is compared byte for byte twice, since both the start and the final save could damage it.
  void unreadableTokenFilesAreKeptAside() {
    QFETCH(QString, File);
    QFETCH(QByteArray, Content);
    QFETCH(QString, Why);
    QFETCH(QString, ReadableId);
    TWorkDir Dir;
    QVERIFY(Dir.Write(File, Content));
    // The watcher is created before the program, so a message box opened too early, during
    // construction, would be recorded and fail the check that none came before the show.
    TModalWatcher Watcher;
    TProgram P(false);
    const QStringList Kept =
        QDir(Dir.Path()).entryList({File + QStringLiteral(".unreadable-*")}, QDir::Files);
    // Exactly one copy is required before Kept[0] is used; with an empty list that access would be
    // out of range. The file name is escaped in the pattern because its dot would otherwise match
    // any character.
    QCOMPARE(Kept.size(), 1);
    QVERIFY(QRegularExpression(
                QStringLiteral("^%1\\.unreadable-\\d{14}$").arg(QRegularExpression::escape(File)))
                .match(Kept[0])
                .hasMatch());
    QVERIFY(Dir.Read(Kept[0]) == Content);
    // The file is moved, not copied: its old name must be free after the start.
    QVERIFY(!QFile::exists(Dir.File(File)));
    QCOMPARE(Text(P.Main(), kClientIdField), ReadableId);
    QVERIFY(Text(P.Main(), kRefreshTokenField).isEmpty());
    QVERIFY(Watcher.Messages.isEmpty());  // not before the window shows

    P.Main().show();
    // The message is not expected to be there when show() returns, so the event loop gets up to
    // five seconds. The short wait further down then leaves room for an unwanted second message.
    QVERIFY(WaitFor([&] { return !Watcher.Messages.isEmpty(); }, 5000));
    QCOMPARE(Watcher.Messages.size(), 1);
    const QString Note = Watcher.Messages[0];
    QVERIFY2(Note.startsWith(File + QStringLiteral(" could not be read")), qPrintable(Note));
    QVERIFY2(Note.contains(Why), qPrintable(Note));
    QVERIFY2(Note.contains(Kept[0]), qPrintable(Note));
    QTest::qWait(100);
    QCOMPARE(Watcher.Messages.size(), 1);  // once

    // The end writes a fresh file; the kept copy stays the only one.
    P.End();
    // The file under the old name is new: it starts with the byte-order mark and an opening brace,
    // and writing it must not create another kept copy.
    QVERIFY(Dir.Read(File).startsWith("\xEF\xBB\xBF{"));
    QCOMPARE(QDir(Dir.Path()).entryList({QStringLiteral("*.unreadable-*")}, QDir::Files), Kept);
    QVERIFY(Dir.Read(Kept[0]) == Content);
    // The next start has nothing to report.
    TModalWatcher Quiet;
    // The second start reads the file just written. In the row with the foreign secret the client
    // ID "abc" must have come through that save, although the refresh token was lost to the form.
    TProgram Again;
    QTest::qWait(100);
    QVERIFY(Quiet.Messages.isEmpty());
    QCOMPARE(Text(Again.Main(), kClientIdField), ReadableId);
  }

  // Fills a form, ends the program, inspects the bytes on disk and reads them with a second
  // program. The inner block destroys the first program before the second one starts, so nothing
  // can be carried over in memory.
  void tokenFilesRoundTrip() {
    TWorkDir Dir;
    const QString Secret = QStringLiteral("s3cr3t-");
    {
      TProgram P(false);
      TTwitterAuthorizeForm& W = P.Main();
      // Quotes, a slash and a non-ASCII letter would each break if the JSON escaping or the UTF-8
      // conversion were not undone exactly on reading.
      SetText(W, kConsumerKeyField, QStringLiteral("consumer \"key\" / \u00e9"));
      int N = 0;
      // Every secret gets its own number, so two fields swapped on saving or loading show up as a
      // mismatch. The common beginning "s3cr3t-" lets one search of the raw bytes cover all of
      // them.
      for (const char* Name : kSecretFields)
        SetText(W, Name, Secret + QString::number(++N));
      SetText(W, kClientIdField, QStringLiteral("client-id"));
      SetText(W, kScopesField, QStringLiteral("tweet.read"));
      SetText(W, kRedirectUrlField, QStringLiteral("https://example.org/cb?a=1&b=2"));
      // The offset +09:00 has to come back as typed; turning the date into UTC on the way would
      // change the text.
      SetText(W, kBearerObtainedAtField, QStringLiteral("2024-05-01T21:07:33.250+09:00"));
      Find<QRadioButton>(W, kS256MethodButton)->setChecked(true);
      P.End();
    }
    for (const char* Name : {"v1_Tokens.json", "v2_Tokens.json"}) {
      const QByteArray Bytes = Dir.Read(Name);
      QVERIFY2(Bytes.startsWith("\xEF\xBB\xBF{"), Name);
      QVERIFY2(!Bytes.contains('\n') && !Bytes.contains('\r'), Name);
      QVERIFY2(!Bytes.contains(Secret.toUtf8()), Name);
      // The word "struct" is needed, because stat is also the name of the function called on the
      // next line.
      struct stat St {};
      QCOMPARE(::stat(Dir.File(Name).toLocal8Bit().constData(), &St), 0);
      // The mask 0777 drops the file type bits and keeps the permissions; 0600 lets only the owner
      // read and write.
      QCOMPARE(St.st_mode & 0777, 0600u);
    }
    const std::optional<std::string> V2 = quillot2::session::LoadTokenFile("v2_Tokens.json");
    QVERIFY(V2);
    // The loaded text is searched as JSON, where a slash is written as \/. The form shows the
    // address without these backslashes, as the second half of the test checks.
    QVERIFY(V2->find(R"("redirect_url":"https:\/\/example.org\/cb?a=1&b=2")") != std::string::npos);
    QVERIFY(V2->find(R"("challenge_method":"S256")") != std::string::npos);

    TProgram P(false);
    TTwitterAuthorizeForm& W = P.Main();
    QCOMPARE(Text(W, kConsumerKeyField), QStringLiteral("consumer \"key\" / \u00e9"));
    // Counting starts again at zero and goes through the same array, so each field is compared
    // with the number it was given.
    int N = 0;
    for (const char* Name : kSecretFields)
      QCOMPARE(Text(W, Name), Secret + QString::number(++N));
    QCOMPARE(Text(W, kRedirectUrlField), QStringLiteral("https://example.org/cb?a=1&b=2"));
    QCOMPARE(Text(W, kBearerObtainedAtField), QStringLiteral("2024-05-01T21:07:33.250+09:00"));
    QVERIFY(Find<QRadioButton>(W, kS256MethodButton)->isChecked());
    // Both the consumer key and the client ID were saved, which is the condition for opening on
    // the second tab.
    QCOMPARE(Find<QTabWidget>(W, kTabs)->currentIndex(), 1);
    // Both access token pairs are there: step 3 at once, before the client exists.
    QCOMPARE(Steps_v1(W), QStringLiteral("--G"));
    QCOMPARE(StepButtons_v1(W), QStringLiteral("--E"));
    QCOMPARE(Steps_v2(W), QStringLiteral("--G"));
    QCOMPARE(StepButtons_v2(W), QStringLiteral("--E"));
  }

  // The lists overlap on purpose: a field such as the access token must be both masked and
  // read-only. Keys, scopes, addresses and dates that are not secret must stay readable.
  void secretFieldsAreMasked() {
    TWorkDir Dir;
    TProgram P(false);
    for (const char* Name : kSecretFields)
      QVERIFY2(Find<QLineEdit>(P.Main(), Name)->echoMode() == QLineEdit::Password, Name);
    for (const char* Name :
         {kPastedConsumerSecretField, kPastedBearerTokenField, kPastedAccessTokenField,
          kPastedAccessSecretField, kPastedClientSecretField})
      QVERIFY2(Find<QLineEdit>(P.Main(), Name)->echoMode() == QLineEdit::Password, Name);
    for (const char* Name : {kConsumerKeyField, kClientIdField, kScopesField, kRedirectUrlField,
                             kBearerObtainedAtField, kPastedConsumerKeyField, kPastedClientIdField})
      QVERIFY2(Find<QLineEdit>(P.Main(), Name)->echoMode() == QLineEdit::Normal, Name);
    for (const char* Name : {kAccessTokenField, kAccessSecretField, kRefreshTokenField,
                             kBearerTokenField_v2, kBearerObtainedAtField, kPastedBearerTokenField,
                             kPastedAccessTokenField, kPastedAccessSecretField})
      QVERIFY2(Find<QLineEdit>(P.Main(), Name)->isReadOnly(), Name);
  }

  void setCopiesTheKeysAndStartsOver_data() {
    // The pasted consumer key and secret, client ID and secret.
    QTest::addColumn<QStringList>("Keys");
    QTest::addColumn<QString>("Asked");  // what the question names as emptied
    // In the "keys" row the old key values are replaced by new ones, so only the tokens count as
    // emptied. In the "empty" row the keys are overwritten with nothing and join the list, in the
    // order in which the question names them.
    const QString Tokens = QStringLiteral(
        "Bearer Token (API 1.1), Access Token, Access Token Secret, Refresh Token, Bearer Token "
        "(API 2.0)");
    QTest::newRow("keys") << QStringList{"ck", "cks", "id", "ids"} << Tokens;
    QTest::newRow("empty") << QStringList{"", "", "", ""}
                           << QStringLiteral(
                                  "Consumer Key, Consumer Key Secret, Bearer Token (API 1.1), "
                                  "Access Token, Access Token Secret, Client ID, Client Secret, "
                                  "Refresh Token, Bearer Token (API 2.0)");
  }
  // Fills every stored value, moves both step rows away from the start, and clicks "Set". What
  // changes, what stays and what reaches the disk are then checked separately.
  void setCopiesTheKeysAndStartsOver() {
    QFETCH(QStringList, Keys);
    QFETCH(QString, Asked);
    TWorkDir Dir;
    TProgram P;
    TTwitterAuthorizeForm& W = P.Main();
    TModalWatcher Watcher;
    // The answer must be chosen before the click, because the question is modal and the click does
    // not return until it is answered.
    Watcher.Answer = QMessageBox::Yes;
    for (const char* Name : {kConsumerKeyField, kConsumerSecretField, kBearerTokenField_v1,
                             kAccessTokenField, kAccessSecretField, kClientIdField,
                             kClientSecretField, kRefreshTokenField, kBearerTokenField_v2})
      SetText(W, Name, QStringLiteral("old"));
    SetText(W, kBearerObtainedAtField, QStringLiteral("2024-05-01T21:07:33.250Z"));
    SetText(W, kPinField, QStringLiteral("1234567"));
    // Puts the two API versions into different states, so that "G--" for both after the click
    // proves a reset and not a state left over from the start.
    W.AuthStateChanged(quillot2::osAuthorized, quillot2::av11);
    W.AuthStateChanged(quillot2::osInProcess, quillot2::av20);
    SetText(W, kPastedConsumerKeyField, Keys[0]);
    SetText(W, kPastedConsumerSecretField, Keys[1]);
    SetText(W, kPastedClientIdField, Keys[2]);
    SetText(W, kPastedClientSecretField, Keys[3]);
    QTest::mouseClick(Find<QPushButton>(W, kSetButton), Qt::LeftButton);
    QCOMPARE(Watcher.Messages.size(), 1);
    // The list is compared together with its introduction and the final full stop, so a missing
    // name, an additional one or another order makes the check fail.
    QVERIFY2(Watcher.Messages[0].contains(QStringLiteral("empties these stored values: ") + Asked +
                                          QStringLiteral(".")),
             qPrintable(Watcher.Messages[0]));
    QCOMPARE(Text(W, kConsumerKeyField), Keys[0]);
    QCOMPARE(Text(W, kConsumerSecretField), Keys[1]);
    QCOMPARE(Text(W, kClientIdField), Keys[2]);
    QCOMPARE(Text(W, kClientSecretField), Keys[3]);
    for (const char* Name : {kBearerTokenField_v1, kAccessTokenField, kAccessSecretField,
                             kRefreshTokenField, kBearerTokenField_v2})
      QVERIFY2(Text(W, Name).isEmpty(), Name);
    QCOMPARE(Text(W, kPastedConsumerKeyField), Keys[0]);  // the "Set tokens" fields keep their text
    // The date and the PIN are not among the values that "Set" empties, and the question does not
    // name them either.
    QCOMPARE(Text(W, kBearerObtainedAtField), QStringLiteral("2024-05-01T21:07:33.250Z"));
    QCOMPARE(Text(W, kPinField), QStringLiteral("1234567"));
    QCOMPARE(Steps_v1(W), QStringLiteral("G--"));
    QCOMPARE(Steps_v2(W), QStringLiteral("G--"));
    QCOMPARE(StepButtons_v2(W), QStringLiteral("E--"));
    // The files follow at once.
    const std::optional<std::string> V1 = quillot2::session::LoadTokenFile("v1_Tokens.json");
    const std::optional<std::string> V2 = quillot2::session::LoadTokenFile("v2_Tokens.json");
    QVERIFY(V1 && V2);
    // "Set" saves without waiting for the program to end. Loading gives the same JSON as the form,
    // so an old token left in either file would show here.
    QCOMPARE(QString::fromStdString(*V1), QString::fromStdString(W.GetFormJson_v1()));
    QCOMPARE(QString::fromStdString(*V2), QString::fromStdString(W.GetFormJson_v2()));
  }

  // After a restart "Set" hands over the stored keys; it empties a stored value only when the
  // user says so, and "No" changes nothing at all.
  void setAfterARestart_data() {
    QTest::addColumn<bool>("Tokens");  // the files hold user tokens too
    QTest::addColumn<bool>("Yes");
    QTest::addColumn<bool>("ClearKey");  // the user emptied "Client Secret" before "Set"
    QTest::newRow("keys only") << false << false << false;
    QTest::newRow("tokens, yes") << true << true << false;
    QTest::newRow("tokens, no") << true << false << false;
    QTest::newRow("emptied secret, no") << false << false << true;
    QTest::newRow("emptied secret, yes") << false << true << true;
  }
  // Starts with files already on disk and presses "Set" without pasting anything new. The question
  // may appear only if a stored value would be lost.
  void setAfterARestart() {
    QFETCH(bool, Tokens);
    QFETCH(bool, Yes);
    QFETCH(bool, ClearKey);
    TWorkDir Dir;
    quillot2::session::SaveTokenFile(
        "v1_Tokens.json", Tokens ? R"({"consumer_key":"ck","consumer_key_secret":"cks",)"
                                   R"("access_token":"at","access_token_secret":"ats"})"
                                 : R"({"consumer_key":"ck","consumer_key_secret":"cks"})");
    quillot2::session::SaveTokenFile("v2_Tokens.json",
                                     Tokens ? R"({"client_id":"id","client_id_secret":"ids",)"
                                              R"("refresh_token":"rt","bearer_token":"bt"})"
                                            : R"({"client_id":"id","client_id_secret":"ids"})");
    // The raw bytes are taken before the program starts. The later comparison for "No" therefore
    // also covers a rewrite of the files during the start.
    const QByteArray V1Before = Dir.Read("v1_Tokens.json");
    const QByteArray V2Before = Dir.Read("v2_Tokens.json");
    TProgram P;
    TTwitterAuthorizeForm& W = P.Main();
    // A restart fills the fields of the "Set tokens" page from the stored keys. If they stayed
    // empty, pressing "Set" would wipe the keys.
    QCOMPARE(Text(W, kPastedConsumerKeyField), QStringLiteral("ck"));
    QCOMPARE(Text(W, kPastedConsumerSecretField), QStringLiteral("cks"));
    QCOMPARE(Text(W, kPastedClientIdField), QStringLiteral("id"));
    QCOMPARE(Text(W, kPastedClientSecretField), QStringLiteral("ids"));
    for (const char* Name : {kPastedConsumerSecretField, kPastedClientSecretField})
      QVERIFY2(Find<QLineEdit>(W, Name)->echoMode() == QLineEdit::Password, Name);
    for (const char* Name : {kPastedBearerTokenField, kPastedAccessTokenField,
                             kPastedAccessSecretField})  // still nothing to paste there
      QVERIFY2(Text(W, Name).isEmpty(), Name);
    if (ClearKey)
      SetText(W, kPastedClientSecretField, QString());
    // Taken after the field was emptied and before the click, so any difference afterwards is the
    // work of "Set" alone.
    const QString Before1 = QString::fromStdString(W.GetFormJson_v1());
    const QString Before2 = QString::fromStdString(W.GetFormJson_v2());

    TModalWatcher Watcher;
    Watcher.Answer = Yes ? QMessageBox::Yes : QMessageBox::No;
    Find<QPushButton>(W, kSetButton)->click();
    // For example, "keys only" gives false || false, so no question is expected and "Set" goes
    // through, although the watcher would have answered "No".
    const bool Asks = Tokens || ClearKey;
    QCOMPARE(Watcher.Messages.size(), Asks ? 1 : 0);
    if (Asks) {
      // The question must name just what would be lost: the client secret if its field was
      // emptied, the access token if tokens were stored. The consumer key is unchanged in every
      // row and must not be named.
      QCOMPARE(Watcher.Messages[0].contains(QStringLiteral("Client Secret")), ClearKey);
      QCOMPARE(Watcher.Messages[0].contains(QStringLiteral("Access Token")), Tokens);
      QVERIFY(!Watcher.Messages[0].contains(QStringLiteral("Consumer Key")));
    }
    // After "No" both the form and the files have to be as before. The checks below describe a
    // "Set" that was carried out, so this case ends here.
    if (Asks && !Yes) {
      QCOMPARE(QString::fromStdString(W.GetFormJson_v1()), Before1);
      QCOMPARE(QString::fromStdString(W.GetFormJson_v2()), Before2);
      QVERIFY(Dir.Read("v1_Tokens.json") == V1Before);
      QVERIFY(Dir.Read("v2_Tokens.json") == V2Before);
      return;
    }
    QCOMPARE(Text(W, kConsumerKeyField), QStringLiteral("ck"));
    QCOMPARE(Text(W, kConsumerSecretField), QStringLiteral("cks"));
    QCOMPARE(Text(W, kClientIdField), QStringLiteral("id"));
    QCOMPARE(Text(W, kClientSecretField), ClearKey ? QString() : QStringLiteral("ids"));
    const std::optional<std::string> V2 = quillot2::session::LoadTokenFile("v2_Tokens.json");
    QVERIFY(V2);
    // An emptied value stays in the file as a member with an empty string instead of being left
    // out; the same holds for the refresh token below, even if there was none before.
    QVERIFY(V2->find(ClearKey ? R"("client_id_secret":"")" : R"("client_id_secret":"ids")") !=
            std::string::npos);
    QVERIFY(V2->find(R"("refresh_token":"")") != std::string::npos);
  }

  void pasteButtons_data() {
    QTest::addColumn<QByteArray>("Button");
    QTest::addColumn<QByteArray>("Field");
    QTest::addColumn<bool>("Image");  // an image instead of text on the clipboard
    const char* const Pairs[][2] = {{kPasteConsumerKeyButton, kPastedConsumerKeyField},
                                    {kPasteConsumerSecretButton, kPastedConsumerSecretField},
                                    {kPasteClientIdButton, kPastedClientIdField},
                                    {kPasteClientSecretButton, kPastedClientSecretField},
                                    {kPastePinButton, kPinField}};
    for (const auto& Pair : Pairs) {
      // Each pair gives two rows, ten in all. The values are wrapped in QByteArray because a plain
      // char pointer would be stored as a QString and not fit the column type.
      QTest::addRow("%s text", Pair[0]) << QByteArray(Pair[0]) << QByteArray(Pair[1]) << false;
      QTest::addRow("%s image", Pair[0]) << QByteArray(Pair[0]) << QByteArray(Pair[1]) << true;
    }
  }
  // Clicks one "Paste" button per row. The remaining fields must be empty, which holds only
  // because the folder has no token files that would fill them at the start.
  void pasteButtons() {
    QFETCH(QByteArray, Button);
    QFETCH(QByteArray, Field);
    QFETCH(bool, Image);
    TWorkDir Dir;
    TProgram P;
    TTwitterAuthorizeForm& W = P.Main();
    // The old text makes the image rows meaningful: a clipboard without text has to empty the
    // field, not leave "before" standing.
    SetText(W, Field.constData(), QStringLiteral("before"));
    QClipboard* C = QGuiApplication::clipboard();
    if (Image) {
      QImage Picture(8, 8, QImage::Format_RGB32);
      Picture.fill(Qt::red);
      C->setImage(Picture);
    } else {
      C->setText(QStringLiteral(" \tpasted-value \r\n"));
    }
    // ClipboardText returns the text with its blanks and line break; they are removed on the way
    // into the field, so "pasted-value" is expected only after the click.
    QCOMPARE(TTwitterAuthorizeForm::ClipboardText(),
             Image ? QString() : QStringLiteral(" \tpasted-value \r\n"));
    Find<QToolButton>(W, Button.constData())->click();
    // Blanks and line breaks around a key never belong to it.
    QCOMPARE(Text(W, Field.constData()), Image ? QString() : QStringLiteral("pasted-value"));
    // Only the button's own field changed.
    for (const char* Other : {kPastedConsumerKeyField, kPastedConsumerSecretField,
                              kPastedClientIdField, kPastedClientSecretField, kPinField})
      if (Field != Other)
        QVERIFY2(Text(W, Other).isEmpty(), Other);
  }

  void tokensThatNeedNoPastingStayClosed() {
    TWorkDir Dir;
    TProgram P;
    for (const char* Name :
         {kPasteBearerTokenButton, kPasteAccessTokenButton, kPasteAccessSecretButton})
      QVERIFY2(!Find<QToolButton>(P.Main(), Name)->isEnabled(), Name);
  }

  void addressReportEnablesGetAccessToken() {
    TWorkDir Dir;
    TProgram P;
    TTwitterAuthorizeForm& W = P.Main();
    bool Close = true;
    // Close is passed by reference and starts as true, so the check after the call would notice if
    // the handler had set it to false.
    W.UrlChanged("https://twitter.com/home?state=abc&code=xyz", Close);
    QVERIFY(Close);  // left as it came
    QCOMPARE(Text(W, kRedirectedAddressField),
             QStringLiteral("https://twitter.com/home?state=abc&code=xyz"));
    QVERIFY(Enabled(W, kGetTokensButton_v2));
    // A capital "Code=" does not count, and the button that the previous address enabled must be
    // disabled again.
    W.UrlChanged("https://twitter.com/home?Code=xyz", Close);
    QVERIFY(!Enabled(W, kGetTokensButton_v2));
    // The text "code=" is enough anywhere in the address; here it stands in the path and not in
    // the query.
    W.UrlChanged("https://twitter.com/i/flow/code=1", Close);
    QVERIFY(Enabled(W, kGetTokensButton_v2));
  }

  // The window is never shown, so there is no client. Each handler has to notice that before it
  // clears a field, opens the browser or shows a message; "kept" would be gone if one went too
  // far.
  void clientButtonsWithoutAClientDoNothing() {
    TWorkDir Dir;
    TProgram P(false);
    TTwitterAuthorizeForm& W = P.Main();
    SetText(W, kPinField, QStringLiteral("kept"));
    SetText(W, kRedirectedAddressField, QStringLiteral("kept"));
    TModalWatcher Watcher;
    for (const char* Name : {kStartButton_v1, kGetTokensButton_v1, kStartButton_v2,
                             kGetTokensButton_v2, kNavigateButton, kPostTweetButton})
      Find<QPushButton>(W, Name)->click();
    QVERIFY(Find<QPushButton>(W, kPostTweetButton)->isEnabled());  // no post to wait for
    Find<QToolButton>(W, kShowRedirectButton)->click();
    QCOMPARE(Text(W, kPinField), QStringLiteral("kept"));
    QCOMPARE(Text(W, kRedirectedAddressField), QStringLiteral("kept"));
    QVERIFY(!P.Browser().isVisible());
    QVERIFY(Watcher.Messages.isEmpty());
  }

  void anErrorOfAHandlerIsShownAndTheWindowStaysUsable() {
    TWorkDir Dir;
    TProgram P;
    TTwitterAuthorizeForm& W = P.Main();
    bool Close = false;
    // This text contains "code=", which enables the button, but it is no usable address. The call
    // has to come before the click, since click() does nothing on a disabled button.
    W.UrlChanged("code=without-an-address", Close);
    TModalWatcher Watcher;
    Find<QPushButton>(W, kGetTokensButton_v2)->click();
    // The error of the handler must end in one message box with a text. The address stays in its
    // field and no bearer token is filled in.
    QCOMPARE(Watcher.Messages.size(), 1);
    QVERIFY(!Watcher.Messages.first().isEmpty());
    QCOMPARE(Text(W, kRedirectedAddressField), QStringLiteral("code=without-an-address"));
    QVERIFY(Text(W, kBearerTokenField_v2).isEmpty());
    // Still working: "Set" does its job.
    SetText(W, kPastedConsumerKeyField, QStringLiteral("ck"));
    Find<QPushButton>(W, kSetButton)->click();
    QCOMPARE(Text(W, kConsumerKeyField), QStringLiteral("ck"));
  }

  void aFailedSaveStillEndsTheClient() {
    TWorkDir Dir;
    TProgram P;
    // The folder is made after the start, because a start with a folder of this name already ends
    // in an error, as badTokenFiles shows. Now only the save at the end can fail.
    QVERIFY(QDir(Dir.Path()).mkdir("v1_Tokens.json"));  // cannot be replaced by a file
    bool Threw = false;
    try {
      // Called directly, so that the exception reaches this test. The client must be gone even
      // though the save threw, otherwise the global pointer would outlive the window's end.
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

// The class with Q_OBJECT is defined in a .cpp file, so the generated .moc file has to be included
// below, after the class it describes.
QUILLOT2_DESKTOP_TEST_MAIN(TMainWindowTest)
#include "MainWindowTest.moc"
