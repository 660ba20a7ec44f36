// LastError: the message of the last error-log line, for hosts that show the user why a request
// failed. Each request operation that fails sets it to exactly what its log line says; the next
// operation that starts clears it; a post's worker sets it from its own thread.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "FlowHarness.h"

namespace quillot2::test {
namespace {

struct FailCase {
  const char* Name;
  // Makes the operation fail against the harness's fake and runs it.
  std::function<void(FlowHarness&)> Run;
  const char* Prefix;
};

void PrintTo(const FailCase& C, std::ostream* Os) {
  *Os << C.Name;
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

  // An operation that starts and fails nowhere leaves nothing behind.
  GiveKeys_v2(H);
  H.C->Authorize_v2();
  EXPECT_EQ(H.C->LastError(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Operations, LastErrorTest,
    ::testing::Values(FailCase{"Authorize_v1",
                               [](FlowHarness& H) {
                                 GiveKeys_v1(H);
                                 H.C->v1_ConsumerKeySecret = "not-the-secret";
                                 H.C->Authorize_v1();
                               },
                               "TQuillot2.Authorize_v1: HTTP/1.1 401"},
                      FailCase{"GetAccessToken_v1",
                               [](FlowHarness& H) {
                                 GiveKeys_v1(H);
                                 H.C->Authorize_v1();
                                 H.C->GetAccessToken_v1("0000000");  // no PIN was approved
                               },
                               "TQuillot2.GetAccessToken_v1: HTTP/1.1 401"},
                      FailCase{"GetAccessToken_v2",
                               [](FlowHarness& H) {
                                 GiveKeys_v2(H);
                                 H.C->Authorize_v2();
                                 H.C->GetAccessToken_v2(H.Server.Settings().RedirectUri +
                                                        "?state=" + H.C->v2_State +
                                                        "&code=never-issued");
                               },
                               "TQuillot2.DoGetAccessToken_v2: HTTP/1.1 400"},
                      FailCase{"Unreachable",
                               [](FlowHarness& H) {
                                 GiveKeys_v1(H);
                                 H.C->ApiHost = "127.0.0.1:" + std::to_string(UnusedPort());
                                 H.C->Authorize_v1();
                               },
                               "TQuillot2.Authorize_v1: "}),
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

  GiveKeys_v1(H);
  H.C->v1_ConsumerKeySecret = "not-the-secret";
  H.C->Authorize_v1();
  EXPECT_EQ(H.C->LastError().rfind("TQuillot2.Authorize_v1: HTTP/1.1 401", 0), 0u)
      << H.C->LastError();
  EXPECT_EQ(H.C->LastError(), MessageOf(H.ErrorLines().back()));
}

}  // namespace
}  // namespace quillot2::test
