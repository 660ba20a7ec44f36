// The HTTP client against the loopback fake: what goes on the wire, what carries over between
// requests, what counts as a failure, and the request discipline of the client object (error log
// line, a re-made HTTP client) for every kind of failure. Redirects and the forms of an answer are
// in HttpAnswerTest.cpp.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FakeService.h"
#include "LogLines.h"
#include "TQuillot2ClassUnit.h"
#include "TestAccess.h"
#include "http/FormBody.h"
#include "http/HttpClient.h"
#include "log/TrafficLog.h"
#include "util/TextDecoding.h"

#include "HttpTestFixture.h"

namespace quillot2 {
namespace {

using test::Answer;
using test::FakeOptions;
using test::FakeService;
using test::RawRequest;
using test::TestPki;
using Access = TQuillot2TestAccess;
using test::HttpTest;
using test::kForm;
using test::Ok;

std::string Lower(std::string S) {
  for (char& C : S)
    C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return S;
}

// --- Wire form --------------------------------------------------------------------------------

TEST_F(HttpTest, FirstRequestSendsExactlyTheHeaderTable) {
  THttpClient H(Ssl, nullptr);
  H.Request.ContentType = kForm;
  std::string Response;
  H.Post(Url("/oauth/request_token?x=1"), "a=1&b=2", Response);
  EXPECT_EQ(Response, "ok");

  const RawRequest R = Last();
  EXPECT_EQ(R.RequestLine, "POST /oauth/request_token?x=1 HTTP/1.1");
  const std::map<std::string, std::string> Expected = {
      {"connection", "keep-alive"},
      {"content-type", kForm},
      {"content-length", "7"},
      {"host", Fake.Host()},
      {"accept", "*/*"},
      {"accept-encoding", "gzip, deflate, identity"},
      {"user-agent", "TQuillot v2.0"},
  };
  std::map<std::string, std::string> Sent;
  for (const auto& [N, V] : R.Headers) {
    EXPECT_TRUE(Sent.emplace(Lower(N), V).second) << "sent twice: " << N;
  }
  EXPECT_EQ(Sent, Expected);
  EXPECT_EQ(R.Body, "a=1&b=2");
  EXPECT_EQ(R.TlsVersion, "TLSv1.3");
  // Completed values are stored back into the settings.
  EXPECT_EQ(H.Request.AcceptEncoding, "gzip, deflate, identity");
  EXPECT_EQ(H.Request.Connection, "keep-alive");
}

TEST_F(HttpTest, EmptyBodyHasLengthZeroAndNoContentTypeWhenNoneIsSet) {
  THttpClient H(Ssl, nullptr);
  std::string Response;
  H.Post(Url("/e"), FormBody({}), Response);
  const RawRequest R = Last();
  EXPECT_EQ(R.Header("Content-Length"), "0");
  EXPECT_FALSE(R.HasHeader("Content-Type"));
  EXPECT_FALSE(R.HasHeader("Expect"));
  EXPECT_EQ(R.Body, "");
}

// A server that closes the connection after each answer ("Connection: close"): the connection
// ends with the request, and the next request opens a new one.
TEST_F(HttpTest, ConnectionTheServerClosesIsOpenedAgainForTheNextRequest) {
  TTrafficLog Log("HttpLog.txt");
  ASSERT_TRUE(Log.Activate());
  THttpClient H(Ssl, &Log);
  std::string Response;
  for (int I = 0; I < 3; ++I) {
    H.Post(Url("/c"), "x", Response);
    EXPECT_EQ(test::OpenConnections(Dir.Read("HttpLog.txt")), 0) << "after request " << I;
    EXPECT_FALSE(H.Connected());
  }
  EXPECT_EQ(Fake.ConnectionCount(), 3);
}

// A server that keeps connections: the requests share one until Disconnect(), which the log notes.
TEST_F(HttpTest, RequestsShareTheKeptConnectionUntilDisconnect) {
  FakeOptions O;
  O.KeepAlive = true;
  FakeService Kept(O);
  Kept.Default([](const RawRequest&) { return Ok(); });
  TTrafficLog Log("HttpLog.txt");
  ASSERT_TRUE(Log.Activate());
  THttpClient H(Ssl, &Log);
  std::string Response;
  for (int I = 0; I < 3; ++I) {
    H.Post("https://" + Kept.Host() + "/c", "x", Response);
    EXPECT_EQ(test::OpenConnections(Dir.Read("HttpLog.txt")), 1) << "after request " << I;
    EXPECT_TRUE(H.Connected());
  }
  EXPECT_EQ(Kept.ConnectionCount(), 1);
  H.Disconnect();
  EXPECT_FALSE(H.Connected());
  EXPECT_EQ(test::OpenConnections(Dir.Read("HttpLog.txt")), 0);
  H.Post("https://" + Kept.Host() + "/c", "x", Response);
  EXPECT_EQ(Kept.ConnectionCount(), 2) << "a request after Disconnect opens a new connection";
}

// A server that speaks TLS 1.3 alone is reached.
TEST_F(HttpTest, ServerOfTls13AloneIsReached) {
  FakeOptions O;
  O.Tls13Only = true;
  FakeService Tls13(O);
  Tls13.Default([](const RawRequest&) { return Ok(); });
  THttpClient H(Ssl, nullptr);
  std::string Response;
  H.Post("https://" + Tls13.Host() + "/c", "x", Response);
  EXPECT_EQ(Response, "ok");
  ASSERT_EQ(Tls13.RequestCount(), 1u);
  EXPECT_EQ(Tls13.Requests()[0].TlsVersion, "TLSv1.3");
}

struct EncodingCase {
  std::string In, Out;
};
class AcceptEncodingTest : public testing::TestWithParam<EncodingCase> {};
TEST_P(AcceptEncodingTest, IsCompletedInTheWrittenOrder) {
  EXPECT_EQ(CompleteAcceptEncoding(GetParam().In), GetParam().Out);
  EXPECT_EQ(CompleteAcceptEncoding(GetParam().Out), GetParam().Out) << "completion is stable";
}
INSTANTIATE_TEST_SUITE_P(Values, AcceptEncodingTest,
                         testing::Values(EncodingCase{"gzip", "gzip, deflate, identity"},
                                         EncodingCase{"", "deflate, gzip, identity"},
                                         EncodingCase{"br", "br, deflate, gzip, identity"},
                                         EncodingCase{"deflate, gzip, identity",
                                                      "deflate, gzip, identity"}));

TEST_F(HttpTest, SettingsCarryOverFromRequestToRequest) {
  THttpClient H(Ssl, nullptr);
  std::string Response;
  // A tweet post: JSON with charset, encodings cleared, a bearer header.
  H.Request.ContentType = "application/json";
  H.Request.CharSet = "utf-8";
  H.Request.AcceptEncoding.clear();
  H.Request.CustomHeaders = {{"Authorization", "Bearer B"}};
  H.Post(Url("/2/tweets"), "{\"text\":\"x\"}", Response);
  EXPECT_EQ(Last().Header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(Last().Header("Accept-Encoding"), "deflate, gzip, identity");
  EXPECT_EQ(Last().Header("Authorization"), "Bearer B");

  // The next operation sets only its content type and its header: the charset and the completed
  // encodings of the tweet post stay.
  H.Request.ContentType = kForm;
  H.Request.CustomHeaders = {{"Authorization", "OAuth x"}};
  H.Post(Url("/oauth/access_token"), "oauth_verifier=1", Response);
  EXPECT_EQ(Last().Header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
  EXPECT_EQ(Last().Header("Accept-Encoding"), "deflate, gzip, identity");
  EXPECT_EQ(Last().HeaderCount("Authorization"), 1);

  // A multipart content type with its boundary stays until someone writes another one.
  H.Request.ContentType = "multipart/form-data; boundary=B0undary";
  H.Request.CharSet.clear();
  H.Request.AcceptEncoding = "gzip";
  H.Post(Url("/1.1/media/upload.json"), "--B0undary--\r\n", Response);
  H.Post(Url("/again"), "", Response);
  EXPECT_EQ(Last().Header("Content-Type"), "multipart/form-data; boundary=B0undary");
  EXPECT_EQ(Last().Header("Accept-Encoding"), "gzip, deflate, identity");
  EXPECT_EQ(Last().Header("Authorization"), "OAuth x");
  H.Request.ContentType = kForm;
  H.Post(Url("/oauth/request_token"), "", Response);
  EXPECT_EQ(Last().Header("Content-Type"), kForm);
}

TEST_F(HttpTest, BasicAuthorizationAndCustomHeadersInOrder) {
  THttpClient H(Ssl, nullptr);
  H.Request.BasicAuthentication = true;
  H.Request.Username = "Aladdin";  // the example pair of RFC 7617
  H.Request.Password = "open sesame";
  H.Request.CustomHeaders = {{"X-First", "1"}, {"X-Second", "2"}, {"X-Empty", ""}};
  std::string Response;
  H.Post(Url("/2/oauth2/token"), "grant_type=x", Response);
  const RawRequest R = Last();
  EXPECT_EQ(R.HeaderCount("Authorization"), 1);
  EXPECT_EQ(R.Header("Authorization"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
  EXPECT_NE(R.Raw.find("\r\nAuthorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n"),
            std::string::npos);
  EXPECT_LT(R.Raw.find("X-First: 1"), R.Raw.find("X-Second: 2"));
  EXPECT_TRUE(R.HasHeader("X-Empty"));

  H.Request.BasicAuthentication = false;
  H.Post(Url("/2/oauth2/token"), "", Response);
  EXPECT_FALSE(Last().HasHeader("Authorization"));
}

// A line break in any header would end it there and start one of the value's choosing (a token
// taken in from an answer, say); such a request is refused before a connection is made.
struct HeaderBreakCase {
  const char* Name;
  void (*Set)(TRequestSettings&);
};
class HeaderBreakTest : public HttpTest, public testing::WithParamInterface<HeaderBreakCase> {};
TEST_P(HeaderBreakTest, RequestIsRefusedBeforeAnythingIsSent) {
  TTrafficLog Log;
  ASSERT_TRUE(Log.Activate());
  THttpClient H(Ssl, &Log);
  GetParam().Set(H.Request);
  std::string Response = "untouched";
  try {
    H.Post(Url("/2/tweets"), "{}", Response);
    ADD_FAILURE() << "the request must be refused";
  } catch (const EHttpError& E) {
    EXPECT_STREQ(E.what(), "request header with a line break refused");
  }
  EXPECT_EQ(Response, "untouched");
  EXPECT_EQ(Fake.ConnectionCount(), 0);
  Log.Deactivate();
  EXPECT_EQ(Dir.Read("HttpLog.txt").find("Injected"), std::string::npos);
  // The same client sends the next, sound request.
  H.Request = TRequestSettings();
  EXPECT_NO_THROW(H.Post(Url("/2/tweets"), "{}", Response));
  EXPECT_EQ(Fake.RequestCount(), 1u);
}
INSTANTIATE_TEST_SUITE_P(
    Places, HeaderBreakTest,
    testing::Values(
        HeaderBreakCase{"CrLfInBearer",
                        [](TRequestSettings& R) {
                          R.CustomHeaders = {{"Authorization", "Bearer A\r\nX-Injected: B"}};
                        }},
        HeaderBreakCase{"LoneLf",
                        [](TRequestSettings& R) {
                          R.CustomHeaders = {{"Authorization", "Bearer A\nX-Injected: B"}};
                        }},
        HeaderBreakCase{"LoneCr",
                        [](TRequestSettings& R) {
                          R.CustomHeaders = {{"Authorization", "Bearer A\rX-Injected: B"}};
                        }},
        HeaderBreakCase{"InAName",
                        [](TRequestSettings& R) {
                          R.CustomHeaders = {{"X-Injected: 1\r\nAuthorization", "x"}};
                        }},
        HeaderBreakCase{
            "Nul",
            [](TRequestSettings& R) {
              R.CustomHeaders = {{"Authorization", std::string("Bearer A\0Injected", 17)}};
            }},
        HeaderBreakCase{
            "InTheContentType",
            [](TRequestSettings& R) { R.ContentType = "application/json\r\nX-Injected: B"; }},
        HeaderBreakCase{"InTheCharset",
                        [](TRequestSettings& R) {
                          R.ContentType = "application/json";
                          R.CharSet = "utf-8\r\nX-Injected: B";
                        }}),
    [](const testing::TestParamInfo<HeaderBreakCase>& I) { return std::string(I.param.Name); });

TEST_F(HttpTest, CaFileIsReadAtEachRequest) {
  TQuillot2 C;
  if (!Access::Http(C))
    Access::InitHttp(C);
  C.CaFile = "/nonexistent/ca.pem";  // trusts nothing: the fake's chain fails
  std::string Response;
  EXPECT_THROW(Access::Http(C)->Post(Url("/x"), "", Response), EHttpError);
  C.CaFile = TestPki::Get().CaFile;  // no re-made client needed
  EXPECT_NO_THROW(Access::Http(C)->Post(Url("/x"), "", Response));
}

TEST_F(HttpTest, PlainHttpIsRefusedBeforeAnythingIsSent) {
  THttpClient H(Ssl, nullptr);
  H.Request.CustomHeaders = {{"Authorization", "Bearer B"}};
  std::string Response;
  EXPECT_THROW(H.Post("http://" + Fake.Host() + "/2/tweets", "{}", Response), EHttpError);
  Fake.Queue("/to-plain", Answer::Redirect("http://" + Fake.Host() + "/2/tweets"));
  EXPECT_THROW(H.Post(Url("/to-plain"), "{}", Response), EHttpError);
  EXPECT_EQ(Fake.RequestCount(), 1u);
}

TEST_F(HttpTest, CookiesLiveUntilResetHttp) {
  auto C = MakeClient();
  Answer Login = Ok();
  Login.Headers.emplace_back("Set-Cookie", "guest_id=v1%3A42; Path=/; Secure");
  Fake.Queue("/login", Login);
  std::string Response;
  Access::Http(*C)->Post(Url("/login"), "", Response);
  EXPECT_FALSE(Last().HasHeader("Cookie"));
  Access::Http(*C)->Post(Url("/next"), "", Response);
  EXPECT_EQ(Last().Header("Cookie"), "guest_id=v1%3A42");
  Access::Http(*C)->Post(Url("/again"), "", Response);
  EXPECT_EQ(Last().Header("Cookie"), "guest_id=v1%3A42");

  Access::ResetHttp(*C);
  Access::Http(*C)->Post(Url("/after-reset"), "", Response);
  EXPECT_FALSE(Last().HasHeader("Cookie"));
}

struct FormCase {
  const char* Name;
  std::vector<std::string> Lines;
  std::string Body;
};
class FormBodyTest : public testing::TestWithParam<FormCase> {};
TEST_P(FormBodyTest, JoinsTrimsAndSendsAscii) {
  EXPECT_EQ(FormBody(GetParam().Lines), GetParam().Body);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, FormBodyTest,
    testing::Values(FormCase{"NoLines", {}, ""}, FormCase{"TrailingBlanks", {"a=1  \t"}, "a=1"},
                    FormCase{"NonAscii",
                             {"t=\xC3\xA9\xF0\x9F\x98\x80!"},
                             "t=?"
                             "?!"},
                    FormCase{"ThreeLines", {"a=1", "b=2", "c=3"}, "a=1&b=2&c=3"},
                    FormCase{"TrimsOnlyTheWhole", {" a=1 ", "b=2 "}, "a=1 &b=2"},
                    FormCase{"OneLineKeepsItsBreaks", {"a\r\nb"}, "a\r\nb"},
                    FormCase{"EmptyLinesBetween", {"a=1", "", "c=3"}, "a=1&&c=3"},
                    FormCase{"StrayOctet", {"x\xFFy"}, "x?y"}),
    [](const testing::TestParamInfo<FormCase>& I) { return std::string(I.param.Name); });

struct ResponseCase {
  const char* Name;
  std::string Body, Text;
};
class ResponseTextTest : public testing::TestWithParam<ResponseCase> {};
TEST_P(ResponseTextTest, EveryLineEndsInCrLf) {
  EXPECT_EQ(ResponseText(&GetParam().Body), GetParam().Text);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, ResponseTextTest,
    testing::Values(ResponseCase{"Empty", "", ""}, ResponseCase{"NoBreak", "abc", "abc\r\n"},
                    ResponseCase{"LineFeed", "a\nb", "a\r\nb\r\n"},
                    ResponseCase{"Bom", "\xEF\xBB\xBF{}", "{}\r\n"},
                    ResponseCase{"BomOnly", "\xEF\xBB\xBF", ""},
                    ResponseCase{"MixedBreaks", "a\rb\r\nc\n", "a\r\nb\r\nc\r\n"},
                    ResponseCase{"EmptyLinesKept", "a\n\n\nb", "a\r\n\r\n\r\nb\r\n"},
                    ResponseCase{"OnlyABreak", "\r\n", "\r\n"},
                    ResponseCase{"Utf8", "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9\r\n"},
                    ResponseCase{"Malformed", "a\xC3", "a\xEF\xBF\xBD\r\n"},
                    ResponseCase{"CrThenMalformedThenLf", "a\r\xC3\nb",
                                 "a\r\n\xEF\xBF\xBD\r\nb\r\n"},
                    ResponseCase{"LoneCrAtTheEnd", "a\r", "a\r\n"},
                    ResponseCase{"CrCrLf", "\r\r\n", "\r\n\r\n"},
                    ResponseCase{"MalformedOnly", "\xFF\xFE", "\xEF\xBF\xBD\xEF\xBF\xBD\r\n"}),
    [](const testing::TestParamInfo<ResponseCase>& I) { return std::string(I.param.Name); });

TEST(ResponseTextNull, NoBufferGivesEmptyText) {
  EXPECT_EQ(ResponseText(nullptr), "");
}

// --- Failures ---------------------------------------------------------------------------------

struct FailCase {
  const char* Name;
  FakeOptions Options;
  bool Refused = false;
  Answer Script;
  std::string Message;  // a part of the logged message
};

FailCase MakeFail(const char* Name, std::string Message, Answer A = Ok(),
                  FakeOptions O = FakeOptions{}, bool Refused = false) {
  return FailCase{Name, O, Refused, std::move(A), std::move(Message)};
}

Answer Scripted(void (*Edit)(Answer&)) {
  Answer A = Ok("0123456789abcdefghijklmnopqrstuvwxyz");
  Edit(A);
  return A;
}

class FailureTest : public HttpTest, public testing::WithParamInterface<FailCase> {};

TEST_P(FailureTest, EndsWithOneErrorLineAndAFreshHttpClient) {
  const FailCase& P = GetParam();
  { std::ofstream("HttpError.log", std::ios::binary) << "earlier line\r\n"; }
  auto C = MakeClient();
  // Leave traces that a re-made HTTP client must not have: a cookie and changed settings.
  Answer Login = Ok();
  Login.Headers.emplace_back("Set-Cookie", "sid=1; Path=/");
  Fake.Queue("/login", Login);
  std::string Response;
  ASSERT_TRUE(RunOperation(*C, Url("/login"), Response));
  Access::Http(*C)->Request.CharSet = "utf-8";
  Access::Http(*C)->Request.ReadTimeoutMs = 300;  // the stalled server is given up on soon

  std::unique_ptr<FakeService> Bad;
  std::string BadUrl = "https://127.0.0.1:" + std::to_string(test::UnusedPort()) + "/x";
  if (!P.Refused) {
    Bad = std::make_unique<FakeService>(P.Options);
    Bad->Queue("/x", P.Script);
    BadUrl = "https://" + Bad->Host() + "/x";
  }
  Response.clear();
  EXPECT_FALSE(RunOperation(*C, BadUrl, Response));
  EXPECT_EQ(Response, "") << "no body of a failed request reaches the caller";

  const std::string Log = Dir.Read("HttpError.log");
  const std::string Head = "earlier line\r\n";
  ASSERT_EQ(Log.rfind(Head, 0), 0u) << Log;
  const std::string Line = Log.substr(Head.size());
  ASSERT_TRUE(test::HasErrorLogHead(Line)) << Log;
  const std::string Prefix = "TQuillot2.Authorize_v1: ";
  ASSERT_EQ(Line.compare(22, Prefix.size(), Prefix), 0) << Log;
  const std::string Message = Line.substr(22 + Prefix.size());
  ASSERT_GE(Message.size(), 3u);
  EXPECT_EQ(Message.find("\r\n"), Message.size() - 2) << "one line: " << Log;
  EXPECT_NE(Message.find(P.Message), std::string::npos) << Message;

  // The next request runs on a new HTTP client: default settings, no cookies.
  ASSERT_NE(Access::Http(*C), nullptr);
  EXPECT_EQ(Access::Http(*C)->Request.CharSet, "");
  EXPECT_EQ(Access::Http(*C)->Request.ReadTimeoutMs, 20000);
  ASSERT_TRUE(RunOperation(*C, Url("/after"), Response));
  EXPECT_FALSE(Last().HasHeader("Cookie"));
  EXPECT_EQ(Last().Header("Accept-Encoding"), "gzip, deflate, identity");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FailureTest,
    testing::Values(MakeFail("RefusedConnection", "onnect", Ok(), {}, true),
                    MakeFail("DroppedBeforeAnswer", "Empty reply",
                             Scripted([](Answer& A) { A.Drop = Answer::DropBeforeAnswer; })),
                    MakeFail("DroppedMidHeaders", "headers were complete",
                             Scripted([](Answer& A) { A.Drop = Answer::DropMidHeaders; })),
                    MakeFail("DroppedMidBody", "transfer closed",
                             Scripted([](Answer& A) { A.Drop = Answer::DropMidBody; })),
                    MakeFail("StalledServer", "Read timed out.",
                             Scripted([](Answer& A) { A.Delay = std::chrono::seconds(30); })),
                    MakeFail("StalledMidBody", "Read timed out.", Scripted([](Answer& A) {
                               A.ChunkSize = 5;
                               A.ChunkPause = std::chrono::seconds(30);
                             })),
                    MakeFail("Unauthorized", "HTTP/1.1 401 Unauthorized",
                             Scripted([](Answer& A) { A.Status = 401; })),
                    MakeFail("Unavailable", "HTTP/1.1 503 Service Unavailable",
                             Scripted([](Answer& A) { A.Status = 503; })),
                    MakeFail("UntrustedCertificate", "certificate", Ok(),
                             FakeOptions{FakeOptions::SelfSigned, false}),
                    MakeFail("CertificateForAnotherName", "127.0.0.1", Ok(),
                             FakeOptions{FakeOptions::OtherName, false}),
                    MakeFail("NoSharedTlsVersion",
                             "the server and this program share no TLS version", Ok(),
                             FakeOptions{FakeOptions::Good, false, false, true}),
                    MakeFail("GarbageInsteadOfHttp", "HTTP/0.9", Scripted([](Answer& A) {
                               A.Raw = "\x16\x03garbage, no HTTP here\r\n\r\n";
                             }))),
    [](const testing::TestParamInfo<FailCase>& I) { return std::string(I.param.Name); });

TEST_F(HttpTest, AbortFromAnotherThreadEndsARunningRequest) {
  THttpClient H(Ssl, nullptr);
  StopSlowRequest(H, [&] { H.Abort(); });
  // The abort was for that request only.
  std::string Response;
  EXPECT_NO_THROW(H.Post(Url("/fine"), "", Response));
}

TEST_F(HttpTest, ShutdownEndsTheRunningRequestAndEveryLaterOne) {
  THttpClient H(Ssl, nullptr);
  StopSlowRequest(H, [&] { H.Shutdown(); });
  std::string Response;
  // Unlike a single abort, it stays: the next requests fail at once, without a connection.
  for (int I = 0; I < 2; ++I) {
    try {
      H.Post(Url("/fine"), "", Response);
      ADD_FAILURE() << "a request after the shutdown went through";
    } catch (const EHttpError& E) {
      EXPECT_STREQ(E.what(), "Request aborted");
    }
  }
  EXPECT_EQ(Fake.RequestCount(), 1u);
  EXPECT_EQ(Fake.ConnectionCount(), 1);
}

// A message with line breaks stays one line: they are escaped like every other control
// character; other text is kept.
TEST_F(HttpTest, ErrorLineKeepsTheMessageOnOneLine) {
  auto C = MakeClient();
  Access::LogHttpError(*C, "TQuillot2.DoPostTweet_v2: ", "two\r\nlines \xC3\xA9");
  const std::string Log = Dir.Read("HttpError.log");
  ASSERT_TRUE(test::HasErrorLogHead(Log)) << Log;
  EXPECT_EQ(Log.substr(22), "TQuillot2.DoPostTweet_v2: two\\x0d\\x0alines \xC3\xA9\r\n");
}

// --- Traffic log of whole exchanges -------------------------------------------------------------

TEST_F(HttpTest, TrafficLogHoldsNoCredentialOfAFullExchange) {
  // Every secret holds "QQ", which nothing else in the exchange does.
  const std::string TokenJson =
      "{\"token_type\":\"bearer\",\"expires_in\":7200,\"access_token\":\"QQaccessQQQQQQQQ\","
      "\"scope\":\"tweet.read tweet.write\",\"refresh_token\":\"QQrefreshQQQQQQQQQ\"}";
  Answer Gz = Answer::Json(TokenJson);
  Gz.Encoding = Answer::Gzip;
  Gz.ChunkSize = 9;
  Gz.ChunkPause = std::chrono::milliseconds(2);
  Fake.Queue("/2/oauth2/token", Gz);
  Answer Plain = Answer::Json(TokenJson);
  Plain.ChunkSize = 7;
  Plain.ChunkPause = std::chrono::milliseconds(2);
  Fake.Queue("/2/oauth2/token", Plain);
  Answer Pair = Answer::Form("oauth_token=QQtokenQQQQ&oauth_token_secret=QQsecretQQQQ&user_id=1");
  Pair.ChunkSize = 5;
  Pair.ChunkPause = std::chrono::milliseconds(2);
  Fake.Queue("/oauth/access_token", Pair);

  auto C = MakeClient();
  ASSERT_TRUE(Access::Log(*C) && Access::Log(*C)->Active());
  THttpClient& H = *Access::Http(*C);
  std::string Response;
  H.Request.ContentType = kForm;
  H.Request.BasicAuthentication = true;
  H.Request.Username = "client-id";
  H.Request.Password = "QQclientsecretQQ";
  H.PostForm(Url("/2/oauth2/token"),
             {"code=QQcodeQQQQ", "grant_type=authorization_code", "client_id=client-id",
              "redirect_uri=https%3A%2F%2Fexample.org%2Fcb", "code_verifier=QQverifierQQQQ"},
             Response);
  EXPECT_EQ(Response, TokenJson);
  H.PostForm(
      Url("/2/oauth2/token"),
      {"refresh_token=QQrefreshQQQQQQQQQ", "grant_type=refresh_token", "client_id=client-id"},
      Response);
  H.Request.BasicAuthentication = false;
  H.Request.CustomHeaders = {{"Authorization",
                              "OAuth oauth_token=\"QQtokenQQQQ\", "
                              "oauth_signature=\"QQsigQQ\""}};
  EXPECT_EQ(H.PostFormText(Url("/oauth/access_token"), {"oauth_verifier=QQpinQQ"}),
            "oauth_token=QQtokenQQQQ&oauth_token_secret=QQsecretQQQQ&user_id=1");
  H.Request.ContentType = "application/json";
  H.Request.CharSet = "utf-8";
  H.Request.CustomHeaders = {{"Authorization", "Bearer QQaccessQQQQQQQQ"}};
  H.Post(Url("/2/tweets"), "{\"text\":\"hello\"}", Response);

  Access::ResetHttp(*C);  // closes the file
  const std::string Log = Dir.Read("HttpLog.txt");
  EXPECT_EQ(Log.find("QQ"), std::string::npos) << Log;
  // What is not secret is there, the compressed answer in plain form. The answers came in
  // pieces: join the records of one direction to read them.
  const std::string Stream = test::ReceivedStream(Log);
  EXPECT_NE(Stream.find("Content-Encoding: gzip<EOL>"), std::string::npos);
  EXPECT_NE(
      Stream.find("<EOL><EOL>{\"token_type\":\"bearer\",\"expires_in\":7200,\"access_token\":\"" +
                  std::string(TTrafficLog::kMask) +
                  "\",\"scope\":\"tweet.read tweet.write\","
                  "\"refresh_token\":\"" +
                  std::string(TTrafficLog::kMask) + "\"}"),
      std::string::npos)
      << Stream;
  EXPECT_NE(Stream.find("oauth_token=" + std::string(TTrafficLog::kMask) +
                        "&oauth_token_secret=" + std::string(TTrafficLog::kMask) + "&user_id=1"),
            std::string::npos);
  EXPECT_NE(Log.find("grant_type=authorization_code&client_id=client-id"), std::string::npos);
  EXPECT_NE(Log.find("{\"text\":\"hello\"}"), std::string::npos);
  // One record a line, each of a known kind; a connection note per request.
  std::size_t Lines = 0, Opened = 0, Closed = 0;
  for (const auto& R : test::TrafficRecords(Log)) {
    EXPECT_FALSE(R.Kind.empty()) << R.Data;
    Opened += R.Kind == "Stat" && R.Data == "Connected.";
    Closed += R.Kind == "Stat" && R.Data == "Disconnected.";
    ++Lines;
  }
  EXPECT_EQ(Log.substr(Log.size() - 2), "\r\n");
  EXPECT_EQ(Opened, 4u);
  EXPECT_EQ(Closed, 4u);
  EXPECT_GT(Lines, 16u);
}

TEST_F(HttpTest, HttpLogHeldByAnotherProcessDoesNotStopRequests) {
  int Fd = ::open("HttpLog.txt", O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(Fd, 0);
  ASSERT_EQ(::flock(Fd, LOCK_EX), 0);  // another open file description: as another process would
  auto C = MakeClient();
  EXPECT_FALSE(Access::Log(*C) && Access::Log(*C)->Active());
  std::string Response;
  EXPECT_TRUE(RunOperation(*C, Url("/x"), Response));
  EXPECT_EQ(Response, "ok");
  EXPECT_EQ(Dir.Read("HttpLog.txt"), "");
  ::close(Fd);
  // Free again: the next re-made HTTP client logs.
  Access::ResetHttp(*C);
  EXPECT_TRUE(RunOperation(*C, Url("/y"), Response));
  EXPECT_NE(Dir.Read("HttpLog.txt").find("POST /y HTTP/1.1"), std::string::npos);
}

TEST_F(HttpTest, UnopenableHttpLogDoesNotStopRequests) {
  std::filesystem::create_directory("HttpLog.txt");
  auto C = MakeClient();
  std::string Response;
  EXPECT_TRUE(RunOperation(*C, Url("/x"), Response));
  EXPECT_EQ(Response, "ok");
}

}  // namespace
}  // namespace quillot2