// The built TQuillot2Demo as its own process: ended by a signal it still writes both token files,
// a second copy on the same folder ends without touching them, and --user-folder works on the
// command line's per-user folder instead of the working folder.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QMap>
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

// The program started in Folder, with this test's environment (display, scratch home) and the
// changes Env names (an empty value removes the variable).
std::unique_ptr<QProcess> Start(const QString& Folder, const QStringList& Arguments = {},
                                const QMap<QString, QString>& Env = {}) {
  auto P = std::make_unique<QProcess>();
  P->setProgram(QStringLiteral(QUILLOT2_DEMO_PROGRAM));
  P->setArguments(Arguments);
  QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
  for (auto I = Env.begin(); I != Env.end(); ++I) {
    if (I.value().isEmpty())
      Environment.remove(I.key());
    else
      Environment.insert(I.key(), I.value());
  }
  P->setProcessEnvironment(Environment);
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

  // --user-folder: the folder tquillot2 uses by default (TQUILLOT2_DIR, else the per-user folder
  // under XDG_CONFIG_HOME), whatever folder the program is started in. The token files the test
  // put there are read and rewritten, the lock is taken there, and the working folder stays
  // untouched.
  void userFolderIsTheCommandLinesFolder_data() {
    QTest::addColumn<QString>("Variable");
    QTest::newRow("TQUILLOT2_DIR") << QStringLiteral("TQUILLOT2_DIR");
    QTest::newRow("XDG_CONFIG_HOME") << QStringLiteral("XDG_CONFIG_HOME");
  }
  void userFolderIsTheCommandLinesFolder() {
    QFETCH(QString, Variable);
    QTemporaryDir Config, Elsewhere;
    QVERIFY(Config.isValid() && Elsewhere.isValid());
    QString Folder = FDir->path();
    QMap<QString, QString> Env{{QStringLiteral("TQUILLOT2_DIR"), FDir->path()}};
    if (Variable == QLatin1String("XDG_CONFIG_HOME")) {
      Folder = Config.filePath(QStringLiteral("tquillot2"));
      QVERIFY(QDir().rename(FDir->path(), Folder));
      Env = {{QStringLiteral("TQUILLOT2_DIR"), QString()},
             {QStringLiteral("XDG_CONFIG_HOME"), Config.path()}};
    }
    std::unique_ptr<QProcess> P = Start(Elsewhere.path(), {QStringLiteral("--user-folder")}, Env);
    QTRY_VERIFY_WITH_TIMEOUT(LockHeld(Folder), 20000);
    QTest::qWait(300);
    Send(*P, SIGTERM);
    QVERIFY(P->waitForFinished(30000));
    QCOMPARE(P->exitCode(), 128 + SIGTERM);
    QCOMPARE(QDir(Elsewhere.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

    // Rewritten by the program from what it read there: the plain members kept, the secrets
    // protected (the child's key may be another than this process's, so they are not opened).
    for (const char* Name : {"v1_Tokens.json", "v2_Tokens.json"}) {
      const QByteArray Bytes = ReadFile(Folder + QLatin1Char('/') + QLatin1String(Name));
      QVERIFY2(Bytes.startsWith("\xEF\xBB\xBF{") && !Bytes.contains("-plain"), Name);
    }
    QVERIFY(
        ReadFile(Folder + QStringLiteral("/v1_Tokens.json")).contains(R"("consumer_key":"ck")"));
    QVERIFY(ReadFile(Folder + QStringLiteral("/v2_Tokens.json")).contains(R"("client_id":"id")"));
  }

  // A per-user folder that is missing is made, readable by the user only, as the command line
  // makes it.
  void userFolderIsMadePrivate() {
    QTemporaryDir Config;
    QVERIFY(Config.isValid());
    const QString Folder = Config.filePath(QStringLiteral("deeper/tquillot2"));
    std::unique_ptr<QProcess> P =
        Start(FDir->path(), {QStringLiteral("--user-folder")},
              {{QStringLiteral("TQUILLOT2_DIR"), QString()},
               {QStringLiteral("XDG_CONFIG_HOME"), Config.filePath(QStringLiteral("deeper"))}});
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(Folder) && LockHeld(Folder), 20000);
    struct stat St {};
    QCOMPARE(::stat(Folder.toLocal8Bit().constData(), &St), 0);
    QCOMPARE(St.st_mode & 0777, mode_t(0700));
    Send(*P, SIGTERM);
    QVERIFY(P->waitForFinished(30000));
    QVERIFY(QFileInfo::exists(Folder + QStringLiteral("/v1_Tokens.json")));
    // The working folder's files were not the ones used.
    QCOMPARE(ReadFile(File("v1_Tokens.json")), kV1);
  }

  // --account NAME works on the account tquillot2 --account NAME uses: its own folder, made
  // private, inside the per-user folder; the folder's own files stay untouched. A name that
  // cannot be one folder's ends the program before anything is made.
  void accountIsTheCommandLinesAccount() {
    const QString Folder = FDir->filePath(QStringLiteral("accounts/work"));
    QTemporaryDir Elsewhere;
    const QMap<QString, QString> Env{{QStringLiteral("TQUILLOT2_DIR"), FDir->path()}};
    std::unique_ptr<QProcess> P = Start(
        Elsewhere.path(), {QStringLiteral("--user-folder"), QStringLiteral("--account=work")}, Env);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(Folder) && LockHeld(Folder), 20000);
    struct stat St {};
    QCOMPARE(::stat(Folder.toLocal8Bit().constData(), &St), 0);
    QCOMPARE(St.st_mode & 0777, mode_t(0700));
    QVERIFY(!LockHeld(FDir->path()));
    Send(*P, SIGTERM);
    QVERIFY(P->waitForFinished(30000));
    QVERIFY(QFileInfo::exists(Folder + QStringLiteral("/v2_Tokens.json")));
    QCOMPARE(ReadFile(File("v1_Tokens.json")), kV1);
    QCOMPARE(ReadFile(File("v2_Tokens.json")), kV2);

    for (const QStringList& Arguments :
         {QStringList{QStringLiteral("--account"), QStringLiteral("../up")},
          QStringList{QStringLiteral("--account=a/b")}}) {
      std::unique_ptr<QProcess> Bad = Start(FDir->path(), Arguments);
      QVERIFY(Bad->waitForFinished(20000));
      QCOMPARE(Bad->exitCode(), 2);
      const QByteArray Said = Bad->readAllStandardError();
      QVERIFY2(Said.contains("--account: the account name"), Said.constData());
    }
    QVERIFY(!QFileInfo::exists(FDir->filePath(QStringLiteral("up"))));
    QCOMPARE(QDir(FDir->filePath(QStringLiteral("accounts")))
                 .entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("work")});
  }

  // An option the program does not know ends it before any window or file, saying which.
  void anUnknownOptionIsTold() {
    std::unique_ptr<QProcess> P = Start(FDir->path(), {QStringLiteral("--user-folders")});
    QVERIFY(P->waitForFinished(20000));
    QCOMPARE(P->exitCode(), 2);
    const QByteArray Said = P->readAllStandardError();
    QVERIFY2(Said.contains("unknown option or argument \"--user-folders\""), Said.constData());
    QVERIFY2(Said.contains("--user-folder "), Said.constData());
    QCOMPARE(ReadFile(File("v1_Tokens.json")), kV1);
  }
};

QTEST_GUILESS_MAIN(TProgramProcessTest)
#include "ProgramProcessTest.moc"
