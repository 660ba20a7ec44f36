// A post request through the component against the loopback fake: every file goes up through
// API 2.0 with its alt text, the tweet carries their ids, the reply and the quote, and a request
// that breaks a rule, or whose upload fails, posts nothing.
#include <cstddef>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "FakeService.h"
#include "MediaServer.h"
#include "PostChecks.h"
#include "post/PostRequest.h"

namespace quillot2::test {
namespace {

// A file of a case: its name, the kind of its octets (MediaOctets) and its size.
struct FileSpec {
  FileSpec(std::string N, std::string K, std::size_t S = 2000, std::string A = "")
      : Name(std::move(N)), Kind(std::move(K)), Size(S), Alt(std::move(A)) {}
  std::string Name;
  std::string Kind;
  std::size_t Size;
  std::string Alt;
};

class PostRequestPostTest : public PostFixture {
 protected:
  void SetUp() override {
    PostFixture::SetUp();
    Client->v2_Scopes = "tweet.read tweet.write users.read offline.access media.write";
    Media.ServeTweets();
  }

  TPostRequest Request(const std::string& Text, const std::vector<FileSpec>& Files,
                       const std::string& ReplyTo = "", const std::string& QuoteId = "") {
    TPostRequest R{Text, {}, ReplyTo, QuoteId};
    for (const FileSpec& F : Files) {
      const std::string Path = Work.Path() + "/" + F.Name;
      std::ofstream(Path, std::ios::binary) << MediaOctets(F.Kind, F.Size);
      R.Media.push_back({Path, F.Alt});
    }
    return R;
  }

  // Posts R and waits for its result on the test's main thread.
  std::string Post(const TPostRequest& R) {
    bool Delivered = false;
    std::string Result = "not delivered";
    Client->PostTweet(R, [&](const std::string& Answer) {
      Result = Answer;
      Delivered = true;
    });
    EXPECT_TRUE(Main.PumpUntil([&] { return Delivered && !Client->Busy(); }));
    return Result;
  }

  MediaServer Media{Fake, kBearer};
};

struct SentCase {
  std::string Label;
  std::string Text;
  std::vector<FileSpec> Files;
  std::string ReplyTo;
  std::string QuoteId;
};
void PrintTo(const SentCase& C, std::ostream* Os) {
  *Os << C.Label;
}

class PostRequestSentTest : public PostRequestPostTest,
                            public ::testing::WithParamInterface<SentCase> {};

// One tweet carries every file's id in the order of the files, the alt texts reach the files
// that have one (and only those), and the reply and the quote go as the request names them.
TEST_P(PostRequestSentTest, PostsOneTweetWithEveryMedium) {
  const SentCase& C = GetParam();

  const std::string Result = Post(Request(C.Text, C.Files, C.ReplyTo, C.QuoteId));

  ASSERT_TRUE(Media.Refusals().empty()) << Media.Refusals()[0];
  EXPECT_EQ(Client->LastError(), "");
  EXPECT_NE(Result.find("\"id\""), std::string::npos) << Result;
  const auto Uploads = Media.Uploads();
  ASSERT_EQ(Uploads.size(), C.Files.size());
  int Metadata = 0;
  for (const auto& R : Fake.Requests())
    Metadata += R.Path == "/2/media/metadata";
  int WithAlt = 0;
  for (std::size_t I = 0; I < C.Files.size(); ++I) {
    EXPECT_EQ(Uploads[I].AltText, C.Files[I].Alt) << I;
    WithAlt += !C.Files[I].Alt.empty();
  }
  EXPECT_EQ(Metadata, WithAlt);

  const auto Tweets = Media.Tweets();
  ASSERT_EQ(Tweets.size(), 1u);
  rapidjson::Document Body;
  Body.Parse(Tweets[0].c_str());
  ASSERT_TRUE(Body.IsObject()) << Tweets[0];
  EXPECT_EQ(std::string(Body["text"].GetString()), C.Text);
  std::vector<std::string> Ids, Expected;
  if (Body.HasMember("media"))
    for (const auto& Id : Body["media"]["media_ids"].GetArray())
      Ids.push_back(Id.GetString());
  for (const auto& U : Uploads)
    Expected.push_back(U.Id);
  EXPECT_EQ(Ids, Expected);
  EXPECT_EQ(Body.HasMember("reply"), !C.ReplyTo.empty());
  if (!C.ReplyTo.empty()) {
    EXPECT_EQ(std::string(Body["reply"]["in_reply_to_tweet_id"].GetString()), C.ReplyTo);
  }
  EXPECT_EQ(Body.HasMember("quote_tweet_id"), !C.QuoteId.empty());
  if (!C.QuoteId.empty()) {
    EXPECT_EQ(std::string(Body["quote_tweet_id"].GetString()), C.QuoteId);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Requests, PostRequestSentTest,
    ::testing::Values(SentCase{"FourImagesAltOnFirstReplying",
                               "",
                               {{"a.png", "png", 2000, "a chart"},
                                {"b.jpg", "jpeg"},
                                {"c.webp", "webp"},
                                {"d.png", "png"}},
                               "1001",
                               ""},
                      SentCase{"TextAloneQuoting", "quoted", {}, "", "1445880548472328100"},
                      SentCase{"GifWithAltReplyingAndQuoting",
                               "gif",
                               {{"e.gif", "gif", 3000, "an \xc3\xa9lan"}},
                               "7",
                               "8"},
                      SentCase{"VideoChunked", "clip", {{"v.mp4", "mp4", 5000000, ""}}, "", ""}),
    [](const auto& Info) { return Info.param.Label; });

struct RefusedCase {
  std::string Label;
  std::vector<FileSpec> Files;
  std::string ReplyTo;
  std::string QuoteId;
  TErrorCode Code;
  std::string Says;  // a part of LastError()
};
void PrintTo(const RefusedCase& C, std::ostream* Os) {
  *Os << C.Label;
}

class PostRequestRefusedTest : public PostRequestPostTest,
                               public ::testing::WithParamInterface<RefusedCase> {};

// A request that breaks a rule sends nothing at all, delivers "" and says which rule.
TEST_P(PostRequestRefusedTest, SendsNothing) {
  const RefusedCase& C = GetParam();
  const TPostRequest R = Request("text", C.Files, C.ReplyTo, C.QuoteId);
  const TPostRequestCheck Check = CheckPostRequest(R);
  ASSERT_FALSE(Check);

  EXPECT_EQ(Post(R), "");

  EXPECT_TRUE(Fake.Requests().empty()) << Fake.Requests()[0].Path;
  EXPECT_EQ(Client->LastErrorCode(), C.Code);
  EXPECT_NE(Client->LastError().find(Check.Message), std::string::npos) << Client->LastError();
  EXPECT_NE(Client->LastError().find(C.Says), std::string::npos) << Client->LastError();
}

const std::vector<FileSpec> kFiveImages{
    {"1.png", "png"}, {"2.png", "png"}, {"3.png", "png"}, {"4.png", "png"}, {"5.png", "png"}};

INSTANTIATE_TEST_SUITE_P(
    Rules, PostRequestRefusedTest,
    ::testing::Values(
        RefusedCase{"FiveImages", kFiveImages, "", "", {eoPostTweet, ekBadRequest, 0}, "4"},
        RefusedCase{"GifWithImage",
                    {{"a.png", "png"}, {"b.gif", "gif"}},
                    "",
                    "",
                    {eoPostTweet, ekBadRequest, 0},
                    "GIF"},
        RefusedCase{"BadReplyTo", {}, "10x1", "", {eoPostTweet, ekBadRequest, 0}, "TQuillot2."},
        RefusedCase{"BadQuoteId", {}, "", "-5", {eoPostTweet, ekBadRequest, 0}, "TQuillot2."},
        RefusedCase{
            "NotMedia", {{"a.txt", "text"}}, "", "", {eoUploadImage_v2, ekLocalFile, 0}, "a.txt"}),
    [](const auto& Info) { return Info.param.Label; });

struct AltTextCase {
  std::string Label;
  FileSpec File;
  int Refused;  // the status the fake refuses alt texts with; 0: takes them
  std::size_t MetadataRequests;
  std::string Warning;
};
void PrintTo(const AltTextCase& C, std::ostream* Os) {
  *Os << C.Label;
}

class PostAltTextTest : public PostRequestPostTest,
                        public ::testing::WithParamInterface<AltTextCase> {};

// An alt text the service refuses, or a video's (which it takes none of), does not keep the
// tweet from going out with its media: the post keeps a warning that names the file and why.
TEST_P(PostAltTextTest, TheTweetGoesOutWithAWarning) {
  const AltTextCase& C = GetParam();
  if (C.Refused)
    Media.RefuseAltText(C.Refused, "The alt text contains a forbidden word.");

  const std::string Result = Post(Request("with alt", {C.File}));

  EXPECT_NE(Result.find("\"id\""), std::string::npos) << Result;
  ASSERT_EQ(Media.Tweets().size(), 1u);
  ASSERT_EQ(Media.Uploads().size(), 1u);
  EXPECT_NE(Media.Tweets()[0].find(Media.Uploads()[0].Id), std::string::npos);
  EXPECT_EQ(Client->PostedMediaIds(), std::vector<std::string>{Media.Uploads()[0].Id});
  EXPECT_EQ(Media.Uploads()[0].AltText, "");
  std::size_t Metadata = 0;
  for (const auto& R : Fake.Requests())
    Metadata += R.Path == "/2/media/metadata";
  EXPECT_EQ(Metadata, C.MetadataRequests);
  ASSERT_EQ(Client->PostWarnings().size(), 1u);
  EXPECT_EQ(Client->PostWarnings()[0], C.Warning);
  EXPECT_TRUE(Media.Refusals().empty()) << Media.Refusals()[0];
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PostAltTextTest,
    ::testing::Values(
        AltTextCase{"RefusedForAnImage",
                    {"a.png", "png", 2000, "a chart"},
                    400,
                    1,
                    "the alt text of a.png was not taken (HTTP/1.1 400 Bad Request: The alt text "
                    "contains a forbidden word.)"},
        AltTextCase{"RefusedForAGif",
                    {"e.gif", "gif", 3000, "moving"},
                    403,
                    1,
                    "the alt text of e.gif was not taken (HTTP/1.1 403 Forbidden: The alt text "
                    "contains a forbidden word.)"},
        AltTextCase{"NotSentForAVideo",
                    {"v.mp4", "mp4", 3000, "a clip"},
                    0,
                    0,
                    "the alt text of v.mp4 was not sent: the service takes alt texts for images "
                    "and GIFs only"}),
    [](const auto& Info) { return Info.param.Label; });

// The next post starts without the warnings of the one before.
TEST_F(PostRequestPostTest, WarningsAreThoseOfTheLastPost) {
  Media.RefuseAltText(400, "no");
  Post(Request("one", {{"a.png", "png", 2000, "a chart"}}));
  ASSERT_EQ(Client->PostWarnings().size(), 1u);

  Post(Request("two", {{"b.png", "png", 2000}}));

  EXPECT_TRUE(Client->PostWarnings().empty());
  EXPECT_EQ(Media.Tweets().size(), 2u);
}

// A failed upload ends the post before its tweet: the files after it are not sent either.
TEST_F(PostRequestPostTest, FailedUploadPostsNothing) {
  Fake.Queue("/2/media/upload", Answer::Json(R"({"title":"Service Unavailable"})", 503));

  EXPECT_EQ(Post(Request("three", {{"a.png", "png"}, {"b.png", "png"}, {"c.png", "png"}})), "");

  ASSERT_EQ(Fake.Requests().size(), 1u);
  EXPECT_EQ(Fake.Requests()[0].Path, "/2/media/upload");
  EXPECT_TRUE(Media.Tweets().empty());
  EXPECT_EQ(Client->LastErrorCode().Operation, eoUploadImage_v2);
}

}  // namespace
}  // namespace quillot2::test
