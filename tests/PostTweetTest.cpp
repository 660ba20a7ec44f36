// Tweet posting end to end against the loopback fake: the worker's steps (refresh, upload, tweet),
// the wire form of the tweet, the delivery on the host's main thread, the busy rule, failures, and
// destroying the client while a post runs.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FakeService.h"
#include "PostChecks.h"
#include "TestAccess.h"

namespace quillot2::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using namespace std::chrono_literals;

const char* const kTweetsPath = "/2/tweets";
const char* const kTokenPath = "/2/oauth2/token";
const char* const kUploadPath = "/1.1/media/upload.json";
const char* const kTweetAnswer = R"({"data":{"id":"1445880548472328192","text":"posted"}})";
const char* const kMediaAnswer =
    R"({"media_id":710511363345354753,"media_id_string":"710511363345354753"})";
const char* const kTokenAnswer =
    R"({"token_type":"bearer","expires_in":7200,"access_token":"bearer-new",)"
    R"("scope":"tweet.read tweet.write offline.access","refresh_token":"refresh-new"})";
constexpr std::int64_t kAgeLimitMs = 7000000;

// What the host saw of the deliveries, in order, and on which thread.
class Recorder {
 public:
  TResultEvent Callback(bool Throw = false) {
    return [this, Throw](const std::string& Response) {
      Add("result:" + Response);
      if (Throw)
        throw std::runtime_error("callback failed");
    };
  }
  TSetJsonEvent JsonHandler(bool Throw = false) {
    return [this, Throw](const std::string& Json) {
      Add("json:" + Json);
      if (Throw)
        throw std::runtime_error("handler failed");
    };
  }
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> L(M);
    return FEvents;
  }
  std::vector<std::thread::id> Threads() {
    std::lock_guard<std::mutex> L(M);
    return FThreads;
  }
  int Results() {
    std::lock_guard<std::mutex> L(M);
    int N = 0;
    for (const auto& E : FEvents)
      N += E.rfind("result:", 0) == 0;
    return N;
  }

 private:
  void Add(const std::string& Event) {
    std::lock_guard<std::mutex> L(M);
    FEvents.push_back(Event);
    FThreads.push_back(std::this_thread::get_id());
  }
  std::mutex M;
  std::vector<std::string> FEvents;
  std::vector<std::thread::id> FThreads;
};

// Polls Done for a while; false when it never held (a hang, reported instead of blocking).
bool WaitFor(const std::function<bool()>& Done) {
  for (int I = 0; I < 6000; ++I) {
    if (Done())
      return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

class PostTweetTest : public PostFixture {
 protected:
  void SetUp() override {
    PostFixture::SetUp();
    Client->SetJsonEvent_v2(Rec.JsonHandler());
    Fake.On(kTweetsPath, [](const RawRequest&) { return Answer::Json(kTweetAnswer, 201); });
    Fake.On(kTokenPath, [](const RawRequest&) { return Answer::Json(kTokenAnswer); });
    Fake.On(kUploadPath, [](const RawRequest&) { return Answer::Json(kMediaAnswer); });
  }

  // Pumps the main queue until N results were delivered and the post is over.
  bool Finish(int N = 1) {
    return Main.PumpUntil([&] { return Rec.Results() >= N && !Client->Busy(); });
  }

  std::vector<std::string> Paths() {
    std::vector<std::string> P;
    for (const auto& R : Fake.Requests())
      P.push_back(R.Path);
    return P;
  }

  std::string WriteFile(const std::string& Name, const std::string& Octets) {
    const std::string Path = Work.Path() + "/" + Name;
    std::ofstream(Path, std::ios::binary) << Octets;
    return Path;
  }

  void ExpectAllOnMainThread() {
    for (const auto& Id : Rec.Threads())
      EXPECT_EQ(Id, Main.Thread());
  }

  // One "HttpError.log" line, of the operation with this prefix.
  void ExpectOneErrorLine(const std::string& Prefix, const std::string& Fragment = "") {
    const std::string Log = Work.Read("HttpError.log");
    EXPECT_EQ(CountLines(Log), 1u) << Log;
    EXPECT_TRUE(IsErrorLogLine(Log, Prefix)) << Log;
    EXPECT_NE(Log.find(Fragment), std::string::npos) << Log;
  }

  Recorder Rec;
};

TEST_F(PostTweetTest, TextTweetGoesOutAsJsonWithTheBearerToken) {
  const std::string Text =
      "Say \"hi\" \\ back\r\nnext/line \xF0\x9F\x98\x80 \xE2\x80\xA8"
      "end";
  const std::string Expected = R"({"text":"Say \"hi\" \\ back\r\nnext/line )"
                               "\xF0\x9F\x98\x80"
                               R"( \u2028end"})";
  Client->FHTTPProc = hpNone;

  Client->PostTweet(Text, "", Rec.Callback());
  EXPECT_EQ(Client->FHTTPProc, hpAuth_v2);
  ASSERT_TRUE(Finish());

  const auto Requests = Fake.Requests();
  ASSERT_EQ(Requests.size(), 1u);
  const RawRequest& R = Requests[0];
  EXPECT_EQ(R.RequestLine, "POST /2/tweets HTTP/1.1");
  EXPECT_EQ(R.Header("Authorization"), "Bearer bearer-old");
  EXPECT_EQ(R.HeaderCount("Authorization"), 1);
  EXPECT_EQ(R.Header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(R.Header("Accept-Encoding"), "deflate, gzip, identity");
  EXPECT_EQ(R.Body, Expected);

  const std::string Response = kTweetAnswer + "\r\n"s;
  EXPECT_EQ(Rec.Events(), std::vector<std::string>{"result:" + Response});
  ExpectAllOnMainThread();
  // The record keeps the text's own line break; a one-line answer leaves an empty line.
  EXPECT_EQ(Work.Read("Twitter.log"), Text + " - " + Response + "\r\n");
  EXPECT_FALSE(Work.Exists("HttpError.log"));
  EXPECT_FALSE(Client->Busy());
}

class PostImageTest : public PostTweetTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(PostImageTest, UploadsSignedImageThenTweetsItsMediaId) {
  const std::string Path = WriteFile("image.png", GetParam());
  Client->UseApi11Upload = true;

  Client->PostTweet("with image", Path, Rec.Callback());
  ASSERT_TRUE(Finish());

  const auto Requests = Fake.Requests();
  ASSERT_EQ(Paths(), (std::vector<std::string>{kUploadPath, kTweetsPath}));
  const RawRequest& Upload = Requests[0];
  std::map<std::string, std::string> P;
  EXPECT_EQ(CheckOAuth1(Upload, kConsumerSecret, kTokenSecret, P), "");
  EXPECT_EQ(P["oauth_token"], kToken);
  const std::string Boundary = ExpectedBoundary(NowUtc.load());
  EXPECT_EQ(Upload.Header("Content-Type"), "multipart/form-data; boundary=" + Boundary);
  EXPECT_EQ(Upload.Body, MultipartBody(Boundary, "image.png", GetParam()));

  EXPECT_EQ(Requests[1].Header("Authorization"), "Bearer bearer-old");
  EXPECT_EQ(Requests[1].Body,
            R"({"text":"with image","media":{"media_ids":["710511363345354753"]}})");
  EXPECT_EQ(Rec.Events(), std::vector<std::string>{"result:"s + kTweetAnswer + "\r\n"});
  ExpectAllOnMainThread();
}

// A PNG signature alone, and one followed by octets that look like line ends and boundaries.
INSTANTIATE_TEST_SUITE_P(Files, PostImageTest,
                         ::testing::Values("\x89PNG\r\n\x1a\n"s,
                                           "\x89PNG\r\n\x1a\n\r\n\0\n\r\0\xff--\r\n"s));

struct UploadCase {
  std::string Label;
  bool V1Authorized;
  enum { NoFile, File, MissingFile } Given;
  int UploadStatus;  // 0: the upload is answered with a media id
  bool UploadSent;
};
void PrintTo(const UploadCase& C, std::ostream* Os) {
  *Os << C.Label;
}

class PostWithoutMediaTest : public PostTweetTest,
                             public ::testing::WithParamInterface<UploadCase> {};

TEST_P(PostWithoutMediaTest, PostsTheTextAlone) {
  const UploadCase& C = GetParam();
  Client->UseApi11Upload = true;
  if (!C.V1Authorized)
    Client->v1_AuthState = osNoneAuthorized;
  if (C.UploadStatus != 0) {
    Fake.On(kUploadPath, [&C](const RawRequest&) { return Answer::Json("{}", C.UploadStatus); });
  }
  const std::string Path = C.Given == UploadCase::File
                               ? WriteFile("photo.png", MediaOctets("png", 64))
                           : C.Given == UploadCase::MissingFile ? Work.Path() + "/gone.png"
                                                                : "";

  Client->PostTweet("text only", Path, Rec.Callback());
  ASSERT_TRUE(Finish());

  if (C.UploadSent) {
    EXPECT_EQ(Paths(), (std::vector<std::string>{kUploadPath, kTweetsPath}));
  } else {
    EXPECT_EQ(Paths(), std::vector<std::string>{kTweetsPath});
  }
  EXPECT_EQ(Fake.Requests().back().Body, R"({"text":"text only"})");
  // An image that no authorized API may upload is named in a line ahead of the answer.
  const std::string Note =
      C.V1Authorized || C.Given == UploadCase::NoFile
          ? ""
          : "image not uploaded: authorize API 2.0 with media.write, or API 1.1\r\n";
  EXPECT_EQ(Rec.Events(), std::vector<std::string>{"result:"s + Note + kTweetAnswer + "\r\n"});
  if (C.UploadStatus != 0) {
    ExpectOneErrorLine("TQuillot2.UploadImage: ", std::to_string(C.UploadStatus));
  } else {
    EXPECT_FALSE(Work.Exists("HttpError.log"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PostWithoutMediaTest,
    ::testing::Values(UploadCase{"V1NotAuthorized", false, UploadCase::File, 0, false},
                      UploadCase{"NoFile", true, UploadCase::NoFile, 0, false},
                      UploadCase{"MissingFile", true, UploadCase::MissingFile, 0, false},
                      UploadCase{"UploadFails", true, UploadCase::File, 500, true}),
    [](const auto& Info) { return Info.param.Label; });

struct AgeCase {
  std::string Label;
  bool Never;          // v2_RefreshedAt zero
  std::int64_t AgeMs;  // else: how old the tokens are
  bool Refreshes;
};
void PrintTo(const AgeCase& C, std::ostream* Os) {
  *Os << C.Label;
}

class RefreshBoundaryTest : public PostTweetTest, public ::testing::WithParamInterface<AgeCase> {};

TEST_P(RefreshBoundaryTest, RefreshesOnlyTokensOlderThanTheLimit) {
  const AgeCase& C = GetParam();
  Client->v2_RefreshedAt = C.Never ? 0 : NowLocal() - C.AgeMs;

  Client->PostTweet("tweet", "", Rec.Callback());
  ASSERT_TRUE(Finish());

  const std::string Result = "result:"s + kTweetAnswer + "\r\n";
  if (C.Refreshes) {
    EXPECT_EQ(Paths(), (std::vector<std::string>{kTokenPath, kTweetsPath}));
    EXPECT_EQ(Fake.Requests()[1].Header("Authorization"), "Bearer bearer-new");
    // The new tokens reach the host first, before anything else is sent.
    const auto Events = Rec.Events();
    ASSERT_EQ(Events.size(), 2u);
    EXPECT_EQ(Events[1], Result);
    EXPECT_EQ(Events[0].rfind("json:{", 0), 0u) << Events[0];
    EXPECT_NE(Events[0].find(R"("refresh_token":"refresh-new","bearer_token":"bearer-new")"),
              std::string::npos)
        << Events[0];
    EXPECT_EQ(Client->v2_RefreshedAt, NowLocal());
  } else {
    EXPECT_EQ(Paths(), std::vector<std::string>{kTweetsPath});
    EXPECT_EQ(Fake.Requests()[0].Header("Authorization"), "Bearer bearer-old");
    EXPECT_EQ(Rec.Events(), std::vector<std::string>{Result});
  }
  ExpectAllOnMainThread();
}

INSTANTIATE_TEST_SUITE_P(Ages, RefreshBoundaryTest,
                         ::testing::Values(AgeCase{"ExactlyAtTheLimit", false, kAgeLimitMs, false},
                                           AgeCase{"OneMillisecondOlder", false, kAgeLimitMs + 1,
                                                   true},
                                           AgeCase{"Never", true, 0, true}),
                         [](const auto& Info) { return Info.param.Label; });

TEST_F(PostTweetTest, FailedTweetGivesTheEmptyTextAndNoRecord) {
  Fake.On(kTweetsPath,
          [](const RawRequest&) { return Answer::Json(R"({"title":"Forbidden"})", 403); });

  Client->PostTweet("tweet", "", Rec.Callback());
  ASSERT_TRUE(Finish());

  EXPECT_EQ(Rec.Events(), std::vector<std::string>{"result:"});
  ExpectOneErrorLine("TQuillot2.DoPostTweet_v2: ", "403 Forbidden");
  EXPECT_FALSE(Work.Exists("Twitter.log"));
  ExpectAllOnMainThread();
}

// A bearer token holding a line break (set on the client directly; the readers refuse one at
// intake) never reaches the wire as a header of its own: the tweet is refused unsent.
TEST_F(PostTweetTest, TokenWithALineBreakIsNeverSentAsAHeader) {
  Client->v2_BearerToken = "bearer-old\r\nX-Injected: B";

  Client->PostTweet("tweet", "", Rec.Callback());
  ASSERT_TRUE(Finish());

  EXPECT_EQ(Rec.Events(), std::vector<std::string>{"result:"});
  ExpectOneErrorLine("TQuillot2.DoPostTweet_v2: ", "request header with a line break refused");
  EXPECT_TRUE(Paths().empty());
  EXPECT_EQ(Fake.ConnectionCount(), 0);
  EXPECT_EQ(Work.Read("HttpLog.txt").find("Injected"), std::string::npos);
  EXPECT_FALSE(Work.Exists("Twitter.log"));
}

// A tweet answered with an empty compressed body was posted: no failure, its record written.
TEST_F(PostTweetTest, EmptyCompressedAnswerIsAPostedTweet) {
  Fake.On(kTweetsPath, [](const RawRequest&) {
    Answer A;
    A.Raw = "HTTP/1.1 204 No Content\r\nContent-Encoding: gzip\r\nConnection: close\r\n\r\n";
    return A;
  });

  Client->PostTweet("tweet", "", Rec.Callback());
  ASSERT_TRUE(Finish());

  EXPECT_EQ(Rec.Events(), std::vector<std::string>{"result:"});
  EXPECT_FALSE(Work.Exists("HttpError.log")) << Work.Read("HttpError.log");
  EXPECT_EQ(Work.Read("Twitter.log"), "tweet - \r\n");
}

struct NothingCase {
  std::string Label;
  std::string Text;
  bool WithCallback;
};
void PrintTo(const NothingCase& C, std::ostream* Os) {
  *Os << C.Label;
}

class PostNothingTest : public PostTweetTest, public ::testing::WithParamInterface<NothingCase> {};

TEST_P(PostNothingTest, StartsNothingButTheNextPostRuns) {
  const NothingCase& C = GetParam();
  Client->FHTTPProc = hpNone;
  Client->PostTweet(C.Text, "", C.WithCallback ? Rec.Callback() : TResultEvent());
  EXPECT_EQ(Client->FHTTPProc, hpAuth_v2);
  EXPECT_FALSE(Client->Busy());
  // No event will come: the host reads why.
  EXPECT_EQ(Client->LastErrorCode(), (TErrorCode{eoPostTweet, ekBadRequest, 0}));
  if (C.Text.empty()) {
    EXPECT_NE(Client->LastError().find("the tweet text is empty"), std::string::npos);
  }

  // A sentinel post proves that the first one sent and delivered nothing.
  Client->PostTweet("sentinel", "", Rec.Callback());
  ASSERT_TRUE(Finish());
  ASSERT_EQ(Fake.RequestCount(), 1u);
  EXPECT_EQ(Fake.Requests()[0].Body, R"({"text":"sentinel"})");
  EXPECT_EQ(Rec.Results(), 1);
  EXPECT_EQ(Main.RunPending(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, PostNothingTest,
                         ::testing::Values(NothingCase{"EmptyText", "", true},
                                           NothingCase{"NoCallback", "text", false}),
                         [](const auto& Info) { return Info.param.Label; });

TEST_F(PostTweetTest, PostWhileBusyIsRefusedWithoutAnyEffect) {
  Recorder Second;
  Client->PostTweet("first", "", Rec.Callback());
  ASSERT_TRUE(Main.WaitQueued(1));  // the worker now waits in the hand-off
  EXPECT_TRUE(Client->Busy());

  Client->FHTTPProc = hpAUth_v1;
  Client->PostTweet("second", "", Second.Callback());
  EXPECT_EQ(Client->FHTTPProc, hpAUth_v1);
  EXPECT_TRUE(Client->Busy());

  ASSERT_TRUE(Finish());
  EXPECT_EQ(Rec.Results(), 1);
  EXPECT_EQ(Second.Results(), 0);
  EXPECT_EQ(Fake.RequestCount(), 1u);

  // Once delivered, the client takes the next post (and joins the finished worker).
  Client->PostTweet("third", "", Rec.Callback());
  ASSERT_TRUE(Finish(2));
  ASSERT_EQ(Fake.RequestCount(), 2u);
  EXPECT_EQ(Fake.Requests()[1].Body, R"({"text":"third"})");
  EXPECT_EQ(Rec.Results(), 2);
  EXPECT_EQ(Second.Results(), 0);
}

struct ThrowCase {
  std::string Label;
  bool InCallback;
  std::vector<std::string> Events;  // kinds in order
};
void PrintTo(const ThrowCase& C, std::ostream* Os) {
  *Os << C.Label;
}

class DeliveryThrowTest : public PostTweetTest, public ::testing::WithParamInterface<ThrowCase> {};

TEST_P(DeliveryThrowTest, EndsThePostQuietly) {
  const ThrowCase& C = GetParam();
  Client->v2_RefreshedAt = 0;  // the token event is due, ahead of the result
  Client->SetJsonEvent_v2(Rec.JsonHandler(!C.InCallback));

  Client->PostTweet("tweet", "", Rec.Callback(C.InCallback));
  ASSERT_TRUE(Finish());

  std::vector<std::string> Kinds;
  for (const auto& E : Rec.Events())
    Kinds.push_back(E.substr(0, E.find(':')));
  EXPECT_EQ(Kinds, C.Events);
  EXPECT_FALSE(Work.Exists("HttpError.log"));

  // The client goes on: the next post runs and is delivered once.
  Client->SetJsonEvent_v2(nullptr);
  Client->PostTweet("next", "", Rec.Callback());
  ASSERT_TRUE(Finish(2));
  EXPECT_EQ(Rec.Results(), 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, DeliveryThrowTest,
                         ::testing::Values(ThrowCase{"Callback", true, {"json", "result"}},
                                           ThrowCase{"TokenEvent", false, {"json", "result"}}),
                         [](const auto& Info) { return Info.param.Label; });

enum class Host { Queued, Blocking, None };
void PrintTo(Host H, std::ostream* Os) {
  *Os << (H == Host::Queued ? "Queued" : H == Host::Blocking ? "Blocking" : "None");
}

class DeliveryHostTest : public PostTweetTest, public ::testing::WithParamInterface<Host> {};

// The delivery runs where the host's hand-off runs it: on the pumping thread for a queue (also
// one that blocks the worker until it ran), on the worker when there is no hand-off.
TEST_P(DeliveryHostTest, DeliversOnceOnTheHostsThread) {
  if (GetParam() == Host::None)
    Client->RunOnMainThread = nullptr;
  if (GetParam() == Host::Blocking) {
    Client->RunOnMainThread = [this](std::function<void()> Work) {
      auto Ran = std::make_shared<std::promise<void>>();
      Main.Hook()([Work, Ran] {
        Work();
        Ran->set_value();
      });
      Ran->get_future().wait();
    };
  }
  Client->v2_RefreshedAt = 0;

  Client->PostTweet("tweet", "", Rec.Callback());
  ASSERT_TRUE(Finish());

  const auto Events = Rec.Events();
  ASSERT_EQ(Events.size(), 2u);
  EXPECT_EQ(Events[0].rfind("json:", 0), 0u);
  EXPECT_EQ(Events[1].rfind("result:", 0), 0u);
  const auto Threads = Rec.Threads();
  EXPECT_EQ(Threads[0], Threads[1]);
  if (GetParam() == Host::None) {
    EXPECT_NE(Threads[0], Main.Thread());
  } else {
    EXPECT_EQ(Threads[0], Main.Thread());
  }
}

INSTANTIATE_TEST_SUITE_P(Hosts, DeliveryHostTest,
                         ::testing::Values(Host::Queued, Host::Blocking, Host::None));

enum class Phase { Refresh, TokenHandOff, Upload, Tweet, HandOff, HandOffDropped };
void PrintTo(Phase P, std::ostream* Os) {
  static const char* const Names[] = {"Refresh", "TokenHandOff", "Upload",
                                      "Tweet",   "HandOff",      "HandOffDropped"};
  *Os << Names[static_cast<int>(P)];
}

class DestroyMidPostTest : public PostTweetTest, public ::testing::WithParamInterface<Phase> {};

// The client goes away while its post runs: no crash, no hang, no delivery, no record, and the
// requests that were still to come are not sent.
TEST_P(DestroyMidPostTest, NeitherCrashesNorHangs) {
  const Phase P = GetParam();
  auto Slow = [](const std::string& Body, std::chrono::milliseconds Delay) {
    Answer A = Answer::Json(Body);
    A.Delay = Delay;
    return A;
  };
  if (P == Phase::Refresh) {
    Client->v2_RefreshedAt = 0;
    Fake.On(kTokenPath, [Slow](const RawRequest&) { return Slow(kTokenAnswer, 10s); });
  }
  if (P == Phase::TokenHandOff)
    Client->v2_RefreshedAt = 0;
  if (P == Phase::Upload) {
    Client->UseApi11Upload = true;
    Fake.On(kUploadPath, [Slow](const RawRequest&) { return Slow(kMediaAnswer, 10s); });
  }
  if (P == Phase::Tweet) {
    Fake.On(kTweetsPath, [Slow](const RawRequest&) { return Slow(kTweetAnswer, 10s); });
  }
  const std::string Path = P == Phase::Upload ? WriteFile("photo.png", MediaOctets("png", 64)) : "";

  Client->PostTweet("tweet", Path, Rec.Callback());
  if (P == Phase::HandOff || P == Phase::HandOffDropped || P == Phase::TokenHandOff) {
    // The refreshed tokens' hand-off, or the delivery's, waits in the host's queue.
    ASSERT_TRUE(Main.WaitQueued(1));
    if (P == Phase::HandOffDropped)
      Main.DropPending();
  } else {
    ASSERT_TRUE(WaitFor([&] { return Fake.RequestCount() == 1; }));
  }
  Client.reset();

  // A hand-off that the host runs after the client is gone does nothing.
  Main.RunPending();
  EXPECT_TRUE(Rec.Events().empty());
  EXPECT_EQ(Fake.RequestCount(), 1u);
  // Only a tweet that was answered before the end leaves its record.
  const bool Answered = P == Phase::HandOff || P == Phase::HandOffDropped;
  EXPECT_EQ(Work.Exists("Twitter.log"), Answered);
  // A delayed refresh, upload or tweet was cut short: its answer never reached the client.
  const std::string Traffic = Work.Read("HttpLog.txt");
  if (P == Phase::Upload) {
    EXPECT_EQ(Traffic.find("710511363345354753"), std::string::npos);
  }
  if (P == Phase::Tweet) {
    EXPECT_EQ(Traffic.find("1445880548472328192"), std::string::npos);
  }
  if (P == Phase::Refresh) {
    EXPECT_EQ(Traffic.find("token_type"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Phases, DestroyMidPostTest,
                         ::testing::Values(Phase::Refresh, Phase::TokenHandOff, Phase::Upload,
                                           Phase::Tweet, Phase::HandOff, Phase::HandOffDropped));

}  // namespace
}  // namespace quillot2::test
