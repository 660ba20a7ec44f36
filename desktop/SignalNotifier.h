// SIGTERM, SIGHUP and SIGINT brought into the event loop: the session layer's watch
// (session/SignalWatch.h) notes each signal in its pipe; the loop reads it and runs the program's
// reaction there, where anything may be done (writing files, closing windows).
#pragma once

#include <QObject>
#include <functional>

#include "SignalWatch.h"

class QSocketNotifier;

namespace quillot2::desktop {

class TSignalNotifier : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers; OnSignal runs on this object's thread with the signal's number, once
  // per signal received. Only one watch may live at a time.
  explicit TSignalNotifier(std::function<void(int)> OnSignal, QObject* Parent = nullptr);
  // Puts the previous handlers back and closes the pipe.
  ~TSignalNotifier() override;

 private:
  std::function<void(int)> FOnSignal;
  // Calls the event loop runs restart after a signal.
  session::TSignalWatch FWatch{/*RestartCalls=*/true};
  QSocketNotifier* FNotifier = nullptr;
};

}  // namespace quillot2::desktop
