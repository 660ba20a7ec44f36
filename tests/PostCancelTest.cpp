// Cancel(): a post stopped in each of its requests delivers its result as after a failure, sends
// none of the requests still to come, and says whether its tweet request had gone out; a request
// of the main thread stopped from another thread; the next operation runs as if nothing happened.
#include <chrono>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FakeService.h"
#include "PostChecks.h"

namespace quillot2::test {
namespace {

using namespace std::chrono_literals;

const char* const kTweetsPath = "/2/tweets";
const char* const kTokenPath = "/2/oauth2/token";
const char* const kUploadPath = "/1.1/media/upload.json";
const char* const kTweetAnswer = R"({"data":{"id":"1445880548472328192","text":"posted"}})";

Answer Slow(const std::string& Body) {
  Answer A = Answer::Json(Body);
  A.Delay = 60s;
  return A;
}

// Calls Cancel() from a thread of its own once the fake holds Count requests.
class Canceller {
 public:
  Canceller(TQuillot2& Client, FakeService& Fake, std::size_t Count)
      : FThread([&Client, &Fake, Count] {
          for (int I = 0; I < 6000 && Fake.RequestCount() < Count; ++I)
            std::this_thread::sleep_for(5ms);
          Client.Cancel();
        }) {}
  ~Canceller() { FThread.join(); }

 private:
  std::thread FThread;
};

struct CancelCase {
  const char* Name;
  const char* SlowPath;  // the request that is under way when Cancel() comes
  bool Refresh;          // the tokens are old
  bool Image;
  TErrorCode Code;  // LastErrorCode() afterwards
};
void PrintTo(const CancelCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class PostCancelTest : public PostFixture, public ::testing::WithParamInterface<CancelCase> {
 protected:
  void SetUp() override {
    PostFixture::SetUp();
    Fake.On(kTweetsPath, [](const RawRequest&) { return Answer::Json(kTweetAnswer, 201); });
    Fake.On(kTokenPath, [](const RawRequest&) {
      return Answer::Json(R"({"token_type":"bearer","expires_in":7200,"access_token":"b2",)"
                          R"("refresh_token":"r2"})");
    });
    Fake.On(kUploadPath, [](const RawRequest&) {
      return Answer::Json(R"({"media_id_string":"710511363345354753"})");
    });
    Client->SetJsonEvent_v2([this](const std::string&) { ++TokenEvents; });
    // The upload under way is the API 1.1 one: one request, whatever the API 2.0 scopes hold.
    Client->UseApi11Upload = true;
  }

  // Posts and pumps the main queue until the result came; gives the results delivered.
  std::vector<std::string> Post(const std::string& Image) {
    std::vector<std::string> Results;
    Client->PostTweet("tweet", Image, [&](const std::string& R) { Results.push_back(R); });
    EXPECT_TRUE(Main.PumpUntil([&] { return !Results.empty() && !Client->Busy(); }));
    return Results;
  }

  std::size_t RequestsTo(const std::string& Path) const {
    std::size_t N = 0;
    for (const auto& R : Fake.Requests())
      N += R.Path == Path;
    return N;
  }

  int TokenEvents = 0;
};

TEST_P(PostCancelTest, StopsThePostAndTellsWhetherTheTweetWentOut) {
  const CancelCase& C = GetParam();
  if (C.Refresh)
    Client->v2_RefreshedAt = 0;
  Fake.Queue(C.SlowPath, Slow("{}"));
  std::string Image;
  if (C.Image) {
    Image = Work.Path() + "/photo.png";
    FILE* F = std::fopen(Image.c_str(), "wb");
    std::fputs("\x89PNG\r\n\x1a\n", F);
    std::fclose(F);
  }
  std::vector<std::string> Results;
  {
    Canceller Stop(*Client, Fake, 1);
    Results = Post(Image);
  }
  // Delivered once, as a failure; the requests still to come were never sent.
  EXPECT_EQ(Results, std::vector<std::string>{""});
  EXPECT_EQ(Fake.RequestCount(), 1u);
  EXPECT_EQ(RequestsTo(kTweetsPath), C.SlowPath == std::string(kTweetsPath) ? 1u : 0u);
  EXPECT_EQ(Client->LastErrorCode(), C.Code);
  EXPECT_NE(Client->LastError().find("Request cancelled"), std::string::npos)
      << Client->LastError();
  EXPECT_FALSE(Work.Exists("Twitter.log"));
  // A refresh stopped before its answer changed no tokens: the host is not told of any.
  EXPECT_EQ(TokenEvents, 0);

  // The cancel belonged to that post: the next one goes out whole.
  Fake.ClearRequests();
  EXPECT_EQ(Post("").at(0).find("1445880548472328192") != std::string::npos, true);
  EXPECT_EQ(Client->LastErrorCode(), TErrorCode{});
}

INSTANTIATE_TEST_SUITE_P(
    Requests, PostCancelTest,
    ::testing::Values(
        // Stopped before the tweet request: it never went out, nothing was posted.
        CancelCase{"Refresh", kTokenPath, true, false, {eoPostTweet, ekCancelled, 0, false}},
        CancelCase{"Upload", kUploadPath, false, true, {eoPostTweet, ekCancelled, 0, false}},
        // Stopped while the tweet request waited for its answer: the tweet may exist.
        CancelCase{"Tweet", kTweetsPath, false, false, {eoPostTweet, ekCancelled, 0, true}}),
    [](const auto& I) { return std::string(I.param.Name); });

// A request operation of the main thread, stopped from another thread while it waits.
TEST_F(PostFixture, CancelStopsARequestOfTheMainThread) {
  Fake.Queue("/oauth/request_token", Slow("oauth_token=t&oauth_token_secret=s"));
  {
    Canceller Stop(*Client, Fake, 1);
    Client->Authorize_v1();
  }
  EXPECT_EQ(Client->LastErrorCode(), (TErrorCode{eoAuthorize_v1, ekCancelled, 0, true}));
  EXPECT_EQ(Client->AuthState_v1(), osAuthorized);  // unchanged
  // Nothing runs: a Cancel() now is forgotten when the next operation starts.
  Client->Cancel();
  Fake.Queue("/oauth/request_token",
             Answer::Form("oauth_token=t&oauth_token_secret=s&oauth_callback_confirmed=true"));
  Client->Authorize_v1();
  EXPECT_EQ(Client->LastErrorCode(), TErrorCode{});
  EXPECT_EQ(Client->AuthState_v1(), osInProcess);
}

}  // namespace
}  // namespace quillot2::test
