// The baseline of the start-up benchmark: an empty Qt Widgets window, reporting like the program.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>

#include "ShownProbe.h"

int main(int argc, char** argv) {
  InstallShownProbe([] {
    QTimer::singleShot(1000, [] {
      std::printf("settled %ld\n", ResidentKb());
      std::fflush(stdout);
      QApplication::quit();
    });
  });
  QApplication App(argc, argv);
  QWidget Window;
  Window.setWindowTitle("empty");
  Window.resize(800, 600);
  Window.show();
  return App.exec();
}
