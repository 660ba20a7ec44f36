// tquillot2 post: a tweet through API 2.0, with an image uploaded first when one is given; the
// client's worker hands its delivery step to this program's main thread.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "CommandParts.h"
#include "Commands.h"
#include "JsonText.h"
#include "Output.h"

namespace quillot2::cli {

using namespace session;

namespace {

// The main thread's side of the post's delivery: the worker hands the work over here and this
// thread runs it, as a window's event loop would.
class TMainQueue {
 public:
  void Put(std::function<void()> Work) {
    {
      std::lock_guard<std::mutex> Lock(FMutex);
      FWork.push_back(std::move(Work));
    }
    FCv.notify_one();
  }
  // Runs handed-over work until the client is no longer busy.
  void RunUntilIdle(const TQuillot2& Client) {
    while (Client.Busy()) {
      std::deque<std::function<void()>> Now;
      {
        std::unique_lock<std::mutex> Lock(FMutex);
        FCv.wait_for(Lock, std::chrono::milliseconds(50), [&] { return !FWork.empty(); });
        Now.swap(FWork);
      }
      for (auto& Work : Now)
        Work();
    }
  }

 private:
  std::mutex FMutex;
  std::condition_variable FCv;
  std::deque<std::function<void()>> FWork;
};

// The id of the tweet a post's answer describes ({"data":{"id":...}}), "" when it holds none.
std::string TweetId(const std::string& Response) {
  rapidjson::Document Doc;
  std::string Id;
  if (ParseJson(Response, Doc) && Doc.IsObject() && Doc.HasMember("data") && Doc["data"].IsObject())
    TryGetJsonString(Doc["data"], "id", Id);
  return Id;
}

}  // namespace

int Post(const TArguments& A, TTokenFolder& Folder) {
  if (!Folder.V2().Authorized())
    return Usage("API 2.0 is not authorized: run tquillot2 login v2", "post");
  if (A.HasImage) {
    const std::string Why = CheckReadableFile(A.Image, true);
    if (!Why.empty())
      return Usage("--image: cannot read " + A.Image + ": " + Why + "; nothing posted", "post");
    if (UploadPath(Folder.V1(), Folder.V2()) == upNone)
      return Usage(
          "--image needs the scope media.write (tquillot2 login v2, whose default scopes "
          "include it) or API 1.1 (tquillot2 login v1); nothing posted",
          "post");
  }

  if (!Folder.Lock())
    return FolderInUse();
  const auto Made = MakeClient(A, Folder);
  TQuillot2& Client = *Made;
  TMainQueue Main;
  Client.RunOnMainThread = [&Main](std::function<void()> Work) { Main.Put(std::move(Work)); };
  std::string Response;
  bool Delivered = false;
  std::string TokenWriteError;
  Client.SetJsonEvent_v2([&](const std::string& Json) {
    try {
      Folder.Write(TTokens_v2(Json));
    } catch (const std::exception& E) {
      TokenWriteError = E.what();
    }
  });
  Client.PostTweet(A.Words[0], A.HasImage ? A.Image : std::string(), [&](const std::string& R) {
    Response = R;
    Delivered = true;
  });
  Main.RunUntilIdle(Client);
  const std::string Last = Client.LastError();
  if (!TokenWriteError.empty())
    Fail("the refreshed tokens could not be stored: " + TokenWriteError);
  if (!Delivered || Response.empty())
    return FailWithLastError(Client, "the post failed");

  const std::string Id = TweetId(Response);
  if (Id.empty())
    return Fail("the service's answer holds no tweet id");
  std::fputs((Printable(Id) + "\n").c_str(), stdout);
  // The image's failure is told apart by its error-log line: the tweet went out without it.
  if (A.HasImage && Last.rfind("TQuillot2.UploadImage", 0) == 0)
    return Fail("the image was not uploaded, the tweet went out without it: " + Last);
  if (!Last.empty())
    Say("tquillot2: note: " + Last);
  return TokenWriteError.empty() ? kExitOk : kExitFailed;
}

}  // namespace quillot2::cli
