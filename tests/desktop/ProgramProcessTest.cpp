// The built TQuillot2Demo as its own process: ended by a signal it still writes both token files,
// and a second copy on the same folder ends without touching them.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>

#include "DesktopTestSupport.h"
#include "FolderLock.h"
#include "TokenFiles.h"

namespace {

const QByteArray kV1 = R"({"consumer_key":"ck","consumer_key_secret":"cks-plain",)"
                       R"("access_token":"at","access_token_secret":"ats-plain"})";
const QByteArray kV2 = R"({"client_id":"id","client_id_secret":"ids-plain",)"
                       R"("refresh_token":"rt-plain","bearer_token":"bt-plain"})";

bool WriteFile(const QString& Path, const QByteArray& Bytes) {
  QFile F(Path);
  return F.open(QIODevice::WriteOnly | QIODevice::Truncate) && F.write(Bytes) == Bytes.size();
}

QByteArray ReadFile(const QString& Path) {
  QFile F(Path);
  return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

using quillot2::desktoptest::Member;

// True while some process holds the folder's lock.
bool LockHeld(const QString& Folder) {
  return !quillot2::session::TFolderLock::TryTake(Folder.toStdString());
}

// The program started in Folder, with this test's environment (display, scratch home).
std::unique_ptr<QProcess> Start(const QString& Folder) {
  auto P = std::make_unique<QProcess>();
  P->setProgram(QStringLiteral(QUILLOT2_DEMO_PROGRAM));
  P->setWorkingDirectory(Folder);
  P->setProcessChannelMode(QProcess::SeparateChannels);
  P->start();
  if (!P->waitForStarted(10000))
    qWarning("the program did not start");
  return P;
}

void Send(QProcess& P, int Signal) {
  ::kill(static_cast<pid_t>(P.processId()), Signal);
}

}  // namespace

class TProgramProcessTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> FDir;
  QString File(const char* Name) const { return FDir->filePath(QString::fromLatin1(Name)); }

 private slots:
  void init() {
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    // Written by hand: no byte-order mark, the secrets in plain text.
    QVERIFY(WriteFile(File("v1_Tokens.json"), kV1));
    QVERIFY(WriteFile(File("v2_Tokens.json"), kV2));
  }
  void cleanup() { FDir.reset(); }

  void aSignalWritesBothTokenFiles_data() {
    QTest::addColumn<int>("Signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGINT") << int(SIGINT);
  }
  void aSignalWritesBothTokenFiles() {
    QFETCH(int, Signal);
    std::unique_ptr<QProcess> P = Start(FDir->path());
    // The lock is taken once the signals are watched.
    QTRY_VERIFY_WITH_TIMEOUT(LockHeld(FDir->path()), 20000);
    QTest::qWait(300);  // the window is up
    Send(*P, Signal);
    QVERIFY(P->waitForFinished(30000));
    QCOMPARE(P->exitStatus(), QProcess::NormalExit);
    QCOMPARE(P->exitCode(), 128 + Signal);
    QVERIFY(!LockHeld(FDir->path()));

    // Both files were written by the program: its format, the secrets protected.
    for (const char* Name : {"v1_Tokens.json", "v2_Tokens.json"}) {
      const QByteArray Bytes = ReadFile(File(Name));
      QVERIFY2(Bytes.startsWith("\xEF\xBB\xBF{"), Name);
      QVERIFY2(!Bytes.contains("-plain"), Name);
    }
    const QString Old = QDir::currentPath();
    QVERIFY(QDir::setCurrent(FDir->path()));
    const std::optional<std::string> V1 = quillot2::session::LoadTokenFile("v1_Tokens.json");
    const std::optional<std::string> V2 = quillot2::session::LoadTokenFile("v2_Tokens.json");
    QDir::setCurrent(Old);
    QVERIFY(V1 && V2);
    QCOMPARE(Member(*V1, "consumer_key_secret"), std::string("cks-plain"));
    QCOMPARE(Member(*V1, "access_token_secret"), std::string("ats-plain"));
    QCOMPARE(Member(*V2, "refresh_token"), std::string("rt-plain"));
    QCOMPARE(Member(*V2, "bearer_token"), std::string("bt-plain"));
  }

  void aSecondCopyEndsWithoutTouchingTheFiles() {
    std::unique_ptr<QProcess> First = Start(FDir->path());
    QTRY_VERIFY_WITH_TIMEOUT(LockHeld(FDir->path()), 20000);
    // Once it holds the lock, the first copy makes no file before it ends (its client writes no
    // log before a request).
    const QStringList Before = QDir(FDir->path()).entryList(QDir::Files | QDir::Hidden);

    std::unique_ptr<QProcess> Second = Start(FDir->path());
    QByteArray Said;
    QTRY_VERIFY_WITH_TIMEOUT((Said += Second->readAllStandardError()).contains("Another copy"),
                             20000);
    QVERIFY2(Said.contains(QDir(FDir->path()).canonicalPath().toLocal8Bit()) ||
                 Said.contains(FDir->path().toLocal8Bit()),
             Said.constData());
    // Its message stays until the user (here: a signal) ends it; it has no window of its own.
    QCOMPARE(Second->state(), QProcess::Running);
    Send(*Second, SIGTERM);
    QVERIFY(Second->waitForFinished(20000));
    QCOMPARE(Second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(Second->exitCode(), 1);
    QCOMPARE(ReadFile(File("v1_Tokens.json")), kV1);
    QCOMPARE(ReadFile(File("v2_Tokens.json")), kV2);
    QVERIFY(LockHeld(FDir->path()));  // the first copy still holds the folder

    Send(*First, SIGTERM);
    QVERIFY(First->waitForFinished(30000));
    QCOMPARE(First->exitCode(), 128 + SIGTERM);
    QVERIFY(ReadFile(File("v1_Tokens.json")).startsWith("\xEF\xBB\xBF{"));
    // The second copy left nothing behind either.
    QStringList After = QDir(FDir->path()).entryList(QDir::Files | QDir::Hidden);
    for (const QString& Name : Before)
      After.removeAll(Name);
    QCOMPARE(After, QStringList());
  }
};

QTEST_GUILESS_MAIN(TProgramProcessTest)
#include "ProgramProcessTest.moc"
