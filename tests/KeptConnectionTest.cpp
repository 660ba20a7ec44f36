// The connection of an operation: the requests of one post (uploads, alt texts, the tweet) share
// one kept connection, closed when the post ends; a hold of the host keeps it across the posts of
// a thread; a server that closes after each answer gets a new connection a request; the traffic
// log notes the connections that really opened and closed.
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FakeService.h"
#include "LogLines.h"
#include "MediaServer.h"
#include "PostChecks.h"
#include "TestAccess.h"

namespace quillot2::test {
namespace {

using Access = TQuillot2TestAccess;

// Counts the traffic log's notes of opened connections.
long OpenedConnections(const std::string& Log) {
  long N = 0;
  for (const TrafficRecord& R : TrafficRecords(Log))
    N += R.Kind == "Stat" && R.Data == "Connected." ? 1 : 0;
  return N;
}

// Waits (bounded) until the fake has seen every connection end.
bool FakeSeesNoConnection(const FakeService& Fake) {
  const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (Fake.OpenConnectionCount() != 0) {
    if (std::chrono::steady_clock::now() > Until)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class ConnectionTest : public PostFixture {
 protected:
  explicit ConnectionTest(bool KeepAlive) : PostFixture(Options(KeepAlive)) {}
  static FakeOptions Options(bool KeepAlive) {
    FakeOptions O;
    O.KeepAlive = KeepAlive;
    return O;
  }
  void SetUp() override {
    PostFixture::SetUp();
    Client->v2_Scopes = "tweet.read tweet.write users.read offline.access media.write";
    Media.ServeTweets();
  }

  // Two images with an alt text, and a reply: five requests.
  TPostRequest WithMedia(const std::string& Text) {
    TPostRequest R{Text, {}, "", ""};
    for (const char* Name : {"a.png", "b.jpeg"}) {
      const std::string Path = Work.Path() + "/" + Name;
      std::ofstream(Path, std::ios::binary) << MediaOctets(std::string(Name).substr(2), 300 * 1024);
      R.Media.push_back({Path, std::string("alt of ") + Name});
    }
    return R;
  }

  // Posts R and waits for its result on the test's main thread; checks that the connection was
  // closed before the result came (unless the host holds it).
  std::string Post(const TPostRequest& R, bool Held = false) {
    bool Delivered = false;
    bool OpenAtDelivery = true;
    std::string Result = "not delivered";
    Client->PostTweet(R, [&](const std::string& Answer) {
      Result = Answer;
      Delivered = true;
      OpenAtDelivery = Access::Http(*Client)->Connected();
    });
    EXPECT_TRUE(Main.PumpUntil([&] { return Delivered && !Client->Busy(); }));
    EXPECT_EQ(OpenAtDelivery, Held) << "the post's connection at its delivery";
    return Result;
  }

  MediaServer Media{Fake, kBearer};
};

class KeptConnectionTest : public ConnectionTest {
 protected:
  KeptConnectionTest() : ConnectionTest(true) {}
};

class ClosingServerTest : public ConnectionTest {
 protected:
  ClosingServerTest() : ConnectionTest(false) {}
};

TEST_F(KeptConnectionTest, PostWithMediaGoesOverOneConnectionClosedWhenItEnds) {
  const std::string Result = Post(WithMedia("two images"));
  ASSERT_NE(Result.find("\"id\""), std::string::npos) << Result << Client->LastError();
  EXPECT_EQ(Fake.RequestCount(), 5u) << "two uploads, two alt texts, the tweet";
  EXPECT_EQ(Fake.ConnectionCount(), 1);
  EXPECT_TRUE(FakeSeesNoConnection(Fake)) << "the post's connection stays open after it ended";
  const std::string Log = Work.Read("HttpLog.txt");
  EXPECT_EQ(OpenedConnections(Log), 1) << Log.substr(0, 2000);
  EXPECT_EQ(OpenConnections(Log), 0);

  // The next operation opens its own.
  Post(WithMedia("again"));
  EXPECT_EQ(Fake.ConnectionCount(), 2);
  EXPECT_EQ(OpenedConnections(Work.Read("HttpLog.txt")), 2);
}

TEST_F(KeptConnectionTest, HeldConnectionCarriesAThreadAndClosesAtTheRelease) {
  Client->HoldConnection();
  for (int I = 0; I < 3; ++I) {
    const std::string Result = Post({"post " + std::to_string(I), {}, "", ""}, true);
    ASSERT_NE(Result.find("\"id\""), std::string::npos) << Result << Client->LastError();
  }
  EXPECT_EQ(Fake.ConnectionCount(), 1);
  EXPECT_EQ(Fake.OpenConnectionCount(), 1);
  Client->ReleaseConnection();
  EXPECT_FALSE(Access::Http(*Client)->Connected());
  EXPECT_TRUE(FakeSeesNoConnection(Fake));
  const std::string Log = Work.Read("HttpLog.txt");
  EXPECT_EQ(OpenedConnections(Log), 1);
  EXPECT_EQ(OpenConnections(Log), 0);
}

// A failed request discards the HTTP client, and with it the connection: the next one is new.
TEST_F(KeptConnectionTest, FailedRequestLeavesNoConnectionBehind) {
  Answer Refused = Answer::Json("{\"title\":\"Forbidden\"}", 403);
  Fake.Queue("/2/tweets", Refused);
  EXPECT_EQ(Post(WithMedia("refused")), "");
  EXPECT_EQ(Fake.ConnectionCount(), 1);
  EXPECT_TRUE(FakeSeesNoConnection(Fake));
  EXPECT_EQ(OpenConnections(Work.Read("HttpLog.txt")), 0);
}

// A server that ends the connection after each answer ("Connection: close"): every request opens
// a new one, and the log notes each.
TEST_F(ClosingServerTest, ServerThatClosesAfterEachAnswerGetsANewConnectionARequest) {
  const std::string Result = Post(WithMedia("two images"));
  ASSERT_NE(Result.find("\"id\""), std::string::npos) << Result << Client->LastError();
  EXPECT_EQ(Fake.RequestCount(), 5u);
  EXPECT_EQ(Fake.ConnectionCount(), 5);
  const std::string Log = Work.Read("HttpLog.txt");
  EXPECT_EQ(OpenedConnections(Log), 5);
  EXPECT_EQ(OpenConnections(Log), 0);
  EXPECT_TRUE(FakeSeesNoConnection(Fake));
}

}  // namespace
}  // namespace quillot2::test
