// Progress events of a post's upload, raised on the worker and fired on the host's main thread.
// The worker never waits for the host here: an upload must not slow down for a window that is
// busy. At most one hand-off is queued at a time; events that come meanwhile only replace the one
// it will fire, so the host always sees the latest and is never flooded.
#include <exception>
#include <memory>
#include <mutex>

#include "TQuillot2ClassUnit.h"

namespace quillot2 {

// Shared by the client (its only owner) and, weakly, by the queued hand-off: once the client is
// gone the hand-off cannot reach it. The client is destroyed on the main thread, where the
// hand-off runs, so the two never overlap.
struct TProgressRelay {
  TQuillot2* Client = nullptr;
  std::mutex Lock;
  bool Queued = false;  // a hand-off is on its way
  TPostProgress Latest;
};

void TQuillot2::ReportProgress(const TPostProgress& Progress) {
  if (!FProgress)
    return;
  if (!RunOnMainThread) {
    try {
      FProgress(Progress);
    } catch (...) {
      // A handler's failure never fails the upload.
    }
    return;
  }
  if (!FProgressRelay) {
    FProgressRelay = std::make_shared<TProgressRelay>();
    FProgressRelay->Client = this;
  }
  const std::shared_ptr<TProgressRelay> Relay = FProgressRelay;
  {
    std::lock_guard<std::mutex> L(Relay->Lock);
    Relay->Latest = Progress;
    if (Relay->Queued)
      return;
    Relay->Queued = true;
  }
  try {
    RunOnMainThread([Weak = std::weak_ptr<TProgressRelay>(Relay)] {
      const std::shared_ptr<TProgressRelay> R = Weak.lock();
      if (!R)
        return;
      TPostProgress Latest;
      {
        std::lock_guard<std::mutex> L(R->Lock);
        R->Queued = false;
        Latest = R->Latest;
      }
      try {
        if (R->Client->FProgress)
          R->Client->FProgress(Latest);
      } catch (...) {
      }
    });
  } catch (...) {
    std::lock_guard<std::mutex> L(Relay->Lock);
    Relay->Queued = false;
  }
}

}  // namespace quillot2
