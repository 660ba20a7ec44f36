// Tweet posting: PostTweet hands the post to the client's worker thread (made by the first post,
// then waiting for the next one), which refreshes old OAuth 2.0 tokens (handing new ones to the
// host at once), uploads the image and sends the tweet with the credentials the post may use
// (ApiCredentials.h); the result then goes to the host's main thread through RunOnMainThread. One
// waiting thread rather than one a post: starting and ending a thread, and joining the last one,
// cost more than the hand-off.
//
// The hand-offs are built so that the destructor can always end a post: the worker does not rely
// on the host's RunOnMainThread returning after the work ran, but waits on the post's own state
// (pending, running, done, cancelled), which StopPosting can move to cancelled at any time while
// the work has not begun. Work that the host runs late finds it cancelled (or finds a later
// hand-off pending) and does nothing, so it never touches a client that is gone.
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "TQuillot2ClassUnit.h"
#include "http/HttpClient.h"
#include "log/FileLog.h"
#include "media/MediaUpload.h"
#include "post/PostBody.h"
#include "post/PostState.h"
#include "token/ApiCredentials.h"
#include "token/JsonText.h"
#include "util/TextDecoding.h"

namespace quillot2 {

namespace {

const char* const kEmptyTweetText = "the tweet text is empty";
const char* const kNoResultEvent = "no result event: the post would tell nobody its end";

}  // namespace

std::string PostedTweetId(const std::string& Answer) {
  rapidjson::Document Doc;
  std::string Id;
  if (ParseJson(Answer, Doc) && Doc.IsObject() && Doc.HasMember("data") && Doc["data"].IsObject())
    TryGetJsonString(Doc["data"], "id", Id);
  // Printed for scripts and sent again as the next post's reply target: digits only, or none.
  return IsTweetId(Id) ? Id : std::string();
}

// What one PostTweet call needs, shared by counted references between the client (FPost->Task),
// the worker and the delivery step handed to the host.
struct TPostTask {
  enum THandOff { hoPending, hoRunning, hoDone, hoCancelled };

  std::string Text;
  std::string FileName;
  // A post request (its media through API 2.0 with their alt texts, a reply, a quote) instead of
  // Text and FileName; Refusal: the rule it breaks, checked before it was handed over.
  std::optional<TPostRequest> Request;
  TPostRequestCheck Refusal;
  TQuillot2* Client = nullptr;  // neither counted nor owning
  // The host's event: the answer alone (PostTweet), or the whole outcome (Post).
  TResultEvent AResultEvent;
  TPostOutcomeEvent OnOutcome;
  // What went out, but not as asked, for the outcome (filled by the worker).
  std::vector<std::string> Warnings;

  std::mutex M;
  std::condition_variable Cv;
  // Guarded by M: the state of the current hand-off, which one it is (work of an earlier one
  // that the host runs late does nothing), and whether StopPosting asked to drop every hand-off.
  THandOff State = hoDone;
  std::uint64_t Current = 0;
  bool CancelRequested = false;

  // Runs the work of hand-off Gen unless it was cancelled or is not the current one, then (for
  // the delivery) ends Busy(), and wakes the worker. Never throws: an exception of the host's
  // handler ends that work without any report. Touches the client only while the state says
  // running, during which StopPosting (through the worker it joins) cannot let the client go.
  void Run(std::uint64_t Gen, const std::function<void()>& Work, bool EndsPost) {
    {
      std::lock_guard<std::mutex> Lock(M);
      if (State != hoPending || Gen != Current)
        return;
      State = hoRunning;
    }
    try {
      Work();
    } catch (...) {
    }
    if (EndsPost)
      Client->FBusy.store(false, std::memory_order_release);
    {
      std::lock_guard<std::mutex> Lock(M);
      State = hoDone;
    }
    Cv.notify_all();
  }

  // Drops the hand-off that has not begun and every later one. Gives false when one runs.
  bool Cancel() {
    bool Cancelled = false;
    {
      std::lock_guard<std::mutex> Lock(M);
      CancelRequested = true;
      if (State == hoPending)
        State = hoCancelled;
      Cancelled = State != hoRunning;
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
  FPostWarnings.clear();

  auto Task = std::make_shared<TPostTask>();
  Task->Text = Text;
  Task->FileName = FileName;
  Task->Client = this;
  Task->AResultEvent = std::move(AResultEvent);

  FHTTPProc = hpAuth_v2;
  if (Text.empty() || !Task->AResultEvent) {
    // Nothing starts, so no result event comes: the host learns why from LastError.
    RefuseBeforeStart(Text.empty() ? kEmptyTweetText : kNoResultEvent);
    return;
  }
  StartPost(std::move(Task));
}

void TQuillot2::RefuseBeforeStart(const std::string& Why, TErrorCode Code) {
  try {
    LogHttpError("TQuillot2.PostTweet: ", Why, Code);
  } catch (...) {
    // Only the error log itself can fail here; LastError holds the reason all the same.
  }
}

bool TQuillot2::Post(const TPostRequest& Request, TPostOutcomeEvent OnOutcome) {
  TPostOutcome Refused;
  if (Busy() || FPost->Closing.load(std::memory_order_acquire)) {
    // The running post owns LastError: this call leaves it alone.
    Refused.Code = {eoPostTweet, ekOther, 0};
    Refused.Message = "another post is under way; nothing was sent";
    if (OnOutcome)
      OnOutcome(Refused);
    return false;
  }
  ClearLastError();
  FPostedMediaIds.clear();
  FHTTPProc = hpAuth_v2;

  TPostRequestCheck Check = CheckPostRequest(Request);
  if (!OnOutcome)
    Check = {peEmpty, kNoResultEvent, -1};
  if (!Check) {
    const TPostRequestError E = Check.Error;
    const bool FileRule = E == peFileUnreadable || E == peNotMedia || E == peTooLarge;
    RefuseBeforeStart(Check.Message, {FileRule ? eoUploadImage_v2 : eoPostTweet,
                                      FileRule ? ekLocalFile : ekBadRequest, 0});
    Refused.Code = LastErrorCode();
    Refused.Message = FailureMessage(Refused.Code, LastError());
    if (OnOutcome)
      OnOutcome(Refused);
    return false;
  }

  auto Task = std::make_shared<TPostTask>();
  Task->Refusal = Check;
  Task->Request = Request;
  Task->Client = this;
  Task->OnOutcome = std::move(OnOutcome);
  StartPost(std::move(Task));
  return true;
}

void TQuillot2::PostTweet(const TPostRequest& Request, TResultEvent AResultEvent) {
  if (Busy() || FPost->Closing.load(std::memory_order_acquire))
    return;
  ClearLastError();
  FPostedMediaIds.clear();
  FPostWarnings.clear();

  auto Task = std::make_shared<TPostTask>();
  // The files are looked at here, before anything is handed over: a request that breaks a rule
  // goes through the worker only to deliver its failure as any other failure is delivered.
  Task->Refusal = CheckPostRequest(Request);
  Task->Request = Request;
  Task->Client = this;
  Task->AResultEvent = std::move(AResultEvent);

  FHTTPProc = hpAuth_v2;
  if (!Task->AResultEvent)
    return;
  StartPost(std::move(Task));
}

void TQuillot2::StartPost(std::shared_ptr<TPostTask> Task) {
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

// Hands Work to the host's main thread (RunOnMainThread; without one it runs here) and waits until
// it ran or was dropped (the client is being destroyed, or the host could not take it). EndsPost:
// the delivery, whose end ends Busy(). Gives true when the work ran.
bool TQuillot2::HandToMain(const std::shared_ptr<TPostTask>& Task, std::function<void()> Work,
                           bool EndsPost) {
  std::uint64_t Gen;
  {
    std::lock_guard<std::mutex> Lock(Task->M);
    if (Task->CancelRequested)
      return false;
    Task->State = TPostTask::hoPending;
    Gen = ++Task->Current;
  }
  bool Handed = false;
  if (!FPost->Closing.load(std::memory_order_acquire)) {
    if (!RunOnMainThread) {
      Task->Run(Gen, Work, EndsPost);
      Handed = true;
    } else {
      try {
        RunOnMainThread([Task, Gen, Work, EndsPost] { Task->Run(Gen, Work, EndsPost); });
        Handed = true;
      } catch (...) {
        // The host could not take the work: drop it (unless it already began).
      }
    }
  }
  std::unique_lock<std::mutex> Lock(Task->M);
  if (!Handed && Task->State == TPostTask::hoPending)
    Task->State = TPostTask::hoCancelled;
  Task->Cv.wait(Lock, [&] {
    return Task->State == TPostTask::hoDone || Task->State == TPostTask::hoCancelled;
  });
  return Task->State == TPostTask::hoDone;
}

// The worker. Every step is guarded so that the result always reaches the delivery (the empty
// text after a failure) unless the client is being destroyed, in which case the remaining
// requests are skipped and the delivery is dropped.
void TQuillot2::RunPost(std::shared_ptr<TPostTask> Task) {
  auto Closing = [this] { return FPost->Closing.load(std::memory_order_acquire); };
  bool Stopped = false;  // the post fails before its tweet
  // The post's requests (its uploads, their status and alt texts, the tweet) share one
  // connection, which closes before the delivery unless the host holds it for the next post.
  struct THold {
    TQuillot2& C;
    explicit THold(TQuillot2& Client) : C(Client) { C.FConnectionHolds.fetch_add(1); }
    ~THold() {
      C.FConnectionHolds.fetch_sub(1);
      C.EndConnectionUse();
    }
  };
  std::optional<THold> Hold(std::in_place, *this);

  // 0. A post request that breaks a rule sends nothing; its error-log line gives the rule.
  if (Task->Request && !Task->Refusal) {
    Stopped = true;
    const TPostRequestError E = Task->Refusal.Error;
    const bool FileRule = E == peFileUnreadable || E == peNotMedia || E == peTooLarge;
    RefuseBeforeStart(Task->Refusal.Message, {FileRule ? eoUploadImage_v2 : eoPostTweet,
                                              FileRule ? ekLocalFile : ekBadRequest, 0});
  }

  // 1. Refresh tokens that are too old (a zero date, never obtained, is always too old), when
  //    there is a bearer token to renew and a refresh token to renew it with. New tokens reach
  //    the host before anything else is sent: the service has let the old refresh token go, and
  //    a program stopped during the upload must not keep only that one.
  TRefreshOutcome How = rfFailed;
  if (!Closing() && RefreshWhenOld(How)) {
    const bool Forget = How == rfTokenRefused;
    if (How == rfTaken || Forget) {
      HandToMain(
          Task,
          [this, Forget] {
            if (Forget && FAuthStateChanged)
              FAuthStateChanged(osNoneAuthorized, av20);
            if (FSetJsonEvent_v2)
              FSetJsonEvent_v2(v2_Tokens());
          },
          false);
    }
    // A refused refresh ends the post: the bearer it was to replace is about to expire or gone.
    // Other failures (no answer, the service unwell) leave the bearer held, which may still serve.
    Stopped = How == rfRefused || How == rfTokenRefused;
  }

  // 2. The credentials of this post, chosen with the scopes the refresh may just have granted.
  TPostPlan Plan;
  if (!Stopped && !Closing())
    Plan = PlanPost({HoldsBearer_v2(), HasScope(v2_Scopes, "media.write"), HoldsOAuth1()},
                    Task->Request ? !Task->Request->Media.empty() : !Task->FileName.empty(),
                    UseApi11Upload && !Task->Request);

  // 3. The image; an empty media id posts the text alone. A failed API 2.0 upload posts nothing,
  //    so that no tweet goes out without the image it was meant to carry.
  std::string MediaId;
  std::string Note;
  bool UploadFailed = false;
  if (!Stopped && !Closing() && !Task->FileName.empty() && Plan.Tweet != acNone) {
    try {
      switch (Plan.Upload) {
        case upApi20:
          FMediaCredentials = Plan.Media;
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

  // 3'. The media of a post request, each through API 2.0 with its alt text. With no credential
  //     that may upload them the post ends here: its tweet would go out without them.
  std::vector<std::string> MediaIds;
  if (Task->Request && !Stopped && !Closing() && Plan.Tweet != acNone &&
      !Task->Request->Media.empty()) {
    try {
      FMediaCredentials = Plan.Upload == upApi20 ? Plan.Media : acNone;
      UploadFailed = !UploadPostMedia(*Task->Request, MediaIds);
    } catch (...) {
      UploadFailed = true;
    }
  }

  // 4. The tweet; a note on the image goes ahead of the answer. Without any credential nothing is
  //    sent, and the error-log line says which sign-in is missing.
  std::string Response;
  if (!Stopped && !Closing() && !UploadFailed) {
    try {
      if (Task->Request)
        Response =
            SendTweet_v2(TweetBody(*Task->Request, MediaIds), Task->Request->Text, Plan.Tweet);
      else
        Response = DoPostTweet_v2(Task->Text, MediaId, Plan.Tweet);
    } catch (...) {
      Response.clear();
    }
    if (!Response.empty())
      Response.insert(0, Note);
  }

  FPostedMediaIds = Response.empty() ? std::vector<std::string>() : MediaIds;
  Hold.reset();

  // 5. The delivery: the answer, or the whole outcome.
  std::function<void()> Delivery;
  if (Task->OnOutcome) {
    TPostOutcome Outcome;
    Outcome.Answer = Response;
    Outcome.TweetId = PostedTweetId(Response);
    if (!Response.empty())
      Outcome.MediaIds = MediaIds;
    Outcome.Code = LastErrorCode();
    Outcome.Message = FailureMessage(Outcome.Code, LastError());
    Outcome.Warnings = Task->Warnings;
    Delivery = [Task, Outcome = std::move(Outcome)] { Task->OnOutcome(Outcome); };
  } else {
    Delivery = [Task, Response] { Task->AResultEvent(Response); };
  }
  const bool Delivered = !Closing() && HandToMain(Task, std::move(Delivery), true);

  // 6. End. A dropped delivery ends Busy() here; a delivery that ran has ended it already.
  {
    std::lock_guard<std::mutex> Lock(FPost->Lock);
    if (FPost->Task == Task)
      FPost->Task.reset();
  }
  if (!Delivered)
    FBusy.store(false, std::memory_order_release);
}

bool TQuillot2::RefreshWhenOld(TRefreshOutcome& Outcome) {
  if (!HoldsBearer_v2() || v2_RefreshToken.empty() ||
      !(v2_RefreshedAt == 0 || v2_RefreshedAt + kTokenAgeLimitMs < NowLocal()))
    return false;
  Outcome = rfFailed;
  try {
    DoRefreshTokens_v2(&Outcome);
  } catch (...) {
    // Only the error log itself can fail here.
  }
  // A refresh token the service calls invalid is dead: API 2.0 needs a new sign-in, and the
  // files should say so rather than keep it. The keys stay.
  if (Outcome == rfTokenRefused) {
    v2_BearerToken.clear();
    v2_RefreshToken.clear();
    v2_AuthState = osNoneAuthorized;
  }
  return true;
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
  return DoPostTweet_v2(Text, MediaId, acBearer);
}

std::string TQuillot2::DoPostTweet_v2(const std::string& Text, const std::string& MediaId,
                                      TApiCredentials Credentials) {
  // TTweet, or TTweetwMedia with exactly one media id; written compactly.
  std::string Body = "{\"text\":" + JsonQuoteTweet(Text);
  if (!MediaId.empty())
    Body += ",\"media\":{\"media_ids\":[" + JsonQuoteTweet(MediaId) + "]}";
  Body += "}";
  return SendTweet_v2(Body, Text, Credentials);
}

std::string TQuillot2::SendTweet_v2(const std::string& Body, const std::string& Text,
                                    TApiCredentials Credentials) {
  std::string Result;

  // A failed request leaves the result empty; a failed "Twitter.log" append keeps the answer
  // already read, also when its error line cannot be written either (a full disk): the tweet
  // exists, and the host must learn its id (LastError() names the failure all the same).
  try {
    RunRequest(rkPostTweet_v2, [&](THttpClient& Http) {
      TRequestSettings& R = Http.Request;
      R.AcceptEncoding.clear();
      AuthorizeApi20(Http, Credentials);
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

// In: a checked post request. Out: the media ids in the order of its files; false at the first
// upload that failed (its error-log line written; a cancelled one fails so), or when the client
// closes, with the remaining files not sent.
bool TQuillot2::UploadPostMedia(const TPostRequest& Request, std::vector<std::string>& Ids) {
  Ids.clear();
  for (std::size_t I = 0; I < Request.Media.size(); ++I) {
    if (FPost->Closing.load(std::memory_order_acquire))
      return false;
    bool Failed = false;
    std::string Id = UploadMedia_v2(Request.Media[I], I, Failed);
    if (Failed || Id.empty())
      return false;
    Ids.push_back(std::move(Id));
  }
  return true;
}

}  // namespace quillot2
