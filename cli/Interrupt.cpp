#include "Interrupt.h"

#include <chrono>

namespace quillot2::cli {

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
