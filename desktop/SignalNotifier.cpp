#include "SignalWatch.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace quillot2::desktop {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
// The write end for the handler; -1 while no watch lives.
volatile std::sig_atomic_t WriteEnd = -1;

extern "C" void OnSignalReceived(int Signal) {
  const int Saved = errno;
  const unsigned char Number = static_cast<unsigned char>(Signal);
  // A full pipe drops the byte: a signal of that kind is already waiting to be read.
  if (WriteEnd >= 0 && ::write(WriteEnd, &Number, 1) < 0) {
  }
  errno = Saved;
}

}  // namespace

TSignalWatch::TSignalWatch(std::function<void(int)> OnSignal, QObject* Parent)
    : QObject(Parent), FOnSignal(std::move(OnSignal)) {
  if (::pipe2(FPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::runtime_error("cannot make the pipe for signals");
  WriteEnd = FPipe[1];
  FNotifier = new QSocketNotifier(FPipe[0], QSocketNotifier::Read, this);
  connect(FNotifier, &QSocketNotifier::activated, this, [this] { Drain(); });
  struct sigaction Action {};
  Action.sa_handler = OnSignalReceived;
  sigemptyset(&Action.sa_mask);
  Action.sa_flags = SA_RESTART;
  for (int Signal : kSignals)
    ::sigaction(Signal, &Action, nullptr);
}

TSignalWatch::~TSignalWatch() {
  for (int Signal : kSignals)
    ::signal(Signal, SIG_DFL);
  WriteEnd = -1;
  delete FNotifier;
  ::close(FPipe[0]);
  ::close(FPipe[1]);
}

void TSignalWatch::Drain() {
  unsigned char Numbers[16];
  for (;;) {
    const ssize_t N = ::read(FPipe[0], Numbers, sizeof Numbers);
    if (N <= 0)
      break;
    for (ssize_t I = 0; I < N; ++I)
      if (FOnSignal)
        FOnSignal(Numbers[I]);
  }
}

}  // namespace quillot2::desktop
