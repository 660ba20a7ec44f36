// The start-up benchmark of TQuillot2Demo: the very start of main.cpp (RunTQuillot2Demo), with
// the probe that reports the first exposure and the resident memory then and one second later
// (before any navigation); then it opens a page in the browser window, which starts the browser
// engine, reports again ("browser <rss kB>", this process only; the launcher adds the engine's
// processes) and closes the program.
#include <QApplication>
#include <QTimer>

#include <cstdio>

#include "FmxBrowserFormUnit.h"
#include "Program.h"
#include "ShownProbe.h"
#include "TQuillot2ClassUnit.h"
#include "TwitterAuthorizeUnit.h"

int main(int argc, char** argv) {
  // The program finds the browser module beside itself; this benchmark does not sit there.
  TFmxBrowserForm::BrowserSetup.ModuleFile = QStringLiteral(QUILLOT2_BROWSER_MODULE);
  InstallShownProbe([] {
    QTimer::singleShot(1000, [] {
      std::printf("settled %ld\n", ResidentKb());
      std::fflush(stdout);
      if (Quillot2Client)
        Quillot2Client->BrowserNavigate("about:blank");
      QTimer::singleShot(4000, [] {
        std::printf("browser %ld\n", ResidentKb());
        std::fflush(stdout);
        // The launcher measures the engine's processes now, then lets the program end.
        QTimer::singleShot(1500, [] {
          QApplication::closeAllWindows();
          QApplication::quit();
        });
      });
    });
  });
  return RunTQuillot2Demo(argc, argv);
}
