// Ctrl-C (SIGINT), SIGTERM and SIGHUP (the terminal closed) while the command line waits for the
// user, the browser or the terminal: the handler only writes one octet to a pipe, which the waits
// poll beside their own descriptors, so every wait ends through its normal path and closes what it
// opened.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace quillot2::cli {

class TInterruptWatch {
 public:
  // Installs the handlers for SIGINT, SIGTERM and SIGHUP; throws std::runtime_error when the pipe
  // cannot be made. One watch at a time.
  TInterruptWatch();
  // Puts the previous handlers back and closes the pipe.
  ~TInterruptWatch();
  TInterruptWatch(const TInterruptWatch&) = delete;
  TInterruptWatch& operator=(const TInterruptWatch&) = delete;

  // Readable once a signal came; poll it beside the descriptors of a wait.
  int Fd() const;
  // True once a signal came.
  bool Pending() const;
  // Ends the process the way the signal that came would have, after the caller cleaned up: the
  // default action is put back and the signal raised again, so the parent (a shell, a script)
  // sees an interrupted program rather than an exit status.
  [[noreturn]] void EndAsInterrupted();
};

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
