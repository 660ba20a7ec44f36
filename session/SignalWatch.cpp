#include "SignalWatch.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace quillot2::session {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

// Written by the handler, read by any thread: atomics that need no lock are safe in a handler.
std::atomic<int> ReadEnd{-1};
std::atomic<int> WriteEnd{-1};
std::atomic<int> Received{0};
static_assert(std::atomic<int>::is_always_lock_free);
struct sigaction Previous[kSignalCount] = {};

extern "C" void OnSignal(int Signal) {
  const int Saved = errno;
  Received = Signal;
  const unsigned char Number = static_cast<unsigned char>(Signal);
  // Nothing else here: one write, which is safe in a handler; a full pipe already says enough.
  if (const int Fd = WriteEnd.load(); Fd >= 0) {
    [[maybe_unused]] const ssize_t N = ::write(Fd, &Number, 1);
  }
  errno = Saved;
}

}  // namespace

TSignalWatch::TSignalWatch(bool RestartCalls) {
  int Fds[2];
  if (::pipe2(Fds, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::runtime_error("cannot make the pipe for signals");
  ReadEnd = Fds[0];
  WriteEnd = Fds[1];
  Received = 0;
  struct sigaction Action {};
  Action.sa_handler = OnSignal;
  sigemptyset(&Action.sa_mask);
  Action.sa_flags = RestartCalls ? SA_RESTART : 0;
  for (int I = 0; I < kSignalCount; ++I)
    ::sigaction(kSignals[I], &Action, &Previous[I]);
}

TSignalWatch::~TSignalWatch() {
  for (int I = 0; I < kSignalCount; ++I)
    ::sigaction(kSignals[I], &Previous[I], nullptr);
  // The handlers are gone: no write can meet a closed or reused descriptor.
  ::close(WriteEnd.exchange(-1));
  ::close(ReadEnd.exchange(-1));
}

int TSignalWatch::Fd() const {
  return ReadEnd;
}

bool TSignalWatch::Pending() const {
  return Received != 0;
}

std::vector<int> TSignalWatch::Drain() {
  std::vector<int> Numbers;
  unsigned char Octets[16];
  for (;;) {
    const ssize_t N = ::read(ReadEnd, Octets, sizeof Octets);
    if (N <= 0)
      break;
    Numbers.insert(Numbers.end(), Octets, Octets + N);
  }
  return Numbers;
}

void TSignalWatch::EndAsInterrupted() {
  const int Signal = Received.load() ? Received.load() : SIGINT;
  ::signal(Signal, SIG_DFL);
  sigset_t Set;
  sigemptyset(&Set);
  sigaddset(&Set, Signal);
  ::sigprocmask(SIG_UNBLOCK, &Set, nullptr);
  ::raise(Signal);
  std::_Exit(128 + Signal);
}

}  // namespace quillot2::session
