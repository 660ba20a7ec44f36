#include "Interrupt.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace quillot2::cli {

namespace {

int PipeFds[2] = {-1, -1};
// Read by the relay's thread too: an atomic that needs no lock is safe in a handler.
std::atomic<int> Received{0};
static_assert(std::atomic<int>::is_always_lock_free);
struct sigaction OldInt {};
struct sigaction OldTerm {};
struct sigaction OldHup {};

extern "C" void OnSignal(int Signal) {
  const int Saved = errno;
  Received = Signal;
  const char Octet = 1;
  // Nothing else here: one write, which is safe in a handler; a full pipe already says enough.
  [[maybe_unused]] const ssize_t N = ::write(PipeFds[1], &Octet, 1);
  errno = Saved;
}

}  // namespace

TInterruptWatch::TInterruptWatch() {
  if (::pipe2(PipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::runtime_error("cannot make the interrupt pipe");
  Received = 0;
  struct sigaction Action {};
  Action.sa_handler = OnSignal;
  sigemptyset(&Action.sa_mask);
  Action.sa_flags = 0;  // no SA_RESTART: a blocking call returns with EINTR and polls again
  ::sigaction(SIGINT, &Action, &OldInt);
  ::sigaction(SIGTERM, &Action, &OldTerm);
  ::sigaction(SIGHUP, &Action, &OldHup);
}

TInterruptWatch::~TInterruptWatch() {
  ::sigaction(SIGINT, &OldInt, nullptr);
  ::sigaction(SIGTERM, &OldTerm, nullptr);
  ::sigaction(SIGHUP, &OldHup, nullptr);
  ::close(PipeFds[0]);
  ::close(PipeFds[1]);
  PipeFds[0] = PipeFds[1] = -1;
}

int TInterruptWatch::Fd() const {
  return PipeFds[0];
}

bool TInterruptWatch::Pending() const {
  return Received != 0;
}

void TInterruptWatch::EndAsInterrupted() {
  const int Signal = Received.load() ? Received.load() : SIGINT;
  ::signal(Signal, SIG_DFL);
  sigset_t Set;
  sigemptyset(&Set);
  sigaddset(&Set, Signal);
  ::sigprocmask(SIG_UNBLOCK, &Set, nullptr);
  ::raise(Signal);
  std::_Exit(128 + Signal);
}

TInterruptRelay::TInterruptRelay(const TInterruptWatch& Watch, std::function<void()> Stop)
    : FThread([this, &Watch, Stop = std::move(Stop)] {
        // Pending() reads a flag the handler sets: the pipe stays for the waits that poll it.
        // The relay's end wakes the wait at once: a thread of posts makes one relay a post.
        std::unique_lock<std::mutex> Lock(FMutex);
        while (!FDone) {
          if (Watch.Pending())
            Stop();
          FWake.wait_for(Lock, std::chrono::milliseconds(50), [this] { return FDone; });
        }
      }) {}

TInterruptRelay::~TInterruptRelay() {
  {
    std::lock_guard<std::mutex> Lock(FMutex);
    FDone = true;
  }
  FWake.notify_one();
  FThread.join();
}

}  // namespace quillot2::cli
