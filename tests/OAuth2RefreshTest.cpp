// What the client takes in from the OAuth 2.0 token endpoint: the answers it must judge, the
// refresh of both tokens, and the logs left behind after both flows and a refresh.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "FlowHarness.h"
#include "LogLines.h"
#include "OAuth2Flow.h"
#include "log/TrafficLog.h"
#include "util/DateText.h"

namespace quillot2::test {
namespace {

constexpr std::int64_t kT2 = kT1 + 7200000;

// --- Token answers the client must judge --------------------------------------------------------

struct TokenAnswerCase {
  const char* Name;
  std::string Body;
  bool Stored;
  std::string Bearer;  // expected v2_BearerToken when stored
  std::string Refresh;
  bool Dated;          // v2_RefreshedAt set to now
  std::string Result;  // expected result; "=" means the body as read (CR LF added)
  bool Logged;
};
void PrintTo(const TokenAnswerCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class TokenAnswer : public ::testing::TestWithParam<TokenAnswerCase> {};

TEST_P(TokenAnswer, IsTakenInOnlyWhenComplete) {
  const TokenAnswerCase& Case = GetParam();
  FlowHarness H;
  GiveKeys(H);
  H.C->v2_State = "S1";
  H.C->v2_AuthState = osInProcess;
  H.C->v2_BearerToken = "old-bt";
  H.C->v2_RefreshToken = "old-rt";
  H.C->v2_RefreshedAt = 12345;
  H.Fake.Queue(kTokenPath, Answer::Json(Case.Body));
  const std::string Result = H.C->GetAccessToken_v2("https://a.example/cb?state=S1&code=c");

  EXPECT_EQ(Result, Case.Result == "=" ? Case.Body + "\r\n" : Case.Result);
  EXPECT_EQ(H.C->v2_BearerToken, Case.Stored ? Case.Bearer : "old-bt");
  EXPECT_EQ(H.C->v2_RefreshToken, Case.Stored ? Case.Refresh : "old-rt");
  EXPECT_EQ(H.C->v2_RefreshedAt, Case.Dated ? UtcMsToLocal(kT1) : 12345);
  EXPECT_EQ(H.C->AuthState_v2(), Case.Stored ? osAuthorized : osInProcess);
  EXPECT_EQ(H.Dir.Exists("Tokens_v2.txt"), Case.Stored);
  EXPECT_EQ(H.ErrorLines().size(), Case.Logged ? 1u : 0u);
  if (Case.Stored) {
    const std::string File = H.Dir.Read("Tokens_v2.txt");
    EXPECT_EQ(File.find(Case.Bearer), std::string::npos);
    EXPECT_EQ(File.find(Case.Refresh), std::string::npos);
    EXPECT_NE(File.find("\"access_token\":\"" + kMask + "\""), std::string::npos) << File;
  } else {
    EXPECT_EQ(H.Events, (std::vector<std::string>{"BrowserFormShow(|)"}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TokenAnswer,
    ::testing::Values(
        TokenAnswerCase{"NoRefreshToken",
                        R"({"token_type":"bearer","expires_in":7200,"access_token":"A1"})", false,
                        "", "", false, "=", false},
        TokenAnswerCase{"NoAccessToken", R"({"expires_in":7200,"refresh_token":"R1"})", false, "",
                        "", false, "=", false},
        TokenAnswerCase{"NotJson", "refresh_token access_token", false, "", "", false, "=", false},
        // Valid JSON that is not an object is a failed request: one log line.
        TokenAnswerCase{"Array", R"(["refresh_token","access_token"])", false, "", "", false, "=",
                        true},
        // A token that is not a non-empty string would wipe a working one: nothing is taken in.
        TokenAnswerCase{"AccessTokenObject",
                        R"({"access_token":{"x":1},"refresh_token":"R1","expires_in":7200})", false,
                        "", "", false, "=", false},
        TokenAnswerCase{"RefreshTokenArray",
                        R"({"access_token":"A1","refresh_token":[1],"expires_in":7200})", false, "",
                        "", false, "=", false},
        TokenAnswerCase{"AccessTokenEmpty",
                        R"({"access_token":"","refresh_token":"R1","expires_in":7200})", false, "",
                        "", false, "=", false},
        TokenAnswerCase{"RefreshTokenNumber",
                        R"({"access_token":"A1","refresh_token":12,"expires_in":7200})", false, "",
                        "", false, "=", false},
        TokenAnswerCase{"NoExpiresIn", R"({"access_token":"A2","refresh_token":"R2"})", true, "A2",
                        "R2", false, R"({"access_token":"A2","refresh_token":"R2"})", false},
        TokenAnswerCase{"RewrittenCompact",
                        "{ \"access_token\" : \"A\\/3\",\n \"n\": 1.5, \"refresh_token\":\"R3\","
                        " \"expires_in\": 7200, \"x\": null, \"t\": true, \"s\": \"a\\u0041\\t\" }",
                        true, "A/3", "R3", true,
                        R"({"access_token":"A\/3","n":1.5,"refresh_token":"R3","expires_in":7200,)"
                        R"("x":null,"t":true,"s":"aA\t"})",
                        false}),
    [](const ::testing::TestParamInfo<TokenAnswerCase>& I) { return std::string(I.param.Name); });
// --- Refreshing the tokens ----------------------------------------------------------------------

// A client that went through the whole exchange.
void Exchange(FlowHarness& H) {
  GiveKeys(H);
  const std::string Redirect = StartAndApprove(H);
  H.C->GetAccessToken_v2(Redirect);
  ASSERT_EQ(H.C->AuthState_v2(), osAuthorized);
  H.Events.clear();
}

TEST(Refresh, ReplacesBothTokensAndTheirTimeAndNothingElse) {
  FlowHarness H(ServerConfig());
  Exchange(H);
  const std::string OldBearer = H.C->v2_BearerToken, OldRefresh = H.C->v2_RefreshToken;
  const std::string File = H.Dir.Read("Tokens_v2.txt");
  H.C->ClockUtcMs = [] { return kT2; };
  H.C->FHttpError = true;  // the refresh leaves the flag to the main thread's operations

  const std::string Result = Access::DoRefreshTokens_v2(*H.C);
  ASSERT_TRUE(H.Server.Refusals().empty()) << H.Server.Refusals().front();
  EXPECT_EQ(H.C->v2_BearerToken, H.Server.LastBearerToken());
  EXPECT_EQ(H.C->v2_RefreshToken, H.Server.LastRefreshToken());
  EXPECT_NE(H.C->v2_BearerToken, OldBearer);
  EXPECT_NE(H.C->v2_RefreshToken, OldRefresh);
  EXPECT_EQ(H.C->v2_RefreshedAt, UtcMsToLocal(kT2));
  EXPECT_NE(Result.find("\"access_token\":\"" + H.C->v2_BearerToken + "\""), std::string::npos);
  EXPECT_EQ(Result.back(), '}');  // the compact rewrite
  EXPECT_EQ(H.C->AuthState_v2(), osAuthorized);
  EXPECT_TRUE(H.Events.empty());
  EXPECT_EQ(H.Dir.Read("Tokens_v2.txt"), File);
  EXPECT_TRUE(H.C->FHttpError);

  const auto Requests = H.Fake.Requests();
  ASSERT_EQ(Requests.size(), 2u);
  EXPECT_EQ(Requests[1].Path, kTokenPath);
  EXPECT_EQ(Requests[1].Body, "refresh_token=" + OldRefresh +
                                  "&grant_type=refresh_token&client_id=" + H.C->v2_ClientID);
  EXPECT_EQ(Requests[1].Header("Authorization"),
            "Basic " + Base64(H.C->v2_ClientID + ":" + H.C->v2_ClientSecret));
}

// A refresh token holding what a form reader would change ("+" to a blank, "%2F" to "/") reaches
// the service as it is, so the service knows it and the tokens rotate instead of being forgotten.
TEST(Refresh, ATokenHoldingPlusAndPercentIsSentByName) {
  FlowHarness H(ServerConfig());
  Exchange(H);
  const std::string Odd = "RT2-gen1+r%2F";
  H.Server.AcceptRefreshToken(Odd, H.C->v2_Scopes);
  H.C->v2_RefreshToken = Odd;
  H.Fake.ClearRequests();

  EXPECT_NE(Access::DoRefreshTokens_v2(*H.C), "");
  EXPECT_TRUE(H.Server.Refusals().empty()) << H.Server.Refusals().front();
  EXPECT_EQ(H.C->v2_RefreshToken, H.Server.LastRefreshToken());
  EXPECT_EQ(H.C->v2_BearerToken, H.Server.LastBearerToken());
  const auto Requests = H.Fake.Requests();
  ASSERT_EQ(Requests.size(), 1u);
  EXPECT_EQ(
      Requests[0].Body,
      "refresh_token=RT2-gen1%2Br%252F&grant_type=refresh_token&client_id=" + H.C->v2_ClientID);
}

struct RefreshFailure {
  const char* Name;
  std::function<void(FlowHarness&)> Spoil;
};
void PrintTo(const RefreshFailure& C, std::ostream* Os) {
  *Os << C.Name;
}

class RefreshFails : public ::testing::TestWithParam<RefreshFailure> {};

TEST_P(RefreshFails, LogsOneLineAndKeepsTheTokens) {
  FlowHarness H(ServerConfig());
  Exchange(H);
  GetParam().Spoil(H);
  const std::string Bearer = H.C->v2_BearerToken, Refresh = H.C->v2_RefreshToken;
  const TDateTime At = H.C->v2_RefreshedAt;
  H.C->ClockUtcMs = [] { return kT2; };
  H.C->FHttpError = false;
  EXPECT_EQ(Access::DoRefreshTokens_v2(*H.C), "");
  ASSERT_EQ(H.ErrorLines().size(), 1u);
  EXPECT_NE(H.ErrorLines()[0].find(" - TQuillot2.DoRefreshTokens_v2: "), std::string::npos);
  EXPECT_EQ(H.C->v2_BearerToken, Bearer);
  EXPECT_EQ(H.C->v2_RefreshToken, Refresh);
  EXPECT_EQ(H.C->v2_RefreshedAt, At);
  EXPECT_EQ(H.C->AuthState_v2(), osAuthorized);
  EXPECT_TRUE(H.Events.empty());
  EXPECT_FALSE(H.C->FHttpError);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefreshFails,
    ::testing::Values(RefreshFailure{"RotatedAwayToken",
                                     [](FlowHarness& H) {
                                       // Refresh tokens rotate: the one used before is dead.
                                       const std::string Old = H.C->v2_RefreshToken;
                                       Access::DoRefreshTokens_v2(*H.C);
                                       H.C->v2_RefreshToken = Old;
                                     }},
                      RefreshFailure{"WrongClientSecret",
                                     [](FlowHarness& H) { H.C->v2_ClientSecret += "x"; }},
                      RefreshFailure{"NoConnection",
                                     [](FlowHarness& H) {
                                       H.C->ApiHost = "127.0.0.1:" + std::to_string(UnusedPort());
                                     }}),
    [](const ::testing::TestParamInfo<RefreshFailure>& I) { return std::string(I.param.Name); });

// --- The scopes granted -------------------------------------------------------------------------

struct ScopeCase {
  const char* Name;
  std::string Member;  // the answer's "scope" member with its comma, "" for none
  std::string Kept;    // v2_Scopes afterwards
};
void PrintTo(const ScopeCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class GrantedScopes : public ::testing::TestWithParam<ScopeCase> {};

// The scopes the service granted (possibly fewer than asked) replace the asked ones after a code
// exchange and after a refresh, and reach the token JSON handed to the host.
TEST_P(GrantedScopes, ReplaceTheAskedOnesWhenTheAnswerNamesThem) {
  const ScopeCase& C = GetParam();
  const std::string Asked = "tweet.read tweet.write media.write offline.access";
  const std::string Body = R"({"token_type":"bearer","expires_in":7200,"access_token":"A1")" +
                           C.Member + R"(,"refresh_token":"R1"})";
  FlowHarness H;
  GiveKeys(H);
  H.C->v2_Scopes = Asked;
  H.C->v2_State = "S1";
  H.C->v2_AuthState = osInProcess;
  H.Fake.Queue(kTokenPath, Answer::Json(Body));
  H.C->GetAccessToken_v2("https://a.example/cb?state=S1&code=c");
  ASSERT_EQ(H.C->AuthState_v2(), osAuthorized);
  EXPECT_EQ(H.C->v2_Scopes, C.Kept);
  ASSERT_FALSE(H.Jsons.empty());
  EXPECT_NE(H.Jsons.back().find("\"scopes\":\"" + C.Kept + "\""), std::string::npos)
      << H.Jsons.back();

  H.C->v2_Scopes = Asked;
  H.Fake.Queue(kTokenPath, Answer::Json(Body));
  Access::DoRefreshTokens_v2(*H.C);
  EXPECT_EQ(H.C->v2_Scopes, C.Kept);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GrantedScopes,
    ::testing::Values(ScopeCase{"Fewer", R"(,"scope":"tweet.read tweet.write offline.access")",
                                "tweet.read tweet.write offline.access"},
                      ScopeCase{"None", "", "tweet.read tweet.write media.write offline.access"},
                      ScopeCase{"NotAString", R"(,"scope":["tweet.read"])",
                                "tweet.read tweet.write media.write offline.access"},
                      ScopeCase{"ControlCharacter", R"(,"scope":"tweet.read\u001b[2J")",
                                "tweet.read tweet.write media.write offline.access"}),
    [](const ::testing::TestParamInfo<ScopeCase>& I) { return std::string(I.param.Name); });

// The service's current hosts unless told otherwise: the sign-in page on x.com, where its docs
// send OAuth 2.0 sign-ins, the API on api.x.com.
TEST(Hosts, SignInOpensOnXComAndTheApiIsApiXCom) {
  TQuillot2 C;
  C.v2_ClientID = "id";
  EXPECT_EQ(Access::AuthorizeUrl_v2(C).rfind(
                "https://x.com/i/oauth2/authorize?response_type=code&client_id=id", 0),
            0u)
      << Access::AuthorizeUrl_v2(C);
  EXPECT_EQ(C.ApiHost, "api.x.com");
  EXPECT_EQ(C.UploadHost, "upload.twitter.com");
  EXPECT_FALSE(C.UseApi11Upload);
}

// --- No credential in the clear -----------------------------------------------------------------

TEST(Logs, HoldNoCredentialAfterBothFlowsAndARefresh) {
  FlowHarness H(ServerConfig());
  H.C->v1_ConsumerKey = H.Server.Settings().ConsumerKey;
  H.C->v1_ConsumerKeySecret = H.Server.Settings().ConsumerSecret;
  H.C->Authorize_v1();
  H.C->GetAccessToken_v1(H.Server.ApprovePin(H.ShownUrl));
  ASSERT_EQ(H.C->AuthState_v1(), osAuthorized);
  Exchange(H);
  const std::string Verifier = H.C->v2_CodeVerifier;
  Access::DoRefreshTokens_v2(*H.C);
  ASSERT_TRUE(H.Server.Refusals().empty()) << H.Server.Refusals().front();
  const std::string Basic = Base64(H.C->v2_ClientID + ":" + H.C->v2_ClientSecret);
  H.C.reset();  // closes "HttpLog.txt"

  const std::string Traffic = H.Dir.Read("HttpLog.txt");
  const std::string Tokens = H.Dir.Read("Tokens_v2.txt");
  // The traffic was recorded: the check below is not vacuous.
  ASSERT_NE(Traffic.find("/oauth/access_token"), std::string::npos);
  ASSERT_NE(Traffic.find("/2/oauth2/token"), std::string::npos);
  ASSERT_NE(Tokens.find("access_token"), std::string::npos);
  std::vector<std::string> Secrets = H.Server.Credentials();
  Secrets.push_back(Verifier);
  Secrets.push_back(Basic);
  ASSERT_GE(Secrets.size(), 12u);
  for (const std::string& Secret : Secrets) {
    ASSERT_FALSE(Secret.empty());
    EXPECT_EQ(Traffic.find(Secret), std::string::npos) << "HttpLog.txt holds " << Secret;
    EXPECT_EQ(Tokens.find(Secret), std::string::npos) << "Tokens_v2.txt holds " << Secret;
  }
}

}  // namespace
}  // namespace quillot2::test
