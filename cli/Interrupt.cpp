#include "Interrupt.h"

#include <chrono>

namespace quillot2::cli {

TInterruptRelay::TInterruptRelay(const TInterruptWatch& Watch, std::function<void()> Stop)
    : FThread([this, &Watch, Stop = std::move(Stop)] {
        // Pending() reads a flag the handler sets: the pipe stays for the waits that poll it.
        while (!FDone.load()) {
          if (Watch.Pending())
            Stop();
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
      }) {}

TInterruptRelay::~TInterruptRelay() {
  FDone.store(true);
  FThread.join();
}

}  // namespace quillot2::cli
