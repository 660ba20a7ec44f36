// tquillot2 post: a tweet through API 2.0, with an image uploaded first when one is given; the
// client's worker hands its delivery step to this program's main thread.
#include <unistd.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "CommandParts.h"
#include "Commands.h"
#include "FileUtil.h"
#include "JsonOut.h"
#include "Messages.h"
#include "Output.h"
#include "PostReport.h"
#include "Terminal.h"
#include "TokenFiles.h"
#include "UserFolder.h"
#include "log/FileLog.h"
#include "media/MediaFile.h"
#include "post/PostBody.h"
#include "post/PostRequest.h"
#include "util/Utf8.h"

namespace quillot2::cli {

using namespace session;

namespace {

// The most a tweet's text read from standard input or a file may have: far above the longest post
// the service takes, far below what would hurt.
constexpr std::size_t kMaxTextOctets = 1 << 20;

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
  // Runs handed-over work until the client is no longer busy. The post's delivery ends Busy() on
  // this thread, so the wait ends with the work that ends the post; the bound only covers a
  // delivery the client dropped (it is being destroyed), which hands nothing over.
  void RunUntilIdle(const TQuillot2& Client) {
    while (Client.Busy()) {
      std::deque<std::function<void()>> Now;
      {
        std::unique_lock<std::mutex> Lock(FMutex);
        FCv.wait_for(Lock, std::chrono::seconds(1), [&] { return !FWork.empty(); });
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

// The tweet's text: the word after "post", standard input for "-", or the file --file names.
// Line ends at the end of what was read are dropped ("echo text |" and an editor's last line
// end are no part of the tweet). Gives kExitOk, or the status of the failure told.
int TweetText(const TArguments& A, std::string& Text) {
  if (A.Words.empty() && !A.HasFile)
    return kExitOk;  // media alone
  const bool FromInput = !A.HasFile && A.Words[0] == "-";
  if (!A.HasFile && !FromInput) {
    Text = A.Words[0];
    return kExitOk;
  }
  const std::string From = FromInput ? std::string("standard input") : A.File;
  try {
    if (FromInput) {
      if (InputIsTerminal())
        Say("Type the tweet, then Ctrl-D on a line of its own:");
      if (!ReadAllInput(Text, kMaxTextOctets))
        return Usage("post: standard input holds more than " + std::to_string(kMaxTextOctets) +
                         " octets; nothing posted",
                     "post");
    } else {
      const std::string Why = CheckReadableFile(A.File, false);
      if (!Why.empty())
        return Usage("--file: cannot read " + A.File + ": " + Why + "; nothing posted", "post");
      Text = fileutil::ReadSmallFile(A.File, kMaxTextOctets).value_or("");
    }
  } catch (const std::exception& E) {
    return Usage(std::string("post: ") + E.what() + "; nothing posted", "post");
  }
  while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r'))
    Text.pop_back();
  if (Text.empty())
    return Usage("post: " + From + " holds no text; nothing posted", "post");
  if (!IsValidUtf8(Text))
    return Usage("post: " + From + " is not UTF-8 text; nothing posted", "post");
  return kExitOk;
}

// Ends a post that a signal cancelled, saying what became of it: the tweet's id when it exists
// (on standard output, as after a post), else whether its request had gone out.
[[noreturn]] void EndInterruptedPost(TInterruptWatch& Watch, const TQuillot2& Client,
                                     const std::string& Id, const std::string& TokensLost) {
  const TErrorCode Code = Client.LastErrorCode();
  if (!Id.empty())
    WriteResult(Printable(Id));
  Say("tquillot2: " + StoppedPostText("interrupted", Printable(Id),
                                      Code.Operation == eoPostTweet && Code.RequestSent));
  if (!TokensLost.empty())
    Say("tquillot2: " + TokensLost);
  Watch.EndAsInterrupted();
}

// What the post's media are called in its messages: the kind of its first file (a post carries
// images, or one GIF, or one video), "image" when it cannot be told.
std::string MediaNoun(const TArguments& A) {
  if (A.Media.empty())
    return "image";
  try {
    const TMediaFile File(A.Media[0].File);
    if (const TMediaKind* Kind = File.Kind())
      return MediaClassName(Kind->Class);
  } catch (const std::exception&) {
    // The upload says what is wrong with the file.
  }
  return "image";
}

}  // namespace

std::string ProgressText(const TPostProgress& P) {
  TPostProgress Shown = P;
  Shown.FileName = Printable(P.FileName);
  return PostProgressText(Shown);
}

namespace {

// Shows a post's upload on standard error while it is a terminal, on one line that each event
// rewrites: "uploading clip.mp4 12.0/48.3 MiB, 2.4 MiB/s, 15 s left", then "processing 40%".
class TProgressLine {
 public:
  TProgressLine() : FShown(::isatty(2) == 1) {}
  ~TProgressLine() { End(); }
  bool Shown() const { return FShown; }
  void Show(const TPostProgress& P) {
    const std::string Text = ProgressText(P);
    std::fputs(("\r" + Text + "\x1b[K").c_str(), stderr);
    std::fflush(stderr);
    FDirty = true;
  }
  void End() {
    if (FDirty)
      std::fputs("\r\x1b[K", stderr);
    FDirty = false;
  }

 private:
  bool FShown;
  bool FDirty = false;
};

// Writes the tokens a refresh brought to the folder as soon as the client hands them over (the
// service has already let the old refresh token go); a write that fails leaves its reason in
// Error and sets Refreshed all the same, for the post's report.
void StoreRefreshedTokens(TQuillot2& Client, TTokenFolder& Folder, std::string& Error,
                          bool& Refreshed) {
  Client.SetJsonEvent_v2([&Folder, &Error, &Refreshed](const std::string& Json) {
    Refreshed = true;
    try {
      Folder.Write(TTokens_v2(Json));
    } catch (const std::exception& E) {
      Error = E.what();
    }
  });
}

// A client that posts for this program. The watch comes first, so that a signal from the client's
// making on cancels the post; the worker's delivery runs on this thread (Main); the tokens a
// refresh brings reach the folder at once. The client goes first, while what it hands work or
// tokens to still lives.
struct TPostingClient {
  TPostingClient(const TArguments& A, TTokenFolder& Folder)
      : Made(MakeClient(A, Folder)), Client(*Made) {
    Client.RunOnMainThread = [this](std::function<void()> Work) { Main.Put(std::move(Work)); };
    StoreRefreshedTokens(Client, Folder, TokenWriteError, Refreshed);
  }
  TInterruptWatch Watch;
  std::string TokenWriteError;  // why the tokens of a refresh could not be stored
  bool Refreshed = false;
  TMainQueue Main;
  TClientPtr Made;
  TQuillot2& Client;
};

// Ends a command that found no sign-in to send with; Nothing: "nothing posted", ...
int NoSignIn(const TTokenFolder& Folder, const std::string& Nothing) {
  return FailWith(kExitSignIn, "neither API 2.0 nor API 1.1 is signed in: " + Folder.Folder() +
                                   " holds no tokens; " + Nothing +
                                   ": sign in with tquillot2 login v2 (or tquillot2 login v1), "
                                   "or name the folder that holds them with --dir or " +
                                   kUserFolderVariable);
}

// Ends a post whose files (named by Option) no sign-in may upload.
int NoUpload(const TTokenFolder& Folder, const std::string& Option) {
  return FailWith(kExitSignIn,
                  Option + " needs the scope media.write or API 1.1, and " + Folder.Folder() +
                      " holds neither; nothing posted: sign in with tquillot2 login v2 "
                      "(whose default scopes include media.write) or tquillot2 login v1");
}

}  // namespace

int Post(const TArguments& A, TTokenFolder& Folder) {
  const std::string& Cmd = A.Command;  // "post", or "edit" (A.EditOf set)
  std::string Text;
  if (const int Failed = TweetText(A, Text))
    return Failed;
  TPostRequest Request{Text, {}, A.ReplyTo, A.QuoteId};
  for (const auto& M : A.Media)
    Request.Media.push_back({M.File, M.Alt});
  Request.PollOptions = A.PollOptions;
  if (!A.PollOptions.empty())
    Request.PollMinutes = A.HasPollMinutes ? A.PollMinutes : kDefaultPollMinutes;
  Request.ReplySettings = A.ReplySettings;
  Request.CommunityId = A.CommunityId;
  Request.EditOf = A.EditOf;
  // One --image with text alone goes the way a post with one image always went (API 1.1's upload
  // when asked for); anything more is a post request, checked here before anything is sent.
  const bool AsRequest = A.HasAlt || A.HasReplyTo || A.HasQuote || A.Media.size() > 1 ||
                         Text.empty() || (A.Media.size() == 1 && !A.Media[0].FromImage) ||
                         !Request.PollOptions.empty() || !Request.ReplySettings.empty() ||
                         !Request.CommunityId.empty() || !Request.EditOf.empty();
  // The text as the service counts it. Over the limit of every account, only an account that may
  // post long texts takes it: --long says so, else the service is asked below, before any file
  // goes up (a video of 500 MB is not to be sent for a tweet the service would refuse).
  const std::size_t Length = WeightedLength(Text);
  const bool AskLong = Length > kTextLimit && !A.Long && Length <= kLongTextLimit;
  Request.LongText = A.Long || AskLong;
  const TPostRequestCheck Check = AsRequest ? CheckPostRequest(Request) : TPostRequestCheck();
  if (!Check)
    return Usage(Cmd + ": " + Check.Message + "; nothing posted", Cmd);
  if (!AsRequest && Length > (A.Long ? kLongTextLimit : kTextLimit) && !AskLong)
    return Usage(Cmd + ": " + TextTooLongMessage(Length, A.Long ? kLongTextLimit : kTextLimit) +
                     "; nothing posted",
                 Cmd);
  const bool HasMedia = !A.Media.empty();
  // The credentials the client will choose (API 2.0's bearer, else API 1.1's OAuth 1.0a).
  const TPostPlan Plan = PostPlan(Folder.V1(), Folder.V2(), HasMedia);
  if (Plan.Tweet == acNone)
    return NoSignIn(Folder, "nothing posted");
  // Files need a sign-in that may upload them, whichever option named them.
  if (AsRequest && HasMedia && Plan.Upload == upNone)
    return NoUpload(Folder, "--media");
  if (A.HasImage && !AsRequest) {
    const std::string Why = CheckReadableFile(A.Image, true);
    if (!Why.empty())
      return Usage("--image: cannot read " + A.Image + ": " + Why + "; nothing posted", "post");
    if (Plan.Upload == upNone)
      return NoUpload(Folder, "--image");
  }
  // Whether the account may post the long text: one question to the service, nothing posted.
  if (AskLong) {
    const auto Asking = MakeClient(A, Folder);
    const TAccount Account = Asking->GetAccount(Plan.Tweet == acBearer ? av20 : av11);
    if (!Account.MayPostLongTexts())
      return Usage(
          Cmd + ": " + TextTooLongMessage(Length, kTextLimit) + "; nothing posted" +
              (Account.Known() ? " (@" + Account.Username + " may post up to " +
                                     std::to_string(kTextLimit) + ")"
                               : " (--long posts it when the account may post longer texts)"),
          Cmd);
  }
  const std::size_t Limit = Request.LongText ? kLongTextLimit : kTextLimit;
  if (A.DryRun) {
    // Every check passed: tell what would go, send nothing.
    if (!A.Json) {
      std::fputs(("the post would go: the text counts " + std::to_string(Length) + " of " +
                  std::to_string(Limit) + " characters\n")
                     .c_str(),
                 stdout);
      return kExitOk;
    }
    std::vector<std::string> Files;
    for (const auto& M : A.Media)
      Files.push_back(M.File);
    TJsonObject Json;
    Json.Bool("dry_run", true)
        .Int("weighted_length", static_cast<std::int64_t>(Length))
        .Int("limit", static_cast<std::int64_t>(Limit))
        .Str("signed_with", Plan.Tweet == acBearer ? "OAuth 2.0" : "OAuth 1.0a")
        .Strs("media", Files);
    if (!Request.EditOf.empty())
      Json.Str("edits", Request.EditOf);
    std::fputs((Json.Text() + "\n").c_str(), stdout);
    return kExitOk;
  }

  if (const int Failed = TakeFolder(A, Folder, nullptr))
    return Failed;
  // From here a signal cancels the post (the relay below); the run then ends as interrupted.
  TPostingClient P(A, Folder);
  TQuillot2& Client = P.Client;
  const std::string& TokenWriteError = P.TokenWriteError;
  std::string Response;
  bool Delivered = false;
  {
    const TInterruptRelay Relay(P.Watch, [&Client] { Client.Cancel(); });
    TProgressLine Progress;
    if (Progress.Shown())
      Client.Progress([&Progress](const TPostProgress& P) { Progress.Show(P); });
    auto Deliver = [&](const std::string& R) {
      Response = R;
      Delivered = true;
    };
    if (AsRequest)
      Client.PostTweet(Request, Deliver);
    else
      Client.PostTweet(Text, A.HasImage ? A.Image : std::string(), Deliver);
    P.Main.RunUntilIdle(Client);
  }
  const std::string Last = Client.LastError();
  const TErrorCode Code = Client.LastErrorCode();
  // The service has already let the old refresh token go.
  const std::string TokensLost = "the refreshed tokens could not be stored (" + TokenWriteError +
                                 "): make the folder writable; should the next post be refused, "
                                 "sign in again with tquillot2 login v2";
  if (P.Watch.Pending())
    EndInterruptedPost(P.Watch, Client, Delivered ? PostedTweetId(Response) : std::string(),
                       TokenWriteError.empty() ? std::string() : TokensLost);
  if (!Delivered || Response.empty()) {
    if (!TokenWriteError.empty())
      Say("tquillot2: " + TokensLost);
    return FailWithLastError(Client, Folder, "the tweet was not posted: try again",
                             {true, MediaNoun(A)});
  }
  // A line ahead of the answer: the image could go up by no path the sign-ins allow (the
  // scopes a refresh granted may be fewer than the file said).
  const bool ImageLeftOut = Response.rfind(kImageNotUploaded, 0) == 0;
  if (ImageLeftOut)
    Response.erase(0, Response.find('\n') + 1);
  const std::string Id = PostedTweetId(Response);
  if (Id.empty())
    return Fail(
        "the service's answer holds no tweet id; whether the tweet went out is not "
        "known: look at the account before posting again (the answer is in " +
        Folder.PathOf(kTrafficLogFile) + ")");

  // What went wrong besides, told by the error-log line the client wrote last: the image's (the
  // tweet went out without it), the tweet log's (the answer came, the line was not written) or
  // the refresh's (the tokens held still served).
  const bool ImageFailed =
      A.HasImage && !AsRequest && (Code.Operation == eoUploadImage || ImageLeftOut);
  const bool LogFailed = Code.Operation == eoPostTweet;
  int Exit = kExitOk;
  if (!TokenWriteError.empty()) {
    Say("tquillot2: the tweet went out, but " + TokensLost);
    Exit = kExitNotStored;
  }
  // The diagnostic logs: the tweet is out, but the user is to learn that its record is missing.
  if (TellLogFailures(Client, Folder, "the tweet went out, but ") > 0)
    Exit = kExitNotStored;
  if (LogFailed) {
    Say("tquillot2: the tweet went out, but " + Folder.PathOf(kTweetLogFile) +
        " could not be written (" + ReadClientError(Code, Last).Detail + ")");
    Exit = kExitNotStored;
  } else if (ImageFailed) {
    Say("tquillot2: the tweet went out without the image: " +
        (ImageLeftOut ? std::string(kImageNotUploaded)
                      : ExplainClientError(Code, Last, "", Folder.Folder()).Message));
    Exit = kExitFailed;
  } else if (!Last.empty() && Client.PostWarnings().empty()) {
    Say("tquillot2: note: " + ExplainClientError(Code, Last, "", Folder.Folder()).Message);
  }
  // What the post did other than asked (an alt text not taken); the last error-log line, if
  // any, is the first warning's.
  for (const std::string& Warning : Client.PostWarnings()) {
    Say("tquillot2: the tweet went out, but " + Warning);
    if (Exit == kExitOk)
      Exit = kExitNotStored;
  }

  // Written through while the watch of signals still lives (P): once it is gone, a signal ends
  // the run at once, and an id still in stdio's buffer would be lost.
  if (!A.Json) {
    WriteResult(Printable(Id));
    return Exit;
  }
  TJsonObject Json;
  Json.Str("id", Id)
      .Str("url", TweetAddress(Id))
      .Int("weighted_length", static_cast<std::int64_t>(Length))
      .Str("signed_with", Plan.Tweet == acBearer ? "OAuth 2.0" : "OAuth 1.0a")
      .Strs("scopes", SplitWords(Client.v2_Scopes));
  if (AsRequest && HasMedia) {
    Json.Strs("media_ids", Client.PostedMediaIds())
        .Str("media_signed_with", Plan.Media == acBearer ? "OAuth 2.0" : "OAuth 1.0a");
  } else if (A.HasImage) {
    TJsonObject Image;
    Image.Str("file", A.Image)
        .Bool("uploaded", !ImageFailed)
        .Str("through", Plan.Upload == upApi20 ? "API 2.0" : "API 1.1")
        .Str("signed_with", Plan.Media == acBearer ? "OAuth 2.0" : "OAuth 1.0a");
    Json.Obj("image", Image);
  }
  Json.Bool("tokens_refreshed", P.Refreshed)
      .Bool("files_written", Exit != kExitNotStored)
      .Str("folder", Folder.Folder())
      .Str("token_file", Folder.PathOf(kV2File))
      .Str("tweet_log", Folder.PathOf(kTweetLogFile));
  WriteResult(Json.Text());
  return Exit;
}

int Thread(const TArguments& A, TTokenFolder& Folder) {
  // The texts: the words, or one a line from standard input.
  std::vector<std::string> Texts;
  if (A.Words.size() == 1 && A.Words[0] == "-") {
    std::string Input;
    if (InputIsTerminal())
      Say("Type the posts, one a line, then Ctrl-D on a line of its own:");
    if (!ReadAllInput(Input, kMaxTextOctets))
      return Usage("thread: standard input holds more than " + std::to_string(kMaxTextOctets) +
                       " octets; nothing posted",
                   "thread");
    // NUL is no text: a binary file piped in is refused as a whole, not posted line by line.
    if (Input.find('\0') != std::string::npos)
      return Usage("thread: standard input holds a NUL octet, so it is no text; nothing posted",
                   "thread");
    // An editor's byte-order mark is no part of the first post.
    std::size_t At = Input.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    while (At < Input.size()) {
      std::size_t End = Input.find('\n', At);
      if (End == std::string::npos)
        End = Input.size();
      std::string Line = Input.substr(At, End - At);
      if (!Line.empty() && Line.back() == '\r')
        Line.pop_back();
      // Blank lines (spaces and tabs alone) stand between posts; they are none.
      if (Line.find_first_not_of(" \t\r") != std::string::npos)
        Texts.push_back(std::move(Line));
      At = End + 1;
    }
  } else {
    Texts = A.Words;
  }
  if (Texts.empty())
    return Usage("thread: standard input holds no text; nothing posted", "thread");
  if (!A.Media.empty() && A.Words.size() == 1 && A.Words[0] == "-")
    return Usage(
        "thread: --media goes after the text of its post, given as a word; nothing "
        "posted",
        "thread");
  // Each post with its files (those named after its text), the first replying to --reply-to
  // when given; every post is checked before the first goes out.
  std::vector<TPostRequest> Posts;
  for (std::size_t I = 0; I < Texts.size(); ++I) {
    if (Texts[I].empty() || !IsValidUtf8(Texts[I]))
      return Usage("thread: post " + std::to_string(I + 1) + " is empty or not UTF-8 text; " +
                       "nothing posted",
                   "thread");
    TPostRequest R{Texts[I], {}, I == 0 ? A.ReplyTo : std::string(), {}};
    for (const auto& M : A.Media)
      if (M.Post == I)
        R.Media.push_back({M.File, M.Alt});
    const TPostRequestCheck Check = CheckPostRequest(R);
    if (!Check)
      return Usage(
          "thread: post " + std::to_string(I + 1) + ": " + Check.Message + "; nothing posted",
          "thread");
    Posts.push_back(std::move(R));
  }
  const TPostPlan Plan = PostPlan(Folder.V1(), Folder.V2(), !A.Media.empty());
  if (Plan.Tweet == acNone)
    return NoSignIn(Folder, "nothing posted");
  if (!A.Media.empty() && Plan.Upload == upNone)
    return NoUpload(Folder, "--media");
  if (const int Failed = TakeFolder(A, Folder, nullptr))
    return Failed;

  TPostingClient P(A, Folder);
  TQuillot2& Client = P.Client;
  // The thread's posts follow each other on one connection, closed when the thread ends.
  struct TConnectionHold {
    TQuillot2& C;
    explicit TConnectionHold(TQuillot2& Client) : C(Client) { C.HoldConnection(); }
    ~TConnectionHold() { C.ReleaseConnection(); }
  } Hold(Client);
  // Why the tweet log missed a post's line (the first post it missed), for the end.
  std::string TweetLogFailure;
  // Each post replies to the one before; its id goes to standard output as soon as it exists,
  // so that a thread stopped halfway leaves the ids of what went out.
  std::string Previous = A.ReplyTo;
  // With --json: the ids and addresses of what went out, once, at the end (also after a failure).
  std::vector<std::string> Ids, Urls;
  auto PrintJson = [&] {
    if (!A.Json)
      return;
    TJsonObject Json;
    Json.Strs("ids", Ids).Strs("urls", Urls);
    if (!A.ReplyTo.empty())
      Json.Str("reply_to", A.ReplyTo);
    std::fputs((Json.Text() + "\n").c_str(), stdout);
    std::fflush(stdout);
  };
  TProgressLine Progress;
  if (Progress.Shown())
    Client.Progress([&Progress](const TPostProgress& P) { Progress.Show(P); });
  for (std::size_t I = 0; I < Texts.size(); ++I) {
    std::string Response;
    {
      const TInterruptRelay Relay(P.Watch, [&Client] { Client.Cancel(); });
      TPostRequest Request = Posts[I];
      Request.ReplyTo = Previous;
      Client.PostTweet(Request, [&](const std::string& R) { Response = R; });
      P.Main.RunUntilIdle(Client);
      Progress.End();
    }
    const std::string Id = PostedTweetId(Response);
    const TErrorCode Code = Client.LastErrorCode();
    if (!Id.empty()) {
      if (!A.Json)
        WriteResult(Printable(Id));
      Ids.push_back(Id);
      Urls.push_back(TweetAddress(Id));
      Previous = Id;
      // The post went out, but its line in the tweet log was not written.
      if (TweetLogFailure.empty() && Code.Operation == eoPostTweet)
        TweetLogFailure = ReadClientError(Code, Client.LastError()).Detail;
    }
    // What went out, for a thread that stops after N posts.
    auto Went = [](std::size_t N) {
      return N == 0   ? std::string("nothing posted")
             : N == 1 ? std::string("post 1 went out (its id above)")
                      : "posts 1 to " + std::to_string(N) + " went out (their ids above)";
    };
    // Its tweet request went out and no answer with an id came back (none, or one that cannot be
    // read): the service may have taken it.
    const bool MayBePosted =
        Id.empty() && (!Response.empty() || (Code.Operation == eoPostTweet && Code.RequestSent));
    if (P.Watch.Pending()) {
      const std::string N = std::to_string(I + 1);
      std::string Said =
          "tquillot2: thread interrupted at post " + N + "; " + Went(Id.empty() ? I : I + 1);
      if (MayBePosted)
        Said += "; the request of post " + N +
                " went out, so it may have been posted: look at the account before posting again";
      Say(Said);
      PrintJson();
      P.Watch.EndAsInterrupted();
    }
    if (Id.empty()) {
      PrintJson();
      const std::string N = std::to_string(I + 1);
      // "nothing posted" would be untrue of a post that may have gone out.
      Say("tquillot2: the thread stopped at post " + N + " of " + std::to_string(Texts.size()) +
          (I > 0 || !MayBePosted ? "; " + Went(I) : std::string()));
      if (!Response.empty())
        return Fail("the service's answer to post " + N +
                    " holds no tweet id; it may have been posted: look at the account before "
                    "posting again (the answer is in " +
                    Folder.PathOf(kTrafficLogFile) + ")");
      return FailWithLastError(Client, Folder, "post " + N + " was not posted: try again");
    }
  }
  PrintJson();
  int Exit = kExitOk;
  if (TellLogFailures(Client, Folder, "the thread went out, but ") > 0)
    Exit = kExitNotStored;
  if (!TweetLogFailure.empty()) {
    Say("tquillot2: the thread went out, but " + Folder.PathOf(kTweetLogFile) +
        " could not be written (" + TweetLogFailure + ")");
    Exit = kExitNotStored;
  }
  if (!P.TokenWriteError.empty()) {
    Say("tquillot2: the thread went out, but the refreshed tokens could not be stored (" +
        P.TokenWriteError + ")");
    Exit = kExitNotStored;
  }
  return Exit;
}

int Delete(const TArguments& A, TTokenFolder& Folder) {
  const std::string Id = TweetIdOf(A.Words[0]);
  const TPostPlan Plan = PostPlan(Folder.V1(), Folder.V2(), false);
  if (Plan.Tweet == acNone)
    return NoSignIn(Folder, "nothing deleted");
  // A refresh before the deletion writes the tokens.
  if (const int Failed = TakeFolder(A, Folder, nullptr))
    return Failed;
  TPostingClient P(A, Folder);
  TQuillot2& Client = P.Client;
  bool Deleted = false;
  {
    const TInterruptRelay Relay(P.Watch, [&Client] { Client.Cancel(); });
    Deleted = Client.DeleteTweet(Id);
  }
  if (!P.TokenWriteError.empty())
    Say("tquillot2: the refreshed tokens could not be stored (" + P.TokenWriteError +
        "): make the folder writable; should the next request be refused, sign in again with "
        "tquillot2 login v2");
  if (P.Watch.Pending()) {
    Say(std::string("tquillot2: interrupted; ") +
        (Deleted ? "the tweet was deleted"
                 : "whether the tweet was deleted is not known: look at the account"));
    P.Watch.EndAsInterrupted();
  }
  if (!Deleted)
    return FailWithLastError(Client, Folder, "the tweet was not deleted: try again");
  if (A.Json) {
    TJsonObject Json;
    Json.Str("id", Id).Str("url", TweetAddress(Id)).Bool("deleted", true);
    std::fputs((Json.Text() + "\n").c_str(), stdout);
  } else {
    std::fputs(("deleted " + TweetAddress(Id) + "\n").c_str(), stdout);
  }
  return P.TokenWriteError.empty() ? kExitOk : kExitNotStored;
}

}  // namespace quillot2::cli
