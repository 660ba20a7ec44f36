// The OAuth 1.0a PIN flow against the loopback fake, whose authorization server verifies every
// signature on its own and refuses a wrong one as the service does.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "FlowHarness.h"
#include "LogLines.h"
#include "OAuthServer.h"
#include "TestAccess.h"
#include "http/HttpClient.h"

namespace quillot2::test {
namespace {

using Access = TQuillot2TestAccess;

// Runs a TQuillot2 client through the OAuth 1.0a PIN flow against a fake server and checks both
// sides. A test builds a FlowHarness, gives the client its consumer keys and calls Authorize_v1;
// where that succeeds, ApprovePin turns the shown address into a PIN for GetAccessToken_v1. The
// results are read from the harness (Events, Jsons, ErrorLines), from the fake (Requests,
// Refusals) and from the client's own fields. Events pile up over the steps, so a test clears them
// before the step it wants to judge. Table-driven suites cover refusals, odd token answers and
// throwing handlers.
const std::string kHint = "Login and authorize a app";

// The client with the application's keys the fake knows.
void GiveKeys(FlowHarness& H) {
  // Both keys come from the fake's settings, so client and server agree without a second copy of
  // the values here.
  H.C->v1_ConsumerKey = H.Server.Settings().ConsumerKey;
  H.C->v1_ConsumerKeySecret = H.Server.Settings().ConsumerSecret;
}

// Builds the address expected in the BrowserFormShow event. The token is appended without encoding
// on purpose: a token received as a%20b%2B has to show up in the address in just that form.
std::string AuthorizePage(const FlowHarness& H, const std::string& Token) {
  return "https://" + H.Fake.Host() + "/oauth/authorize?oauth_token=" + Token;
}

// --- The fake's verifier itself -------------------------------------------------------------

// The signed request of Twitter's "Creating a signature" guide, with its published signature:
// proves that the fake's verifier computes what the service computes, independently of the
// component.
RawRequest PublishedSignedRequest() {
  RawRequest R;
  R.Method = "POST";
  R.Path = "/1.1/statuses/update.json";
  // Target is what the request line carries, Path the part before the "?". The test below rebuilds
  // Target from Path to change the query alone.
  R.Target = R.Path + "?include_entities=true";
  R.Body = "status=Hello%20Ladies%20%2B%20Gentlemen%2C%20a%20signed%20OAuth%20request%21";
  // The order of the headers matters: the test below reaches Host as Headers[0] and Authorization
  // as Headers[2].
  R.Headers = {
      {"Host", "api.twitter.com"},
      {"Content-Type", "application/x-www-form-urlencoded"},
      {"Authorization",
       "OAuth oauth_consumer_key=\"xvz1evFS4wEEPTGEFPHBog\", "
       "oauth_nonce=\"kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg\", "
       "oauth_signature=\"hCtSmYh%2BiHYCEqBWrE7C7hYmtUk%3D\", "
       "oauth_signature_method=\"HMAC-SHA1\", oauth_timestamp=\"1318622958\", "
       "oauth_token=\"379629081-TrCcUDmFiGpMDrEGElAFRpVFFO2IwXVlP3tqZFKd\", "
       "oauth_version=\"1.0\""},
  };
  return R;
}

// The two secrets belonging to the published request. A signed request does not carry them, so the
// verifier takes them as arguments.
const char* kPublishedConsumerSecret = "kAzPIfP79Ty20p7aeg5IA8N2EOpkZ0VliBBeS8T7aCc";
const char* kPublishedTokenSecret = "LsukesMgRwP8rfpOu3erTl4C94tRXMEQjU6YOh0gV";

// The verifier answers with an empty text when it accepts and with some other text when it
// refuses. The good request is checked first, since a verifier that refused everything would pass
// all the checks after it.
TEST(OAuthServerVerifier, AcceptsThePublishedSignatureAndRefusesAnyChange) {
  const RawRequest Good = PublishedSignedRequest();
  EXPECT_EQ(VerifyOAuth1Signature(Good, kPublishedConsumerSecret, kPublishedTokenSecret), "");

  RawRequest Body = Good;
  // The body ends in "%21"; changing its last character gives "%2?", so the signed status text is
  // no longer the same.
  Body.Body.back() = '?';
  RawRequest Query = Good;
  Query.Target = Query.Path + "?include_entities=false";
  RawRequest Host = Good;
  // Host and port go into the signed base address, so an added port must break the signature
  // although path and parameters are the same.
  Host.Headers[0].second = "api.twitter.com:8443";
  RawRequest Stamp = Good;
  // Replaces the 10 digits of the timestamp with the next second. The signature text beside it
  // stays as published and so no longer fits.
  Stamp.Headers[2].second.replace(Stamp.Headers[2].second.find("1318622958"), 10, "1318622959");
  for (const RawRequest* R : {&Body, &Query, &Host, &Stamp})
    EXPECT_NE(VerifyOAuth1Signature(*R, kPublishedConsumerSecret, kPublishedTokenSecret), "");
  // The signing key is made of both secrets, so each is spoiled by itself while the request stays
  // good.
  EXPECT_NE(VerifyOAuth1Signature(Good, "other", kPublishedTokenSecret), "");
  EXPECT_NE(VerifyOAuth1Signature(Good, kPublishedConsumerSecret, ""), "");
}

// --- The PIN flow end to end ------------------------------------------------------------------

TEST(PinFlow, SucceedsEndToEndWithTheEventsInOrder) {
  FlowHarness H;
  GiveKeys(H);
  // Plays no part in the signed requests of this flow; it is set to be found again as
  // "bearer_token" in the JSON at the end.
  H.C->v1_RefreshToken = "app-bearer";

  H.C->Authorize_v1();
  // The streamed message is evaluated only when the assertion fails, so front() is not called on
  // an empty list.
  ASSERT_TRUE(H.Server.Refusals().empty()) << H.Server.Refusals().front();
  // A copy is needed: GetAccessToken_v1 puts the access token into v1_OAuthtoken, and the wire
  // checks at the end still ask for the request token.
  const std::string RequestToken = H.C->v1_OAuthtoken;
  ASSERT_FALSE(RequestToken.empty());
  EXPECT_FALSE(H.C->v1_OAuthtokenSecret.empty());
  EXPECT_EQ(H.C->AuthState_v1(), osInProcess);
  EXPECT_EQ(H.C->FHTTPProc, hpAUth_v1);
  EXPECT_EQ(H.C->v1_CallBack, "oob");
  // The page is shown before the state moves. In AuthStateChanged the first number follows the
  // state, 1 in process and 2 authorized; the second is 0 for this flow and 1 for OAuth 2.0.
  EXPECT_EQ(H.Events, (std::vector<std::string>{
                          "BrowserFormShow(" + AuthorizePage(H, RequestToken) + "|" + kHint + ")",
                          "AuthStateChanged(1,0)"}));

  // Plays the user who opens the shown page and approves; the PIN belongs to the request token in
  // that address.
  const std::string Pin = H.Server.ApprovePin(H.ShownUrl);
  ASSERT_FALSE(Pin.empty());
  H.Events.clear();
  H.C->GetAccessToken_v1(Pin);

  ASSERT_TRUE(H.Server.Refusals().empty()) << H.Server.Refusals().front();
  // An empty address with an empty hint tells the browser window to close. That comes first, then
  // the new state, and the JSON last.
  EXPECT_EQ(H.Events, (std::vector<std::string>{"BrowserFormShow(|)", "AuthStateChanged(2,0)",
                                                "SetJsonEvent_v1"}));
  EXPECT_EQ(H.C->AuthState_v1(), osAuthorized);
  EXPECT_EQ(H.C->v1_AccessToken, H.Server.LastAccessToken_v1());
  EXPECT_EQ(H.C->v1_AccessTokenSecret, H.Server.LastAccessTokenSecret_v1());
  // The access pair also replaces the request pair in the v1_OAuthtoken fields, so both sets of
  // fields hold the same values after success.
  EXPECT_EQ(H.C->v1_OAuthtoken, H.C->v1_AccessToken);
  EXPECT_EQ(H.C->v1_OAuthtokenSecret, H.C->v1_AccessTokenSecret);
  EXPECT_EQ(H.C->v1_Verifier, Pin);
  // The "oob" that the first step left here is gone again after the second.
  EXPECT_EQ(H.C->v1_CallBack, "");

  ASSERT_EQ(H.Jsons.size(), 1u);
  rapidjson::Document Doc;
  ASSERT_FALSE(Doc.Parse(H.Jsons[0].c_str()).HasParseError());
  EXPECT_EQ(std::string(Doc["consumer_key"].GetString()), H.Server.Settings().ConsumerKey);
  EXPECT_EQ(std::string(Doc["bearer_token"].GetString()), "app-bearer");
  EXPECT_EQ(std::string(Doc["access_token"].GetString()), H.Server.LastAccessToken_v1());
  EXPECT_EQ(std::string(Doc["access_token_secret"].GetString()),
            H.Server.LastAccessTokenSecret_v1());

  // What went over the wire: the request token asked for "oob" without a token, the access token
  // with the request token in the header and the PIN in the body only; each on its own connection.
  const auto Requests = H.Fake.Requests();
  // Stops the test on a wrong count, because the checks below index both entries.
  ASSERT_EQ(Requests.size(), 2u);
  EXPECT_EQ(Requests[0].Path, "/oauth/request_token");
  EXPECT_EQ(Requests[0].Body, "");
  EXPECT_NE(Requests[0].Header("Authorization").find("oauth_callback=\"oob\""), std::string::npos);
  EXPECT_EQ(Requests[0].Header("Authorization").find("oauth_token="), std::string::npos);
  EXPECT_EQ(Requests[1].Path, "/oauth/access_token");
  EXPECT_EQ(Requests[1].Body, "oauth_verifier=" + Pin);
  EXPECT_NE(Requests[1].Header("Authorization").find("oauth_token=\"" + RequestToken + "\""),
            std::string::npos);
  EXPECT_EQ(Requests[1].Header("Authorization").find("oauth_verifier"), std::string::npos);
  for (const auto& R : Requests) {
    // rfind with position 0 matches only at the very start, so this is a "begins with" test that
    // still allows a charset behind the type.
    EXPECT_EQ(R.Header("Content-Type").rfind("application/x-www-form-urlencoded", 0), 0u);
    EXPECT_FALSE(R.Header("Authorization").rfind("Basic", 0) == 0);
  }
  EXPECT_EQ(H.Fake.ConnectionCount(), 2);
  // Counts the connections that HttpLog.txt shows as opened and not closed; 0 means that both were
  // closed.
  EXPECT_EQ(OpenConnections(H.Dir.Read("HttpLog.txt")), 0);
  EXPECT_FALSE(H.Dir.Exists("HttpError.log"));
  EXPECT_FALSE(H.C->FHttpError);
}

TEST(PinFlow, WithoutABrowserHandlerTheStateStillMoves) {
  FlowHarness H;
  GiveKeys(H);
  // Takes the place of the harness's recording handler, so the state change is the one event left
  // to record.
  H.C->BrowserFormShow(nullptr);
  H.C->Authorize_v1();
  EXPECT_EQ(H.C->AuthState_v1(), osInProcess);
  EXPECT_EQ(H.Events, (std::vector<std::string>{"AuthStateChanged(1,0)"}));
}

// A form content type and charset left by an upload or a post on the same HTTP client must not
// spoil the signature: the service reads the body as a form all the same.
TEST(PinFlow, LeftOverContentTypeAndCharsetDoNotBreakTheFlow) {
  FlowHarness H;
  GiveKeys(H);
  // A multipart type here would tell the server that the body is no form, so the flow has to set
  // its own type instead of keeping what it finds.
  Access::Http(*H.C)->Request.ContentType = "multipart/form-data; boundary=xyz";
  Access::Http(*H.C)->Request.CharSet = "utf-8";
  H.C->Authorize_v1();
  const std::string Pin = H.Server.ApprovePin(H.ShownUrl);
  // Set once more so that the access token request also starts with a left-over charset, whatever
  // the first request did to this field.
  Access::Http(*H.C)->Request.CharSet = "utf-8";
  H.C->GetAccessToken_v1(Pin);
  EXPECT_EQ(H.C->AuthState_v1(), osAuthorized);
  for (const auto& R : H.Fake.Requests())
    EXPECT_EQ(R.Header("Content-Type").rfind("application/x-www-form-urlencoded", 0), 0u)
        << R.Header("Content-Type");
}

// --- Refusals by the service ------------------------------------------------------------------

struct RefusalCase {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // letters and digits.
  const char* Name;
  // Compared with "request_token" alone; any other text takes the access token branch.
  const char* Step;  // which request is refused
  // Runs just before the request that is to be refused, so in the access token cases the first
  // step still works with good keys.
  std::function<void(FlowHarness&)> Spoil;
  std::string Pin;  // "" = the PIN the fake gave; "-" = an empty PIN
};
// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages
// instead of the bytes of the struct.
void PrintTo(const RefusalCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class PinFlowRefused : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(PinFlowRefused, LogsOneLineAndChangesNothingElse) {
  const RefusalCase& Case = GetParam();
  FlowHarness H;
  GiveKeys(H);
  // A user who was authorized before keeps that state through a refused flow.
  H.C->v1_Tokens(R"({"access_token":"old-at","access_token_secret":"old-as"})");
  ASSERT_EQ(H.C->AuthState_v1(), osAuthorized);
  // Drops whatever loading the tokens reported, so that an empty list below speaks for the refused
  // call alone.
  H.Events.clear();

  if (std::string(Case.Step) == "request_token") {
    Case.Spoil(H);
    H.C->Authorize_v1();
    EXPECT_TRUE(H.Events.empty());
    EXPECT_EQ(H.C->v1_OAuthtoken, "");
    EXPECT_EQ(H.C->v1_OAuthtokenSecret, "");
    ASSERT_EQ(H.ErrorLines().size(), 1u);
    // The line names the method that failed, followed by the status line of the server's answer.
    EXPECT_NE(H.ErrorLines()[0].find(" - TQuillot2.Authorize_v1: HTTP/1."), std::string::npos)
        << H.ErrorLines()[0];
  } else {
    H.C->Authorize_v1();
    ASSERT_EQ(H.C->AuthState_v1(), osInProcess);
    // The approval is made even where the case replaces the PIN. The request token is then
    // approved in all cases, and the refusal comes from what the case changed.
    std::string Pin = H.Server.ApprovePin(H.ShownUrl);
    if (Case.Pin == "-")
      Pin.clear();
    if (!Case.Pin.empty() && Case.Pin != "-")
      Pin = Case.Pin;
    Case.Spoil(H);
    // Copied after Spoil, so "WrongRequestTokenSecret" compares with the spoiled secret that the
    // client held when it made the call.
    const std::string RequestToken = H.C->v1_OAuthtoken;
    const std::string RequestSecret = H.C->v1_OAuthtokenSecret;
    H.Events.clear();
    H.C->GetAccessToken_v1(Pin);
    EXPECT_TRUE(H.Events.empty());
    // The request token stays for another try.
    EXPECT_EQ(H.C->v1_OAuthtoken, RequestToken);
    EXPECT_EQ(H.C->v1_OAuthtokenSecret, RequestSecret);
    ASSERT_EQ(H.ErrorLines().size(), 1u);
    EXPECT_NE(H.ErrorLines()[0].find(" - TQuillot2.GetAccessToken_v1: HTTP/1."), std::string::npos)
        << H.ErrorLines()[0];
  }
  // Both branches have asserted exactly one error line, so index 0 exists here.
  EXPECT_NE(H.ErrorLines()[0].find(" 401 "), std::string::npos);
  EXPECT_EQ(H.Server.Refusals().size(), 1u);
  // Cleared at the start, the access pair stays cleared; the state is not touched by a failure.
  EXPECT_EQ(H.C->v1_AccessToken, "");
  EXPECT_EQ(H.C->v1_AccessTokenSecret, "");
  // A refused first step keeps the state from the loaded tokens. In the other cases Authorize_v1
  // had succeeded and moved the state to in process, where the refused second step leaves it.
  EXPECT_EQ(H.C->AuthState_v1(),
            std::string(Case.Step) == "request_token" ? osAuthorized : osInProcess);
  EXPECT_TRUE(H.C->FHttpError);
}

// The closing lambda names the tests after their cases, as in
// Cases/PinFlowRefused.LogsOneLineAndChangesNothingElse/WrongPin.
INSTANTIATE_TEST_SUITE_P(
    Cases, PinFlowRefused,
    ::testing::Values(
        RefusalCase{"WrongConsumerSecret", "request_token",
                    [](FlowHarness& H) { H.C->v1_ConsumerKeySecret += "x"; }, ""},
        RefusalCase{"UnknownConsumerKey", "request_token",
                    [](FlowHarness& H) { H.C->v1_ConsumerKey = "someone-else"; }, ""},
        RefusalCase{"WrongRequestTokenSecret", "access_token",
                    [](FlowHarness& H) { H.C->v1_OAuthtokenSecret += "x"; }, ""},
        RefusalCase{"WrongPin", "access_token", [](FlowHarness&) {}, "0000000x"},
        // An empty PIN is left out of the signature but sent in the body as "oauth_verifier=":
        // the service sees a signature over other parameters than it received.
        RefusalCase{"EmptyPin", "access_token", [](FlowHarness&) {}, "-"}),
    [](const ::testing::TestParamInfo<RefusalCase>& I) { return std::string(I.param.Name); });

// --- Reading the token answer -----------------------------------------------------------------

struct AnswerCase {
  const char* Name;
  // The raw answer body, sent as it stands in place of the authorization server's own answer.
  std::string Body;
  std::string Token;   // expected v1_OAuthtoken after Authorize_v1
  std::string Secret;  // expected v1_OAuthtokenSecret
};
void PrintTo(const AnswerCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class RequestTokenAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(RequestTokenAnswer, IsReadByNameWithoutDecoding) {
  const AnswerCase& Case = GetParam();
  FlowHarness H;
  GiveKeys(H);
  // The queued answer is used for the next request to this path, which gives the test full control
  // over the text that the client has to read.
  H.Fake.Queue("/oauth/request_token", Answer::Form(Case.Body));
  H.C->Authorize_v1();
  EXPECT_EQ(H.C->v1_OAuthtoken, Case.Token);
  EXPECT_EQ(H.C->v1_OAuthtokenSecret, Case.Secret);
  // An empty expected token stands for an answer that gave no full pair. "oauth_token=T9" without
  // a secret leaves both fields empty, not just the secret.
  if (Case.Token.empty()) {
    // An incomplete answer is no error: nothing logged, nothing reported, state kept.
    EXPECT_TRUE(H.Events.empty());
    EXPECT_EQ(H.C->AuthState_v1(), osNoneAuthorized);
  } else {
    // The authorization page carries the token exactly as received.
    EXPECT_EQ(H.Events, (std::vector<std::string>{
                            "BrowserFormShow(" + AuthorizePage(H, Case.Token) + "|" + kHint + ")",
                            "AuthStateChanged(1,0)"}));
  }
  EXPECT_FALSE(H.Dir.Exists("HttpError.log"));
  EXPECT_FALSE(H.C->FHttpError);
}

// The cases fix the reading rules: pairs split at "&" and at line breaks, names match whole and in
// any letter case, the first of two equal names counts. A pair splits at its first "=", so
// "oauth_token=T4==" gives "T4==".
INSTANTIATE_TEST_SUITE_P(
    Cases, RequestTokenAnswer,
    ::testing::Values(
        AnswerCase{"Plain", "oauth_token=T1&oauth_token_secret=S1&oauth_callback_confirmed=true",
                   "T1", "S1"},
        AnswerCase{"OtherOrderAndPairs", "x=1&oauth_token_secret=S2&y=&oauth_token=T2", "T2", "S2"},
        AnswerCase{"UpperCaseNames", "OAUTH_TOKEN=T3&Oauth_Token_Secret=S3", "T3", "S3"},
        AnswerCase{"ValueWithEquals", "oauth_token=T4==&oauth_token_secret=a=b", "T4==", "a=b"},
        AnswerCase{"NotDecoded", "oauth_token=a%20b%2B&oauth_token_secret=c%3D", "a%20b%2B",
                   "c%3D"},
        AnswerCase{"FirstOfTwoCounts", "oauth_token=T5&oauth_token=T6&oauth_token_secret=S5", "T5",
                   "S5"},
        AnswerCase{"LineBreaksSplitToo", "oauth_token=T7\r\noauth_token_secret=S7\r\n", "T7", "S7"},
        AnswerCase{"NameMustMatchWhole", "xoauth_token=T8&oauth_token_secretx=S8", "", ""},
        AnswerCase{"TokenWithoutSecret", "oauth_token=T9", "", ""},
        AnswerCase{"SecretWithoutToken", "oauth_token_secret=S10", "", ""},
        AnswerCase{"EmptyValue", "oauth_token=&oauth_token_secret=S11", "", ""},
        AnswerCase{"EmptyAnswer", "", "", ""}),
    [](const ::testing::TestParamInfo<AnswerCase>& I) { return std::string(I.param.Name); });

TEST(PinFlow, IncompleteAccessTokenAnswerReplacesTheRequestTokenButAuthorizesNothing) {
  FlowHarness H;
  GiveKeys(H);
  H.C->Authorize_v1();
  ASSERT_EQ(H.C->AuthState_v1(), osInProcess);
  H.Events.clear();
  // The queued answer has no secret. It also keeps the made-up PIN below from being checked by the
  // authorization server.
  H.Fake.Queue("/oauth/access_token", Answer::Form("oauth_token=only-the-token&user_id=1"));
  H.C->GetAccessToken_v1("1234567");
  // Differs from the request token step, which drops a token that comes without its secret: here
  // the lone token is stored and the old secret is emptied, while the access pair stays empty.
  EXPECT_EQ(H.C->v1_OAuthtoken, "only-the-token");
  EXPECT_EQ(H.C->v1_OAuthtokenSecret, "");
  EXPECT_EQ(H.C->v1_AccessToken, "");
  EXPECT_EQ(H.C->v1_AccessTokenSecret, "");
  EXPECT_EQ(H.C->AuthState_v1(), osInProcess);
  EXPECT_TRUE(H.Events.empty());
  EXPECT_FALSE(H.Dir.Exists("HttpError.log"));
}

// --- Failures that are not answers -------------------------------------------------------------

TEST(PinFlow, RefusedConnectionIsOneLogLine) {
  FlowHarness H;
  GiveKeys(H);
  // Nothing listens on that port, so the connection fails before there is an answer, and the log
  // line has no status to show.
  H.C->ApiHost = "127.0.0.1:" + std::to_string(UnusedPort());
  H.C->Authorize_v1();
  ASSERT_EQ(H.ErrorLines().size(), 1u);
  EXPECT_NE(H.ErrorLines()[0].find(" - TQuillot2.Authorize_v1: "), std::string::npos);
  EXPECT_TRUE(H.Events.empty());
  EXPECT_EQ(H.C->AuthState_v1(), osNoneAuthorized);
  EXPECT_TRUE(H.C->FHttpError);
  // A new HTTP client serves the next request.
  H.C->ApiHost = H.Fake.Host();
  // The second call on the same client shows that the failure leaves nothing behind: it gets
  // through and resets FHttpError.
  H.C->Authorize_v1();
  EXPECT_EQ(H.C->AuthState_v1(), osInProcess);
  EXPECT_FALSE(H.C->FHttpError);
}

class PinFlowHandlerThrows : public ::testing::TestWithParam<HandlerThrow> {};

TEST_P(PinFlowHandlerThrows, IsLoggedLikeAFailedRequest) {
  FlowHarness H;
  GiveKeys(H);
  // The request itself succeeds here; the exception comes out of the handler, which is called
  // before the state moves. That is why the state stays unauthorized below.
  H.C->BrowserFormShow([](const std::string&, const std::string&) { GetParam().Throw(); });
  Access::Http(*H.C)->Request.CharSet = "left-over";  // gone with a re-made HTTP client
  EXPECT_NO_THROW(H.C->Authorize_v1());
  ASSERT_EQ(H.ErrorLines().size(), 1u);
  EXPECT_NE(H.ErrorLines()[0].find(" - TQuillot2.Authorize_v1: " + std::string(GetParam().Message)),
            std::string::npos)
      << H.ErrorLines()[0];
  EXPECT_TRUE(H.Events.empty());
  EXPECT_EQ(H.C->AuthState_v1(), osNoneAuthorized);
  EXPECT_TRUE(H.C->FHttpError);
  ASSERT_NE(Access::Http(*H.C), nullptr);
  EXPECT_EQ(Access::Http(*H.C)->Request.CharSet, "") << "a failed operation re-makes the client";
}
INSTANTIATE_TEST_SUITE_P(Throws, PinFlowHandlerThrows, ::testing::ValuesIn(kHandlerThrows),
                         [](const ::testing::TestParamInfo<HandlerThrow>& I) {
                           return std::string(I.param.Name);
                         });

TEST(PinFlow, AnErrorLogThatCannotBeWrittenReachesTheCaller) {
  FlowHarness H;
  GiveKeys(H);
  // A directory in the place of the log file makes opening it for writing fail.
  std::filesystem::create_directory(H.Dir.Path() + "/HttpError.log");
  // Makes the server refuse the request, so that there is an error to log in the first place.
  H.C->v1_ConsumerKeySecret = "wrong";
  EXPECT_ANY_THROW(H.C->Authorize_v1());
  // The flag is not raised when the log line could not be written; the caller learns of the
  // failure from the exception instead.
  EXPECT_FALSE(H.C->FHttpError);
  EXPECT_EQ(H.C->AuthState_v1(), osNoneAuthorized);
  EXPECT_EQ(H.Server.Refusals().size(), 1u);
  // The connection is closed all the same.
  ASSERT_NE(Access::Http(*H.C), nullptr);
  EXPECT_EQ(OpenConnections(H.Dir.Read("HttpLog.txt")), 0);
}

TEST(PinFlow, NothingHappensWhileAPostRuns) {
  FlowHarness H;
  GiveKeys(H);
  // With a request token in place, GetAccessToken_v1 has what it needs, and the busy flag is what
  // holds it back.
  H.C->v1_OAuthtoken = "rt";
  H.C->v1_OAuthtokenSecret = "rs";
  Access::SetBusy(*H.C, true);
  H.C->Authorize_v1();
  H.C->GetAccessToken_v1("1234567");
  Access::SetBusy(*H.C, false);
  EXPECT_EQ(H.Fake.RequestCount(), 0u);
  EXPECT_TRUE(H.Events.empty());
  EXPECT_EQ(H.C->v1_OAuthtoken, "rt");
  EXPECT_EQ(H.C->v1_OAuthtokenSecret, "rs");
  // An empty verifier and callback show that both calls returned before storing anything: the PIN
  // would be in the one and "oob" in the other.
  EXPECT_EQ(H.C->v1_Verifier, "");
  EXPECT_EQ(H.C->v1_CallBack, "");
  EXPECT_EQ(H.C->FHTTPProc, hpNone);
}

}  // namespace
}  // namespace quillot2::test
