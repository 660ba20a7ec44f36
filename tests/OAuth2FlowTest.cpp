// The OAuth 2.0 authorization-code flow with PKCE up to the code exchange, against the loopback
// fake whose authorization server checks the client's Basic authentication, the code, the
// redirect URI and the PKCE verifier against the challenge of the authorization address. The
// token answers and the refresh are in OAuth2RefreshTest.cpp.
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
#include "OAuth2Flow.h"
#include "OAuthServer.h"
#include "TestAccess.h"
#include "http/HttpClient.h"
#include "log/TrafficLog.h"
#include "util/DateText.h"

namespace quillot2::test {
namespace {

// Runs the OAuth 2.0 code flow with PKCE on a TQuillot2 client, from the authorization address to
// the stored tokens. Authorize_v2 draws state and verifier and shows the address, StartAndApprove
// has the fake approve it and returns the redirect, and GetAccessToken_v2 checks the state in that
// redirect before it sends the code. The steps depend on this order, so tests spoil a value
// between approval and exchange to get one particular refusal. Other suites set the client's
// fields directly to test address building, redirect parsing and BrowserUrlChanged alone.
const std::string kHint = "Login and authorize a app";
// The UTF-8 byte order mark, which is expected at the start of Tokens_v2.txt.
const std::string kBom = "\xEF\xBB\xBF";

// Takes all that follows "&code=" (6 characters), undecoded. The redirect must therefore carry the
// code as its last parameter and not as its first.
std::string CodeOf(const std::string& Redirect) {
  return Redirect.substr(Redirect.find("&code=") + 6);
}

// The cast matters because isalnum is undefined for negative char values. An empty text counts as
// alphanumeric, so the length has to be checked beside it.
bool IsAlnum(const std::string& S) {
  for (char Ch : S)
    if (!std::isalnum(static_cast<unsigned char>(Ch)))
      return false;
  return true;
}

// --- The authorization address ----------------------------------------------------------------

TEST(AuthorizeAddress, EncodesEveryValueSoThatARedirectUrlSurvives) {
  FlowHarness H;
  // Left as it is, this "&" would end the value and start a parameter x. Encoded it becomes
  // id%26x%3D1 and stays one value.
  H.C->v2_ClientID = "id&x=1";
  H.C->v2_RedirectURL = "https://app.example/cb?from=q&x=1#frag";
  // The blanks must come out as %20 and not as "+".
  H.C->v2_Scopes = "tweet.read users.read offline.access";
  // State and challenge are set by hand instead of being drawn by Authorize_v2, so the whole
  // address can be compared with a fixed text.
  H.C->v2_State = "St4te";
  H.C->v2_Challenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";
  H.C->v2_ChallengeMethod = "S256";
  EXPECT_EQ(Access::AuthorizeUrl_v2(*H.C),
            "https://" + H.Fake.Host() +
                "/i/oauth2/authorize?response_type=code&client_id=id%26x%3D1"
                "&redirect_uri=https%3A%2F%2Fapp.example%2Fcb%3Ffrom%3Dq%26x%3D1%23frag"
                "&scope=tweet.read%20users.read%20offline.access&state=St4te"
                "&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"
                "&code_challenge_method=S256");
}

struct DropCase {
  const char* Name;
  // Empties the one setting whose parameter is then expected to be missing.
  std::function<void(TQuillot2&)> Empty;
  // The parameter's name in the address, without "=".
  const char* Member;
};
void PrintTo(const DropCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class AuthorizeAddressDrops : public ::testing::TestWithParam<DropCase> {};

TEST_P(AuthorizeAddressDrops, AnEmptyValueLeavesItsMemberOut) {
  FlowHarness H;
  GiveKeys(H);
  // Authorize_v2 does not run here, so the two values it would have drawn are filled in; otherwise
  // they would be empty as well.
  H.C->v2_State = "s";
  H.C->v2_Challenge = "c";
  GetParam().Empty(*H.C);
  const std::string Url = Access::AuthorizeUrl_v2(*H.C);
  // With "&" on both sides, the first and the last parameter can be searched in the same form as
  // those between them, as "&name=".
  const std::string Query = "&" + Url.substr(Url.find('?') + 1) + "&";
  EXPECT_EQ(Query.find(std::string("&") + GetParam().Member + "="), std::string::npos) << Url;
  // A separator left behind by the missing parameter would show as "&&", even at the end of the
  // address because of the added "&".
  EXPECT_EQ(Query.find("&&"), std::string::npos) << Url;
  EXPECT_NE(Query.find("&response_type=code&"), std::string::npos) << Url;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AuthorizeAddressDrops,
    ::testing::Values(
        DropCase{"ClientId", [](TQuillot2& C) { C.v2_ClientID.clear(); }, "client_id"},
        DropCase{"Scopes", [](TQuillot2& C) { C.v2_Scopes.clear(); }, "scope"},
        DropCase{"Redirect", [](TQuillot2& C) { C.v2_RedirectURL.clear(); }, "redirect_uri"},
        DropCase{"Method", [](TQuillot2& C) { C.v2_ChallengeMethod.clear(); },
                 "code_challenge_method"}),
    [](const ::testing::TestParamInfo<DropCase>& I) { return std::string(I.param.Name); });

// --- Starting the authorization ---------------------------------------------------------------

struct MethodCase {
  const char* Name;
  // Goes into v2_ChallengeMethod as it stands, the empty text included.
  std::string Method;
  // True where the challenge must be the verifier itself, false where it must be the S256 hash of
  // it.
  bool Plain;
};
void PrintTo(const MethodCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class StartAuthorization : public ::testing::TestWithParam<MethodCase> {};

TEST_P(StartAuthorization, DrawsStateAndVerifierAndFormsTheChallenge) {
  FlowHarness H;
  GiveKeys(H, GetParam().Method);
  // Tokens already held stay in use while a new authorization runs.
  H.C->v2_BearerToken = "old-bt";
  H.C->v2_RefreshToken = "old-rt";
  H.C->v2_AuthState = osAuthorized;

  H.C->Authorize_v2();
  const std::string State1 = H.C->v2_State, Verifier1 = H.C->v2_CodeVerifier;
  // The verifier's 64 characters lie within the 43 to 128 that PKCE allows. Letters and digits
  // need no encoding in an address or a form.
  EXPECT_EQ(State1.size(), 16u);
  EXPECT_EQ(Verifier1.size(), 64u);
  EXPECT_TRUE(IsAlnum(State1) && IsAlnum(Verifier1));
  EXPECT_EQ(H.C->v2_Challenge, GetParam().Plain ? Verifier1 : PkceS256(Verifier1));
  EXPECT_EQ(H.C->FHTTPProc, hpAuth_v2);
  EXPECT_EQ(H.C->AuthState_v2(), osInProcess);
  EXPECT_EQ(H.C->v2_BearerToken, "old-bt");
  EXPECT_EQ(H.C->v2_RefreshToken, "old-rt");
  EXPECT_EQ(H.Events, (std::vector<std::string>{"BrowserFormShow(" + H.ShownUrl + "|" + kHint + ")",
                                                "AuthStateChanged(1,1)"}));
  // Building the address again from the client's fields gives the shown text, so the fields hold
  // just what the user's browser was sent.
  EXPECT_EQ(H.ShownUrl, Access::AuthorizeUrl_v2(*H.C));
  // Starting the authorization sends nothing from the client itself; the first request is the code
  // exchange.
  EXPECT_EQ(H.Fake.RequestCount(), 0u);

  // Every start draws anew.
  H.C->Authorize_v2();
  // A repeated state or verifier would let a redirect from an earlier start pass for the current
  // one.
  EXPECT_NE(H.C->v2_State, State1);
  EXPECT_NE(H.C->v2_CodeVerifier, Verifier1);
}

// Only the exact lower-case "plain" switches hashing off. An empty method and other spellings of
// it give an S256 challenge.
INSTANTIATE_TEST_SUITE_P(Cases, StartAuthorization,
                         ::testing::Values(MethodCase{"S256", "S256", false},
                                           MethodCase{"Empty", "", false},
                                           MethodCase{"PlainExactly", "plain", true},
                                           MethodCase{"PlainUpperCase", "PLAIN", false},
                                           MethodCase{"PlainCapital", "Plain", false}),
                         [](const ::testing::TestParamInfo<MethodCase>& I) {
                           return std::string(I.param.Name);
                         });

// The challenge check of the fake itself, against RFC 7636 appendix B.
TEST(OAuthServerPkce, MatchesThePublishedS256Vector) {
  EXPECT_EQ(PkceS256("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

// --- The code exchange end to end ---------------------------------------------------------------

class CodeExchange : public ::testing::TestWithParam<const char*> {};

TEST_P(CodeExchange, SucceedsEndToEnd) {
  // The configured redirect URL has a query of its own, so the server appends state and code
  // behind "&", which CodeOf relies on.
  FlowHarness H(ServerConfig());
  GiveKeys(H, GetParam());
  const std::string Redirect = StartAndApprove(H);
  ASSERT_FALSE(Redirect.empty());
  // The fake saw the redirect URL whole, and the challenge the client formed.
  EXPECT_EQ(H.Server.LastAuthorizeQuery()["redirect_uri"], H.Server.Settings().RedirectUri);
  // For "plain" this is the verifier itself, for "S256" its hash; the exchange below succeeds only
  // if the verifier sent there fits it.
  EXPECT_EQ(H.Server.LastAuthorizeQuery()["code_challenge"], H.C->v2_Challenge);

  // The browser reports the redirect; the window asks to close and is allowed to.
  H.C->UrlChanged([](const std::string&, bool& Close) { Close = true; });
  // Starts as false, so the true expected below can only have come through the handler.
  bool Close = false;
  H.C->BrowserUrlChanged(Redirect, Close);
  EXPECT_TRUE(Close);
  EXPECT_EQ(H.C->FWebBrowserURL, Redirect);

  // Drops the events of the start, so that the list below holds those of the exchange alone.
  H.Events.clear();
  const std::string Result = H.C->GetAccessToken_v2(Redirect);
  ASSERT_TRUE(H.Server.Refusals().empty()) << H.Server.Refusals().front();

  // What the server issued serves as the reference, so the checks do not compare the client with
  // itself.
  const std::string Bearer = H.Server.LastBearerToken(), Refresh = H.Server.LastRefreshToken();
  EXPECT_EQ(H.C->v2_BearerToken, Bearer);
  EXPECT_EQ(H.C->v2_RefreshToken, Refresh);
  // GiveKeys has pinned the client's clock to kT1, which is why the time can be compared exactly.
  // It is stored as local time.
  EXPECT_EQ(H.C->v2_RefreshedAt, UtcMsToLocal(kT1));
  EXPECT_EQ(H.C->AuthState_v2(), osAuthorized);
  EXPECT_EQ(H.Events, (std::vector<std::string>{"BrowserFormShow(|)", "AuthStateChanged(2,1)",
                                                "SetJsonEvent_v2"}));
  ASSERT_EQ(H.Jsons.size(), 1u);
  // The event hands out the same text that v2_Tokens() returns, so what a handler saves is what
  // the client would give when asked.
  EXPECT_EQ(H.Jsons[0], H.C->v2_Tokens());
  EXPECT_NE(H.Jsons[0].find("\"bearer_token\":\"" + Bearer + "\""), std::string::npos);
  EXPECT_NE(
      H.Jsons[0].find("\"bearer_token_obtained_at\":\"" + DateTimeToText(UtcMsToLocal(kT1)) + "\""),
      std::string::npos);

  // The answer comes back compact and unmasked; the file holds it masked, with a BOM, 0600.
  const std::string Expected = R"({"token_type":"bearer","expires_in":7200,"access_token":")" +
                               Bearer + R"(","scope":")" + H.C->v2_Scopes +
                               R"(","refresh_token":")" + Refresh + "\"}";
  EXPECT_EQ(Result, Expected);
  std::string Masked = Expected;
  // Each token is replaced by the mask at its place in the expected answer; the rest of the text
  // must be the same in the file.
  Masked.replace(Masked.find(Bearer), Bearer.size(), kMask);
  Masked.replace(Masked.find(Refresh), Refresh.size(), kMask);
  EXPECT_EQ(H.Dir.Read("Tokens_v2.txt"), kBom + Masked);
  EXPECT_EQ(std::filesystem::status(H.Dir.Path() + "/Tokens_v2.txt").permissions() &
                std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // What went over the wire.
  const auto Requests = H.Fake.Requests();
  ASSERT_EQ(Requests.size(), 1u);
  EXPECT_EQ(Requests[0].Path, kTokenPath);
  // Basic authentication is the Base64 form of "id:secret", taken here from the client's own
  // settings.
  EXPECT_EQ(Requests[0].Header("Authorization"),
            "Basic " + Base64(H.C->v2_ClientID + ":" + H.C->v2_ClientSecret));
  EXPECT_EQ(Requests[0].Header("Content-Type").rfind("application/x-www-form-urlencoded", 0), 0u);
  // The comparison fixes the order of the parameters as well. The redirect URL is the value that
  // needs encoding here: its "?" and "&" go out as %3F and %26, or the "&" would split the form.
  EXPECT_EQ(Requests[0].Body, "grant_type=authorization_code&redirect_uri=" +
                                  OAuthPercentEncode(H.C->v2_RedirectURL) +
                                  "&code_verifier=" + H.C->v2_CodeVerifier +
                                  "&client_id=" + H.C->v2_ClientID + "&code=" + CodeOf(Redirect));
  EXPECT_FALSE(H.Dir.Exists("HttpError.log"));
  EXPECT_FALSE(H.C->FHttpError);
}

// Both methods share all expectations above; they differ in the challenge and in how the server
// checks the verifier against it.
INSTANTIATE_TEST_SUITE_P(Methods, CodeExchange, ::testing::Values("S256", "plain"));

TEST(CodeExchangeAnswer, WithoutRefreshTokenLeavesTheClientUntouched) {
  // Without offline.access the service gives no refresh token.
  FlowHarness H(ServerConfig());
  // The scopes leave out offline.access, which is what makes the server answer without a refresh
  // token.
  GiveKeys(H, "S256", "tweet.read users.read");
  H.C->v2_BearerToken = "old-bt";
  H.C->v2_RefreshToken = "old-rt";
  const std::string Redirect = StartAndApprove(H);
  H.Events.clear();
  const std::string Result = H.C->GetAccessToken_v2(Redirect);
  // Proves that the exchange itself went through, so the untouched fields below are the client's
  // doing and not the result of a refusal.
  ASSERT_EQ(H.Server.TokensIssued(), 1);
  EXPECT_NE(Result.find(H.Server.LastBearerToken()), std::string::npos);
  // The answer of a full success comes back compacted and ends in "}". The line break still here
  // shows that this one was returned without that step.
  EXPECT_EQ(Result.substr(Result.size() - 2), "\r\n");  // as read, not rewritten
  EXPECT_EQ(H.C->v2_BearerToken, "old-bt");
  EXPECT_EQ(H.C->v2_RefreshToken, "old-rt");
  EXPECT_EQ(H.C->v2_RefreshedAt, 0);
  EXPECT_EQ(H.C->AuthState_v2(), osInProcess);
  // Closing the window precedes the exchange and so is reported; the state change and the JSON
  // belong to a stored pair and are missing.
  EXPECT_EQ(H.Events, (std::vector<std::string>{"BrowserFormShow(|)"}));
  EXPECT_FALSE(H.Dir.Exists("Tokens_v2.txt"));
  EXPECT_FALSE(H.Dir.Exists("HttpError.log"));
}

// --- Refused exchanges: one log line, nothing else changes --------------------------------------

struct ExchangeRefusal {
  const char* Name;
  // Applied after the approval, so the server already holds the good challenge and redirect URL
  // when the client's copy changes.
  std::function<void(TQuillot2&)> Spoil;
  // The expected HTTP status as text, searched with a blank on either side so that other digits in
  // the line do not match.
  const char* Status;
  // The default lets the S256 cases leave the method out; "WrongPlainVerifier" is the one that
  // names another.
  const char* Method = "S256";
};
void PrintTo(const ExchangeRefusal& C, std::ostream* Os) {
  *Os << C.Name;
}

class CodeExchangeRefused : public ::testing::TestWithParam<ExchangeRefusal> {};

TEST_P(CodeExchangeRefused, LogsOneLineAndChangesNothingElse) {
  FlowHarness H(ServerConfig());
  GiveKeys(H, GetParam().Method);
  H.C->v2_BearerToken = "old-bt";
  H.C->v2_RefreshToken = "old-rt";
  // A marker that no real refresh time would equal, so a later overwrite would show.
  H.C->v2_RefreshedAt = 12345;
  const std::string Redirect = StartAndApprove(H);
  GetParam().Spoil(*H.C);
  H.Events.clear();

  const std::string Result = H.C->GetAccessToken_v2(Redirect);
  EXPECT_EQ(Result, "");
  EXPECT_EQ(H.Server.Refusals().size(), 1u);
  ASSERT_EQ(H.ErrorLines().size(), 1u);
  // The line names the inner DoGetAccessToken_v2 and not the GetAccessToken_v2 that the test
  // calls.
  EXPECT_NE(H.ErrorLines()[0].find(std::string(" - TQuillot2.DoGetAccessToken_v2: HTTP/1.")),
            std::string::npos)
      << H.ErrorLines()[0];
  EXPECT_NE(H.ErrorLines()[0].find(std::string(" ") + GetParam().Status + " "), std::string::npos)
      << H.ErrorLines()[0];
  EXPECT_EQ(H.C->v2_BearerToken, "old-bt");
  EXPECT_EQ(H.C->v2_RefreshToken, "old-rt");
  EXPECT_EQ(H.C->v2_RefreshedAt, 12345);
  // Authorize_v2 had already moved the state to in process; the refusal neither sets it back nor
  // carries it on.
  EXPECT_EQ(H.C->AuthState_v2(), osInProcess);
  EXPECT_EQ(H.Events, (std::vector<std::string>{"BrowserFormShow(|)"}));
  EXPECT_FALSE(H.Dir.Exists("Tokens_v2.txt"));
  EXPECT_TRUE(H.C->FHttpError);
}

// A wrong client id or secret fails the Basic authentication and gives 401. A verifier or redirect
// URL that does not fit the approved code gives 400. The replaced verifiers keep the drawn length
// of 64, so length is not the reason for the refusal.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodeExchangeRefused,
    ::testing::Values(
        ExchangeRefusal{"WrongVerifier",
                        [](TQuillot2& C) { C.v2_CodeVerifier = std::string(64, 'a'); }, "400"},
        ExchangeRefusal{"WrongPlainVerifier",
                        [](TQuillot2& C) { C.v2_CodeVerifier = std::string(64, 'a'); }, "400",
                        "plain"},
        // The S256 challenge itself sent as a plain verifier.
        ExchangeRefusal{"ChallengeAsVerifier",
                        [](TQuillot2& C) { C.v2_CodeVerifier = C.v2_Challenge; }, "400"},
        ExchangeRefusal{"WrongClientSecret", [](TQuillot2& C) { C.v2_ClientSecret += "x"; }, "401"},
        ExchangeRefusal{"WrongClientId", [](TQuillot2& C) { C.v2_ClientID += "x"; }, "401"},
        ExchangeRefusal{"OtherRedirectUrl",
                        [](TQuillot2& C) { C.v2_RedirectURL = "https://127.0.0.1/cb"; }, "400"}),
    [](const ::testing::TestParamInfo<ExchangeRefusal>& I) { return std::string(I.param.Name); });

TEST(CodeExchangeRefusedAgain, ACodeIsGoodForOneExchangeOnly) {
  FlowHarness H(ServerConfig());
  GiveKeys(H);
  const std::string Redirect = StartAndApprove(H);
  H.C->GetAccessToken_v2(Redirect);
  const std::string Bearer = H.C->v2_BearerToken;
  ASSERT_FALSE(Bearer.empty());
  H.Events.clear();
  // The state still matches after the first exchange, so a request does go out and the refusal
  // comes from the server, which has already used up the code.
  EXPECT_EQ(H.C->GetAccessToken_v2(Redirect), "");
  EXPECT_EQ(H.ErrorLines().size(), 1u);
  EXPECT_EQ(H.C->v2_BearerToken, Bearer);
  // Losing the second exchange does not cost the user the tokens won by the first.
  EXPECT_EQ(H.C->AuthState_v2(), osAuthorized);
  EXPECT_EQ(H.Events, (std::vector<std::string>{"BrowserFormShow(|)"}));
}

// --- The redirected address: state first, no request without a match ---------------------------

struct StateCase {
  const char* Name;
  // The state the client holds when the redirect arrives; empty means that no authorization was
  // started.
  std::string OwnState;
  std::string Url;
};
void PrintTo(const StateCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class StateRefused : public ::testing::TestWithParam<StateCase> {};

TEST_P(StateRefused, NoRequestNoLogNothingChanges) {
  FlowHarness H;
  GiveKeys(H);
  H.C->v2_State = GetParam().OwnState;
  H.C->v2_AuthState = osInProcess;
  H.C->v2_BearerToken = "old-bt";
  // Set beforehand to show that a refused redirect does not reset the flag either, since no
  // operation was begun.
  H.C->FHttpError = true;
  // Kept for comparison only: the same pointer at the end tells that the HTTP client was not
  // replaced, as it would be after a failed operation.
  THttpClient* Http = Access::Http(*H.C);
  EXPECT_EQ(H.C->GetAccessToken_v2(GetParam().Url), "");
  EXPECT_EQ(H.Fake.RequestCount(), 0u);
  EXPECT_FALSE(H.Dir.Exists("HttpError.log"));
  // The window is told to close before the address is examined, so this event comes even for a
  // redirect that is then refused.
  EXPECT_EQ(H.Events, (std::vector<std::string>{"BrowserFormShow(|)"}));
  EXPECT_EQ(H.C->AuthState_v2(), osInProcess);
  EXPECT_EQ(H.C->v2_BearerToken, "old-bt");
  EXPECT_TRUE(H.C->FHttpError);
  EXPECT_EQ(Access::Http(*H.C), Http);
}

// States are compared letter by letter, case included. In "NeverIssued" both sides are empty and
// so equal, yet the redirect is refused: an empty own state matches nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, StateRefused,
    ::testing::Values(StateCase{"Different", "AbCdEfGh12345678",
                                "https://a.example/cb?state=zz&code=c"},
                      StateCase{"LetterCase", "AbCdEfGh12345678",
                                "https://a.example/cb?state=abcdefgh12345678&code=c"},
                      StateCase{"Missing", "AbCdEfGh12345678", "https://a.example/cb?code=c"},
                      StateCase{"OnlyInTheFragment", "AbCdEfGh12345678",
                                "https://a.example/cb?code=c#state=AbCdEfGh12345678"},
                      // A "?" behind the "#" is part of the fragment: there is no query.
                      StateCase{"QueryOnlyInsideTheFragment", "AbCdEfGh12345678",
                                "https://a.example/cb#frag?state=AbCdEfGh12345678&code=c"},
                      // The state is checked before the code is looked for.
                      StateCase{"MissingAndNoCode", "AbCdEfGh12345678", "https://a.example/cb?x=1"},
                      StateCase{"NoQuery", "AbCdEfGh12345678", "https://a.example/cb"},
                      StateCase{"NeverIssued", "", "https://a.example/cb?state=&code=c"}),
    [](const ::testing::TestParamInfo<StateCase>& I) { return std::string(I.param.Name); });

class UnreadableAddress : public ::testing::TestWithParam<std::string> {};

TEST_P(UnreadableAddress, RaisesToTheCallerWithoutARequest) {
  FlowHarness H;
  GiveKeys(H);
  // Matches the state in the addresses below, so that a mismatch is not what ends the call. A
  // mismatch would return an empty text instead of raising.
  H.C->v2_State = "S1";
  EXPECT_THROW(H.C->GetAccessToken_v2(GetParam()), EUriError);
  EXPECT_EQ(H.Fake.RequestCount(), 0u);
  EXPECT_FALSE(H.Dir.Exists("HttpError.log"));
  // The browser window was told to close first.
  EXPECT_EQ(H.Events, (std::vector<std::string>{"BrowserFormShow(|)"}));
}

// The first four have no valid scheme: it is absent, holds blanks, or starts with a digit. The
// last two are well formed with the right state but have no "code" parameter, since "Code" counts
// as another name.
INSTANTIATE_TEST_SUITE_P(Cases, UnreadableAddress,
                         ::testing::Values("", "no scheme here?state=S1&code=c",
                                           "/cb?state=S1&code=c", "1http://a/cb?state=S1&code=c",
                                           "https://a.example/cb?state=S1",
                                           "https://a.example/cb?state=S1&Code=c"));

struct QueryCase {
  const char* Name;
  // The state is S1 in all of them, so each gets past the state check and on to the token request.
  std::string Url;
  std::string Code;  // as it must reach the token request
};
void PrintTo(const QueryCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class RedirectQuery : public ::testing::TestWithParam<QueryCase> {};

TEST_P(RedirectQuery, CodeIsDecodedAndSentEncodedAsAFormValue) {
  FlowHarness H;
  GiveKeys(H);
  H.C->v2_State = "S1";
  // An answer without tokens is enough, because the test looks at the request alone. The queued
  // answer also keeps the made-up codes away from the authorization server.
  H.Fake.Queue(kTokenPath, Answer::Json(R"({"error":"none"})"));
  H.C->GetAccessToken_v2(GetParam().Url);
  const auto Requests = H.Fake.Requests();
  ASSERT_EQ(Requests.size(), 1u);
  const std::string& Body = Requests[0].Body;
  // The code is the last value of the form. An encoded value cannot contain "&", and
  // "&code_verifier=" does not match, so the last "&code=" is the right one.
  EXPECT_EQ(Body.substr(Body.rfind("&code=") + 6), GetParam().Code);
}

// Each code is decoded once and encoded once. "a%2fb%20c" is read as "a/b c" and leaves as
// "a%2Fb%20c". The incomplete "%2" stays literal when read, so its "%" is encoded and "a%2" leaves
// as "a%252".
INSTANTIATE_TEST_SUITE_P(
    Cases, RedirectQuery,
    ::testing::Values(
        QueryCase{"Plain", "https://a.example/cb?state=S1&code=abc", "abc"},
        QueryCase{"Escapes", "https://a.example/cb?code=a%2fb%20c&state=S1", "a%2Fb%20c"},
        // A form reader takes "+" for a blank; the code's own "+" arrives as %2B and leaves so.
        QueryCase{"Plus", "https://a.example/cb?code=a+b%2Bc%25&state=S1", "a%20b%2Bc%25"},
        QueryCase{"BrokenEscapeStays", "https://a.example/cb?code=a%2&state=S1", "a%252"},
        QueryCase{"Semicolon", "https://a.example/cb?state=S1;code=semi", "semi"},
        QueryCase{"FirstCounts", "https://a.example/cb?code=one&state=S1&code=two", "one"},
        QueryCase{"ExactName", "https://a.example/cb?Code=up&code=low&state=S1", "low"},
        QueryCase{"FirstEqualsSplits", "https://a.example/cb?state=S1&code=x=y", "x%3Dy"},
        QueryCase{"FragmentIsNotQuery", "https://a.example/cb?state=S1&code=q#code=f", "q"},
        QueryCase{"CustomScheme", "quillot:cb?state=S1&code=app", "app"}),
    [](const ::testing::TestParamInfo<QueryCase>& I) { return std::string(I.param.Name); });

class CodeExchangeHandlerThrows : public ::testing::TestWithParam<HandlerThrow> {};

// Whatever the handler throws, the operation logs it, keeps what it had stored, and drops the
// HTTP client with the Basic credentials of the token request.
TEST_P(CodeExchangeHandlerThrows, KeepsWhatWasStoredAndRemakesTheClient) {
  FlowHarness H(ServerConfig());
  GiveKeys(H);
  const std::string Redirect = StartAndApprove(H);
  // This handler is called after the tokens are stored and the state has moved, so the exception
  // strikes when most of the work is done.
  H.C->SetJsonEvent_v2([](const std::string&) { GetParam().Throw(); });
  std::string Result;
  EXPECT_NO_THROW(Result = H.C->GetAccessToken_v2(Redirect));
  // The answer is returned although the operation ended in an error, so the caller still gets the
  // tokens that the server issued.
  EXPECT_NE(Result.find(H.Server.LastBearerToken()), std::string::npos);
  EXPECT_EQ(H.C->v2_BearerToken, H.Server.LastBearerToken());
  EXPECT_EQ(H.C->AuthState_v2(), osAuthorized);
  ASSERT_EQ(H.ErrorLines().size(), 1u);
  EXPECT_NE(H.ErrorLines()[0].find(" - TQuillot2.DoGetAccessToken_v2: " +
                                   std::string(GetParam().Message)),
            std::string::npos)
      << H.ErrorLines()[0];
  // The token file comes after the event in the order of steps, so the exception keeps it from
  // being written.
  EXPECT_FALSE(H.Dir.Exists("Tokens_v2.txt"));
  ASSERT_NE(Access::Http(*H.C), nullptr);
  // The token request had put the client id and secret into the HTTP client; a new one starts
  // without them.
  EXPECT_FALSE(Access::Http(*H.C)->Request.BasicAuthentication);
  EXPECT_EQ(Access::Http(*H.C)->Request.Password, "");
}
INSTANTIATE_TEST_SUITE_P(Throws, CodeExchangeHandlerThrows, ::testing::ValuesIn(kHandlerThrows),
                         [](const ::testing::TestParamInfo<HandlerThrow>& I) {
                           return std::string(I.param.Name);
                         });

TEST(CodeExchangeFailure, AnErrorLogThatCannotBeWrittenReachesTheCaller) {
  FlowHarness H(ServerConfig());
  GiveKeys(H);
  const std::string Redirect = StartAndApprove(H);
  // Spoiled after the approval, so the exchange reaches the server and is refused there, which
  // gives the client an error to log.
  H.C->v2_ClientSecret = "wrong";
  // A directory of that name cannot be opened as a file, so writing the log line fails.
  std::filesystem::create_directory(H.Dir.Path() + "/HttpError.log");
  EXPECT_ANY_THROW(H.C->GetAccessToken_v2(Redirect));
  EXPECT_FALSE(H.C->FHttpError);
  EXPECT_EQ(H.Server.Refusals().size(), 1u);
  ASSERT_NE(Access::Http(*H.C), nullptr);
  // The exception leaves through GetAccessToken_v2, yet the connection of the refused request must
  // not stay open.
  EXPECT_EQ(OpenConnections(H.Dir.Read("HttpLog.txt")), 0);
}

// --- Navigation reports -------------------------------------------------------------------------

struct NavigationCase {
  const char* Name;
  // The operation the client takes itself to be in when the browser reports; hpNone means that
  // none has been started.
  THTTPProc Proc;
  TAuthState State;
  std::string Url;
  // What the handler writes into Close; the client may still overrule a true.
  bool HandlerAsks;
  // Whether the handler must be called at all.
  bool Fired;
  // The value that the browser window must find in Close after the call.
  bool Close;
  // Whether the address must be kept in FWebBrowserURL.
  bool Recorded;
};
void PrintTo(const NavigationCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class Navigation : public ::testing::TestWithParam<NavigationCase> {};

TEST_P(Navigation, ClosesOnlyOnACodeDuringTheAuthorization) {
  const NavigationCase& Case = GetParam();
  FlowHarness H;
  H.C->FHTTPProc = Case.Proc;
  H.C->v2_AuthState = Case.State;
  // A marker that tells an address left alone from one overwritten with the reported text.
  H.C->FWebBrowserURL = "before";
  int Fired = 0;
  // Starts as true so that the false expected below proves that the handler was entered with Close
  // already reset.
  bool SeenOnEntry = true;
  H.C->UrlChanged([&](const std::string& Url, bool& Close) {
    ++Fired;
    EXPECT_EQ(Url, Case.Url);
    SeenOnEntry = Close;
    Close = Case.HandlerAsks;
  });
  // The caller passes in true; each case expecting false therefore shows that the client wrote the
  // value itself.
  bool Close = true;
  H.C->BrowserUrlChanged(Case.Url, Close);
  EXPECT_EQ(Fired, Case.Fired ? 1 : 0);
  if (Case.Fired) {
    EXPECT_FALSE(SeenOnEntry);
  }
  EXPECT_EQ(Close, Case.Close);
  EXPECT_EQ(H.C->FWebBrowserURL, Case.Recorded ? Case.Url : "before");
}

// An address is recorded when the state is in process and the text holds "code=" outside the PIN
// flow; the window closes if the handler asks for it as well. The search is plain text and minds
// letter case, so "barcode=5" counts and "CODE=c" does not. The PIN flow does not even call the
// handler.
INSTANTIATE_TEST_SUITE_P(
    Cases, Navigation,
    ::testing::Values(NavigationCase{"Redirect", hpAuth_v2, osInProcess,
                                     "https://a/cb?state=s&code=c", true, true, true, true},
                      NavigationCase{"HandlerKeepsOpen", hpAuth_v2, osInProcess,
                                     "https://a/cb?code=c", false, true, false, true},
                      NavigationCase{"NoFlowYet", hpNone, osInProcess, "https://a/cb?code=c", true,
                                     true, true, true},
                      NavigationCase{"PinFlowIgnores", hpAUth_v1, osInProcess,
                                     "https://a/cb?code=c", true, false, false, false},
                      NavigationCase{"NoCode", hpAuth_v2, osInProcess, "https://a/home", true, true,
                                     false, false},
                      NavigationCase{"NotInProcess", hpAuth_v2, osAuthorized, "https://a/cb?code=c",
                                     true, true, false, false},
                      NavigationCase{"CodeAnywhere", hpAuth_v2, osInProcess,
                                     "https://a/barcode=5/x", true, true, true, true},
                      NavigationCase{"LetterCaseCounts", hpAuth_v2, osInProcess,
                                     "https://a/cb?CODE=c", true, true, false, false}),
    [](const ::testing::TestParamInfo<NavigationCase>& I) { return std::string(I.param.Name); });

TEST(Navigation, ReportWithoutAHandlerNeverCloses) {
  FlowHarness H;
  H.C->v2_AuthState = osInProcess;
  // True on entry, so the false below shows that Close is reset even when there is no handler to
  // ask.
  bool Close = true;
  H.C->BrowserUrlChanged("https://a/cb?code=c", Close);
  EXPECT_FALSE(Close);
  // Recording the address does not depend on a handler, while closing does.
  EXPECT_EQ(H.C->FWebBrowserURL, "https://a/cb?code=c");
}

TEST(Navigation, BrowserNavigateShowsThePageOrClosesTheWindow) {
  FlowHarness H;
  H.C->BrowserNavigate("https://a/home");
  // An empty address is the sign to close the window; it travels through the same event as a page
  // to show. The hint is empty in both calls.
  H.C->BrowserNavigate("");
  EXPECT_EQ(H.Events,
            (std::vector<std::string>{"BrowserFormShow(https://a/home|)", "BrowserFormShow(|)"}));
}

// --- While a post runs --------------------------------------------------------------------------

TEST(PkceFlow, NothingHappensWhileAPostRuns) {
  FlowHarness H(ServerConfig());
  GiveKeys(H);
  // Matches the state of the redirect below, so the busy flag is the one thing that stops the
  // exchange.
  H.C->v2_State = "S1";
  Access::SetBusy(*H.C, true);
  H.C->Authorize_v2();
  EXPECT_EQ(H.C->GetAccessToken_v2("https://a.example/cb?state=S1&code=c"), "");
  Access::SetBusy(*H.C, false);
  // An Authorize_v2 that had got further would have drawn a new state and filled the verifier.
  EXPECT_EQ(H.C->v2_State, "S1");
  EXPECT_EQ(H.C->v2_CodeVerifier, "");
  EXPECT_EQ(H.C->FHTTPProc, hpNone);
  EXPECT_EQ(H.C->AuthState_v2(), osNoneAuthorized);
  // Even the event that closes the window is missing, which a redirect with a wrong state does
  // raise: the busy check comes before all else.
  EXPECT_TRUE(H.Events.empty());
  EXPECT_EQ(H.Fake.RequestCount(), 0u);
}

}  // namespace
}  // namespace quillot2::test
