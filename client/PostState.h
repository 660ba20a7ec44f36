// The worker state of a TQuillot2 (PostTweet.cpp) and what the worker shares with the host, kept
// out of the public header so that its users do not take in the thread library.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "TQuillot2ClassUnit.h"

namespace quillot2 {

struct TPostTask;

struct TPostState {
  // Set once the owner is being destroyed: no post starts and every request fails from then on.
  std::atomic<bool> Closing{false};
  std::thread Worker;
  // Guards Task and every replacement of the owner's HTTP client by the worker's own code, so that
  // StopPosting may shut down the transfer from the main thread.
  std::mutex Lock;
  std::shared_ptr<TPostTask> Task;  // the running post
  // The message behind LastError() and its code: a post's worker writes them while the host may
  // read them.
  mutable std::mutex LastErrorLock;
  std::string LastError;
  TErrorCode LastErrorCode;
};

}  // namespace quillot2
