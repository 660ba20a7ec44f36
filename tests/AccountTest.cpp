// Which account the tokens belong to, the sign-out of both generations, and the OAuth 2.0 client
// authentication of the token, refresh and revocation requests for confidential and public
// clients, against the loopback fake's authorization and account servers.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "AccountServer.h"
#include "FlowHarness.h"
#include "OAuth2Flow.h"
#include "http/AnswerReaders.h"
#include "oauth/Account.h"

namespace quillot2::test {
namespace {

const std::string kMePath = "/2/users/me";
const std::string kRevokePath = "/2/oauth2/revoke";

// An empty secret is all that sets a public client apart here; every other setting is shared with
// the confidential one.
OAuthServer::Config ClientConfig(bool Public) {
  OAuthServer::Config Config = ServerConfig();
  if (Public)
    Config.ClientSecret.clear();
  return Config;
}

// A client signed in with API 2.0 through the fake (its tokens issued there).
void SignIn_v2(FlowHarness& H) {
  // The keys must be in place before the authorization starts. A failed ASSERT in this helper only
  // returns from the helper, so the calling test goes on with a client that is not signed in.
  GiveKeys(H);
  ASSERT_EQ(H.C->GetAccessToken_v2(StartAndApprove(H)).empty(), false);
  ASSERT_EQ(H.C->AuthState_v2(), osAuthorized) << H.C->LastError();
}

// A client holding an API 1.1 access token pair the service knows.
void SignIn_v1(FlowHarness& H, AccountServer& Accounts) {
  const auto& S = H.Server.Settings();
  // The fake has to know the pair before the client signs with it, and the two literals must match
  // those in the token text below. The text is set as a whole, and its empty bearer_token does not
  // keep API 1.1 from being authorized.
  Accounts.AcceptAccessToken_v1("1234567-accessToken", "accessSecret-0123456789");
  H.C->v1_Tokens(R"({"consumer_key":")" + S.ConsumerKey + R"(","consumer_key_secret":")" +
                 S.ConsumerSecret +
                 R"(","bearer_token":"","access_token":"1234567-accessToken",)"
                 R"("access_token_secret":"accessSecret-0123456789"})");
  ASSERT_EQ(H.C->AuthState_v1(), osAuthorized);
}

// Compares the path without its query: a request whose Target is
// "/2/users/me?user.fields=subscription_type" is found under "/2/users/me". The requests are
// copied, in the order the fake gives them.
std::vector<RawRequest> RequestsTo(const FlowHarness& H, const std::string& Path) {
  std::vector<RawRequest> Out;
  for (const auto& R : H.Fake.Requests())
    if (R.Path == Path)
      Out.push_back(R);
  return Out;
}

// --- Client authentication: one rule for the token, refresh and revocation requests ------------

enum TTokenRequest { trCodeExchange, trRefresh, trRevoke };
struct ClientAuthCase {
  const char* Name;
  bool Public;
  TTokenRequest Request;
};
void PrintTo(const ClientAuthCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class ClientAuthentication : public ::testing::TestWithParam<ClientAuthCase> {};

TEST_P(ClientAuthentication, IsBasicWithASecretAndTheClientIdAloneWithout) {
  const ClientAuthCase& Case = GetParam();
  FlowHarness H(ClientConfig(Case.Public));
  AccountServer Accounts(H.Fake, H.Server);
  SignIn_v2(H);
  const std::string Path = Case.Request == trRevoke ? kRevokePath : kTokenPath;
  // The sign-in above has already sent a code exchange to kTokenPath, the path a refresh uses too.
  // Without clearing, the refresh cases would also check that earlier request. The code exchange
  // case therefore signs in a second time, after the clearing.
  H.Fake.ClearRequests();
  if (Case.Request == trRefresh)
    EXPECT_NE(Access::DoRefreshTokens_v2(*H.C), "");
  else if (Case.Request == trRevoke)
    EXPECT_TRUE(H.C->SignOut_v2());
  else
    SignIn_v2(H);

  const auto Sent = RequestsTo(H, Path);
  ASSERT_FALSE(Sent.empty());
  const std::string ClientId = H.Server.Settings().ClientId;
  // A sign-out sends two revocations, so the rule is checked on each request rather than on the
  // first.
  for (const RawRequest& R : Sent) {
    if (Case.Public)
      EXPECT_FALSE(R.HasHeader("Authorization")) << R.Raw;
    else
      EXPECT_EQ(R.Header("Authorization"),
                "Basic " + Base64(ClientId + ":" + H.Server.Settings().ClientSecret));
    // Counting the headers also catches an Authorization sent twice, which comparing one value
    // could miss.
    EXPECT_EQ(R.HeaderCount("Authorization"), Case.Public ? 0 : 1);
    // The "&" put at both ends lets one search match a whole pair wherever it stands. For a body
    // "a=1&client_id=id" it finds "&client_id=id&", but neither a longer name ending in client_id
    // nor a longer id beginning with this one would match.
    EXPECT_NE(("&" + R.Body + "&").find("&client_id=" + ClientId + "&"), std::string::npos)
        << R.Body;
  }
  EXPECT_EQ(H.C->LastError(), "");
  // The streamed text is evaluated only when the expectation fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(H.Server.Refusals().empty()) << H.Server.Refusals().front();
  EXPECT_TRUE(Accounts.Refusals().empty()) << Accounts.Refusals().front();
}

INSTANTIATE_TEST_SUITE_P(TokenRequests, ClientAuthentication,
                         ::testing::Values(ClientAuthCase{"ConfidentialCode", false,
                                                          trCodeExchange},
                                           ClientAuthCase{"ConfidentialRefresh", false, trRefresh},
                                           ClientAuthCase{"ConfidentialRevoke", false, trRevoke},
                                           ClientAuthCase{"PublicCode", true, trCodeExchange},
                                           ClientAuthCase{"PublicRefresh", true, trRefresh},
                                           ClientAuthCase{"PublicRevoke", true, trRevoke}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// --- Which account
// ---------------------------------------------------------------------------------

TEST(GetAccount, AsksWithTheBearerOfApi20) {
  FlowHarness H;
  AccountServer Accounts(H.Fake, H.Server);
  SignIn_v2(H);
  const TAccount A = H.C->GetAccount(av20);
  EXPECT_EQ(A.Username, AccountServer::kUsername) << H.C->LastError();
  EXPECT_EQ(A.Id, AccountServer::kUserId);
  const auto Sent = RequestsTo(H, kMePath);
  ASSERT_EQ(Sent.size(), 1u);
  EXPECT_EQ(Sent[0].Method, "GET");
  // With the subscription, which tells whether the account may post long texts.
  EXPECT_EQ(Sent[0].Target, kMePath + "?user.fields=subscription_type");
  EXPECT_EQ(A.SubscriptionType, "None");
  EXPECT_FALSE(A.MayPostLongTexts());
  // The bearer must be the one the authorization server issued last, which ties the question to
  // the sign-in above.
  EXPECT_EQ(Sent[0].Header("Authorization"), "Bearer " + H.Server.LastBearerToken());
  EXPECT_EQ(H.C->LastErrorCode(), TErrorCode{});
}

TEST(GetAccount, TellsASubscriptionThatMayPostLongTexts) {
  for (const char* Type : {"Premium", "PremiumPlus"}) {
    // A fresh client and fake for each type, so that no token, request or subscription carries
    // over from the round before.
    FlowHarness H;
    AccountServer Accounts(H.Fake, H.Server);
    Accounts.SubscriptionType(Type);
    SignIn_v2(H);
    const TAccount A = H.C->GetAccount(av20);
    EXPECT_EQ(A.SubscriptionType, Type) << H.C->LastError();
    EXPECT_TRUE(A.MayPostLongTexts()) << Type;
  }
}

TEST(GetAccount, AsksSignedWithOAuth1ForApi11) {
  FlowHarness H;
  AccountServer Accounts(H.Fake, H.Server);
  SignIn_v1(H, Accounts);
  // A sign-in of API 1.1 must not lend its callback or PIN to the signature.
  H.C->v1_CallBack = "oob";
  H.C->v1_Verifier = "1234567";
  const TAccount A = H.C->GetAccount(av11);
  EXPECT_EQ(A.Username, AccountServer::kUsername) << H.C->LastError();
  EXPECT_EQ(A.Id, AccountServer::kUserId);
  const auto Sent = RequestsTo(H, kMePath);
  ASSERT_EQ(Sent.size(), 1u);
  // rfind with position 0 can match only at the start, so a result of 0 means the header begins
  // with "OAuth ".
  EXPECT_EQ(Sent[0].Header("Authorization").rfind("OAuth ", 0), 0u);
  EXPECT_TRUE(Accounts.Refusals().empty()) << Accounts.Refusals().front();
}

TEST(GetAccount, AsksNothingOfAGenerationThatIsNotAuthorized) {
  for (const TAPIVersion Api : {av11, av20}) {
    FlowHarness H;
    AccountServer Accounts(H.Fake, H.Server);
    // Keys alone, and a bearer without its state, are no sign-in.
    GiveKeys(H);
    H.C->v2_BearerToken = "bt-without-state";
    EXPECT_FALSE(H.C->GetAccount(Api).Known());
    EXPECT_EQ(H.Fake.RequestCount(), 0u);
    // Not being signed in is no error: the account is unknown but LastError stays empty. This sets
    // it apart from the AccountFailure cases, where the question was sent and failed.
    EXPECT_EQ(H.C->LastError(), "");
  }
}

struct AccountFailureCase {
  const char* Name;
  Answer Reply;
  TErrorKind Kind;
  // The HTTP status only for ekHttpStatus; an answer that arrived but was refused for its content
  // is reported with 0.
  int Status;
};
void PrintTo(const AccountFailureCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class AccountFailure : public ::testing::TestWithParam<AccountFailureCase> {};

TEST_P(AccountFailure, GivesNoAccountAndTellsWhy) {
  const AccountFailureCase& Case = GetParam();
  FlowHarness H;
  AccountServer Accounts(H.Fake, H.Server);
  SignIn_v2(H);
  // Queued only after the sign-in, so that the one question below is what meets this reply instead
  // of the account server's own.
  H.Fake.Queue(kMePath, Case.Reply);
  EXPECT_FALSE(H.C->GetAccount(av20).Known());
  EXPECT_EQ(H.C->LastErrorCode(), (TErrorCode{eoGetAccount, Case.Kind, Case.Status}));
  EXPECT_EQ(H.C->LastError().rfind("TQuillot2.GetAccount: ", 0), 0u) << H.C->LastError();
  // Exactly one line, so a failure that was logged twice on its way up would show here.
  ASSERT_EQ(H.ErrorLines().size(), 1u);
  EXPECT_NE(H.ErrorLines()[0].find("TQuillot2.GetAccount: "), std::string::npos);
  // The tokens stay: a failed question signs nobody out.
  EXPECT_EQ(H.C->AuthState_v2(), osAuthorized);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AccountFailure,
    ::testing::Values(
        AccountFailureCase{"Unauthorized", Answer::Json(R"({"title":"Unauthorized"})", 401),
                           ekHttpStatus, 401},
        AccountFailureCase{"NoData", Answer::Json(R"({"errors":[]})"), ekRefusedAnswer, 0},
        AccountFailureCase{"NotAnObject", Answer::Json("[1]"), ekRefusedAnswer, 0},
        AccountFailureCase{"NotJson", Answer::Json("<html>"), ekRefusedAnswer, 0},
        AccountFailureCase{"HandleWithControls",
                           Answer::Json(R"({"data":{"id":"1","username":"a\u001b[2Jb"}})"),
                           ekRefusedAnswer, 0},
        AccountFailureCase{"IdNotDigits", Answer::Json(R"({"data":{"id":"12ab","username":"ab"}})"),
                           ekRefusedAnswer, 0},
        AccountFailureCase{"NoUsername", Answer::Json(R"({"data":{"id":"12"}})"), ekRefusedAnswer,
                           0}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(ReadAccountAnswer, TakesTheDataMembersInAnyOrder) {
  // The username stands before the id here, and the name between them holds escaped quotes that
  // must not end its string early. Members that are not asked for, such as includes, are passed
  // over.
  const TAccount A = ReadAccountAnswer(
      R"({"data":{"username":"Jack_1","name":"J \"x\"","id":"12"},"includes":{}})");
  EXPECT_EQ(A.Username, "Jack_1");
  EXPECT_EQ(A.Id, "12");
  EXPECT_THROW(ReadAccountAnswer(R"({"data":{"username":"","id":"12"}})"), ERefusedAnswer);
  // A username of 51 characters is refused, as is the empty one above, although both answers are
  // well-formed JSON.
  EXPECT_THROW(ReadAccountAnswer(std::string(R"({"data":{"id":"1","username":")") +
                                 std::string(51, 'a') + "\"}}"),
               ERefusedAnswer);
}

// --- Sign-out
// --------------------------------------------------------------------------------------

struct SignOutCase {
  const char* Name;
  bool Public;
  int FailStatus;  // 0: the service revokes
};
void PrintTo(const SignOutCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class SignOut_v2 : public ::testing::TestWithParam<SignOutCase> {};

TEST_P(SignOut_v2, RevokesBothTokensAndForgetsThemEvenWhenRefused) {
  const SignOutCase& Case = GetParam();
  FlowHarness H(ClientConfig(Case.Public));
  AccountServer Accounts(H.Fake, H.Server);
  SignIn_v2(H);
  // Copied before the sign-out, which empties both properties; the checks below need the values as
  // they were.
  const std::string Refresh = H.C->v2_RefreshToken, Bearer = H.C->v2_BearerToken;
  Accounts.FailRevocations(Case.FailStatus);
  // The sign-in has recorded events and token texts of its own, and the lists are compared whole
  // further down.
  H.Events.clear();
  H.Jsons.clear();

  // True only when the service revoked the tokens. With a FailStatus of 503 the result is false,
  // yet the checks below still expect the client to have dropped them.
  EXPECT_EQ(H.C->SignOut_v2(), Case.FailStatus == 0);

  // Both tokens went to the service, the refresh token first, each with its hint.
  const auto Sent = RequestsTo(H, kRevokePath);
  ASSERT_EQ(Sent.size(), 2u);
  // Whole bodies are compared, so the order of the fields counts too. The tokens are written here
  // unencoded, which fits only as long as those the fake issues hold nothing that needs
  // percent-encoding.
  EXPECT_EQ(Sent[0].Body, "token=" + Refresh + "&token_type_hint=refresh_token&client_id=" +
                              H.Server.Settings().ClientId);
  EXPECT_EQ(Sent[1].Body, "token=" + Bearer + "&token_type_hint=access_token&client_id=" +
                              H.Server.Settings().ClientId);
  if (Case.FailStatus == 0) {
    EXPECT_EQ(Accounts.Revoked(), (std::vector<std::pair<std::string, std::string>>{
                                      {Refresh, "refresh_token"}, {Bearer, "access_token"}}));
    EXPECT_EQ(H.C->LastError(), "");
  } else {
    EXPECT_EQ(H.C->LastErrorCode(), (TErrorCode{eoRevokeToken_v2, ekHttpStatus, Case.FailStatus}));
    // One line for each token: the second revocation is tried although the first failed, while
    // LastErrorCode holds a single code.
    EXPECT_EQ(H.ErrorLines().size(), 2u);
  }
  // Forgotten in any case; the keys stay.
  EXPECT_EQ(H.C->v2_RefreshToken, "");
  EXPECT_EQ(H.C->v2_BearerToken, "");
  EXPECT_EQ(H.C->v2_ClientID, H.Server.Settings().ClientId);
  EXPECT_EQ(H.C->AuthState_v2(), osNoneAuthorized);
  // One state change and then one token text for both tokens together, not a pair of events for
  // each.
  EXPECT_EQ(H.Events, (std::vector<std::string>{"AuthStateChanged(0,1)", "SetJsonEvent_v2"}));
  ASSERT_EQ(H.Jsons.size(), 1u);
  EXPECT_NE(H.Jsons[0].find(R"("refresh_token":"","bearer_token":"")"), std::string::npos)
      << H.Jsons[0];
  // No token reaches the traffic log in the clear.
  const std::string Log = H.Dir.Read("HttpLog.txt");
  EXPECT_EQ(Log.find(Refresh), std::string::npos);
  EXPECT_EQ(Log.find(Bearer), std::string::npos);
  // And no later question goes out with a forgotten token.
  H.Fake.ClearRequests();
  EXPECT_FALSE(H.C->GetAccount(av20).Known());
  EXPECT_EQ(H.Fake.RequestCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Clients, SignOut_v2,
                         ::testing::Values(SignOutCase{"Confidential", false, 0},
                                           SignOutCase{"Public", true, 0},
                                           SignOutCase{"ServiceFails", false, 503},
                                           SignOutCase{"ServiceRefuses", true, 400}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Tokens holding what a form reader would change ("+" to a blank, "%2F" to "/") are revoked by
// their own names, not by names the service never issued.
TEST(SignOut_v2Names, TokensHoldingPlusAndPercentAreRevokedByName) {
  FlowHarness H;
  AccountServer Accounts(H.Fake, H.Server);
  SignIn_v2(H);
  // Setting the properties directly leaves the client authorized, so the sign-out still sends
  // them. "RT2-gen1+r%2F" has to travel as "RT2-gen1%2Br%252F"; sent as it stands, a form reader
  // would make "RT2-gen1 r/" of it.
  H.C->v2_RefreshToken = "RT2-gen1+r%2F";
  H.C->v2_BearerToken = "AT2-gen1/x+y";
  EXPECT_TRUE(H.C->SignOut_v2());
  EXPECT_EQ(Accounts.Revoked(),
            (std::vector<std::pair<std::string, std::string>>{{"RT2-gen1+r%2F", "refresh_token"},
                                                              {"AT2-gen1/x+y", "access_token"}}));
  const auto Sent = RequestsTo(H, kRevokePath);
  ASSERT_EQ(Sent.size(), 2u);
  // An "&" inside a token would be sent as %26, so the first plain "&" ends the token field.
  EXPECT_EQ(Sent[1].Body.substr(0, Sent[1].Body.find('&')), "token=AT2-gen1%2Fx%2By");
}

TEST(SignOut_v1, ForgetsTheAccessPairKeepsTheKeysAndSendsNothing) {
  FlowHarness H;
  AccountServer Accounts(H.Fake, H.Server);
  SignIn_v1(H, Accounts);
  H.Events.clear();
  H.C->SignOut_v1();
  EXPECT_EQ(H.Fake.RequestCount(), 0u);
  EXPECT_EQ(H.C->AuthState_v1(), osNoneAuthorized);
  EXPECT_EQ(H.Events, (std::vector<std::string>{"AuthStateChanged(0,0)", "SetJsonEvent_v1"}));
  EXPECT_EQ(H.C->v1_ConsumerKey, H.Server.Settings().ConsumerKey);
  EXPECT_EQ(H.C->v1_AccessToken, "");
  EXPECT_EQ(H.C->v1_AccessTokenSecret, "");
  // Jsons was not cleared after the sign-in, so only the last text is sure to be the one the
  // sign-out gave.
  EXPECT_NE(H.Jsons.back().find(R"("access_token":"","access_token_secret":"")"), std::string::npos)
      << H.Jsons.back();
  EXPECT_FALSE(H.C->GetAccount(av11).Known());
  EXPECT_EQ(H.Fake.RequestCount(), 0u);
}

TEST(SignOut, IsRefusedWhileAPostRuns) {
  FlowHarness H;
  AccountServer Accounts(H.Fake, H.Server);
  SignIn_v2(H);
  // Only marks the client as busy, with no post really running, so the refusals can be checked
  // without timing or threads.
  Access::SetBusy(*H.C, true);
  EXPECT_FALSE(H.C->SignOut_v2());
  H.C->SignOut_v1();
  EXPECT_FALSE(H.C->GetAccount(av20).Known());
  Access::SetBusy(*H.C, false);
  // Counts these two paths alone, because the sign-in's own requests are still in the fake's list.
  EXPECT_EQ(RequestsTo(H, kRevokePath).size() + RequestsTo(H, kMePath).size(), 0u);
  EXPECT_EQ(H.C->AuthState_v2(), osAuthorized);
}

}  // namespace
}  // namespace quillot2::test
