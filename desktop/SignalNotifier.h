// SIGTERM, SIGHUP and SIGINT brought into the event loop: the handler only writes the signal's
// number into a pipe; the loop reads it and runs the program's reaction there, where anything may
// be done (writing files, closing windows).
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace quillot2::desktop {

class TSignalWatch : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers; OnSignal runs on this object's thread with the signal's number, once
  // per signal received. Only one watch may live at a time.
  explicit TSignalWatch(std::function<void(int)> OnSignal, QObject* Parent = nullptr);
  // Puts the default handlers back and closes the pipe.
  ~TSignalWatch() override;

 private:
  void Drain();

  std::function<void(int)> FOnSignal;
  int FPipe[2] = {-1, -1};
  QSocketNotifier* FNotifier = nullptr;
};

}  // namespace quillot2::desktop
