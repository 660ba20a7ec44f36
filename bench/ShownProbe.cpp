/*
 * Watches the application's events through a filter, prints the resident memory when a window is
 * first exposed, then lets a zero timer run the stored callback once control is back in the event
 * loop.
 */
#include "ShownProbe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

std::function<void()>& AfterShownWork() {
  static std::function<void()> Work;
  return Work;
}

class TProbe : public QObject {
 public:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    // Qt also sends Expose when a window stops being exposed, hence the isExposed() test; FDone
    // keeps later exposures from printing again.
    if (!FDone && Event->type() == QEvent::Expose) {
      auto* W = qobject_cast<QWindow*>(Watched);
      if (W && W->isExposed()) {
        FDone = true;
        std::printf("shown %ld\n", ResidentKb());
        std::fflush(stdout);
        QTimer::singleShot(0, [] {
          if (AfterShownWork())
            AfterShownWork()();
        });
      }
    }
    return false;
  }

 private:
  bool FDone = false;
};

void Install() {
  QCoreApplication::instance()->installEventFilter(new TProbe);
}

}  // namespace

void InstallShownProbe(std::function<void()> AfterShown) {
  AfterShownWork() = std::move(AfterShown);
  qAddPreRoutine(Install);
}

long ResidentKb() {
  std::ifstream In("/proc/self/status");
  std::string Line;
  while (std::getline(In, Line))
    if (Line.rfind("VmRSS:", 0) == 0)
      return std::stol(Line.substr(6));
  return -1;
}
