// What a post may carry beyond text and media (a poll, who may reply, a community, the tweet it
// edits), the length of its text as the service counts it, tweets named by their addresses, and
// the deletion of a tweet, against the fake's reading of the service's API description
// (CreatePostsRequest, deletePosts).
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeService.h"
#include "MediaServer.h"
#include "PostChecks.h"
#include "PostsRules.h"
#include "TQuillot2ClassUnit.h"
#include "TweetServer.h"
#include "post/PostBody.h"

namespace quillot2::test {
namespace {

// --- the rules of the new members ---------------------------------------------------------------

struct OptionCase {
  std::string Label;
  TPostRequest Request;
  TPostRequestError Error;
  std::string Fragment;  // of the message
};
void PrintTo(const OptionCase& C, std::ostream* Os) {
  *Os << C.Label;
}

TPostRequest Poll(std::vector<std::string> Options, int Minutes) {
  TPostRequest R;
  R.Text = "tea or coffee?";
  R.PollOptions = std::move(Options);
  R.PollMinutes = Minutes;
  return R;
}
TPostRequest With(void (*Set)(TPostRequest&)) {
  TPostRequest R;
  R.Text = "x";
  Set(R);
  return R;
}

class PostOptionRulesTest : public ::testing::TestWithParam<OptionCase> {
 protected:
  ScopedWorkDir Work;
};

TEST_P(PostOptionRulesTest, ChecksBeforeAnythingIsSent) {
  const OptionCase& C = GetParam();
  TPostRequest R = C.Request;
  if (!R.Media.empty()) {
    R.Media[0].FileName = Work.Path() + "/a.png";
    std::ofstream(R.Media[0].FileName, std::ios::binary) << MediaOctets("png", 200);
  }
  const TPostRequestCheck Check = CheckPostRequest(R);
  EXPECT_EQ(Check.Error, C.Error) << Check.Message;
  if (C.Error == peNone)
    EXPECT_EQ(Check.Message, "");
  else
    EXPECT_NE(Check.Message.find(C.Fragment), std::string::npos) << Check.Message;
}

const std::string k25 = std::string(24, 'o') + "\xE2\x82\xAC";  // 25 characters, 27 octets

INSTANTIATE_TEST_SUITE_P(
    Rules, PostOptionRulesTest,
    ::testing::Values(
        OptionCase{"PollOfTwo", Poll({"Tea", "Coffee"}, 60), peNone, ""},
        OptionCase{"PollOfFourLongest", Poll({k25, "b", "c", "d"}, 10080), peNone, ""},
        OptionCase{"PollShortest", Poll({"a", "b"}, 5), peNone, ""},
        OptionCase{"PollOfOne", Poll({"Tea"}, 60), pePollOptions, "2 to 4 choices; 1 were"},
        OptionCase{"PollOfFive", Poll({"a", "b", "c", "d", "e"}, 60), pePollOptions, "5 were"},
        OptionCase{"PollEmptyChoice", Poll({"a", ""}, 60), pePollOptions, "poll choice 2"},
        OptionCase{"PollChoiceOf26", Poll({"a", k25 + "x"}, 60), pePollOptions, "26 characters"},
        OptionCase{"PollFourMinutes", Poll({"a", "b"}, 4), pePollMinutes, "not 4"},
        OptionCase{"PollOverAWeek", Poll({"a", "b"}, 10081), pePollMinutes, "not 10081"},
        OptionCase{"PollWithoutMinutes", Poll({"a", "b"}, 0), pePollMinutes, "5 to 10080"},
        OptionCase{"PollWithMedia",
                   [] {
                     TPostRequest R = Poll({"a", "b"}, 60);
                     R.Media.push_back({"a.png", ""});
                     return R;
                   }(),
                   pePollWithMedia, "cannot go with media"},
        OptionCase{"EveryReplySetting",
                   With([](TPostRequest& R) { R.ReplySettings = "mentionedUsers"; }), peNone, ""},
        OptionCase{"ReplySettingsCased",
                   With([](TPostRequest& R) { R.ReplySettings = "Following"; }), peReplySettings,
                   "not \"Following\""},
        OptionCase{"Community",
                   With([](TPostRequest& R) { R.CommunityId = "1493446837214187523"; }), peNone,
                   ""},
        OptionCase{"CommunityNoId", With([](TPostRequest& R) { R.CommunityId = "rust"; }),
                   peBadCommunityId, "\"rust\""},
        OptionCase{"EditOfWords", With([](TPostRequest& R) { R.EditOf = "x1"; }), peBadEditOf,
                   "tweet to edit"},
        OptionCase{"Text280", With([](TPostRequest& R) { R.Text = std::string(280, 'a'); }), peNone,
                   ""},
        OptionCase{"Text281", With([](TPostRequest& R) { R.Text = std::string(281, 'a'); }),
                   peTextTooLong, "the text counts 281 of 280 characters"},
        OptionCase{"Cjk156", With([](TPostRequest& R) {
                     R.Text.clear();
                     for (int I = 0; I < 156; ++I)
                       R.Text += "\xE3\x81\xAE";  // の, weight 2
                   }),
                   peTextTooLong, "the text counts 312 of 280 characters"},
        OptionCase{"LongTextOfAPremiumAccount", With([](TPostRequest& R) {
                     R.Text = std::string(25000, 'a');
                     R.LongText = true;
                   }),
                   peNone, ""},
        OptionCase{"LongTextOver25000", With([](TPostRequest& R) {
                     R.Text = std::string(25001, 'a');
                     R.LongText = true;
                   }),
                   peTextTooLong, "25001 of 25000"}),
    [](const auto& Info) { return Info.param.Label; });

// --- the body ------------------------------------------------------------------------------------

TEST(PostOptionsBodyTest, WritesEveryMemberAsTheDescriptionHasIt) {
  TPostRequest R = Poll({"Tea", "Coffee"}, 60);
  R.ReplySettings = "following";
  R.CommunityId = "1493446837214187523";
  R.EditOf = "1445880548472328192";
  R.ReplyTo = "7";
  const std::string Body = TweetBody(R, {});
  EXPECT_EQ(Body,
            R"({"text":"tea or coffee?","poll":{"options":["Tea","Coffee"],"duration_minutes":60},)"
            R"("reply":{"in_reply_to_tweet_id":"7"},"reply_settings":"following",)"
            R"("community_id":"1493446837214187523",)"
            R"("edit_options":{"previous_post_id":"1445880548472328192"}})");
  EXPECT_EQ(CheckCreatePosts(Body), "");
}

struct RefusedBody {
  std::string Label;
  std::string Body;
  std::string Fragment;
};
void PrintTo(const RefusedBody& C, std::ostream* Os) {
  *Os << C.Label;
}

class PostOptionsRefusalTest : public ::testing::TestWithParam<RefusedBody> {};

// The fake refuses what CreatePostsPoll, reply_settings, community_id and
// CreatePostsEditOptions do not allow, so that a wrong body cannot pass a test.
TEST_P(PostOptionsRefusalTest, RefusesWhatTheDescriptionDoesNotAllow) {
  const RefusedBody& C = GetParam();
  const std::string Why = CheckCreatePosts(C.Body);
  EXPECT_NE(Why.find(C.Fragment), std::string::npos) << Why;
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, PostOptionsRefusalTest,
    ::testing::Values(
        RefusedBody{"OneOption", R"({"text":"x","poll":{"options":["a"],"duration_minutes":5}})",
                    "poll options: 1"},
        RefusedBody{"LongOption",
                    R"({"text":"x","poll":{"options":["a","abcdefghijklmnopqrstuvwxyz"],)"
                    R"("duration_minutes":5}})",
                    "26 characters"},
        RefusedBody{"MinutesAsText",
                    R"({"text":"x","poll":{"options":["a","b"],"duration_minutes":"60"}})",
                    "integer duration_minutes"},
        RefusedBody{"TwoMinutes",
                    R"({"text":"x","poll":{"options":["a","b"],"duration_minutes":2}})",
                    "duration_minutes 2"},
        RefusedBody{"PollExtra",
                    R"({"text":"x","poll":{"options":["a","b"],"duration_minutes":5,"x":1}})",
                    "does not know: x"},
        RefusedBody{"PollAndMedia",
                    R"({"text":"x","media":{"media_ids":["1"]},)"
                    R"("poll":{"options":["a","b"],"duration_minutes":5}})",
                    "poll together with media"},
        RefusedBody{"ReplySettingsEveryone", R"({"text":"x","reply_settings":"everyone"})",
                    "reply_settings"},
        RefusedBody{"CommunityNumber", R"({"text":"x","community_id":5})", "community_id"},
        RefusedBody{"EditWithoutId", R"({"text":"x","edit_options":{}})", "previous_post_id"}),
    [](const auto& Info) { return Info.param.Label; });

// --- the weighted length -------------------------------------------------------------------------

struct LengthCase {
  std::string Label;
  std::string Text;
  std::size_t Length;
};
void PrintTo(const LengthCase& C, std::ostream* Os) {
  *Os << C.Label;
}

class WeightedLengthTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(WeightedLengthTest, CountsAsTheService) {
  EXPECT_EQ(WeightedLength(GetParam().Text), GetParam().Length);
}

std::string Times(const std::string& S, int N) {
  std::string R;
  for (int I = 0; I < N; ++I)
    R += S;
  return R;
}
const std::string kFamily =
    "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D\xF0\x9F"
    "\x91\xA6";  // man ZWJ woman ZWJ girl ZWJ boy
const std::string kX10 = "xxxxxxxxxx-";

// Most cases come from the service's text library's conformance suite, the weighted-length tests
// of configuration v3 (twitter/twitter-text, conformance/tests/validate.yml, sections
// WeightedTweetsWithDiscountedEmojiCounterTest and UnicodeDirectionalMarkerCounterTest; the
// "lengths" section of conformance/validate.yml for the URL counts), their descriptions kept as
// the labels. The rest pin the rules the suite leaves to the reader (a plain "(c)" sign, a
// country domain without a path, a URL at the end of a sentence, text that is not UTF-8).
INSTANTIATE_TEST_SUITE_P(
    Conformance, WeightedLengthTest,
    ::testing::Values(
        LengthCase{"CountTheNumberOfCharacters", "This is a test.", 15},
        LengthCase{"UrlWithHttp", "http://test.com", 23},
        LengthCase{"UrlWithHttps", "https://test.com", 23},
        LengthCase{"UrlWithoutProtocol", "test.com", 23},
        LengthCase{"MultipleUrls", "Test https://test.com test https://test.com test.com test", 86},
        LengthCase{"OutsideTheBmp", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", 4},
        LengthCase{"HangulInsideTheBmp", "\xEC\xA0\x80\xEC\xB0\x80\xEC\xAF\xBF\xEC\xBF\xBF", 8},
        LengthCase{"OverflowAtChar280", "285 chars-" + Times(kX10, 25), 285},
        LengthCase{"UrlInTheMiddle", "285 chars- http://www.twitter.com/jack " + Times(kX10, 24),
                   299},
        LengthCase{"UrlAtTheEnd", Times(kX10, 24) + " http://www.twitter.com/jack ", 289},
        LengthCase{"TenUrls", Times("https://www.twitter.com/aloha ", 10), 240},
        LengthCase{"AAcuteIsNormalizedIntoOneChar",
                   "A\xCC\x81"
                   "B",
                   2},
        LengthCase{"ShinShinDotDageshIsNormalizedIntoThreeChars", "A\xEF\xAC\xAC", 4},
        LengthCase{"MixOfSingleAndDoubleWordAndFamily", "H\xF0\x9F\x90\xB1\xE2\x98\xBA" + kFamily,
                   7},
        LengthCase{"EmojiInsideTheBmp",
                   "\xF0\x9F\x98\xB7\xF0\x9F\x91\xBE\xF0\x9F\x98\xA1\xF0\x9F\x94\xA5\xF0\x9F\x92"
                   "\xA9",
                   10},
        LengthCase{"EmojiWithSkinToneModifiers",
                   "\xF0\x9F\x99\x8B\xF0\x9F\x8F\xBD\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x8E\xA4",
                   4},
        LengthCase{"GeneralPunctuation",
                   "This is a tweet with general punctuation characters: "
                   "\xE2\x80\x80\xE2\x80\x81\xE2\x80\x82\xE2\x80\x83\xE2\x80\x84\xE2\x80\x85\xE2"
                   "\x80\x86\xE2\x80\x87\xE2\x80\x88\xE2\x80\x89\xE2\x80\x8A\xE2\x80\x8B\xE2\x80"
                   "\x8C\xE2\x80\x8D \xE2\x80\x90 \xE2\x80\x91 \xE2\x80\x92 \xE2\x80\x93 \xE2\x80"
                   "\x94 \xE2\x80\x95 \xE2\x80\x96  \xE2\x80\x97 \xE2\x80\x98 \xE2\x80\x99 \xE2\x80"
                   "\x9A \xE2\x80\x9B \xE2\x80\x9C \xE2\x80\x9D \xE2\x80\x9E \xE2\x80\x9F \xE2\x80"
                   "\xB2 \xE2\x80\xB3 \xE2\x80\xB4 \xE2\x80\xB5 \xE2\x80\xB6 \xE2\x80\xB7",
                   112},
        LengthCase{"SixtyFourCharacterDomainWithoutProtocol",
                   "randomurlrandomurlrandomurlrandomurlrandomurlrandomurlrandomurls.com", 68},
        LengthCase{"CjkHostOver63PunycodeOctets",
                   Times("\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A\xE3\x81\x8B"
                         "\xE3\x81\x8D\xE3\x81\x8F\xE3\x81\x91\xE3\x81\x93",
                         12) +
                       " http://" +
                       Times("\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A\xE3\x81"
                             "\x8B\xE3\x81\x8D\xE3\x81\x8F\xE3\x81\x91\xE3\x81\x93",
                             5) +
                       "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86.com",
                   358},
        LengthCase{"CjkHostWithin63PunycodeOctets",
                   Times("\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A\xE3\x81\x8B"
                         "\xE3\x81\x8D\xE3\x81\x8F\xE3\x81\x91\xE3\x81\x93",
                         12) +
                       " http://" +
                       Times("\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A\xE3\x81"
                             "\x8B\xE3\x81\x8D\xE3\x81\x8F\xE3\x81\x91\xE3\x81\x93",
                             5) +
                       "\xE3\x81\x82\xE3\x81\x84.com",
                   264},
        LengthCase{"OneHundredFortyFamilyEmoji", Times(kFamily, 140), 280},
        LengthCase{"Unicode10Emoji",
                   "Unicode 10.0 emoji: \xF0\x9F\xA4\xAA; \xF0\x9F\xA7\x95; \xF0\x9F\xA7\x95\xF0"
                   "\x9F\x8F\xBE; \xF0\x9F\x8F\xB4\xF3\xA0\x81\xA7\xF3\xA0\x81\xA2\xF3\xA0\x81\xA5"
                   "\xF3\xA0\x81\xAE\xF3\xA0\x81\xA7\xF3\xA0\x81\xBF",
                   34},
        LengthCase{"Unicode9Emoji",
                   "Unicode 9.0 emoji: \xF0\x9F\xA4\xA0; \xF0\x9F\x92\x83; \xF0\x9F\x92\x83\xF0\x9F"
                   "\x8F\xBE",
                   29},
        LengthCase{"InvalidCharacters",
                   "ABC\xE2\x80\xAA\xEF\xBF\xBF"
                   "ABC\xEF\xBF\xBE",
                   12},
        LengthCase{"DirectionalCharactersAroundAUrl",
                   "\xE2\x81\xA6\xE2\x80\xAAhttp://foobar.\xD9\xBE\xD8\xA7\xDA\xA9\xD8\xB3\xD8\xAA"
                   "\xD8\xA7\xD9\x86/\xE2\x80\xAC\xE2\x81\xA9",
                   31},
        // The rules the suite leaves to the reader.
        LengthCase{"CopyrightSignAlone", "\xC2\xA9", 1},
        LengthCase{"CountryDomainWithoutPath", "example.jp", 10},
        LengthCase{"CountryDomainWithPath", "example.jp/a", 23},
        LengthCase{"ServiceShortDomain", "t.co", 23},
        LengthCase{"UrlBeforeAFullStop", "see https://x.com/a.", 4 + 23 + 1},
        LengthCase{"UnknownTopLevelDomain", "otters.otters", 13},
        LengthCase{"NoUrlInsideAWord", "abc@example.com", 15}, LengthCase{"NotUtf8", "ab\xFF", 4},
        LengthCase{"Empty", "", 0}),
    [](const auto& Info) { return Info.param.Label; });

// --- tweet addresses -----------------------------------------------------------------------------

struct AddressCase {
  std::string Text;
  std::string Id;  // "" when it names no tweet
};
void PrintTo(const AddressCase& C, std::ostream* Os) {
  *Os << C.Text;
}

class TweetIdOfTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(TweetIdOfTest, TakesAnIdOrATweetsAddress) {
  EXPECT_EQ(TweetIdOf(GetParam().Text), GetParam().Id);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, TweetIdOfTest,
    ::testing::Values(AddressCase{"20", "20"},
                      AddressCase{"1445880548472328192", "1445880548472328192"},
                      AddressCase{"https://x.com/jack/status/20", "20"},
                      AddressCase{"https://twitter.com/jack/status/20", "20"},
                      AddressCase{"https://x.com/i/web/status/20", "20"},
                      AddressCase{"https://x.com/jack/status/20?s=20&t=abc", "20"},
                      AddressCase{"https://x.com/jack/status/20/", "20"},
                      AddressCase{"https://x.com/jack/status/20/photo/1", "20"},
                      AddressCase{"https://x.com/jack/status/20#m", "20"},
                      AddressCase{"http://www.twitter.com/jack/status/20", "20"},
                      AddressCase{"https://mobile.twitter.com/jack/status/20", "20"},
                      AddressCase{"x.com/jack/status/20", "20"},
                      AddressCase{"HTTPS://X.COM/Jack/Status/20", "20"}, AddressCase{"", ""},
                      AddressCase{"12345678901234567890", ""},
                      AddressCase{"https://x.com/jack", ""},
                      AddressCase{"https://x.com/jack/status/", ""},
                      AddressCase{"https://x.com/jack/status/20abc", ""},
                      AddressCase{"https://x.com/jack/likes/20", ""},
                      AddressCase{"https://x.com/jack-z/status/20", ""},
                      AddressCase{"https://evil.com/jack/status/20", ""},
                      AddressCase{"https://x.com.evil.com/jack/status/20", ""},
                      AddressCase{"https://x.com/i/web/status/12345678901234567890", ""},
                      AddressCase{" 20", ""}));

TEST(TweetAddressTest, NamesTheTweetByItsId) {
  EXPECT_EQ(TweetAddress("20"), "https://x.com/i/web/status/20");
  EXPECT_EQ(TweetIdOf(TweetAddress("1445880548472328192")), "1445880548472328192");
}

// --- deleting a tweet ----------------------------------------------------------------------------

class DeleteTweetTest : public PostFixture {
 protected:
  void SetUp() override {
    PostFixture::SetUp();
    Media.CheckCredentials([](const RawRequest& R) {
      return CheckUserContext(R, {kBearer, kConsumerKey, kConsumerSecret, kToken, kTokenSecret});
    });
    Media.ServeTweets();
  }
  // A tweet of the account, made through the fake's own endpoint.
  std::string PostOne(const std::string& Text) {
    std::string Response;
    Client->PostTweet(TPostRequest{Text, {}, "", ""}, [&](const std::string& R) { Response = R; });
    EXPECT_TRUE(Main.PumpUntil([&] { return !Client->Busy(); }));
    const auto Start = Response.find("\"id\":\"") + 6;
    return Response.substr(Start, Response.find('"', Start) - Start);
  }
  MediaServer Media{Fake, kBearer};
};

TEST_F(DeleteTweetTest, DeletesWithTheBearer) {
  const std::string Id = PostOne("to go");
  Fake.ClearRequests();

  EXPECT_TRUE(Client->DeleteTweet(Id));

  EXPECT_EQ(Media.Deleted(), std::vector<std::string>{Id});
  const auto Requests = Fake.Requests();
  ASSERT_EQ(Requests.size(), 1u);
  EXPECT_EQ(Requests[0].Method + " " + Requests[0].Target, "DELETE /2/tweets/" + Id);
  EXPECT_EQ(Requests[0].Header("Authorization"), std::string("Bearer ") + kBearer);
  EXPECT_EQ(Client->LastError(), "");
}

TEST_F(DeleteTweetTest, SignsTheDeletionWithOAuth1WithoutApi20) {
  const std::string Id = PostOne("to go");
  Client->v2_BearerToken.clear();
  Client->v2_AuthState = osNoneAuthorized;

  EXPECT_TRUE(Client->DeleteTweet(Id)) << Client->LastError();

  EXPECT_EQ(Media.Deleted(), std::vector<std::string>{Id});
  EXPECT_EQ(Media.Refusals(), std::vector<std::string>{});
}

TEST_F(DeleteTweetTest, AnUnknownTweetFailsWithTheServicesReason) {
  EXPECT_FALSE(Client->DeleteTweet("1445880548472328100"));

  EXPECT_EQ(Client->LastErrorCode(), (TErrorCode{eoDeleteTweet, ekHttpStatus, 404}));
  EXPECT_NE(Client->LastError().find("Could not find post"), std::string::npos)
      << Client->LastError();
}

TEST_F(DeleteTweetTest, NoIdSendsNothing) {
  EXPECT_FALSE(Client->DeleteTweet("https://x.com/jack/status/20"));

  EXPECT_EQ(Fake.RequestCount(), 0u);
  EXPECT_EQ(Client->LastErrorCode(), (TErrorCode{eoDeleteTweet, ekBadRequest, 0}));
}

TEST_F(DeleteTweetTest, OldTokensAreRefreshedFirst) {
  Client->v2_RefreshedAt = 0;
  std::vector<std::string> Handed;
  Client->SetJsonEvent_v2([&](const std::string& Json) { Handed.push_back(Json); });
  Fake.Queue("/2/oauth2/token",
             Answer::Json(R"({"token_type":"bearer","expires_in":7200,"access_token":")" +
                          std::string(kBearer) + R"(","refresh_token":"refresh-new"})"));

  Client->DeleteTweet("1445880548472328100");

  const auto Requests = Fake.Requests();
  ASSERT_EQ(Requests.size(), 2u);
  EXPECT_EQ(Requests[0].Path, "/2/oauth2/token");
  EXPECT_EQ(Requests[1].Method, "DELETE");
  ASSERT_EQ(Handed.size(), 1u);
  EXPECT_NE(Handed[0].find("refresh-new"), std::string::npos);
}

}  // namespace
}  // namespace quillot2::test
