// Tweet posting: PostTweet hands the post to the client's worker thread (made by the first post,
// then waiting for the next one), which refreshes old OAuth 2.0 tokens, uploads the image
// (through API 2.0 or 1.1, MediaUpload.h) and sends the tweet; the result then goes to the host's
// main thread through RunOnMainThread. One waiting thread rather than one a post: starting and
// ending a thread, and joining the last one, cost more than the hand-off.
//
// The hand-off is built so that the destructor can always end a post: the worker does not rely
// on the host's RunOnMainThread returning after the work ran, but waits on the post's own state
// (pending, running, done, cancelled), which StopPosting can move to cancelled at any time while
// the delivery has not begun. A delivery that the host runs late finds it cancelled and does
// nothing, so it never touches a client that is gone.
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "FileLog.h"
#include "HttpClient.h"
#include "JsonText.h"
#include "MediaUpload.h"
#include "PostState.h"
#include "TQuillot2ClassUnit.h"
#include "TextDecoding.h"

namespace quillot2 {

// What one PostTweet call needs, shared by counted references between the client (FPost->Task),
// the worker and the delivery step handed to the host.
struct TPostTask {
  enum THandOff { hoPending, hoRunning, hoDone, hoCancelled };

  std::string Text;
  std::string FileName;
  bool Refreshed = false;
  TQuillot2* Client = nullptr;  // neither counted nor owning
  TResultEvent AResultEvent;

  std::mutex M;
  std::condition_variable Cv;
  THandOff State = hoPending;  // guarded by M

  // The delivery step: the result callback, then the token event after a refresh. Runs on the
  // thread that RunOnMainThread names (or on the worker when it is empty). An exception of the
  // callback skips the token event; the caller swallows it.
  void Deliver(const std::string& Response) {
    AResultEvent(Response);
    if (Client->FSetJsonEvent_v2 && Refreshed)
      Client->FSetJsonEvent_v2(Client->v2_Tokens());
  }

  // Runs the delivery unless it was cancelled meanwhile, then ends Busy() and wakes the worker.
  // Never throws; touches the client only while the state says running, during which
  // StopPosting (through the worker it joins) cannot let the client go.
  void RunDelivery(const std::string& Response) {
    {
      std::lock_guard<std::mutex> Lock(M);
      if (State != hoPending)
        return;
      State = hoRunning;
    }
    try {
      Deliver(Response);
    } catch (...) {
      // Ends the post without any report.
    }
    Client->FBusy.store(false, std::memory_order_release);
    {
      std::lock_guard<std::mutex> Lock(M);
      State = hoDone;
    }
    Cv.notify_all();
  }

  // Moves a delivery that has not begun to cancelled. Gives false when it already runs or ran.
  bool Cancel() {
    bool Cancelled = false;
    {
      std::lock_guard<std::mutex> Lock(M);
      if (State == hoPending)
        State = hoCancelled;
      Cancelled = State == hoCancelled;
    }
    Cv.notify_all();
    return Cancelled;
  }

  // The worker's life: each post handed over in Next, one at a time, until the client closes (a
  // post handed over but not taken then is dropped by StopPosting).
  static void Work(TQuillot2* Client) {
    TPostState& P = *Client->FPost;
    for (;;) {
      std::shared_ptr<TPostTask> Task;
      {
        std::unique_lock<std::mutex> Lock(P.Lock);
        P.Wake.wait(Lock, [&] { return P.Next || P.Closing.load(std::memory_order_acquire); });
        if (P.Closing.load(std::memory_order_acquire))
          return;
        Task = std::move(P.Next);
        P.Next.reset();
      }
      Client->RunPost(std::move(Task));
    }
  }
};

void TQuillot2::PostTweet(const std::string& Text, const std::string& FileName,
                          TResultEvent AResultEvent) {
  // A post under way (or a client being destroyed) refuses the call without any effect.
  if (Busy() || FPost->Closing.load(std::memory_order_acquire))
    return;
  ClearLastError();

  auto Task = std::make_shared<TPostTask>();
  Task->Text = Text;
  Task->FileName = FileName;
  Task->Client = this;
  Task->AResultEvent = std::move(AResultEvent);

  FHTTPProc = hpAuth_v2;
  if (Text.empty() || !Task->AResultEvent)
    return;

  // The previous post has delivered (or dropped) its result; its worker takes this one once it
  // is through with that one.
  {
    std::lock_guard<std::mutex> Lock(FPost->Lock);
    FPost->Task = Task;
    FPost->Next = Task;
  }
  FBusy.store(true, std::memory_order_release);
  if (!FPost->Worker.joinable()) {
    try {
      FPost->Worker = std::thread([this] { TPostTask::Work(this); });
    } catch (...) {
      // No thread could be started: nothing runs, nothing is reported.
      {
        std::lock_guard<std::mutex> Lock(FPost->Lock);
        FPost->Task.reset();
        FPost->Next.reset();
      }
      FBusy.store(false, std::memory_order_release);
      throw;
    }
  }
  FPost->Wake.notify_one();
}

// The worker. Every step is guarded so that the result always reaches the delivery (the empty
// text after a failure) unless the client is being destroyed, in which case the remaining
// requests are skipped and the delivery is dropped.
void TQuillot2::RunPost(std::shared_ptr<TPostTask> Task) {
  auto Closing = [this] { return FPost->Closing.load(std::memory_order_acquire); };

  // 1. Refresh tokens that are too old; a zero date (never obtained) is always too old.
  if (!Closing() && (v2_RefreshedAt == 0 || v2_RefreshedAt + kTokenAgeLimitMs < NowLocal())) {
    try {
      DoRefreshTokens_v2();
    } catch (...) {
      // Only the error log itself can fail here; the post goes on with the tokens held.
    }
    Task->Refreshed = true;
  }

  // 2. The image: through API 2.0 when its token may upload media, else through API 1.1; an
  //    empty media id posts the text alone. A failed API 2.0 upload posts nothing, so that no
  //    tweet goes out without the image it was meant to carry.
  std::string MediaId;
  std::string Note;
  bool UploadFailed = false;
  if (!Closing() && !Task->FileName.empty()) {
    try {
      switch (ChooseUploadPath(v1_AuthState, v2_AuthState, v2_Scopes)) {
        case upApi20:
          MediaId = UploadImage_v2(Task->FileName, UploadFailed);
          break;
        case upApi11:
          MediaId = UploadImage(Task->FileName);
          break;
        case upNone:
          Note = std::string(kImageNotUploaded) + "\r\n";
          break;
      }
    } catch (...) {
      MediaId.clear();
    }
  }

  // 3. The tweet; a note on the image goes ahead of the answer.
  std::string Response;
  if (!Closing() && !UploadFailed) {
    try {
      Response = DoPostTweet_v2(Task->Text, MediaId);
    } catch (...) {
      Response.clear();
    }
    if (!Response.empty())
      Response.insert(0, Note);
  }

  // 4. The delivery.
  bool Handed = false;
  if (!Closing()) {
    if (!RunOnMainThread) {
      Task->RunDelivery(Response);
      Handed = true;
    } else {
      try {
        RunOnMainThread([Task, Response] { Task->RunDelivery(Response); });
        Handed = true;
      } catch (...) {
        // The host could not take the work: drop it (unless it already began).
        Task->Cancel();
      }
    }
  }
  {
    std::unique_lock<std::mutex> Lock(Task->M);
    if (!Handed && Task->State == TPostTask::hoPending)
      Task->State = TPostTask::hoCancelled;
    Task->Cv.wait(Lock, [&] {
      return Task->State == TPostTask::hoDone || Task->State == TPostTask::hoCancelled;
    });
  }

  // 5. End. A dropped delivery ends Busy() here; a delivery that ran has ended it already.
  {
    std::lock_guard<std::mutex> Lock(FPost->Lock);
    if (FPost->Task == Task)
      FPost->Task.reset();
  }
  bool Dropped;
  {
    std::lock_guard<std::mutex> Lock(Task->M);
    Dropped = Task->State == TPostTask::hoCancelled;
  }
  if (Dropped)
    FBusy.store(false, std::memory_order_release);
}

void TQuillot2::StopPosting() {
  FPost->Closing.store(true, std::memory_order_release);
  std::shared_ptr<TPostTask> Task;
  {
    // The running transfer ends soon and every later request at once, also on an HTTP client
    // that the worker makes anew (InitHttp sees Closing). The worker replaces the HTTP client only
    // under this lock, so the one shut down here is always alive. A waiting worker sees Closing
    // under this lock too, or is woken below.
    std::lock_guard<std::mutex> Lock(FPost->Lock);
    Task = FPost->Task;
    if (IdHTTP)
      IdHTTP->Shutdown();
  }
  FPost->Wake.notify_all();
  if (Task)
    Task->Cancel();
  if (FPost->Worker.joinable())
    FPost->Worker.join();
  {
    std::lock_guard<std::mutex> Lock(FPost->Lock);
    FPost->Task.reset();
    FPost->Next.reset();
  }
  FBusy.store(false, std::memory_order_release);
}

std::string TQuillot2::DoPostTweet_v2(const std::string& Text, const std::string& MediaId) {
  std::string Result;

  // TTweet, or TTweetwMedia with exactly one media id; written compactly.
  std::string Body = "{\"text\":" + JsonQuoteTweet(Text);
  if (!MediaId.empty())
    Body += ",\"media\":{\"media_ids\":[" + JsonQuoteTweet(MediaId) + "]}";
  Body += "}";

  // A failed request leaves the result empty; a failed "Twitter.log" append keeps the answer
  // already read, also when its error line cannot be written either (a full disk): the tweet
  // exists, and the host must learn its id (LastError() names the failure all the same).
  try {
    RunRequest(rkPostTweet_v2, [&](THttpClient& Http) {
      TRequestSettings& R = Http.Request;
      R.AcceptEncoding.clear();
      R.CustomHeaders.emplace_back("Authorization", "Bearer " + v2_BearerToken);
      R.ContentType = "application/json";
      R.CharSet = "utf-8";
      std::string Response;
      Http.Post("https://" + ApiHost + "/2/tweets", Body, Response);
      Result = ResponseText(&Response);
      std::string().swap(Response);  // an answer may be megabytes: one copy of it is enough
      AppendToFile(FileInFolder(LogFolder, kTweetLogFile), {Text, " - ", Result, "\r\n"});
    });
  } catch (...) {
  }
  return Result;
}

}  // namespace quillot2
