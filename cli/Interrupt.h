// Ctrl-C (SIGINT), SIGTERM and SIGHUP while the command line waits for the user, the browser, the
// terminal or the service: the session layer's watch (session/SignalWatch.h), which the waits poll,
// and a relay that passes a signal on to the client's requests.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "SignalWatch.h"

namespace quillot2::cli {

// Without SA_RESTART: a blocking call returns with EINTR and polls again.
using TInterruptWatch = session::TSignalWatch;

// Passes a signal on to work that does not poll the watch (a request of the client, which
// Stop cancels): while it lives, a thread of its own calls Stop once a signal came, and again
// every few hundredths of a second after that, so that work started after the signal is stopped
// too. Stop must be safe to call from another thread (TQuillot2::Cancel is).
class TInterruptRelay {
 public:
  TInterruptRelay(const TInterruptWatch& Watch, std::function<void()> Stop);
  ~TInterruptRelay();
  TInterruptRelay(const TInterruptRelay&) = delete;
  TInterruptRelay& operator=(const TInterruptRelay&) = delete;

 private:
  std::mutex FMutex;
  std::condition_variable FWake;
  bool FDone = false;  // under FMutex
  std::thread FThread;
};

}  // namespace quillot2::cli
