// tquillot2 post with several media, alt texts, a reply and a quote, against the fake's media
// and tweets endpoints (tests/fake/MediaServer.h), which check the tweet's body as the service
// does; and the command lines it refuses before anything is sent.
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliFixture.h"
#include "MediaServer.h"
#include "TweetServer.h"

namespace quillot2::test {
namespace {

// The first octets of each kind, padded to a small file.
std::string Octets(const std::string& Kind) {
  std::string Head = Kind == "png"    ? std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)
                     : Kind == "jpeg" ? std::string("\xFF\xD8\xFF\xE0\0\x10JFIF")
                     : Kind == "webp" ? std::string("RIFF\x40\0\0\0WEBPVP8 ", 16)
                     : Kind == "gif"  ? std::string("GIF89a")
                                      : std::string("plain text");
  return Head + std::string(200, 'x');
}

std::vector<std::string> SplitLines(const std::string& Text) {
  std::vector<std::string> Lines;
  std::istringstream In(Text);
  for (std::string Line; std::getline(In, Line);)
    Lines.push_back(Line);
  return Lines;
}

class CliMediaPostTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    Media = std::make_unique<MediaServer>(Fake, "");
    Media->CheckCredentials([this](const RawRequest& R) {
      return CheckUserContext(R, {AcceptedBearer(), Server->Settings().ConsumerKey,
                                  Server->Settings().ConsumerSecret, kAccessToken, kAccessSecret});
    });
    Media->ServeTweets();
    WindowWrites_v2(true, 60000, kRefresh,
                    "tweet.read tweet.write users.read offline.access media.write");
  }
  std::string File(const std::string& Name, const std::string& Kind) {
    const std::string Path = Root + "/" + Name;
    WriteAll(Path, Octets(Kind));
    return Path;
  }

  std::unique_ptr<MediaServer> Media;
};

// The issue's command: one tweet, four media ids in order, the alt text on the first only, a
// reply to 1001; --json lists the ids.
TEST_F(CliMediaPostTest, FourMediaWithAltTextReplying) {
  const CliRun R = Tq({"post", "", "--media", File("a.png", "png"), "--alt", "a chart", "--media",
                       File("b.jpg", "jpeg"), "--media", File("c.webp", "webp"), "--media",
                       File("d.png", "png"), "--reply-to", "1001", "--json"});

  ASSERT_TRUE(R.Ok(0)) << R;
  EXPECT_EQ(Media->Refusals(), std::vector<std::string>{});
  const auto Uploads = Media->Uploads();
  ASSERT_EQ(Uploads.size(), 4u);
  EXPECT_EQ(Uploads[0].AltText, "a chart");
  for (std::size_t I = 1; I < 4; ++I)
    EXPECT_EQ(Uploads[I].AltText, "") << I;
  EXPECT_EQ(RequestsTo("/2/media/metadata"), 1u);
  const auto Tweets = Media->Tweets();
  ASSERT_EQ(Tweets.size(), 1u);
  std::string Ids;
  for (const auto& U : Uploads)
    Ids += (Ids.empty() ? "\"" : ",\"") + U.Id + "\"";
  EXPECT_EQ(Tweets[0], "{\"text\":\"\",\"media\":{\"media_ids\":[" + Ids +
                           "]},\"reply\":{\"in_reply_to_tweet_id\":\"1001\"}}");
  EXPECT_NE(R.End.Out.find("\"media_ids\":[" + Ids + "]"), std::string::npos) << R;
  // Standard error is no terminal here: no progress.
  EXPECT_EQ(R.End.Err.find("uploading"), std::string::npos) << R;
}

TEST_F(CliMediaPostTest, ImageIsAnotherNameOfMediaAndQuoteGoesAlong) {
  const CliRun R =
      Tq({"post", "look", "--image", File("a.gif", "gif"), "--alt", "moving", "--quote", "77"});

  ASSERT_TRUE(R.Ok(0)) << R;
  const auto Uploads = Media->Uploads();
  ASSERT_EQ(Uploads.size(), 1u);
  EXPECT_EQ(Uploads[0].AltText, "moving");
  ASSERT_EQ(Media->Tweets().size(), 1u);
  EXPECT_EQ(Media->Tweets()[0], "{\"text\":\"look\",\"media\":{\"media_ids\":[\"" + Uploads[0].Id +
                                    "\"]},\"quote_tweet_id\":\"77\"}");
}

struct RefusedLine {
  std::string Label;
  std::vector<std::string> Args;  // after "post"; "@png" and the like name a file of that kind
  std::string Says;
};

// Command lines that break a rule end with status 2, say why and send nothing.
TEST_F(CliMediaPostTest, RefusedCommandLinesSendNothing) {
  const std::vector<RefusedLine> Cases{
      {"AltFirst", {"x", "--alt", "a chart", "--media", "@png"}, "--alt needs a --media"},
      {"AltTwice", {"x", "--media", "@png", "--alt", "a", "--alt", "b"}, "--alt given twice"},
      {"FiveImages",
       {"x", "--media", "@png", "--media", "@png", "--media", "@png", "--media", "@png", "--media",
        "@png"},
       "4"},
      {"GifAndImage", {"x", "--media", "@gif", "--media", "@png"}, "GIF"},
      {"NotMedia", {"x", "--media", "@text"}, "t.text"},
      {"BadReplyTo", {"x", "--reply-to", "12ab"}, "post: "},
      {"BadQuote", {"x", "--quote", "-1"}, "post: "},
      {"NoTextNoMedia", {""}, "empty"},
  };
  for (const RefusedLine& C : Cases) {
    std::vector<std::string> Args{"post"};
    for (const std::string& A : C.Args)
      Args.push_back(A.size() > 1 && A[0] == '@' ? File("t." + A.substr(1), A.substr(1)) : A);

    const CliRun R = Tq(Args);

    EXPECT_TRUE(R.Ok(2)) << C.Label << ": " << R;
    EXPECT_NE(R.End.Err.find(C.Says), std::string::npos) << C.Label << ": " << R;
  }
  EXPECT_EQ(Fake.RequestCount(), 0u);
}

// Each post of a thread replies to the one before; the ids go to standard output in order.
TEST_F(CliMediaPostTest, ThreadRepliesToThePostBefore) {
  for (const bool FromInput : {false, true}) {
    SCOPED_TRACE(FromInput ? "standard input" : "words");
    const std::size_t Before = Media->Tweets().size();
    const CliRun R = FromInput ? Tq({"thread", "-"}, "one\n\ntwo\r\nthree\n")
                               : Tq({"thread", "one", "two", "three"});

    ASSERT_TRUE(R.Ok(0)) << R;
    const auto Tweets = Media->Tweets();
    ASSERT_EQ(Tweets.size(), Before + 3);
    const std::vector<std::string> Ids = SplitLines(R.End.Out);
    ASSERT_EQ(Ids.size(), 3u) << R;
    EXPECT_EQ(Tweets[Before], "{\"text\":\"one\"}");
    EXPECT_EQ(Tweets[Before + 1],
              "{\"text\":\"two\",\"reply\":{\"in_reply_to_tweet_id\":\"" + Ids[0] + "\"}}");
    EXPECT_EQ(Tweets[Before + 2],
              "{\"text\":\"three\",\"reply\":{\"in_reply_to_tweet_id\":\"" + Ids[1] + "\"}}");
  }
}

// A failure stops the thread: the ids of the posts that went out are on standard output, and
// standard error says where it stopped; nothing after it is sent.
TEST_F(CliMediaPostTest, AFailureStopsTheThreadAndSaysWhatWentOut) {
  int Calls = 0;
  Fake.On("/2/tweets", [&Calls](const RawRequest&) {
    return ++Calls == 1 ? Answer::Json(R"({"data":{"id":"4101","text":"one"}})", 201)
                        : Problem(403, "Forbidden", "You are not allowed to create a Tweet");
  });

  const CliRun R = Tq({"thread", "one", "two", "three"});

  EXPECT_TRUE(R.Ok(1)) << R;
  EXPECT_EQ(R.End.Out, "4101\n");
  EXPECT_NE(R.End.Err.find("stopped at post 2 of 3; post 1 went out"), std::string::npos) << R;
  EXPECT_EQ(Calls, 2);
}

}  // namespace
}  // namespace quillot2::test
