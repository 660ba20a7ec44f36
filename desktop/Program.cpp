#include "Program.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "EmbeddedBrowser.h"
#include "FileUtil.h"
#include "FmxBrowserFormUnit.h"
#include "FolderLock.h"
#include "SignalNotifier.h"
#include "TwitterAuthorizeUnit.h"
#include "UserFolder.h"
#include "util/ControlText.h"

bool ForbidCoreDumps() {
  if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0)
    return true;
  std::fprintf(stderr, "TQuillot2Demo: cannot forbid core dumps: %s\n", std::strerror(errno));
  return false;
}

void PrepareApplication() {
  ForbidCoreDumps();
  // The browser engine, loaded at the first page, sets up its own OpenGL sharing then (see
  // EmbeddedBrowser.cpp); asking Qt for it here would load the OpenGL driver at every start.
  if (::geteuid() == 0)
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

namespace {

void ReportFatal(const QString& Message) {
  // Also on standard error, for a start from a terminal or a script.
  std::fprintf(stderr, "TQuillot2Demo: %s\n", Message.toLocal8Bit().constData());
  QMessageBox::critical(nullptr, QApplication::applicationDisplayName(), Message);
}

constexpr char kUsage[] =
    "Usage: TQuillot2Demo [--user-folder] [--account NAME]\n"
    "  --user-folder    keep the token files and logs in the per-user folder that tquillot2\n"
    "                   uses ($TQUILLOT2_DIR, else $XDG_CONFIG_HOME/tquillot2); without it, in\n"
    "                   the folder the program is started in\n"
    "  --account NAME   work with the account NAME, kept apart in accounts/NAME inside that\n"
    "                   folder (default: $TQUILLOT2_ACCOUNT, else the folder's own files), as\n"
    "                   tquillot2 --account NAME does\n"
    "  --version        print the version and end\n";

// Told before the window toolkit starts, so that they need no display. --version also tells where
// the browser module is looked for, so that an install whose window cannot show pages is seen.
bool AnswerInfoOption(int& argc, char** argv, int& ExitCode) {
  for (int I = 1; I < argc; ++I) {
    const std::string Arg = argv[I];
    if (Arg == "--version") {
      QCoreApplication Core(argc, argv);
      std::printf("TQuillot2Demo %s\nbrowser module: %s\n", QUILLOT2_VERSION,
                  quillot2::desktop::DescribeEmbeddedBrowserModule().toLocal8Bit().constData());
      ExitCode = 0;
      return true;
    }
    if (Arg == "--help" || Arg == "-h") {
      std::fputs(kUsage, stdout);
      ExitCode = 0;
      return true;
    }
  }
  return false;
}

// The program's own options, from what the window toolkit left of the command line. False, with a
// line on stderr, for one it does not know.
bool ReadOptions(const QStringList& Arguments, bool& UserFolder, QString& Account) {
  for (qsizetype I = 1; I < Arguments.size(); ++I) {
    if (Arguments[I] == QLatin1String("--user-folder")) {
      UserFolder = true;
      continue;
    }
    if (Arguments[I].startsWith(QLatin1String("--account="))) {
      Account = Arguments[I].mid(10);
      continue;
    }
    if (Arguments[I] == QLatin1String("--account") && I + 1 < Arguments.size()) {
      Account = Arguments[++I];
      continue;
    }
    std::fprintf(stderr, "TQuillot2Demo: unknown option or argument \"%s\"\n%s",
                 Arguments[I].toLocal8Bit().constData(), kUsage);
    return false;
  }
  return true;
}

// Enters the per-user folder (made 0700 when missing) so that the token files, the logs and the
// folder lock are the command line's. False, with the reason shown, when it cannot.
bool EnterUserFolder() {
  std::string Path;
  try {
    const quillot2::session::TUserFolder Folder = quillot2::session::ChooseUserFolder("");
    Path = Folder.Path;
    quillot2::session::MakeChosenFolder(Folder);
  } catch (const std::exception& E) {
    ReportFatal(QString::fromUtf8(E.what()) + QStringLiteral("\n\nThe program cannot start."));
    return false;
  }
  if (::chdir(Path.c_str()) != 0) {
    ReportFatal(
        QStringLiteral("Cannot enter the folder %1: %2\n\nThe program cannot start.")
            .arg(QString::fromLocal8Bit(Path), QString::fromLocal8Bit(std::strerror(errno))));
    return false;
  }
  return true;
}

// Enters the folder of the account Given names (else TQUILLOT2_ACCOUNT's) inside the working
// folder, made with mode 0700 when missing: the window is where an account's keys are first
// entered. The default account stays in the working folder. Gives 0, or the exit status after the
// reason was told (2 for a name that cannot be an account's).
int EnterAccountFolder(const QString& Given) {
  namespace session = quillot2::session;
  const std::string Account = session::ChooseAccount(Given.toStdString());
  if (session::IsDefaultAccount(Account))
    return 0;
  if (const std::string Why = session::CheckAccountName(Account); !Why.empty()) {
    std::fprintf(stderr, "TQuillot2Demo: %s: %s\n%s",
                 Given.isEmpty() ? session::kAccountVariable : "--account",
                 quillot2::EscapeControls(Why).c_str(), kUsage);
    return 2;
  }
  const std::string Folder = session::AccountFolder(".", Account);
  try {
    session::fileutil::MakePrivateDir(Folder);
  } catch (const std::exception& E) {
    ReportFatal(QString::fromUtf8(E.what()) + QStringLiteral("\n\nThe program cannot start."));
    return 1;
  }
  if (::chdir(Folder.c_str()) != 0) {
    ReportFatal(
        QStringLiteral("Cannot enter the folder %1: %2\n\nThe program cannot start.")
            .arg(QString::fromLocal8Bit(Folder), QString::fromLocal8Bit(std::strerror(errno))));
    return 1;
  }
  return 0;
}

}  // namespace

int RunTQuillot2Demo(int argc, char** argv) {
  if (int ExitCode = 0; AnswerInfoOption(argc, argv, ExitCode))
    return ExitCode;
  PrepareApplication();
  QApplication App(argc, argv);
  QApplication::setApplicationName(QStringLiteral("TQuillot2Demo"));
  QApplication::setApplicationVersion(QStringLiteral(QUILLOT2_VERSION));
  // The window system shows this after each window's own title: the version is in the title bar.
  QApplication::setApplicationDisplayName(QStringLiteral("TQuillot2 " QUILLOT2_VERSION));
  // Wayland and the desktop's dock know the window by its desktop entry.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.tquillot2.TQuillot2"));
  bool UserFolder = false;
  QString Account;
  if (!ReadOptions(QApplication::arguments(), UserFolder, Account))
    return 2;
  if (UserFolder && !EnterUserFolder())
    return 1;
  if (const int Failed = EnterAccountFolder(Account))
    return Failed;
  std::unique_ptr<TTwitterAuthorizeForm> MainForm;
  std::unique_ptr<TFmxBrowserForm> BrowserForm;
  int Signal = 0;
  // A signal ends the program through the event loop: the token files are written at once, then
  // the windows close as on a normal end (a post under way is waited for, bounded).
  quillot2::desktop::TSignalNotifier Signals([&](int Number) {
    if (!Signal)
      Signal = Number;
    if (MainForm)
      MainForm->StoreTokenFiles();
    QApplication::exit(128 + Number);
  });
  // Two copies on one folder would each write the token files from their own fields, the last
  // one silently undoing the other's tokens.
  std::unique_ptr<quillot2::session::TFolderLock> Lock;
  try {
    Lock = quillot2::session::TFolderLock::TryTake(".");
  } catch (const std::exception& E) {
    ReportFatal(QString::fromUtf8(E.what()));
    return 1;
  }
  if (!Lock) {
    ReportFatal(QStringLiteral("Another copy of TQuillot2Demo (or tquillot2) is using the token "
                               "files in %1.\n\nThis copy ends without touching them.")
                    .arg(QDir::toNativeSeparators(QDir::currentPath())));
    return 1;
  }
  try {
    MainForm = std::make_unique<TTwitterAuthorizeForm>();
    BrowserForm = std::make_unique<TFmxBrowserForm>();
    FmxBrowserForm = BrowserForm.get();
  } catch (const std::exception& E) {
    ReportFatal(QString::fromUtf8(E.what()) + QStringLiteral("\n\nThe program cannot start."));
    return 1;
  }
  MainForm->show();
  App.exec();
  int ExitCode = Signal ? 128 + Signal : 0;
  try {
    MainForm->FormDestroy(MainForm.get());
  } catch (const std::exception& E) {
    ReportFatal(QString::fromUtf8(E.what()));
    ExitCode = 1;
  }
  // The main window (and with it the client) goes first: the client may still call the browser
  // window until it is destroyed.
  MainForm.reset();
  BrowserForm.reset();
  return ExitCode;
}
