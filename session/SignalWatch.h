// Ctrl-C (SIGINT), SIGTERM and SIGHUP (the terminal closed) brought to where a program can act on
// them, for both front ends: the handler only notes the signal and writes its number as one octet
// into a pipe. The command line polls the pipe beside the descriptors of its waits, so each wait
// ends through its normal path and closes what it opened; the window program reads it from its
// event loop (desktop/SignalWatch.h), where anything may be done.
#pragma once

#include <vector>

namespace quillot2::session {

class TSignalWatch {
 public:
  // Installs the handlers for SIGINT, SIGTERM and SIGHUP; throws std::runtime_error when the pipe
  // cannot be made. One watch at a time. RestartCalls: a blocking call that a signal interrupts
  // goes on (SA_RESTART, for an event loop); without it the call returns EINTR, so that a wait
  // sees the signal at once.
  explicit TSignalWatch(bool RestartCalls = false);
  // Puts the previous handlers back and closes the pipe.
  ~TSignalWatch();
  TSignalWatch(const TSignalWatch&) = delete;
  TSignalWatch& operator=(const TSignalWatch&) = delete;

  // Readable once a signal came (one octet a signal: its number); poll it beside the descriptors
  // of a wait. Never blocks when read.
  int Fd() const;
  // True once a signal came.
  bool Pending() const;
  // The numbers of the signals that came since the last call, read from the pipe (Fd), in order.
  // Pending() stays as it was.
  std::vector<int> Drain();
  // Ends the process the way the signal that came (SIGINT when none) would have, after the caller
  // cleaned up and said what became of the work: the default action is put back and the signal
  // raised again, so the parent (a shell, a script) sees an interrupted program (128 + the
  // signal's number) rather than an exit status.
  [[noreturn]] void EndAsInterrupted();
};

}  // namespace quillot2::session
