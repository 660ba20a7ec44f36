// LastError: the message of the last error-log line, for hosts that show the user why a request
// failed, and LastErrorCode beside it, for hosts that act on the kind of failure. Each request
// operation that fails sets both from what failed; the next operation that starts clears them; a
// post's worker sets them from its own thread.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "FlowHarness.h"

namespace quillot2 {
void PrintTo(const TErrorCode& C, std::ostream* Os) {
  *Os << "{operation " << int(C.Operation) << ", kind " << int(C.Kind) << ", status "
      << C.HttpStatus << "}";
}
}  // namespace quillot2

namespace quillot2::test {
namespace {

using Access = TQuillot2TestAccess;

struct FailCase {
  const char* Name;
  // Makes the operation fail against the harness's fake and runs it.
  std::function<void(FlowHarness&)> Run;
  const char* Prefix;
  TErrorCode Code;
};

void PrintTo(const FailCase& C, std::ostream* Os) {
  *Os << C.Name;
}

// A file in the harness's folder with Octets in it; gives its path.
std::string WriteFile(FlowHarness& H, const std::string& Name, const std::string& Octets) {
  const std::string Path = H.Dir.Path() + "/" + Name;
  std::ofstream(Path, std::ios::binary) << Octets;
  return Path;
}

const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "not much of an image";

// Runs API 2.0's start and lets the user approve it at the fake: gives the redirect.
std::string ApprovedRedirect(FlowHarness& H) {
  H.C->Authorize_v2();
  return H.Server.ApproveCode(H.ShownUrl);
}

// A tweet the fake takes.
void TweetsTaken(FlowHarness& H) {
  H.Fake.On("/2/tweets", [](const RawRequest&) { return Answer::Json(R"({"data":{"id":"1"}})"); });
}

void GiveKeys_v1(FlowHarness& H) {
  H.C->v1_ConsumerKey = H.Server.Settings().ConsumerKey;
  H.C->v1_ConsumerKeySecret = H.Server.Settings().ConsumerSecret;
}

void GiveKeys_v2(FlowHarness& H) {
  H.C->v2_ClientID = H.Server.Settings().ClientId;
  H.C->v2_ClientSecret = H.Server.Settings().ClientSecret;
  H.C->v2_RedirectURL = H.Server.Settings().RedirectUri;
  H.C->v2_Scopes = "tweet.read offline.access";
  H.C->v2_ChallengeMethod = "S256";
}

// The message part of an error-log line: what follows "<time> - ".
std::string MessageOf(const std::string& Line) {
  const std::size_t Dash = Line.find(" - ");
  return Dash == std::string::npos ? std::string() : Line.substr(Dash + 3);
}

class LastErrorTest : public ::testing::TestWithParam<FailCase> {};

TEST_P(LastErrorTest, FailureSetsTheLogLinesMessageAndTheNextStartClearsIt) {
  FlowHarness H;
  GetParam().Run(H);
  const std::vector<std::string> Lines = H.ErrorLines();
  ASSERT_EQ(Lines.size(), 1u);
  EXPECT_EQ(H.C->LastError(), MessageOf(Lines.back()));
  EXPECT_EQ(H.C->LastError().rfind(GetParam().Prefix, 0), 0u) << H.C->LastError();
  EXPECT_EQ(H.C->LastErrorCode(), GetParam().Code);

  // An operation that starts and fails nowhere leaves nothing behind.
  GiveKeys_v2(H);
  H.C->Authorize_v2();
  EXPECT_EQ(H.C->LastError(), "");
  EXPECT_EQ(H.C->LastErrorCode(), TErrorCode{});
}

INSTANTIATE_TEST_SUITE_P(
    Operations, LastErrorTest,
    ::testing::Values(
        FailCase{"Authorize_v1",
                 [](FlowHarness& H) {
                   GiveKeys_v1(H);
                   H.C->v1_ConsumerKeySecret = "not-the-secret";
                   H.C->Authorize_v1();
                 },
                 "TQuillot2.Authorize_v1: HTTP/1.1 401",
                 {eoAuthorize_v1, ekHttpStatus, 401}},
        FailCase{"GetAccessToken_v1",
                 [](FlowHarness& H) {
                   GiveKeys_v1(H);
                   H.C->Authorize_v1();
                   H.C->GetAccessToken_v1("0000000");  // no PIN was approved
                 },
                 "TQuillot2.GetAccessToken_v1: HTTP/1.1 401",
                 {eoGetAccessToken_v1, ekHttpStatus, 401}},
        FailCase{"GetAccessToken_v2",
                 [](FlowHarness& H) {
                   GiveKeys_v2(H);
                   H.C->Authorize_v2();
                   H.C->GetAccessToken_v2(H.Server.Settings().RedirectUri +
                                          "?state=" + H.C->v2_State + "&code=never-issued");
                 },
                 "TQuillot2.DoGetAccessToken_v2: HTTP/1.1 400",
                 {eoGetAccessToken_v2, ekHttpStatus, 400}},
        FailCase{"Unreachable",
                 [](FlowHarness& H) {
                   GiveKeys_v1(H);
                   H.C->ApiHost = "127.0.0.1:" + std::to_string(UnusedPort());
                   H.C->Authorize_v1();
                 },
                 "TQuillot2.Authorize_v1: ",
                 {eoAuthorize_v1, ekTransport, 0}},
        FailCase{"RefreshTokens_v2",
                 [](FlowHarness& H) {
                   GiveKeys_v2(H);
                   H.C->v2_RefreshToken = "never-issued";
                   Access::DoRefreshTokens_v2(*H.C);
                 },
                 "TQuillot2.DoRefreshTokens_v2: HTTP/1.1 400",
                 {eoRefreshTokens_v2, ekHttpStatus, 400}},
        FailCase{"TokenAnswerNotAnObject",
                 [](FlowHarness& H) {
                   GiveKeys_v2(H);
                   const std::string Redirect = ApprovedRedirect(H);
                   H.Fake.Queue("/2/oauth2/token",
                                Answer::Json(R"(["refresh_token","access_token"])"));
                   H.C->GetAccessToken_v2(Redirect);
                 },
                 "TQuillot2.DoGetAccessToken_v2: Invalid class typecast",
                 {eoGetAccessToken_v2, ekRefusedAnswer, 0}},
        FailCase{"TokenAnswerFileNotWritable",
                 [](FlowHarness& H) {
                   GiveKeys_v2(H);
                   std::filesystem::create_directory(H.Dir.Path() + "/Tokens_v2.txt");
                   H.C->GetAccessToken_v2(ApprovedRedirect(H));
                 },
                 "TQuillot2.DoGetAccessToken_v2: Cannot ",
                 {eoGetAccessToken_v2, ekLocalFile, 0}},
        FailCase{"UploadAnswerNotAnObject",
                 [](FlowHarness& H) {
                   H.Fake.On("/1.1/media/upload.json",
                             [](const RawRequest&) { return Answer::Json("[]"); });
                   Access::UploadImage(*H.C, WriteFile(H, "photo.png", kPng));
                 },
                 "TQuillot2.UploadImage: Invalid class typecast",
                 {eoUploadImage, ekRefusedAnswer, 0}},
        FailCase{"UploadFileNotRegular",
                 [](FlowHarness& H) {
                   const std::string Path = H.Dir.Path() + "/photo.png";
                   ASSERT_EQ(::mkfifo(Path.c_str(), 0600), 0);
                   Access::UploadImage(*H.C, Path);
                 },
                 "TQuillot2.UploadImage: Cannot open file",
                 {eoUploadImage, ekLocalFile, 0}},
        FailCase{"UploadNotAnImage_v2",
                 [](FlowHarness& H) {
                   bool Failed = false;
                   Access::UploadImage_v2(*H.C, WriteFile(H, "notes.txt", "just text"), Failed);
                 },
                 "TQuillot2.UploadImage_v2: ",
                 {eoUploadImage_v2, ekLocalFile, 0}},
        FailCase{"UploadAnswerWithoutId_v2",
                 [](FlowHarness& H) {
                   H.Fake.On("/2/media/upload",
                             [](const RawRequest&) { return Answer::Json(R"({"data":{}})"); });
                   H.C->v2_BearerToken = "bt";
                   bool Failed = false;
                   Access::UploadImage_v2(*H.C, WriteFile(H, "photo.png", kPng), Failed);
                 },
                 "TQuillot2.UploadImage_v2: the answer holds no media id",
                 {eoUploadImage_v2, ekRefusedAnswer, 0}},
        FailCase{"UploadRateLimited_v2",
                 [](FlowHarness& H) {
                   H.Fake.On("/2/media/upload",
                             [](const RawRequest&) { return Answer::Json("{}", 429); });
                   H.C->v2_BearerToken = "bt";
                   bool Failed = false;
                   Access::UploadImage_v2(*H.C, WriteFile(H, "photo.png", kPng), Failed);
                 },
                 "TQuillot2.UploadImage_v2: HTTP/1.1 429",
                 {eoUploadImage_v2, ekHttpStatus, 429}},
        FailCase{"PostTweetRefused",
                 [](FlowHarness& H) {
                   H.Fake.On("/2/tweets",
                             [](const RawRequest&) { return Answer::Json("{}", 403); });
                   H.C->v2_BearerToken = "bt";
                   Access::DoPostTweet_v2(*H.C, "hello", "");
                 },
                 "TQuillot2.DoPostTweet_v2: HTTP/1.1 403",
                 {eoPostTweet, ekHttpStatus, 403}},
        FailCase{"TweetLogNotWritable",
                 [](FlowHarness& H) {
                   TweetsTaken(H);
                   std::filesystem::create_directory(H.Dir.Path() + "/Twitter.log");
                   H.C->v2_BearerToken = "bt";
                   Access::DoPostTweet_v2(*H.C, "hello", "");
                 },
                 "TQuillot2.DoPostTweet_v2: Cannot open file",
                 {eoPostTweet, ekLocalFile, 0}},
        // No request with an empty credential: the operation fails before sending anything.
        FailCase{"EmptyBearer",
                 [](FlowHarness& H) { Access::DoPostTweet_v2(*H.C, "hello", ""); },
                 "TQuillot2.DoPostTweet_v2: API 2.0 holds no bearer token",
                 {eoPostTweet, ekSignInNeeded, 0}},
        FailCase{"RefreshWithoutRefreshToken",
                 [](FlowHarness& H) {
                   GiveKeys_v2(H);
                   Access::DoRefreshTokens_v2(*H.C);
                 },
                 "TQuillot2.DoRefreshTokens_v2: API 2.0 holds no refresh token",
                 {eoRefreshTokens_v2, ekSignInNeeded, 0}},
        FailCase{"HandlerThrows",
                 [](FlowHarness& H) {
                   GiveKeys_v1(H);
                   // Once: the start that follows the failure shows its address too.
                   H.C->BrowserFormShow(
                       [Thrown = false](const std::string&, const std::string&) mutable {
                         if (!std::exchange(Thrown, true))
                           throw std::runtime_error("window closed");
                       });
                   H.C->Authorize_v1();
                 },
                 "TQuillot2.Authorize_v1: window closed",
                 {eoAuthorize_v1, ekOther, 0}},
        FailCase{"StoppedByTheOwnersEnd",
                 [](FlowHarness& H) {
                   // What the destructor does first: every request from then on is stopped.
                   Access::StopPosting(*H.C);
                   GiveKeys_v1(H);
                   H.C->Authorize_v1();
                 },
                 "TQuillot2.Authorize_v1: ",
                 {eoAuthorize_v1, ekCancelled, 0}}),
    [](const ::testing::TestParamInfo<FailCase>& Info) { return std::string(Info.param.Name); });

TEST(LastErrorPostTest, WorkerSetsItAndASecondFailureReplacesIt) {
  FlowHarness H;
  H.Fake.On("/2/tweets", [](const RawRequest&) { return Answer::Json("{}", 403); });
  // The tokens are fresh, so the post makes no refresh: its one line is the tweet's.
  H.C->v2_Tokens(R"({"refresh_token":"r","bearer_token":"b"})");
  H.C->v2_RefreshedAt = UtcMsToLocal(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::system_clock::now().time_since_epoch())
                                         .count());
  std::string Result = "not delivered";
  H.C->PostTweet("hello", "", [&](const std::string& R) { Result = R; });
  for (int I = 0; I < 3000 && H.C->Busy(); ++I)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(H.C->Busy());
  EXPECT_EQ(Result, "");
  EXPECT_EQ(H.C->LastError(), "TQuillot2.DoPostTweet_v2: HTTP/1.1 403 Forbidden");
  EXPECT_EQ(H.C->LastErrorCode(), (TErrorCode{eoPostTweet, ekHttpStatus, 403}));

  GiveKeys_v1(H);
  H.C->v1_ConsumerKeySecret = "not-the-secret";
  H.C->Authorize_v1();
  EXPECT_EQ(H.C->LastError().rfind("TQuillot2.Authorize_v1: HTTP/1.1 401", 0), 0u)
      << H.C->LastError();
  EXPECT_EQ(H.C->LastError(), MessageOf(H.ErrorLines().back()));
  EXPECT_EQ(H.C->LastErrorCode(), (TErrorCode{eoAuthorize_v1, ekHttpStatus, 401}));
}

}  // namespace
}  // namespace quillot2::test
