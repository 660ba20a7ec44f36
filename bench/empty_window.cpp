// The baselines of the start-up benchmark, reporting like the program: a Qt Widgets window showing
// one line of text (QUILLOT2_BENCH_TEXT=1), the program's start-up baseline, and the same window
// empty, its memory baseline.
#include <QApplication>
#include <QLabel>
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
  // QUILLOT2_BENCH_SHARE_GL=1: with the shared OpenGL contexts that the browser engine needs set
  // up at start (as the program does), to show what that alone costs.
  if (qEnvironmentVariableIsSet("QUILLOT2_BENCH_SHARE_GL"))
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication App(argc, argv);
  QWidget Window;
  Window.setWindowTitle("empty");
  Window.resize(800, 600);
  // QUILLOT2_BENCH_TEXT=1: one line of text in the window, the least that any window that says
  // something pays (Qt's font database and a font engine).
  if (qEnvironmentVariableIsSet("QUILLOT2_BENCH_TEXT"))
    new QLabel(QStringLiteral("Paste Tokens here from Twitter Developer Portal"), &Window);
  Window.show();
  return App.exec();
}
