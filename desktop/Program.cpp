#include "Program.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "FmxBrowserFormUnit.h"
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

void ReportFatal(const char* Message) {
  QMessageBox::critical(nullptr, QApplication::applicationDisplayName(),
                        QString::fromUtf8(Message));
}

}  // namespace

int RunTQuillot2Demo(int argc, char** argv) {
  PrepareApplication();
  QApplication App(argc, argv);
  QApplication::setApplicationName(QStringLiteral("TQuillot2Demo"));
  std::unique_ptr<TTwitterAuthorizeForm> MainForm;
  std::unique_ptr<TFmxBrowserForm> BrowserForm;
  try {
    MainForm = std::make_unique<TTwitterAuthorizeForm>();
    BrowserForm = std::make_unique<TFmxBrowserForm>();
    FmxBrowserForm = BrowserForm.get();
  } catch (const std::exception& E) {
    ReportFatal(E.what());
    return 1;
  }
  MainForm->show();
  App.exec();
  int ExitCode = 0;
  try {
    MainForm->FormDestroy(MainForm.get());
  } catch (const std::exception& E) {
    ReportFatal(E.what());
    ExitCode = 1;
  }
  // The main window (and with it the client) goes first: the client may still call the browser
  // window until it is destroyed.
  MainForm.reset();
  BrowserForm.reset();
  return ExitCode;
}
