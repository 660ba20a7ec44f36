// What the client takes in as a credential, and what it sends as one, is masked in the traffic log:
// the answer readers on their own, the property that ties them to the masking, and the flows
// against the loopback fake with the answers and values that once got past the log.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "FlowHarness.h"
#include "MaskProperty.h"
#include "http/AnswerReaders.h"
#include "http/FormBody.h"
#include "log/TrafficLog.h"

namespace quillot2::test {
namespace {

using Access = TQuillot2TestAccess;

const std::string kMask = TTrafficLog::kMask;
const std::string kTokenPath = "/2/oauth2/token";

// --- The readers on their own ----------------------------------------------------------------

struct V1Case {
  const char* Name;
  std::string Answer;
  std::string Token, Secret;
  bool Malformed;
};
void PrintTo(const V1Case& C, std::ostream* Os) {
  *Os << C.Name;
}
class TokenAnswerReader_v1 : public ::testing::TestWithParam<V1Case> {};

TEST_P(TokenAnswerReader_v1, TakesWellFormedValuesWithTheirPlace) {
  const V1Case& Case = GetParam();
  const TTokenAnswer_v1 R = ReadTokenAnswer_v1(Case.Answer);
  EXPECT_EQ(R.Malformed, Case.Malformed);
  EXPECT_EQ(R.Token, Case.Token);
  EXPECT_EQ(R.Secret, Case.Secret);
  if (!Case.Token.empty()) {
    EXPECT_EQ(Case.Answer.substr(R.TokenAt.At, R.TokenAt.Size), Case.Token);
  }
  if (!Case.Secret.empty()) {
    EXPECT_EQ(Case.Answer.substr(R.SecretAt.At, R.SecretAt.Size), Case.Secret);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TokenAnswerReader_v1,
    ::testing::Values(
        V1Case{"Plain", "oauth_token=T1&oauth_token_secret=S1&x=1", "T1", "S1", false},
        V1Case{"AnyLetterCase", "OAUTH_TOKEN=T2&OAuth_Token_Secret=S2", "T2", "S2", false},
        V1Case{"LoneCr", "x=1\roauth_token=T3\roauth_token_secret=S3\r", "T3", "S3", false},
        V1Case{"FirstCounts", "oauth_token=T4&oauth_token=T5&oauth_token_secret=S4", "T4", "S4",
               false},
        V1Case{"PercentFormStays", "oauth_token=a%20b&oauth_token_secret=c=d", "a%20b", "c=d",
               false},
        V1Case{"Incomplete", "oauth_token=T6", "T6", "", false},
        V1Case{"Blank", "oauth_token=T7 TAIL&oauth_token_secret=S7", "", "", true},
        V1Case{"Hash", "oauth_token=T8&oauth_token_secret=S8#TAIL", "", "", true},
        V1Case{"Quote", "oauth_token=T9\"TAIL&oauth_token_secret=S9", "", "", true},
        V1Case{"Tab", "oauth_token=T10\tX&oauth_token_secret=S10", "", "", true},
        V1Case{"Nul", std::string("oauth_token=T11\0X&oauth_token_secret=S11", 40), "", "", true},
        V1Case{"C1Control", "oauth_token=T12\xC2\x85&oauth_token_secret=S12", "", "", true},
        // Only the pair taken counts: a later duplicate may hold anything.
        V1Case{"LaterDuplicateIgnored", "oauth_token=T13&oauth_token= x&oauth_token_secret=S13",
               "T13", "S13", false}),
    [](const ::testing::TestParamInfo<V1Case>& I) { return std::string(I.param.Name); });

struct V2Case {
  const char* Name;
  std::string Text;
  bool Taken;
  std::string Access, Refresh;
};
void PrintTo(const V2Case& C, std::ostream* Os) {
  *Os << C.Name;
}
class TokenAnswerReader_v2 : public ::testing::TestWithParam<V2Case> {};

TEST_P(TokenAnswerReader_v2, TakesTokensUnderPlainNamesWithoutControlCharacters) {
  const V2Case& Case = GetParam();
  const TTokenAnswer_v2 R = ReadTokenAnswer_v2(Case.Text);
  EXPECT_EQ(R.Taken, Case.Taken);
  if (!Case.Taken)
    return;
  EXPECT_EQ(R.Access, Case.Access);
  EXPECT_EQ(R.Refresh, Case.Refresh);
  // The spans lie on the strings as written.
  std::string Broken;
  CredentialsTakenIn(Case.Text, Broken);
  EXPECT_EQ(Broken, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TokenAnswerReader_v2,
    ::testing::Values(
        V2Case{"Plain", R"({"access_token":"A1","refresh_token":"R1","expires_in":7200})", true,
               "A1", "R1"},
        V2Case{"EscapesInValues",
               "{ \"x\": [1,{\"a\":\"}\"}],\n \"access_token\" : \"A\\/2\\\"\","
               " \"refresh_token\":\"R\\u00e92\" }",
               true, "A/2\"",
               "R\xC3\xA9"
               "2"},
        V2Case{"EscapedAccessName", R"({"\u0061ccess_token":"A3","refresh_token":"R3"})", false, "",
               ""},
        V2Case{"EscapedRefreshName",
               R"({"access_token":"A4","refresh\u005ftoken":"R4","n":"refresh_token"})", false, "",
               ""},
        V2Case{"CrLfInToken", R"({"access_token":"A5\r\nX-Injected: B","refresh_token":"R5"})",
               false, "", ""},
        V2Case{"RawTabInToken", "{\"access_token\":\"A6\tB\",\"refresh_token\":\"R6\"}", false, "",
               ""},
        V2Case{"NulInToken", R"({"access_token":"A7","refresh_token":"R7\u0000"})", false, "", ""},
        V2Case{"C1InToken", R"({"access_token":"A8\u0085","refresh_token":"R8"})", false, "", ""},
        // Names in another case are no tokens to the reader: taken without them.
        V2Case{"OtherCaseIsAnotherMember", R"({"Access_Token":"A9","refresh_token":"R9"})", true,
               "", "R9"},
        V2Case{"NoRefreshWord", R"({"access_token":"A10"})", false, "", ""},
        // A service's answer is strict JSON: a raw control character inside a string refuses it
        // (the token files, written by this system, stay lenient).
        V2Case{
            "RawLineFeedInAnotherString",
            "{\"x\":\"\nAuthorization: y\",\"access_token\":\n\"A11\",\"refresh_token\":\"R11\"}",
            false, "", ""},
        V2Case{"RawLineFeedAsWhiteSpaceOnly",
               "{\"x\":\"a\",\n\"access_token\":\n\"A12\",\r\n\"refresh_token\":\"R12\"}", true,
               "A12", "R12"}),
    [](const ::testing::TestParamInfo<V2Case>& I) { return std::string(I.param.Name); });

TEST(MediaAnswerReader, GivesTheIdOfAnObjectOnly) {
  EXPECT_EQ(ReadMediaId("{\"media_id\":1,\"media_id_string\":\"710511363345354753\"}"),
            "710511363345354753");
  EXPECT_EQ(ReadMediaId("\xEF\xBB\xBF{\"media_id_string\":12}"), "12");
  EXPECT_EQ(ReadMediaId(""), "");
  EXPECT_EQ(ReadMediaId("<html>"), "");
  EXPECT_EQ(ReadMediaId("{\"media_id\":1}"), "");
  EXPECT_THROW(ReadMediaId("[\"media_id_string\"]"), EInvalidCast);
  EXPECT_EQ(ReadMediaId("{\"media_id_string\":\"12\",\"x\":\"a\x1b[2Jb\"}"), "");
}

// A token answer is read only up to its own bound: beyond it the text is not parsed at all, which
// would take some 20 times its size for an array of small values.
TEST(TokenAnswerReader_v2Bound, AnAnswerBeyondTheBoundIsNotRead) {
  const std::string Head = R"({"access_token":"A1","refresh_token":"R1","expires_in":7200,"x":[)";
  std::string Answer = Head;
  while (Answer.size() + 4 <= kMaxTokenAnswerOctets)
    Answer += "0,";
  Answer += "0]}";
  ASSERT_LE(Answer.size(), kMaxTokenAnswerOctets);
  EXPECT_TRUE(ReadTokenAnswer_v2(Answer).Taken);
  Answer.insert(Head.size(), "0,0,");
  ASSERT_GT(Answer.size(), kMaxTokenAnswerOctets);
  EXPECT_FALSE(ReadTokenAnswer_v2(Answer).Taken);
}

TEST(FormValue, EncodesEveryOctetOutsideTheUnreservedSet) {
  EXPECT_EQ(FormValue("1234567"), "1234567");
  EXPECT_EQ(FormValue("AZaz09-._~"), "AZaz09-._~");
  // A form reader would take "+" for a blank and "%2F" for "/": both go out encoded.
  EXPECT_EQ(FormValue("RT2-gen1+r%2F"), "RT2-gen1%2Br%252F");
  EXPECT_EQ(FormValue("a=c/?\xC3\xA9"), "a%3Dc%2F%3F%C3%A9");
  EXPECT_EQ(FormValue("a b#c&d\"e\r\nf\tg\x7F"), "a%20b%23c%26d%22e%0D%0Af%09g%7F");
}

TEST(PercentDecode, TakesEscapesAndPlusAsAFormReaderDoes) {
  EXPECT_EQ(PercentDecode("a+b%2Bc%2f%25", true), "a b+c/%");
  EXPECT_EQ(PercentDecode("a+b%2Bc", false), "a+b+c");
  EXPECT_EQ(PercentDecode("%%2%G0%", true), "%%2%G0%");
  EXPECT_EQ(PercentDecode(FormValue("AT2-gen1/x+y %\x01"), true), "AT2-gen1/x+y %\x01");
}

// --- The property over the known bypasses ----------------------------------------------------

// The answers that once took a credential past the log, and some near them: for every cut into
// two records, whatever the readers take in is masked.
TEST(AnswerMaskingProperty, HoldsForTheKnownBypassesInEveryCut) {
  const std::vector<std::string> Answers = {
      "OAUTH_TOKEN=QT1&OAuth_Token_Secret=QS1",
      "x=1\roauth_token=QT2\roauth_token_secret=QS2\r",
      "oauth_token=QT3 TAIL&oauth_token_secret=QS3",
      "oauth_token=QT4&oauth_token_secret=QS4#TAIL",
      R"({"\u0061ccess_token":"QA5","refresh_token":"QR5"})",
      R"({"access_token":"QA6\r\nX-Injected: QB6","refresh_token":"QR6"})",
      R"({"access_token":"QA7","refresh_token":"QR7","expires_in":7200})",
      "{\"x\":\"refresh_token\",\"access_token\"\r\n:\t\"access_token\",\"refresh_token\":\"x\"}",
      "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\noauth_token=QT8&oauth_token_secret=QS8",
      "{\"x\":\"\nAuthorization: y\",\"access_token\":\n\"QA9\",\"refresh_token\":\"QR9\"}",
      "{\"x\":1,\n\"access_token\":\n\"QA10\",\n\"refresh_token\":\"QR10\"}",
  };
  for (const std::string& A : Answers) {
    std::string Broken;
    ASSERT_FALSE(CredentialsTakenIn(A, Broken).empty() && A.find("TAIL") == std::string::npos &&
                 A.find("Injected") == std::string::npos &&
                 A.find("\\u0061") == std::string::npos &&
                 A.find("\"\nAuthorization") == std::string::npos)
        << "nothing taken from " << A;
    for (std::size_t Cut = 0; Cut <= A.size(); ++Cut)
      ASSERT_EQ(AnswerMaskingBroken(A, {Cut}), "") << A << " cut at " << Cut;
  }
}

TEST(RequestMaskingProperty, HoldsForCredentialsHoldingSeparators) {
  ScopedWorkDir Dir;  // the client made for the records keeps a traffic log
  TRequestCredentials C;
  C.ConsumerKey = "ck";
  C.ConsumerSecret = "cs";
  C.Token = "QT 1&x";
  C.TokenSecret = "QS\"1";
  C.Pin = "QP1 QP2#QP3&QP4\"QP5\r\nQP6";
  C.ClientId = "id";
  C.ClientSecret = "QC:1";
  C.CodeVerifier = "QV1";
  C.Code = "QD1 QD2\"QD3";
  C.RefreshToken = "QR1 QR2\r\nQR3&code=QR4";
  C.BearerToken = "QB1 QB2";
  C.RedirectUrl = "https://cb/?a=1&b=2";
  for (std::size_t Cut : {0u, 10u, 40u, 150u, 300u, 100000u})
    ASSERT_EQ(RequestMaskingBroken(C, {Cut}), "") << "cut at " << Cut;
}

// --- Against the loopback fake ---------------------------------------------------------------

struct IntakeCase {
  const char* Name;
  bool V2;  // an OAuth 2.0 code exchange; else the request token of the PIN flow
  std::string Body;
  bool Taken;
  // Never in the traffic log: when taken, the two tokens; else what would pass for them.
  std::vector<std::string> Secrets;
};
void PrintTo(const IntakeCase& C, std::ostream* Os) {
  *Os << C.Name;
}
class CredentialIntake : public ::testing::TestWithParam<IntakeCase> {};

TEST_P(CredentialIntake, WhatIsTakenInIsMaskedAndTheRestIsRefused) {
  const IntakeCase& Case = GetParam();
  FlowHarness H;
  if (!Case.V2) {
    H.C->v1_ConsumerKey = H.Server.Settings().ConsumerKey;
    H.C->v1_ConsumerKeySecret = H.Server.Settings().ConsumerSecret;
    H.Fake.Queue("/oauth/request_token", Answer::Form(Case.Body));
    H.C->Authorize_v1();
    EXPECT_EQ(H.C->AuthState_v1(), Case.Taken ? osInProcess : osNoneAuthorized);
    if (Case.Taken) {
      EXPECT_EQ(H.C->v1_OAuthtoken, Case.Secrets[0]);
      EXPECT_EQ(H.C->v1_OAuthtokenSecret, Case.Secrets[1]);
    } else {
      EXPECT_EQ(H.C->v1_OAuthtoken, "");
      EXPECT_EQ(H.C->v1_OAuthtokenSecret, "");
      EXPECT_TRUE(H.Events.empty());
    }
  } else {
    H.C->v2_State = "S1";
    H.C->v2_AuthState = osInProcess;
    H.C->v2_BearerToken = "old-bt";
    H.C->v2_RefreshToken = "old-rt";
    H.Fake.Queue(kTokenPath, Answer::Json(Case.Body));
    H.C->GetAccessToken_v2("https://a.example/cb?state=S1&code=c");
    EXPECT_EQ(H.C->AuthState_v2(), Case.Taken ? osAuthorized : osInProcess);
    EXPECT_EQ(H.C->v2_BearerToken, Case.Taken ? Case.Secrets[0] : "old-bt");
    EXPECT_EQ(H.C->v2_RefreshToken, Case.Taken ? Case.Secrets[1] : "old-rt");
    EXPECT_EQ(H.Dir.Exists("Tokens_v2.txt"), Case.Taken);
    if (!Case.Taken) {
      EXPECT_EQ(H.Events, (std::vector<std::string>{"BrowserFormShow(|)"}));
    }
  }
  // A malformed answer is no failed request.
  EXPECT_FALSE(H.Dir.Exists("HttpError.log"));
  const std::string Log = H.Dir.Read("HttpLog.txt");
  ASSERT_NE(Log.find(kMask), std::string::npos) << Log;
  // What is taken in, the log must not hold; nor what an answer that is refused would have given.
  for (const std::string& S : Case.Secrets)
    EXPECT_EQ(Log.find(S), std::string::npos) << "HttpLog.txt holds " << S << ":\n" << Log;
}

INSTANTIATE_TEST_SUITE_P(
    Bypasses, CredentialIntake,
    ::testing::Values(
        IntakeCase{"NamesInUpperCase",
                   false,
                   "OAUTH_TOKEN=QTok1&OAuth_Token_Secret=QSec1",
                   true,
                   {"QTok1", "QSec1"}},
        IntakeCase{"LoneCrBetweenPairs",
                   false,
                   "x=1\rOAuth_Token=QTok2\roauth_token_secret=QSec2\r",
                   true,
                   {"QTok2", "QSec2"}},
        IntakeCase{
            "BlankInValue", false, "oauth_token=QTok3 QTail3&oauth_token_secret=QSec3", false, {}},
        IntakeCase{
            "HashInValue", false, "oauth_token=QTok4&oauth_token_secret=QSec4#QTail4", false, {}},
        IntakeCase{
            "EscapedJsonName",
            true,
            R"({"\u0061ccess_token":"QAcc5","refresh_token":"QRef5","scope":"access_token"})",
            false,
            {}},
        IntakeCase{"CrLfInToken",
                   true,
                   R"({"access_token":"QAcc6\r\nX-Injected: QInj6","refresh_token":"QRef6"})",
                   false,
                   {}},
        // Raw line feeds around a line that looks like an Authorization header: once the
        // answer was taken in and the masker took the line for a header, swallowing the name
        // of the next member and showing its value.
        IntakeCase{
            "RawLineFeedsAroundAHeaderLine",
            true,
            "{\"x\":\"\nAuthorization: y\",\"access_token\":\n\"QAcc8\",\"z\":\"\nAuthorization: "
            "y\",\"refresh_token\":\n\"QRef8\",\"expires_in\":7200}",
            false,
            {"QAcc8", "QRef8"}},
        IntakeCase{"PlainAnswer",
                   true,
                   R"({"access_token":"QAcc7","refresh_token":"QRef7","expires_in":7200})",
                   true,
                   {"QAcc7", "QRef7"}}),
    [](const ::testing::TestParamInfo<IntakeCase>& I) { return std::string(I.param.Name); });

// A PIN, a code or a refresh token holding what ends a form value reaches the service whole
// (percent-encoded) and nothing of it reaches the log.
TEST(CredentialsSent, ReachTheServiceWholeAndAreMaskedWhole) {
  FlowHarness H;
  H.C->v1_ConsumerKey = "ck";
  H.C->v1_ConsumerKeySecret = "cs";
  H.C->v1_OAuthtoken = "rt";
  H.C->v1_OAuthtokenSecret = "rs";
  H.Fake.Queue("/oauth/access_token", Answer::Form("x=1"));
  H.C->GetAccessToken_v1("QPin1 QPin2#QPin3&QPin4\"QPin5");

  H.C->v2_ClientID = "id";
  H.C->v2_ClientSecret = "secret";
  H.C->v2_RefreshToken = "QRt1 QRt2\r\nQRt3";
  H.Fake.Queue(kTokenPath, Answer::Json("{}"));
  Access::DoRefreshTokens_v2(*H.C);

  H.C->v2_State = "S1";
  H.Fake.Queue(kTokenPath, Answer::Json("{}"));
  H.C->GetAccessToken_v2("https://a.example/cb?state=S1&code=QCd1 QCd2\"QCd3");

  const auto Requests = H.Fake.Requests();
  ASSERT_EQ(Requests.size(), 3u);
  EXPECT_EQ(Requests[0].Body, "oauth_verifier=QPin1%20QPin2%23QPin3%26QPin4%22QPin5");
  EXPECT_EQ(Requests[1].Body,
            "refresh_token=QRt1%20QRt2%0D%0AQRt3&grant_type=refresh_token&"
            "client_id=id");
  EXPECT_NE(Requests[2].Body.find("&code=QCd1%20QCd2%22QCd3"), std::string::npos)
      << Requests[2].Body;
  const std::string Log = H.Dir.Read("HttpLog.txt");
  ASSERT_NE(Log.find("oauth_verifier=" + kMask), std::string::npos) << Log;
  for (const char* S : {"QPin", "QRt", "QCd"})
    EXPECT_EQ(Log.find(S), std::string::npos) << "HttpLog.txt holds " << S << ":\n" << Log;
}

}  // namespace
}  // namespace quillot2::test
