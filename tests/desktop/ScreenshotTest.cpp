// The camera button: a picture of the tabs into "ScreenShot" beside the program, or, where the
// program's folder cannot be written, into the user's pictures folder; the log says where it went.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>

#include "DesktopTestSupport.h"

using namespace quillot2::desktoptest;

namespace {

QStringList Shots(const QString& Folder) {
  return QDir(Folder).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
}

}  // namespace

class TScreenshotTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TWorkDir> FDir;
  std::unique_ptr<TProgram> FProgram;
  TTwitterAuthorizeForm& M() { return FProgram->Main(); }

 private slots:
  void init() {
    FDir = std::make_unique<TWorkDir>();
    FProgram = std::make_unique<TProgram>(false);
  }
  void cleanup() {
    FProgram.reset();
    FDir.reset();
    TTwitterAuthorizeForm::ExecutableFolder = [] { return QCoreApplication::applicationDirPath(); };
  }

  void aScreenshotOfTheTabs() {
    const QString Exe = FDir->File("exe/nested");
    TTwitterAuthorizeForm::ExecutableFolder = [Exe] { return Exe; };
    M().show();
    QVERIFY(QTest::qWaitForWindowExposed(&M()));
    QTabWidget* Tabs = Find<QTabWidget>(M(), kTabs);
    const QString Folder = Exe + QStringLiteral("/ScreenShot");
    // Two shots in one second share a name: the second replaces the first. The clock may turn
    // between them; then try again.
    QString Name;
    for (int Try = 0; Try < 5; ++Try) {
      QDir(Folder).removeRecursively();
      Tabs->setCurrentIndex(0);
      const QString From = QDateTime::currentDateTime().toString("yyyyMMdd-hhmmss");
      Find<QToolButton>(M(), kScreenshotButton)->click();
      Tabs->setCurrentIndex(2);
      Find<QToolButton>(M(), kScreenshotButton)->click();
      const QString To = QDateTime::currentDateTime().toString("yyyyMMdd-hhmmss");
      if (From == To) {
        Name = From + QStringLiteral(".png");
        break;
      }
    }
    QVERIFY(!Name.isEmpty());
    QCOMPARE(Shots(Folder), QStringList{Name});
    // The log says where it went.
    QVERIFY(Find<QPlainTextEdit>(M(), kPostLog)
                ->toPlainText()
                .endsWith(QStringLiteral("saved ") + Folder + QLatin1Char('/') + Name));
    const QImage Shot(Folder + QLatin1Char('/') + Name);
    const qreal Scale = M().devicePixelRatioF();
    QCOMPARE(Shot.size(), Tabs->size() * Scale);
    QImage Expected(Tabs->size() * Scale, QImage::Format_ARGB32_Premultiplied);
    Expected.setDevicePixelRatio(Scale);
    Expected.fill(Qt::transparent);
    Tabs->render(&Expected);
    QCOMPARE(Shot.convertToFormat(QImage::Format_ARGB32),
             Expected.convertToFormat(QImage::Format_ARGB32));

    // A shot in a later second goes beside it, into the same folder.
    QVERIFY(WaitFor(
        [&] { return QDateTime::currentDateTime().toString("yyyyMMdd-hhmmss") + ".png" != Name; },
        3000));
    Find<QToolButton>(M(), kScreenshotButton)->click();
    QCOMPARE(Shots(Folder).size(), 2);
  }

  // Beside an installed program the user may not write: the shot goes to the user's pictures
  // folder (that of user-dirs.dirs, else ~/Pictures) and the log says so. When that cannot be
  // written either, a message says why and nothing is written.
  void aScreenshotWhereTheProgramsFolderCannotBeWritten_data() {
    QTest::addColumn<QString>("Pictures");  // XDG_PICTURES_DIR; "" for none
    QTest::addColumn<bool>("Saved");
    QTest::newRow("pictures folder of user-dirs.dirs") << QStringLiteral("my pictures") << true;
    QTest::newRow("~/Pictures") << QString() << true;
    QTest::newRow("neither") << QStringLiteral("plain-file/pictures") << false;
  }
  void aScreenshotWhereTheProgramsFolderCannotBeWritten() {
    QFETCH(QString, Pictures);
    QFETCH(bool, Saved);
    QVERIFY(FDir->Write("plain-file", "x"));
    const QString Exe = FDir->File("plain-file");  // "ScreenShot" cannot go under a file
    TTwitterAuthorizeForm::ExecutableFolder = [Exe] { return Exe; };
    const QString Config = qEnvironmentVariable("XDG_CONFIG_HOME");
    QVERIFY(!Config.isEmpty() && QDir().mkpath(Config));
    const QString UserDirs = Config + "/user-dirs.dirs";
    QVERIFY(!QFile::exists(UserDirs));
    if (!Pictures.isEmpty()) {
      QFile F(UserDirs);
      QVERIFY(F.open(QIODevice::WriteOnly));
      F.write("XDG_PICTURES_DIR=\"" + FDir->File(Pictures).toUtf8() + "\"\n");
    }
    const QString Folder =
        (Pictures.isEmpty() ? QDir::homePath() + "/Pictures" : FDir->File(Pictures)) +
        "/ScreenShot";
    QDir(Folder).removeRecursively();
    M().show();
    QVERIFY(QTest::qWaitForWindowExposed(&M()));
    TModalWatcher Watcher;
    Find<QToolButton>(M(), kScreenshotButton)->click();
    QFile::remove(UserDirs);
    const QString Log = Find<QPlainTextEdit>(M(), kPostLog)->toPlainText();
    QCOMPARE(FDir->Read("plain-file"), QByteArray("x"));
    if (!Saved) {
      QVERIFY(WaitFor([&] { return !Watcher.Messages.isEmpty(); }, 3000));
      QCOMPARE(Watcher.Messages.size(), 1);
      QVERIFY2(Watcher.Messages[0].contains(Exe) &&
                   Watcher.Messages[0].contains(FDir->File("plain-file/pictures")),
               qPrintable(Watcher.Messages[0]));
      QVERIFY(Log.isEmpty());
      return;
    }
    const QStringList Written = Shots(Folder);
    QCOMPARE(Written.size(), 1);
    QVERIFY2(
        Log.startsWith(QStringLiteral("saved ") + Folder + QLatin1Char('/') + Written[0] +
                       QStringLiteral(" (beside the program: Cannot create the folder ") + Exe),
        qPrintable(Log));
    QVERIFY(Watcher.Messages.isEmpty());
    QDir(Folder).removeRecursively();
  }
};

QUILLOT2_DESKTOP_TEST_MAIN(TScreenshotTest)
#include "ScreenshotTest.moc"
