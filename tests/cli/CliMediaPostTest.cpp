// tquillot2 post with several media, alt texts, a reply and a quote, against the fake's media
// and tweets endpoints (tests/fake/MediaServer.h), which check the tweet's body as the service
// does; the command lines it refuses before anything is sent; its progress line on a terminal;
// and a post or thread stopped by a signal halfway.
#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "AccountServer.h"
#include "CliFixture.h"
#include "MediaServer.h"
#include "TweetServer.h"

namespace quillot2::test {
namespace {

// The first octets of each kind, padded to Size octets (a small file by default).
std::string Octets(const std::string& Kind, std::size_t Size = 216) {
  std::string Head = Kind == "png"    ? std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)
                     : Kind == "jpeg" ? std::string("\xFF\xD8\xFF\xE0\0\x10JFIF")
                     : Kind == "webp" ? std::string("RIFF\x40\0\0\0WEBPVP8 ", 16)
                     : Kind == "gif"  ? std::string("GIF89a")
                     : Kind == "mp4"  ? std::string(
                                            "\0\0\0\x20"
                                             "ftypisom",
                                            12)
                                     : std::string("plain text");
  return Head + std::string(Size > Head.size() ? Size - Head.size() : 0, 'x');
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
  std::string File(const std::string& Name, const std::string& Kind, std::size_t Size = 216) {
    const std::string Path = Root + "/" + Name;
    WriteAll(Path, Octets(Kind, Size));
    return Path;
  }

  std::unique_ptr<MediaServer> Media;
};

// Four media named as a user names them, from the folder that holds them (the program works in
// its token folder): one tweet, four media ids in order, the alt text on the first only, a reply
// to 1001; --json lists the ids.
TEST_F(CliMediaPostTest, FourMediaWithAltTextReplying) {
  for (const auto& [Name, Kind] : {std::pair<const char*, const char*>{"a.png", "png"},
                                   {"b.jpg", "jpeg"},
                                   {"c.webp", "webp"},
                                   {"d.png", "png"}})
    File(Name, Kind);
  ChildProcess P(Argv({"post", "", "--media", "a.png", "--alt", "a chart", "--media", "b.jpg",
                       "--media", "c.webp", "--media", "d.png", "--reply-to", "1001", "--json"}),
                 Env(), Root);
  const CliRun R{P.Finish()};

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
  std::atomic<int> Calls{0};  // counted on the fake's thread
  Fake.On("/2/tweets", [&Calls](const RawRequest&) {
    return ++Calls == 1 ? Answer::Json(R"({"data":{"id":"4101","text":"one"}})", 201)
                        : Problem(403, "Forbidden", "You are not allowed to create a Tweet");
  });

  const CliRun R = Tq({"thread", "one", "two", "three"});

  EXPECT_TRUE(R.Ok(1)) << R;
  EXPECT_EQ(R.End.Out, "4101\n");
  EXPECT_NE(R.End.Err.find("stopped at post 2 of 3; post 1 went out"), std::string::npos) << R;
  EXPECT_EQ(Calls.load(), 2);
}

// --- what the service answers besides: credits, alt texts, unconfirmed media, long reasons
// ----------

const char* const kNoCredits =
    "Your enrolled account does not have any credits to fulfill this request.";

// A 402 names the account's credits and where to add them, whichever request it answered, and
// gives no advice about the text; one before the tweet says nothing was posted.
TEST_F(CliMediaPostTest, NoCreditsNamesTheCredits) {
  for (const bool AtUpload : {false, true}) {
    SCOPED_TRACE(AtUpload ? "upload" : "tweet");
    Fake.Queue(AtUpload ? "/2/media/upload" : "/2/tweets",
               Problem(402, "CreditsDepleted", kNoCredits));
    const CliRun R =
        AtUpload ? Tq({"post", "hello", "--media", File("a.png", "png")}) : Tq({"post", "hello"});

    EXPECT_TRUE(R.Ok(1)) << R;
    EXPECT_EQ(R.End.Out, "");
    EXPECT_NE(R.End.Err.find("the developer account's API credits are used up (HTTP 402"),
              std::string::npos)
        << R;
    EXPECT_NE(R.End.Err.find("add credits in the X Developer Console (https://console.x.com)"),
              std::string::npos)
        << R;
    EXPECT_NE(R.End.Err.find(kNoCredits), std::string::npos) << R;
    EXPECT_EQ(R.End.Err.find("280"), std::string::npos) << R;
    EXPECT_EQ(R.End.Err.find("nothing posted") != std::string::npos, AtUpload) << R;
  }
  EXPECT_TRUE(Media->Tweets().empty());
}

// An alt text the service refuses leaves the tweet posted (its id on standard output), a warning
// that names the file and the service's reason, and status 3.
TEST_F(CliMediaPostTest, RefusedAltTextLeavesThePostedTweetAndAWarning) {
  Media->RefuseAltText(400, "The alt text is not allowed here.");

  const CliRun R = Tq({"post", "hi", "--media", File("a.png", "png"), "--alt", "a chart"});

  EXPECT_TRUE(R.Ok(3)) << R;
  ASSERT_EQ(Media->Tweets().size(), 1u);
  EXPECT_EQ(SplitLines(R.End.Out).size(), 1u) << R;
  EXPECT_NE(R.End.Err.find("tquillot2: the tweet went out, but the alt text of a.png was not "
                           "taken (HTTP/1.1 400 Bad Request: The alt text is not allowed here.)"),
            std::string::npos)
      << R;
  EXPECT_EQ(R.End.Err.find("note:"), std::string::npos) << R;
}

// A status answer that is an HTML page confirms nothing: no tweet goes out, and the message names
// the video and its file.
TEST_F(CliMediaPostTest, HtmlStatusAnswerPostsNothing) {
  Media->ProcessingStates({"pending"});
  Answer Html;
  Html.Headers.emplace_back("Content-Type", "text/html");
  Html.Body = "<html><body>Bad gateway</body></html>";
  Media->AnswerStatusWith(Html);

  const CliRun R = Tq({"post", "clip", "--media", File("clip.mp4", "mp4", 3000)});

  EXPECT_TRUE(R.Ok(1)) << R;
  EXPECT_TRUE(Media->Tweets().empty());
  EXPECT_EQ(RequestsTo("/2/tweets"), 0u);
  EXPECT_NE(R.End.Err.find("the video was not uploaded (the service did not confirm the upload of "
                           "clip.mp4); nothing posted"),
            std::string::npos)
      << R;
}

// A processing failure whose reason is 1 MiB long leaves standard error short.
TEST_F(CliMediaPostTest, AReasonOfOneMebibyteLeavesStderrShort) {
  Media->ProcessingStates({"pending", "failed"}, 1, std::string(1u << 20, 'r'));

  const CliRun R = Tq({"post", "clip", "--media", File("clip.mp4", "mp4", 3000)});

  EXPECT_TRUE(R.Ok(1)) << R.End.Err.size();
  EXPECT_LT(R.End.Err.size(), 4096u);
  EXPECT_NE(R.End.Err.find("could not process the video clip.mp4: rrr"), std::string::npos)
      << R.End.Err.substr(0, 4096);
  EXPECT_TRUE(Media->Tweets().empty());
}

// Standard input of a thread: a byte-order mark and blank lines are no posts; NUL makes it no text.
TEST_F(CliMediaPostTest, ThreadInputHoldsOnlyItsPosts) {
  const CliRun R = Tq({"thread", "-"}, "\xEF\xBB\xBFone\n   \n\t\r\n\ntwo\n \n");

  ASSERT_TRUE(R.Ok(0)) << R;
  const auto Tweets = Media->Tweets();
  ASSERT_EQ(Tweets.size(), 2u);
  EXPECT_EQ(Tweets[0], "{\"text\":\"one\"}");
  EXPECT_EQ(Tweets[1].rfind("{\"text\":\"two\",", 0), 0u) << Tweets[1];

  const CliRun Nul = Tq({"thread", "-"}, std::string("one\0two\nthree\n", 14));

  EXPECT_TRUE(Nul.Ok(2)) << Nul;
  EXPECT_NE(Nul.End.Err.find("NUL"), std::string::npos) << Nul;
  EXPECT_EQ(Media->Tweets().size(), 2u);
}

// An answer to a thread's post that cannot be read: the post may exist, so the thread says so
// and never "try again".
TEST_F(CliMediaPostTest, UnreadableAnswerInAThreadMayHaveBeenPosted) {
  std::atomic<int> Calls{0};  // counted on the fake's thread
  Fake.On("/2/tweets", [&Calls](const RawRequest&) {
    return ++Calls == 1 ? Answer::Json(R"({"data":{"id":"4101","text":"one"}})", 201)
                        : Answer::Json("<html>ok</html>", 200);
  });

  const CliRun R = Tq({"thread", "one", "two", "three"});

  EXPECT_TRUE(R.Ok(1)) << R;
  EXPECT_EQ(R.End.Out, "4101\n");
  EXPECT_NE(R.End.Err.find("stopped at post 2 of 3; post 1 went out"), std::string::npos) << R;
  EXPECT_NE(R.End.Err.find("may have been posted"), std::string::npos) << R;
  EXPECT_EQ(R.End.Err.find("try again"), std::string::npos) << R;
  EXPECT_EQ(Calls.load(), 2);
}

// --- delete, polls, edits, threads with media, the length -------------------------------------

// The id of the one tweet the fake made from Body, by its place among the tweets.
std::string IdOfTweet(std::size_t Index) {
  return std::to_string(1445880548472328192ull + Index);
}

// delete takes a tweet's address; the service's confirmation ends it with status 0, and a tweet
// it does not know fails with its reason.
TEST_F(CliMediaPostTest, DeletesATweetNamedByItsAddress) {
  ASSERT_TRUE(Tq({"post", "to go"}).Ok(0));
  const std::string Id = IdOfTweet(0);

  const CliRun R = Tq({"delete", "https://x.com/quillot_tester/status/" + Id + "?s=20"});

  ASSERT_TRUE(R.Ok(0)) << R;
  EXPECT_EQ(Media->Deleted(), std::vector<std::string>{Id});
  EXPECT_EQ(R.End.Out, "deleted https://x.com/i/web/status/" + Id + "\n");

  const CliRun Again = Tq({"delete", Id, "--json"});
  EXPECT_TRUE(Again.Ok(1)) << Again;
  EXPECT_NE(Again.End.Err.find("the service knows no such tweet"), std::string::npos) << Again;
  EXPECT_NE(Again.End.Err.find("Could not find post"), std::string::npos) << Again;
  EXPECT_EQ(Again.End.Out, "");
}

TEST_F(CliMediaPostTest, PostsAPoll) {
  const CliRun R = Tq({"post", "tea or coffee?", "--poll", "Tea", "--poll", "Coffee",
                       "--poll-minutes", "60", "--json"});

  ASSERT_TRUE(R.Ok(0)) << R;
  ASSERT_EQ(Media->Tweets().size(), 1u);
  EXPECT_EQ(
      Media->Tweets()[0],
      R"({"text":"tea or coffee?","poll":{"options":["Tea","Coffee"],"duration_minutes":60}})");
  EXPECT_EQ(Member(R.End.Out, "url"), "https://x.com/i/web/status/" + IdOfTweet(0)) << R;
  EXPECT_EQ(Member(R.End.Out, "weighted_length"), "14") << R;
}

// Reply settings and a community go along; a poll's default runs a day.
TEST_F(CliMediaPostTest, ReplySettingsCommunityAndTheDefaultPollLength) {
  const CliRun R = Tq({"post", "members only", "--reply-settings", "following", "--community",
                       "1493446837214187523", "--poll", "a", "--poll", "b"});

  ASSERT_TRUE(R.Ok(0)) << R;
  ASSERT_EQ(Media->Tweets().size(), 1u);
  EXPECT_EQ(Media->Tweets()[0],
            R"({"text":"members only","poll":{"options":["a","b"],"duration_minutes":1440},)"
            R"("reply_settings":"following","community_id":"1493446837214187523"})");
}

// edit posts the new version with the id of the old one and prints the new id; the service's
// refusal (a tweet it will not let edit) is told with its reason.
TEST_F(CliMediaPostTest, EditPostsTheNewVersion) {
  ASSERT_TRUE(Tq({"post", "fixd"}).Ok(0));

  const CliRun R = Tq({"edit", IdOfTweet(0), "fixed"});

  ASSERT_TRUE(R.Ok(0)) << R;
  EXPECT_EQ(R.End.Out, IdOfTweet(1) + "\n");
  ASSERT_EQ(Media->Tweets().size(), 2u);
  EXPECT_EQ(Media->Tweets()[1],
            R"({"text":"fixed","edit_options":{"previous_post_id":")" + IdOfTweet(0) + "\"}}");

  const CliRun Refused = Tq({"edit", "https://x.com/i/web/status/77", "fixed again"});
  EXPECT_TRUE(Refused.Ok(1)) << Refused;
  EXPECT_NE(Refused.End.Err.find("You are not permitted to edit this Post."), std::string::npos)
      << Refused;
}

// Each text takes the files named after it; every post replies to the one before, the first to
// --reply-to (an address); --json gives the ids and addresses in order.
TEST_F(CliMediaPostTest, ThreadWithMediaResumedUnderATweet) {
  const std::string A = File("a.png", "png"), B = File("b.png", "png");
  ChildProcess P(Argv({"thread", "one", "--media", A, "--alt", "x", "two", "three", "--media", B,
                       "--reply-to", "https://x.com/quillot_tester/status/99", "--json"}),
                 Env(), Root);
  const CliRun R{P.Finish()};

  ASSERT_TRUE(R.Ok(0)) << R;
  const auto Uploads = Media->Uploads();
  ASSERT_EQ(Uploads.size(), 2u);
  EXPECT_EQ(Uploads[0].AltText, "x");
  EXPECT_EQ(Uploads[1].AltText, "");
  const auto Tweets = Media->Tweets();
  ASSERT_EQ(Tweets.size(), 3u);
  EXPECT_EQ(Tweets[0], R"({"text":"one","media":{"media_ids":[")" + Uploads[0].Id +
                           R"("]},"reply":{"in_reply_to_tweet_id":"99"}})");
  EXPECT_EQ(Tweets[1],
            R"({"text":"two","reply":{"in_reply_to_tweet_id":")" + IdOfTweet(0) + "\"}}");
  EXPECT_EQ(Tweets[2], R"({"text":"three","media":{"media_ids":[")" + Uploads[1].Id +
                           R"("]},"reply":{"in_reply_to_tweet_id":")" + IdOfTweet(1) + "\"}}");
  const std::string Url = "https://x.com/i/web/status/";
  EXPECT_EQ(R.End.Out, R"({"ids":[")" + IdOfTweet(0) + R"(",")" + IdOfTweet(1) + R"(",")" +
                           IdOfTweet(2) + R"("],"urls":[")" + Url + IdOfTweet(0) + R"(",")" + Url +
                           IdOfTweet(1) + R"(",")" + Url + IdOfTweet(2) +
                           R"("],"reply_to":"99"})"
                           "\n");
}

// A text the service would refuse for its length is refused before its video goes up.
TEST_F(CliMediaPostTest, AnOverLongTextIsRefusedBeforeTheUpload) {
  const CliRun R = Tq({"post", std::string(281, 'a'), "--media", File("clip.mp4", "mp4")});

  EXPECT_TRUE(R.Ok(2)) << R;
  EXPECT_NE(R.End.Err.find("the text counts 281 of 280 characters"), std::string::npos) << R;
  EXPECT_EQ(RequestsTo("/2/media/upload/initialize"), 0u);
  EXPECT_TRUE(Media->Uploads().empty());
  EXPECT_TRUE(Media->Tweets().empty());
}

// --dry-run checks everything and sends nothing: the length of standard input's text as the
// service counts it (a URL 23, an emoji 2), and the rule a post breaks with status 2.
TEST_F(CliMediaPostTest, DryRunTellsTheLengthAndSendsNothing) {
  const CliRun R = Tq({"post", "--dry-run", "--json", "-"},
                      "caf\xC3\xA9 https://example.com/a/very/long/path \xF0\x9F\x91\x8D\n");

  ASSERT_TRUE(R.Ok(0)) << R;
  EXPECT_EQ(Member(R.End.Out, "weighted_length"), std::to_string(5 + 23 + 1 + 2)) << R;
  EXPECT_EQ(Member(R.End.Out, "limit"), "280") << R;

  const CliRun Broken =
      Tq({"post", "x", "--poll", "a", "--poll", "b", "--poll-minutes", "3", "--dry-run"});
  EXPECT_TRUE(Broken.Ok(2)) << Broken;
  EXPECT_NE(Broken.End.Err.find("a poll runs 5 to 10080 minutes"), std::string::npos) << Broken;
  EXPECT_EQ(Fake.RequestCount(), 0u);
}

// Over 280, the service is asked whether the account may post long texts: Premium may, the others
// are refused before anything is posted; --long posts without asking.
TEST_F(CliMediaPostTest, ALongTextGoesForAnAccountThatMayPostIt) {
  AccountServer Accounts(Fake, *Server);
  Accounts.AcceptBearer(kBearer);
  const std::string Long(300, 'a');

  const CliRun Refused = Tq({"post", Long});
  EXPECT_TRUE(Refused.Ok(2)) << Refused;
  EXPECT_NE(Refused.End.Err.find("the text counts 300 of 280 characters"), std::string::npos)
      << Refused;
  EXPECT_EQ(RequestsTo("/2/users/me"), 1u);
  EXPECT_TRUE(Media->Tweets().empty());

  Accounts.SubscriptionType("Premium");
  const CliRun Posted = Tq({"post", Long, "--dry-run"});
  EXPECT_TRUE(Posted.Ok(0)) << Posted;
  EXPECT_NE(Posted.End.Out.find("300 of 25000"), std::string::npos) << Posted;

  const CliRun Forced = Tq({"post", Long + "b", "--long"});
  EXPECT_TRUE(Forced.Ok(0)) << Forced;
  EXPECT_EQ(RequestsTo("/2/users/me"), 2u);
  EXPECT_EQ(Media->Tweets().size(), 1u);
}

struct ProgressCase {
  const char* Name;
  std::vector<std::pair<std::string, std::string>> Files;  // name and kind
  std::size_t Size;                                        // octets of each file
  std::vector<std::string> States;                         // the processing states the fake answers
  std::vector<std::string> Shown;                          // on a terminal
};
void PrintTo(const ProgressCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class CliPostProgress : public CliMediaPostTest,
                        public ::testing::WithParamInterface<ProgressCase> {
 protected:
  // Holds each upload request (and each status request) of the run On until its standard error
  // shows that file's upload (or the processing): the events of a post replace one another on
  // their way to the main thread, so an unheld upload could be over before its line was drawn.
  void HoldUntilShown() {
    auto Await = [this](const std::string& Text) {
      for (int I = 0; I < 30000 && !Running.load(); ++I)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (ChildProcess* P = Running.load(); !P || !P->WaitForErr(Text, std::chrono::seconds(10)))
        ADD_FAILURE() << "not shown: " << Text;
    };
    Media->OnUpload([this, Await](const RawRequest& R) {
      const std::size_t At = R.Body.find("filename=\"");
      if (Holding && At != std::string::npos)
        Await("uploading " + R.Body.substr(At + 10, R.Body.find('"', At + 10) - At - 10) + " ");
    });
    Media->OnStatus([this, Await] {
      if (Holding)
        Await("processing ");
    });
  }

  std::atomic<bool> Holding{false};
  std::atomic<ChildProcess*> Running{nullptr};
};

// Standard error on a terminal shows each file's upload and a video's processing on one line that
// each event rewrites, and clears it at the end; standard output gets the id alone. Through a
// pipe, standard error gets none of it.
TEST_P(CliPostProgress, ShowsOnATerminalOnly) {
  const ProgressCase& C = GetParam();
  Media->ProcessingStates(C.States);
  HoldUntilShown();
  std::vector<std::string> Command{"post", ""};
  for (const auto& [Name, Kind] : C.Files)
    Command.insert(Command.end(), {"--media", File(Name, Kind, C.Size)});

  for (const auto To : {ChildProcess::ErrorTo::Terminal, ChildProcess::ErrorTo::Pipe}) {
    const bool Terminal = To == ChildProcess::ErrorTo::Terminal;
    SCOPED_TRACE(Terminal ? "terminal" : "pipe");
    const std::size_t Before = Media->Tweets().size();
    Holding = Terminal;
    CliRun R;
    {
      ChildProcess P(Argv(Command), Env(Root + "/browser.sh"), "", To);
      Running = &P;
      R.End = P.Finish();
      Running = nullptr;
    }

    ASSERT_TRUE(R.Ok(0)) << R;
    ASSERT_EQ(Media->Tweets().size(), Before + 1);
    EXPECT_TRUE(R.End.Out.size() > 1 &&
                R.End.Out.find_first_not_of("0123456789") == R.End.Out.size() - 1)
        << R;
    const std::string& Err = R.End.Err;
    if (Terminal) {
      // Each line as written, or with the rate and time left behind it once the rate is known.
      for (const std::string& S : C.Shown)
        EXPECT_TRUE(Err.find("\r" + S + "\x1b[K") != std::string::npos ||
                    Err.find("\r" + S + ", ") != std::string::npos)
            << S << "\n"
            << R;
      EXPECT_TRUE(Err.ends_with("\r\x1b[K")) << R;
    } else {
      for (const char* S : {"uploading", "processing", "\r"})
        EXPECT_EQ(Err.find(S), std::string::npos) << S << "\n" << R;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Media, CliPostProgress,
                         ::testing::Values(ProgressCase{"TwoImages",
                                                        {{"a.png", "png"}, {"b.jpg", "jpeg"}},
                                                        3u << 19,
                                                        {},
                                                        {"uploading a.png 0.0/1.5 MiB",
                                                         "uploading b.jpg 0.0/1.5 MiB",
                                                         "uploading b.jpg 1.5/1.5 MiB"}},
                                           ProgressCase{"Video",
                                                        {{"clip.mp4", "mp4"}},
                                                        5u << 20,
                                                        {"in_progress", "succeeded"},
                                                        {"uploading clip.mp4 0.0/5.0 MiB",
                                                         "processing 40%", "processing 100%"}}),
                         [](const auto& I) { return std::string(I.param.Name); });

struct MidwayCase {
  const char* Name;
  std::vector<std::string> Command;  // "@png" and the like name a file of that kind
  // Answers the fake gives first, in order, by path: the body of a 200 answer, or "" for the
  // answer that never comes (the request under way when the signal comes).
  std::vector<std::pair<std::string, std::string>> Queued;
  int Signal;
  const char* Said;  // on standard error
  const char* Out;   // standard output
};
void PrintTo(const MidwayCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class CliPostInterrupted : public CliMediaPostTest,
                           public ::testing::WithParamInterface<MidwayCase> {};

// A signal in the middle of a post request or a thread: the run ends by that signal (a shell
// shows 128 + its number: 130 for Ctrl-C, 143 for SIGTERM) at once, sends nothing more, and says
// what went out.
TEST_P(CliPostInterrupted, EndsByTheSignalSayingWhatWentOut) {
  const MidwayCase& C = GetParam();
  std::string HeldPath;
  std::size_t Held = 0, Tweets = 0;
  for (const auto& [Path, Body] : C.Queued) {
    if (Body.empty()) {
      Answer A = Answer::Json("{}");
      A.Delay = std::chrono::seconds(60);
      Fake.Queue(Path, A);
      HeldPath = Path;
    } else {
      Fake.Queue(Path, Answer::Json(Body));
    }
  }
  for (const auto& [Path, Body] : C.Queued) {
    Held += Path == HeldPath;
    Tweets += Path == "/2/tweets";
  }
  std::vector<std::string> Command;
  for (const std::string& A : C.Command)
    Command.push_back(A.size() > 1 && A[0] == '@'
                          ? File("t." + A.substr(1), A.substr(1), A == "@mp4" ? 5u << 20 : 216)
                          : A);

  ChildProcess P(Argv(Command), Env(Root + "/browser.sh"));
  for (int I = 0; I < 3000 && RequestsTo(HeldPath) < Held; ++I)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(RequestsTo(HeldPath), Held);
  P.Signal(C.Signal);
  const CliRun R{P.Finish(std::chrono::seconds(10))};

  EXPECT_FALSE(R.End.TimedOut) << R;
  EXPECT_FALSE(R.End.Exited) << R;
  EXPECT_EQ(R.End.Signal, C.Signal) << R;
  EXPECT_NE(R.End.Err.find(C.Said), std::string::npos) << R;
  EXPECT_EQ(R.End.Out, C.Out) << R;
  EXPECT_EQ(Fake.Requests().back().Path, HeldPath);
  EXPECT_EQ(RequestsTo("/2/tweets"), Tweets);
  EXPECT_EQ(Media->Tweets(), std::vector<std::string>{});
}

const char* const kUploaded =
    R"({"data":{"id":"1880028106020515840","media_key":"3_1880028106020515840"}})";
const char* const kAppendPath = "/2/media/upload/1880028106020515840/append";

INSTANTIATE_TEST_SUITE_P(
    Midway, CliPostInterrupted,
    ::testing::Values(
        MidwayCase{"FourMediaAtTheSecondUpload",
                   {"post", "", "--media", "@png", "--alt", "a chart", "--media", "@jpeg",
                    "--media", "@webp", "--media", "@png"},
                   {{"/2/media/upload", kUploaded},
                    {"/2/media/metadata", kUploaded},
                    {"/2/media/upload", ""}},
                   SIGINT,
                   "interrupted; nothing posted",
                   ""},
        MidwayCase{"VideoAtTheSecondSegment",
                   {"post", "clip", "--media", "@mp4"},
                   {{"/2/media/upload/initialize", kUploaded},
                    {kAppendPath, R"({"data":{"expires_at":1781600000}})"},
                    {kAppendPath, ""}},
                   SIGINT,
                   "interrupted; nothing posted",
                   ""},
        MidwayCase{"ThreadAtTheSecondPost",
                   {"thread", "one", "two", "three"},
                   {{"/2/tweets", R"({"data":{"id":"4101","text":"one"}})"}, {"/2/tweets", ""}},
                   SIGTERM,
                   "thread interrupted at post 2; post 1 went out (its id above); the request of "
                   "post 2 went out, so it may have been posted",
                   "4101\n"}),
    [](const auto& I) { return std::string(I.param.Name); });

}  // namespace
}  // namespace quillot2::test
