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

#include "FmxBrowserFormUnit.h"
#include "FolderLock.h"
#include "SignalWatch.h"
#include "TwitterAuthorizeUnit.h"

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

}  // namespace

int RunTQuillot2Demo(int argc, char** argv) {
  PrepareApplication();
  QApplication App(argc, argv);
  QApplication::setApplicationName(QStringLiteral("TQuillot2Demo"));
  std::unique_ptr<TTwitterAuthorizeForm> MainForm;
  std::unique_ptr<TFmxBrowserForm> BrowserForm;
  int Signal = 0;
  // A signal ends the program through the event loop: the token files are written at once, then
  // the windows close as on a normal end (a post under way is waited for, bounded).
  quillot2::desktop::TSignalWatch Signals([&](int Number) {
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
