// tquillot2 end to end (CliFixture.h): the sign-ins of both API generations through the browser
// script, and posts with and without an image.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CliFixture.h"
#include "MediaServer.h"
#include "TweetServer.h"

namespace quillot2::test {
namespace {

using namespace std::chrono_literals;

// --- login v1 ------------------------------------------------------------------------------------

TEST_F(CliTest, LoginV1OpensTheBrowserReadsThePinAndStoresTheTokens) {
  WindowWrites_v1(false);
  ChildProcess P(Argv({"login", "v1"}), Env(Root + "/browser.sh"));
  // The browser shows the PIN; the user types it.
  const auto Deadline = std::chrono::steady_clock::now() + 30s;
  while (!fs::exists(Root + "/browser.done") && std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(10ms);
  const std::string Page = ReadAll(Root + "/browser.page");
  const std::size_t At = Page.find("PIN: ");
  ASSERT_NE(At, std::string::npos) << Page;
  P.Write(Page.substr(At + 5, 7) + "\n");
  const CliRun R{P.Finish()};

  ASSERT_TRUE(R.Ok(0)) << R;
  EXPECT_EQ(R.End.Out, "");
  EXPECT_TRUE(Server->Refusals().empty()) << Server->Refusals().front();
  const std::string Json = Tokens("v1_Tokens.json");
  EXPECT_EQ(Member(Json, "access_token"), Server->LastAccessToken_v1());
  EXPECT_EQ(Member(Json, "access_token_secret"), Server->LastAccessTokenSecret_v1());
  EXPECT_EQ(File("v1_Tokens.json").find(Server->LastAccessTokenSecret_v1()), std::string::npos);
  // The address reached the browser as one argument, and was printed for the user.
  const std::string Args = ReadAll(Root + "/browser.args");
  EXPECT_EQ(Args.substr(0, 2), "1\n") << Args;
  EXPECT_NE(Args.find("/oauth/authorize?oauth_token="), std::string::npos) << Args;
  EXPECT_NE(R.End.Err.find(Args.substr(2, Args.size() - 3)), std::string::npos) << R;
}

TEST_F(CliTest, LoginV1WithAWrongPinExitsOneAndKeepsTheFile) {
  WindowWrites_v1(true);
  const std::string Before = File("v1_Tokens.json");
  const CliRun R = Tq({"login", "v1"}, "0000000\n");
  EXPECT_TRUE(R.Ok(1)) << R;
  // The user reads what happened and what to do; the operation's name stays in the error log.
  EXPECT_NE(R.End.Err.find("tquillot2: the PIN was not accepted (HTTP 401"), std::string::npos)
      << R;
  EXPECT_NE(R.End.Err.find("): start again with tquillot2 login v1; details in " + Named(Dir) +
                           "/HttpError.log\n"),
            std::string::npos)
      << R;
  EXPECT_EQ(R.End.Err.find("TQuillot2."), std::string::npos) << R;
  EXPECT_EQ(R.End.Out, "");
  EXPECT_EQ(File("v1_Tokens.json"), Before);
  EXPECT_NE(File("HttpError.log").find("TQuillot2.GetAccessToken_v1: "), std::string::npos);
}

TEST_F(CliTest, UnreachableServiceExitsOneSayingSo) {
  WindowWrites_v1(false);
  std::vector<std::string> A = Argv({"login", "v1"});
  A[4] = "127.0.0.1:" + std::to_string(UnusedPort());  // --api-host
  ChildProcess P(A, Env("true"));
  const CliRun R{P.Finish()};
  EXPECT_TRUE(R.Ok(1)) << R;
  EXPECT_NE(R.End.Err.find("tquillot2: the service could not be reached ("), std::string::npos)
      << R;
  EXPECT_NE(R.End.Err.find("): check the network connection"), std::string::npos) << R;
  EXPECT_EQ(R.End.Err.find("TQuillot2."), std::string::npos) << R;
}

// --- login v2 ------------------------------------------------------------------------------------

TEST_F(CliTest, LoginV2CatchesTheRedirectOnLoopbackAndStoresTheTokens) {
  WindowWrites_v2(false);
  const CliRun R = Tq({"login", "v2", "--redirect", Redirect()});
  ASSERT_TRUE(R.Ok(0)) << R;
  EXPECT_EQ(R.End.Out, "");
  EXPECT_TRUE(Server->Refusals().empty()) << Server->Refusals().front();

  const std::string Json = Tokens("v2_Tokens.json");
  EXPECT_EQ(Member(Json, "bearer_token"), Server->LastBearerToken());
  EXPECT_EQ(Member(Json, "refresh_token"), Server->LastRefreshToken());
  EXPECT_EQ(Member(Json, "redirect_url"), Redirect());
  EXPECT_EQ(Member(Json, "challenge_method"), "S256");
  EXPECT_EQ(File("v2_Tokens.json").find(Server->LastRefreshToken()), std::string::npos);
  const auto Query = Server->LastAuthorizeQuery();
  EXPECT_EQ(Query.at("code_challenge_method"), "S256");
  EXPECT_EQ(Query.at("redirect_uri"), Redirect());
  EXPECT_EQ(Query.at("scope"), "tweet.read tweet.write users.read offline.access");
  // The browser landed on the listener's page.
  EXPECT_EQ(ReadAll(Root + "/browser.codes").substr(0, 4), "200 ");
  EXPECT_NE(ReadAll(Root + "/browser.page").find("You may close this tab"), std::string::npos);
}

TEST_F(CliTest, LoginV2TurnsAwayAWrongStateAndTakesNoSecondRedirect) {
  WindowWrites_v2(false);
  const CliRun Wrong = Tq({"login", "v2", "--redirect", Redirect()}, "", "wrongstate");
  ASSERT_TRUE(Wrong.Ok(0)) << Wrong;
  EXPECT_NE(Wrong.End.Err.find("does not match"), std::string::npos) << Wrong;
  const std::string Codes = ReadAll(Root + "/browser.codes");
  EXPECT_EQ(Codes.substr(0, 4), "400 ") << Codes;
  EXPECT_NE(Codes.find("\n200 "), std::string::npos) << Codes;

  fs::remove(Root + "/browser.codes");
  const std::string Stored = Tokens("v2_Tokens.json");
  const CliRun Replay = Tq({"login", "v2"}, "", "replay");
  ASSERT_TRUE(Replay.Ok(0)) << Replay;
  const std::string Replayed = ReadAll(Root + "/browser.codes");
  // The first redirect was taken; the same one again found nobody listening.
  EXPECT_EQ(Replayed.substr(0, 4), "200 ") << Replayed;
  EXPECT_NE(Replayed.find("\n000 "), std::string::npos) << Replayed;
  EXPECT_NE(Member(Tokens("v2_Tokens.json"), "bearer_token"), Member(Stored, "bearer_token"));
  EXPECT_EQ(Server->TokensIssued(), 2);
}

TEST_F(CliTest, LoginV2RefusedByTheUserExitsOneAndStoresNothing) {
  WindowWrites_v2(false);
  const std::string Before = File("v2_Tokens.json");
  const CliRun R = Tq({"login", "v2", "--redirect", Redirect()}, "", "refuse");
  EXPECT_TRUE(R.Ok(1)) << R;
  EXPECT_NE(R.End.Err.find("access_denied (The user said no)"), std::string::npos) << R;
  EXPECT_EQ(File("v2_Tokens.json"), Before);
  EXPECT_EQ(RequestsTo("/2/oauth2/token"), 0u);
  EXPECT_NE(ReadAll(Root + "/browser.page").find("close this tab"), std::string::npos);
}

TEST_F(CliTest, CtrlCWhileWaitingClosesTheListenerAndStoresNothing) {
  WindowWrites_v2(false);
  const std::string Before = File("v2_Tokens.json");
  const CliRun R =
      Interrupted({"login", "v2", "--redirect", Redirect()}, "", "Waiting for the browser", SIGINT);
  EXPECT_FALSE(R.End.Exited) << R;
  EXPECT_EQ(R.End.Signal, SIGINT) << R;
  EXPECT_NE(R.End.Err.find("interrupted"), std::string::npos) << R;
  EXPECT_EQ(File("v2_Tokens.json"), Before);
  // The port is free again.
  const int Fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  A.sin_port = htons(static_cast<std::uint16_t>(RedirectPort));
  const int One = 1;
  ::setsockopt(Fd, SOL_SOCKET, SO_REUSEADDR, &One, sizeof One);
  EXPECT_EQ(::bind(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A), 0);
  ::close(Fd);
}

TEST_F(CliTest, LoginV2RefusesScopesWithoutOfflineAccessAndABusyPort) {
  WindowWrites_v2(false);
  const CliRun Scopes = Tq({"login", "v2", "--redirect", Redirect(), "--scopes", "tweet.read"});
  EXPECT_TRUE(Scopes.Ok(2)) << Scopes;
  EXPECT_NE(Scopes.End.Err.find("offline.access"), std::string::npos);
  const CliRun BadRedirect = Tq({"login", "v2", "--redirect", "https://example.com/cb"});
  EXPECT_TRUE(BadRedirect.Ok(2)) << BadRedirect;

  const int Fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  A.sin_port = htons(static_cast<std::uint16_t>(RedirectPort));
  ASSERT_EQ(::bind(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A), 0);
  ASSERT_EQ(::listen(Fd, 1), 0);
  const CliRun Busy = Tq({"login", "v2", "--redirect", Redirect()});
  ::close(Fd);
  EXPECT_TRUE(Busy.Ok(1)) << Busy;
  EXPECT_NE(Busy.End.Err.find("cannot listen on 127.0.0.1:"), std::string::npos) << Busy;
  EXPECT_FALSE(fs::exists(Root + "/browser.args")) << "the browser was sent before the port";
  EXPECT_EQ(Fake.RequestCount(), 0u);
}

// --- post ----------------------------------------------------------------------------------------

TEST_F(CliTest, PostPrintsOnlyTheTweetIdAndUsesTheWindowProgramsTokens) {
  WindowWrites_v1(false);
  WindowWrites_v2(true);
  const CliRun R = Tq({"post", "--", "-hello \"world\""});
  ASSERT_TRUE(R.Ok(0)) << R;
  EXPECT_EQ(R.End.Out, std::string(kTweetId) + "\n");
  EXPECT_EQ(R.End.Err, "");
  const auto Requests = Fake.Requests();
  ASSERT_EQ(Requests.size(), 1u);  // fresh tokens: no refresh, no image: no upload
  EXPECT_EQ(Requests[0].Body, R"({"text":"-hello \"world\""})");
  EXPECT_NE(File("Twitter.log").find("-hello \"world\" - "), std::string::npos);
}

// Scopes without media.write: the image goes up through API 2.0 with the API 1.1 sign-in
// (OAuth 1.0a), the tweet with the bearer token; the API 1.1 upload is not used.
TEST_F(CliTest, PostWithAnImageAndApi11UploadsItThroughApi20SignedWithOAuth1) {
  MediaServer Media(Fake, "");
  Media.CheckCredentials([this](const RawRequest& R) {
    return CheckUserContext(R, {"", Server->Settings().ConsumerKey,
                                Server->Settings().ConsumerSecret, kAccessToken, kAccessSecret});
  });
  WindowWrites_v1(true);
  WindowWrites_v2(true);
  WriteAll(Root + "/picture.png", "\x89PNG\r\n\x1a\nnot really a picture");
  const CliRun R = Tq({"post", "with a picture", "--image", Root + "/picture.png"});
  ASSERT_TRUE(R.Ok(0)) << R;
  EXPECT_EQ(R.End.Out, std::string(kTweetId) + "\n");
  EXPECT_EQ(RequestsTo("/1.1/media/upload.json"), 0u);
  EXPECT_TRUE(Media.Refusals().empty());
  ASSERT_EQ(Media.Uploads().size(), 1u);
  EXPECT_NE(Media.Uploads()[0].Octets().find("not really a picture"), std::string::npos);
  EXPECT_EQ(Fake.Requests().back().Header("Authorization"), std::string("Bearer ") + kBearer);
  EXPECT_EQ(Fake.Requests().back().Body, R"({"text":"with a picture","media":{"media_ids":[")" +
                                             Media.Uploads()[0].Id + "\"]}}");
}

TEST_F(CliTest, PostWithAnImageAndMediaWriteUploadsItThroughApi20WithoutApi11) {
  MediaServer Media(Fake, kBearer);
  WindowWrites_v1(false);
  WindowWrites_v2(true, 60000, kRefresh, "tweet.read tweet.write offline.access media.write");
  const std::string Octets = "\x89PNG\r\n\x1a\na small picture";
  WriteAll(Root + "/picture.png", Octets);
  const CliRun R = Tq({"post", "with a picture", "--image", Root + "/picture.png"});
  ASSERT_TRUE(R.Ok(0)) << R;
  EXPECT_EQ(R.End.Out, std::string(kTweetId) + "\n");
  EXPECT_TRUE(Media.Refusals().empty());
  ASSERT_EQ(Media.Uploads().size(), 1u);
  EXPECT_EQ(Media.Uploads()[0].Octets(), Octets);
  EXPECT_EQ(RequestsTo("/1.1/media/upload.json"), 0u);
  EXPECT_EQ(Fake.Requests().back().Body, R"({"text":"with a picture","media":{"media_ids":[")" +
                                             Media.Uploads()[0].Id + "\"]}}");
}

TEST_F(CliTest, PostRefusesAnImageItCannotUseAndSendsNothing) {
  WindowWrites_v2(true);
  WindowWrites_v1(true);
  fs::create_directory(Root + "/folder.png");
  WriteAll(Root + "/empty.png", "");
  for (const std::string& Image :
       {Root + "/missing.png", Root + "/folder.png", Root + "/empty.png"}) {
    const CliRun R = Tq({"post", "hello", "--image", Image});
    EXPECT_TRUE(R.Ok(2)) << R;
    EXPECT_NE(R.End.Err.find("cannot read " + Image), std::string::npos) << R;
  }
  WindowWrites_v1(false);
  WriteAll(Root + "/picture.png", "octets");
  // A sign-in is what is missing.
  const CliRun NoV1 = Tq({"post", "hello", "--image", Root + "/picture.png"});
  EXPECT_TRUE(NoV1.Ok(4)) << NoV1;
  EXPECT_NE(NoV1.End.Err.find("login v1"), std::string::npos) << NoV1;
  EXPECT_NE(NoV1.End.Err.find("media.write"), std::string::npos) << NoV1;
  EXPECT_EQ(Fake.RequestCount(), 0u);
}

// A name from outside (here an image path) reaches standard error with its controls escaped: no
// terminal sequence, no C1 control (U+009B is CSI), no right-to-left override.
TEST_F(CliTest, StandardErrorEscapesTheControlsOfANameFromOutside) {
  WindowWrites_v2(true);
  WindowWrites_v1(true);
  const std::string Image = Root +
                            "/a\x1b[2J\xC2\x9B"
                            "31m\xE2\x80\xAEgnp.png";
  const CliRun R = Tq({"post", "hello", "--image", Image});
  EXPECT_TRUE(R.Ok(2)) << R;
  EXPECT_NE(R.End.Err.find("cannot read " + Root + "/a\\x1b[2J\\u009b31m\\u202egnp.png"),
            std::string::npos)
      << R;
  for (const char* Raw : {"\x1b", "\xC2\x9B", "\xE2\x80\xAE"})
    EXPECT_EQ(R.End.Err.find(Raw), std::string::npos) << R;
  EXPECT_EQ(Fake.RequestCount(), 0u);
}

// A refused post: the service's answer, the exit status and the next step the user reads.
struct RefusalCase {
  const char* Name;
  int Status;
  const char* Headers;  // extra header of the answer, "" for none
  int Exit;
  const char* Says;
};

void PrintTo(const RefusalCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class CliPostRefused : public CliTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(CliPostRefused, ExitsWithItsStatusAndTellsTheNextStep) {
  const RefusalCase& C = GetParam();
  WindowWrites_v2(true);
  Fake.On("/2/tweets", [&C](const RawRequest&) {
    Answer A = Answer::Json(R"({"title":"refused"})", C.Status);
    if (*C.Headers)
      A.Headers.emplace_back(std::string(C.Headers).substr(0, std::string(C.Headers).find(':')),
                             std::string(C.Headers).substr(std::string(C.Headers).find(':') + 2));
    return A;
  });
  const CliRun R = Tq({"post", "hello"});
  EXPECT_TRUE(R.Ok(C.Exit)) << R;
  EXPECT_EQ(R.End.Out, "");
  EXPECT_NE(R.End.Err.find(C.Says), std::string::npos) << R;
  EXPECT_NE(R.End.Err.find("; details in " + Named(Dir) + "/HttpError.log"), std::string::npos)
      << R;
  EXPECT_EQ(R.End.Err.find("TQuillot2."), std::string::npos) << R;
  EXPECT_NE(
      File("HttpError.log").find("TQuillot2.DoPostTweet_v2: HTTP/1.1 " + std::to_string(C.Status)),
      std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, CliPostRefused,
    ::testing::Values(
        RefusalCase{"SignInNoLongerTaken", 401, "", 4,
                    "the service no longer accepts the API 2.0 sign-in (HTTP 401 Unauthorized: "
                    "refused): "
                    "sign in again with tquillot2 login v2"},
        RefusalCase{"Forbidden", 403, "", 1,
                    "the service refused the tweet (HTTP 403 Forbidden: refused): check that the "
                    "application may write"},
        RefusalCase{
            "RateLimited", 429, "x-rate-limit-reset: 4118040000", 1,
            "the service's rate limit was reached (HTTP 429 Too Many Requests: refused): try "
            "again after 2100-"},
        RefusalCase{"ServiceFailed", 503, "", 1,
                    "the service failed (HTTP 503 Service Unavailable: refused): try again later"}),
    [](const ::testing::TestParamInfo<RefusalCase>& I) { return std::string(I.param.Name); });

TEST_F(CliTest, OldTokensAreRefreshedAndStoredBeforeThePostAndTheWindowProgramReadsThem) {
  // Tokens issued by the service, then aged past the limit.
  WindowWrites_v2(false);
  ASSERT_TRUE(Tq({"login", "v2", "--redirect", Redirect()}).Ok(0));
  const std::string Issued = Server->LastRefreshToken();
  WindowWrites_v2(true, 2 * 3600 * 1000, Issued);

  const CliRun R = Tq({"post", "after a while"});
  ASSERT_TRUE(R.Ok(0)) << R;
  EXPECT_EQ(R.End.Out, std::string(kTweetId) + "\n");
  EXPECT_EQ(Server->TokensIssued(), 2);
  EXPECT_NE(Server->LastRefreshToken(), Issued);

  // The window program's own loading gives its client the rotated tokens.
  const std::optional<std::string> Json = session::LoadTokenFile(Dir + "/v2_Tokens.json");
  ASSERT_TRUE(Json);
  TQuillot2 Window;
  Window.v2_Tokens(*Json);
  EXPECT_EQ(Window.AuthState_v2(), osAuthorized);
  EXPECT_EQ(Window.v2_RefreshToken, Server->LastRefreshToken());
  EXPECT_EQ(Window.v2_BearerToken, Server->LastBearerToken());
  EXPECT_NE(Window.v2_RefreshedAt, 0);
}

}  // namespace
}  // namespace quillot2::test
