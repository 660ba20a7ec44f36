// Post and its outcome against the loopback fake: exactly one outcome per call, on the main thread
// after a post that started, before Post returns for one refused before it started; the outcome
// names the tweet, its media, the code and a message without internal operation names. Also the
// enumerators' names, and a bearer without media.write named as that.
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FakeService.h"
#include "MediaServer.h"
#include "PostChecks.h"

namespace quillot2::test {
namespace {

class PostOutcomeTest : public PostFixture {
 protected:
  void SetUp() override {
    PostFixture::SetUp();
    Client->v2_Scopes = "tweet.read tweet.write users.read offline.access media.write";
    Media.ServeTweets();
  }

  std::string File(const std::string& Name, const std::string& Kind) {
    const std::string Path = Work.Path() + "/" + Name;
    std::ofstream(Path, std::ios::binary) << MediaOctets(Kind, 2000);
    return Path;
  }

  // Posts R; gives what Post said, and counts the outcomes and where they ran.
  bool Post(const TPostRequest& R) {
    return Client->Post(R, [this](const TPostOutcome& O) {
      ++Outcomes;
      Last = O;
      OnMain = std::this_thread::get_id() == Main.Thread();
    });
  }

  MediaServer Media{Fake, kBearer};
  int Outcomes = 0;
  TPostOutcome Last;
  bool OnMain = false;
};

TEST_F(PostOutcomeTest, PostedTweetGivesItsIdAndMediaOnTheMainThread) {
  ASSERT_TRUE(Post({"with a chart", {{File("a.png", "png"), "a chart"}}, "", ""}));
  EXPECT_EQ(Outcomes, 0);  // not before the main thread runs it
  ASSERT_TRUE(Main.PumpUntil([&] { return Outcomes == 1 && !Client->Busy(); }));

  EXPECT_TRUE(OnMain);
  EXPECT_TRUE(Last.Posted());
  ASSERT_EQ(Media.Tweets().size(), 1u);
  EXPECT_EQ(Last.TweetId, PostedTweetId(Last.Answer));
  EXPECT_FALSE(Last.TweetId.empty());
  ASSERT_EQ(Media.Uploads().size(), 1u);
  EXPECT_EQ(Last.MediaIds, std::vector<std::string>{Media.Uploads()[0].Id});
  EXPECT_EQ(Last.Code, TErrorCode());
  EXPECT_EQ(Last.Message, "");
  EXPECT_EQ(Main.RunPending(), 0);
  EXPECT_EQ(Outcomes, 1);
}

struct RefusedCase {
  const char* Label;
  TPostRequest Request;
  TErrorKind Kind;
  const char* Says;
};

// A request refused before anything starts: one outcome before Post returns false, nothing sent,
// and the message names no operation of the client.
TEST_F(PostOutcomeTest, RefusedRequestGetsOneOutcomeBeforePostReturns) {
  const RefusedCase Cases[] = {
      {"Empty", {}, ekBadRequest, "text"},
      {"NotMedia", {"x", {{File("a.txt", "text"), ""}}, "", ""}, ekLocalFile, "a.txt"},
      {"BadReplyTo", {"x", {}, "12a", ""}, ekBadRequest, ""},
  };
  for (const RefusedCase& C : Cases) {
    SCOPED_TRACE(C.Label);
    Outcomes = 0;
    EXPECT_FALSE(Post(C.Request));
    EXPECT_EQ(Outcomes, 1);
    EXPECT_FALSE(Last.Posted());
    EXPECT_EQ(Last.Code.Kind, C.Kind);
    EXPECT_EQ(Last.Code, Client->LastErrorCode());
    EXPECT_NE(Last.Message.find(C.Says), std::string::npos) << Last.Message;
    EXPECT_EQ(Last.Message.find("TQuillot2."), std::string::npos) << Last.Message;
    EXPECT_FALSE(Client->Busy());
  }
  EXPECT_TRUE(Fake.Requests().empty());
  EXPECT_EQ(Main.RunPending(), 0);
}

TEST_F(PostOutcomeTest, PostWhileOneRunsIsRefusedWithAnOutcomeAndLeavesTheFirst) {
  ASSERT_TRUE(Post({"first", {}, "", ""}));
  ASSERT_TRUE(Main.WaitQueued(1));
  int Second = 0;
  TPostOutcome SecondOutcome;
  EXPECT_FALSE(Client->Post({"second", {}, "", ""}, [&](const TPostOutcome& O) {
    ++Second;
    SecondOutcome = O;
  }));
  EXPECT_EQ(Second, 1);
  EXPECT_EQ(SecondOutcome.Code.Kind, ekOther);
  ASSERT_TRUE(Main.PumpUntil([&] { return Outcomes == 1 && !Client->Busy(); }));
  EXPECT_TRUE(Last.Posted());
  EXPECT_EQ(Media.Tweets().size(), 1u);
}

TEST_F(PostOutcomeTest, ServiceRefusalReadsForAPerson) {
  Fake.Queue("/2/tweets", Answer::Json(R"({"title":"Forbidden"})", 403));
  ASSERT_TRUE(Post({"refused", {}, "", ""}));
  ASSERT_TRUE(Main.PumpUntil([&] { return Outcomes == 1 && !Client->Busy(); }));
  EXPECT_FALSE(Last.Posted());
  EXPECT_EQ(Last.Code, (TErrorCode{eoPostTweet, ekHttpStatus, 403}));
  EXPECT_EQ(Last.Message.rfind("the service refused the tweet (HTTP 403", 0), 0u) << Last.Message;
}

// A bearer whose scopes lack media.write, with no API 1.1 sign-in: the post says so, not that
// there is no sign-in at all.
TEST_F(PostOutcomeTest, BearerWithoutMediaWriteIsNamed) {
  Client->v2_Scopes = "tweet.read tweet.write users.read offline.access";
  Client->v1_AccessToken.clear();
  Client->v1_OAuthtoken.clear();
  Client->v1_AuthState = osNoneAuthorized;
  ASSERT_TRUE(Post({"image", {{File("a.png", "png"), ""}}, "", ""}));
  ASSERT_TRUE(Main.PumpUntil([&] { return Outcomes == 1 && !Client->Busy(); }));
  EXPECT_FALSE(Last.Posted());
  EXPECT_EQ(Last.Code.Kind, ekSignInNeeded);
  EXPECT_NE(Last.Message.find("a bearer without media.write"), std::string::npos) << Last.Message;
  EXPECT_EQ(DescribeFailure(Last.Code, Client->LastError()).Next, nsSignInMediaWrite);
  EXPECT_TRUE(Fake.Requests().empty());
}

TEST(ErrorNames, EveryEnumeratorHasItsName) {
  EXPECT_STREQ(ToString(eoNone), "eoNone");
  EXPECT_STREQ(ToString(eoPostTweet), "eoPostTweet");
  EXPECT_STREQ(ToString(eoRevokeToken_v2), "eoRevokeToken_v2");
  EXPECT_STREQ(ToString(static_cast<TErrorOperation>(200)), "?");
  EXPECT_STREQ(ToString(ekNone), "ekNone");
  EXPECT_STREQ(ToString(ekHttpStatus), "ekHttpStatus");
  EXPECT_STREQ(ToString(ekBadRequest), "ekBadRequest");
  EXPECT_STREQ(ToString(static_cast<TErrorKind>(200)), "?");
}

}  // namespace
}  // namespace quillot2::test
