// The worker state of a TQuillot2 (PostTweet.cpp) and what the worker shares with the host, kept
// out of the public header so that its users do not take in the thread library.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "TQuillot2ClassUnit.h"

namespace quillot2 {

struct TPostTask;

struct TPostState {
  // Set once the owner is being destroyed: no post starts and every request fails from then on.
  std::atomic<bool> Closing{false};
  // Set by Cancel(): every request fails until the next operation starts (ClearLastError).
  std::atomic<bool> Cancelled{false};
  // The worker: made by the first post, it runs one post after the other and waits in between,
  // until the owner is destroyed.
  std::thread Worker;
  // Guards Task, Next and every replacement of the owner's HTTP client by the worker's own code,
  // so that StopPosting may shut down the transfer from the main thread.
  std::mutex Lock;
  std::condition_variable Wake;     // for the worker: a post in Next, or Closing
  std::shared_ptr<TPostTask> Task;  // the running post
  std::shared_ptr<TPostTask> Next;  // handed to the worker, not yet taken
  // The message behind LastError() and its code: a post's worker writes them while the host may
  // read them.
  mutable std::mutex LastErrorLock;
  std::string LastError;
  TErrorCode LastErrorCode;
  // Behind LogFailures(), under the same lock: the traffic log's writer (any thread) adds to it.
  std::vector<TLogFailure> LogFailures;
};

}  // namespace quillot2
