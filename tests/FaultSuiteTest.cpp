// Every request operation of the client against every way the service (or the network) can let it
// down: refused and broken connections, a stalled answer, a trickle, a broken gzip body, a huge
// body and a gzip bomb, a redirect loop and redirects to another origin, error statuses with and
// without bodies (one of them a corrupt gzip), HTML and JSON of the wrong shape. Each
// case checks how the operation ends: its one error-log line (or none, where an answer is merely
// incomplete), the authorization states and tokens as they were, no crash, and a client that can
// still send a request. Leaks are the sanitizer build's to find (scripts/sanitize.sh).
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "FakeService.h"
#include "LogLines.h"
#include "TQuillot2ClassUnit.h"
#include "TestAccess.h"
#include "http/HttpClient.h"

namespace quillot2::test {
namespace {

using Access = TQuillot2TestAccess;

// --- The operations --------------------------------------------------------------------------

enum THost { hApi, hUpload };

struct Operation {
  const char* Name;
  const char* Path;
  THost Host;
  const char* Prefix;    // of its error-log line
  std::string GoodBody;  // what a successful answer holds: new tokens, a media id, a tweet
  bool FormAnswer;       // the OAuth 1.0a answers are forms; the others JSON
  // Puts the client into the state the operation starts from.
  std::function<void(TQuillot2&)> Prepare;
  // Runs it; gives its result text (the operations without one give "").
  std::function<std::string(TQuillot2&)> Run;
  // Whether it clears the access token pair of API 1.1 at its start (in every case).
  bool ClearsV1Access;
  // Whether any 2xx answer is a success for it (the tweet: what the service answers is the
  // result, whatever it holds).
  bool AnyAnswerSucceeds;
  // Whether a JSON value that is not an object is an error for it (it parses JSON answers).
  bool ObjectRequired;
};

const std::string kV1Access = "111-accessTokenKept";
const std::string kV1AccessSecret = "accessSecretKept-9Qw";
const std::string kBearer = "bearerKept-7Hs2Lq";
const std::string kRefresh = "refreshKept-4Vn8Zp";
const std::string kClientSecret = "clientSecret-Xy12";
const std::string kConsumerSecret = "consumerSecret-Ab34";
constexpr TDateTime kRefreshedAt = 46000LL * 86400000 + 12345;

void Authorized(TQuillot2& C) {
  C.v1_ConsumerKey = "consumerKey-Fault";
  C.v1_ConsumerKeySecret = kConsumerSecret;
  C.v1_OAuthtoken = kV1Access;
  C.v1_OAuthtokenSecret = kV1AccessSecret;
  C.v1_AccessToken = kV1Access;
  C.v1_AccessTokenSecret = kV1AccessSecret;
  C.v1_AuthState = osAuthorized;
  C.v2_ClientID = "clientId-Fault";
  C.v2_ClientSecret = kClientSecret;
  C.v2_RedirectURL = "https://127.0.0.1/cb";
  C.v2_Scopes = "tweet.read tweet.write offline.access";
  C.v2_ChallengeMethod = "S256";
  C.v2_BearerToken = kBearer;
  C.v2_RefreshToken = kRefresh;
  C.v2_RefreshedAt = kRefreshedAt;
  C.v2_AuthState = osAuthorized;
}

const std::string kV1Answer = "oauth_token=999-newToken&oauth_token_secret=newSecret&user_id=9";
const std::string kV2Answer =
    "{\"token_type\":\"bearer\",\"expires_in\":7200,\"access_token\":\"newBearer\","
    "\"scope\":\"tweet.read\",\"refresh_token\":\"newRefresh\"}";

std::vector<Operation> Operations() {
  return {
      {"Authorize_v1", "/oauth/request_token", hApi, "TQuillot2.Authorize_v1: ", kV1Answer, true,
       [](TQuillot2& C) { Authorized(C); },
       [](TQuillot2& C) {
         C.Authorize_v1();
         return std::string();
       },
       true, false, false},
      {"GetAccessToken_v1", "/oauth/access_token", hApi, "TQuillot2.GetAccessToken_v1: ", kV1Answer,
       true,
       [](TQuillot2& C) {
         Authorized(C);
         C.v1_OAuthtoken = "222-requestToken";
         C.v1_OAuthtokenSecret = "requestSecret";
       },
       [](TQuillot2& C) {
         C.GetAccessToken_v1("1234567");
         return std::string();
       },
       true, false, false},
      {"UploadImage", "/1.1/media/upload.json", hUpload, "TQuillot2.UploadImage: ",
       "{\"media_id\":777,\"media_id_string\":\"777\",\"size\":4}", false,
       [](TQuillot2& C) {
         Authorized(C);
         // A PNG by its signature: the upload sends media only.
         std::ofstream("photo.png", std::ios::binary) << "\x89PNG\r\n\x1a\n";
       },
       [](TQuillot2& C) { return Access::UploadImage(C, "photo.png"); }, false, false, true},
      {"GetAccessToken_v2", "/2/oauth2/token", hApi, "TQuillot2.DoGetAccessToken_v2: ", kV2Answer,
       false,
       [](TQuillot2& C) {
         Authorized(C);
         C.Authorize_v2();  // the exchange follows a start: the state is osInProcess now
       },
       [](TQuillot2& C) {
         return C.GetAccessToken_v2("https://127.0.0.1/cb?state=" + C.v2_State + "&code=c0de");
       },
       false, false, true},
      {"DoRefreshTokens_v2", "/2/oauth2/token", hApi, "TQuillot2.DoRefreshTokens_v2: ", kV2Answer,
       false, [](TQuillot2& C) { Authorized(C); },
       [](TQuillot2& C) { return Access::DoRefreshTokens_v2(C); }, false, false, true},
      {"DoPostTweet_v2", "/2/tweets", hApi, "TQuillot2.DoPostTweet_v2: ",
       "{\"data\":{\"id\":\"1445880548472328192\",\"text\":\"Hello\"}}", false,
       [](TQuillot2& C) { Authorized(C); },
       [](TQuillot2& C) { return Access::DoPostTweet_v2(C, "Hello", ""); }, false, true, false},
  };
}

// --- The faults ------------------------------------------------------------------------------

// How a fault ends for an operation.
enum TEnd {
  eFailed,      // a failed request: one error-log line, empty result
  eIncomplete,  // an answer without what the operation looks for: no line, nothing changes
  eShape,       // JSON that is no object: a failure for the JSON readers, incomplete for the rest
};

struct Fault {
  const char* Name;
  TEnd End;
  // Scripts the fake (or points the client elsewhere) for one request to Path.
  std::function<void(FakeService&, TQuillot2&, const Operation&)> Arrange;
  // When not empty: the message its error-log line ends with.
  std::string Message = {};
  // For a fault that involves a second server (another origin), scripts both.
  std::function<void(FakeService& Main, FakeService& Other, const Operation&)> ArrangeBoth = {};
};

// The gzip form of Text (RFC 1952), made with zlib.
std::string Gzip(const std::string& Text) {
  z_stream Z{};
  deflateInit2(&Z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string Out(deflateBound(&Z, Text.size()) + 32, '\0');
  Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Text.data()));
  Z.avail_in = static_cast<uInt>(Text.size());
  Z.next_out = reinterpret_cast<Bytef*>(Out.data());
  Z.avail_out = static_cast<uInt>(Out.size());
  deflate(&Z, Z_FINISH);
  Out.resize(Z.total_out);
  deflateEnd(&Z);
  return Out;
}

Answer Good(const Operation& Op) {
  Answer A;
  A.Headers.emplace_back("Content-Type", Op.FormAnswer ? "application/x-www-form-urlencoded"
                                                       : "application/json;charset=utf-8");
  A.Body = Op.GoodBody;
  return A;
}

void Once(FakeService& F, const Operation& Op, Answer A) {
  F.Queue(Op.Path, std::move(A));
}

std::vector<Fault> Faults() {
  return {
      {"RefusedConnection", eFailed,
       [](FakeService&, TQuillot2& C, const Operation&) {
         C.ApiHost = C.UploadHost = "127.0.0.1:" + std::to_string(UnusedPort());
       }},
      {"ResetMidHeaders", eFailed,
       [](FakeService& F, TQuillot2&, const Operation& Op) {
         Answer A = Good(Op);
         A.Drop = Answer::DropMidHeaders;
         Once(F, Op, A);
       }},
      {"ResetMidBody", eFailed,
       [](FakeService& F, TQuillot2&, const Operation& Op) {
         Answer A = Good(Op);
         A.Drop = Answer::DropMidBody;
         Once(F, Op, A);
       }},
      {"StallPastReadTimeout", eFailed,
       [](FakeService& F, TQuillot2& C, const Operation& Op) {
         // The short time-out: the fake would answer well, but only after 30 s.
         Access::Http(C)->Request.ReadTimeoutMs = 300;
         Answer A = Good(Op);
         A.Delay = std::chrono::seconds(30);
         Once(F, Op, A);
       }},
      {"TruncatedGzipBody", eFailed,
       [](FakeService& F, TQuillot2&, const Operation& Op) {
         // A good answer whose gzip stream stops half-way, with a length that matches what is
         // sent: only the decompression can tell.
         const std::string Z = Gzip(Op.GoodBody + std::string(200, ' '));
         const std::string Half = Z.substr(0, Z.size() / 2);
         Answer A;
         A.Raw =
             "HTTP/1.1 200 OK\r\nContent-Type: " +
             std::string(Op.FormAnswer ? "application/x-www-form-urlencoded" : "application/json") +
             "\r\nContent-Encoding: gzip\r\nContent-Length: " + std::to_string(Half.size()) +
             "\r\nConnection: close\r\n\r\n" + Half;
         Once(F, Op, A);
       }},
      {"RedirectLoop", eFailed,
       [](FakeService& F, TQuillot2&, const Operation& Op) {
         const std::string Path = Op.Path;
         F.On(Path, [Path](const RawRequest&) { return Answer::Redirect(Path); });
       }},
      {"Status401WithBody", eFailed,
       [](FakeService& F, TQuillot2&, const Operation& Op) {
         // The body even looks like a success: an error status must not be read as one.
         Answer A = Good(Op);
         A.Status = 401;
         Once(F, Op, A);
       }},
      {"Status403WithoutBody", eFailed,
       [](FakeService& F, TQuillot2&, const Operation& Op) {
         Answer A;
         A.Status = 403;
         Once(F, Op, A);
       }},
      {"Status500WithBody", eFailed,
       [](FakeService& F, TQuillot2&, const Operation& Op) {
         Answer A = Good(Op);
         A.Status = 500;
         Once(F, Op, A);
       }},
      {"Status503WithoutBody", eFailed,
       [](FakeService& F, TQuillot2&, const Operation& Op) {
         Answer A;
         A.Status = 503;
         Once(F, Op, A);
       }},
      {"HtmlInsteadOfJson", eIncomplete,
       [](FakeService& F, TQuillot2&, const Operation& Op) {
         Answer A;
         A.Headers.emplace_back("Content-Type", "text/html; charset=utf-8");
         A.Body =
             "<!DOCTYPE html><html><head><title>Over capacity</title></head><body><p>access_token"
             " refresh_token media_id_string</p></body></html>";
         Once(F, Op, A);
       }},
      {"JsonArrayOfTheWords", eShape,
       [](FakeService& F, TQuillot2&, const Operation& Op) {
         Once(F, Op, Answer::Json("[\"access_token\",\"refresh_token\",\"media_id_string\"]"));
       }},
      {"JsonStringOfTheWords", eShape,
       [](FakeService& F, TQuillot2&, const Operation& Op) {
         Once(F, Op, Answer::Json("\"access_token refresh_token media_id_string\""));
       }},
      // Past the answer bound: failures of their own, however the answer looked otherwise.
      {"Body50MB", eFailed,
       [](FakeService& F, TQuillot2&, const Operation& Op) {
         Answer A;
         A.Headers.emplace_back("Content-Type", "application/octet-stream");
         A.GeneratedOctets = 50u << 20;
         Once(F, Op, A);
       },
       "answer too large"},
      {"GzipBomb1GB", eFailed,
       [](FakeService& F, TQuillot2&, const Operation& Op) {
         Answer A = Good(Op);
         A.Encoding = Answer::Gzip;
         A.GeneratedOctets = std::uint64_t{1} << 30;
         Once(F, Op, A);
       },
       "answer too large"},
      {"EndlessTrickle", eFailed,
       [](FakeService& F, TQuillot2& C, const Operation& Op) {
         Access::Http(C)->Request.LowSpeedTimeS = 1;  // 30 s in use
         Answer A = Good(Op);
         A.GeneratedOctets = Answer::kEndless;
         A.ChunkSize = 1;
         A.ChunkPause = std::chrono::milliseconds(50);
         Once(F, Op, A);
       },
       "Operation too slow. Less than 1024 bytes/sec transferred the last 1 seconds"},
      {"Status500CorruptGzip", eFailed,
       [](FakeService& F, TQuillot2&, const Operation& Op) {
         Answer A;
         A.Raw =
             "HTTP/1.1 500 Internal Server Error\r\nContent-Encoding: gzip\r\n"
             "Content-Length: 12\r\nConnection: close\r\n\r\nnot gzip at!";
         Once(F, Op, A);
       },
       "HTTP/1.1 500 Internal Server Error"},
      // Another origin answers well, but must never be asked: nothing may go there.
      {"Redirect307ToAnotherPort", eFailed, nullptr, "redirect to another host refused",
       [](FakeService& Main, FakeService& Other, const Operation& Op) {
         Other.On(Op.Path, [Op](const RawRequest&) { return Good(Op); });
         Once(Main, Op, Answer::Redirect("https://" + Other.Host() + Op.Path, 307));
       }},
      {"Redirect303ToAnotherPort", eFailed, nullptr, "redirect to another host refused",
       [](FakeService& Main, FakeService& Other, const Operation& Op) {
         Other.Default([Op](const RawRequest&) { return Good(Op); });
         Once(Main, Op, Answer::Redirect("https://" + Other.Host() + "/elsewhere", 303));
       }},
  };
}

// --- The cases -------------------------------------------------------------------------------

struct Case {
  Operation Op;
  Fault F;
};

std::vector<Case> Cases() {
  std::vector<Case> Out;
  for (const Operation& Op : Operations())
    for (const Fault& F : Faults())
      Out.push_back({Op, F});
  return Out;
}

void PrintTo(const Case& K, std::ostream* Os) {
  *Os << K.Op.Name << " / " << K.F.Name;
}

// Whether the fault makes the operation fail (one error-log line) rather than end quietly.
bool Fails(const Case& K) {
  switch (K.F.End) {
    case eFailed:
      return true;
    case eShape:
      return K.Op.ObjectRequired;
    case eIncomplete:
      return false;
  }
  return true;
}

std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> Out;
  std::size_t Start = 0;
  while (Start < Text.size()) {
    std::size_t End = Text.find("\r\n", Start);
    if (End == std::string::npos)
      End = Text.size();
    Out.push_back(Text.substr(Start, End - Start));
    Start = End + 2;
  }
  return Out;
}

class FaultSuite : public testing::TestWithParam<Case> {
 protected:
  ScopedWorkDir Dir;
  FakeService Fake;
  FakeService Other;  // another origin
};

TEST_P(FaultSuite, EndsAsItsRulesSay) {
  const Operation& Op = GetParam().Op;
  const Fault& F = GetParam().F;
  const bool ExpectFailure = Fails(GetParam());

  auto C = std::make_unique<TQuillot2>();
  C->ApiHost = C->UploadHost = C->WebHost = Fake.Host();
  C->CaFile = TestPki::Get().CaFile;
  Access::ResetHttp(*C);
  Op.Prepare(*C);
  const TAuthState V1State = C->AuthState_v1(), V2State = C->AuthState_v2();
  const std::string RequestToken = C->v1_OAuthtoken, RequestSecret = C->v1_OAuthtokenSecret;
  // The sentinel: nothing may come to any other path.
  Fake.Default([](const RawRequest&) { return Answer::Json("{\"sentinel\":true}", 418); });
  if (F.Arrange)
    F.Arrange(Fake, *C, Op);
  if (F.ArrangeBoth)
    F.ArrangeBoth(Fake, Other, Op);

  std::string Result;
  ASSERT_NO_THROW(Result = Op.Run(*C));

  // The error log: one line with the operation's prefix after a failure, nothing otherwise.
  const std::vector<std::string> ErrorLines = Lines(Dir.Read("HttpError.log"));
  if (ExpectFailure) {
    ASSERT_EQ(ErrorLines.size(), 1u) << Dir.Read("HttpError.log");
    EXPECT_TRUE(HasErrorLogHead(ErrorLines[0])) << ErrorLines[0];
    EXPECT_NE(ErrorLines[0].find(Op.Prefix), std::string::npos) << ErrorLines[0];
    EXPECT_LT(ErrorLines[0].size(), 400u) << "the line is bounded, whatever the answer held";
    if (!F.Message.empty()) {
      EXPECT_EQ(ErrorLines[0].substr(ErrorLines[0].size() -
                                     std::min(ErrorLines[0].size(), F.Message.size())),
                F.Message);
    }
    EXPECT_TRUE(C->FHttpError || std::string(Op.Name) == "DoRefreshTokens_v2");
  } else {
    EXPECT_TRUE(ErrorLines.empty()) << Dir.Read("HttpError.log");
    EXPECT_FALSE(C->FHttpError);
  }
  for (const std::string& Secret :
       {kV1Access, kV1AccessSecret, kBearer, kRefresh, kClientSecret, kConsumerSecret})
    EXPECT_EQ(Dir.Read("HttpError.log").find(Secret), std::string::npos) << Secret;

  // Results: empty after a failure; the tweet's answer is its result whatever it holds.
  if (ExpectFailure) {
    // The code exchange keeps what it had read when the answer turned out unusable.
    if (F.End == eFailed || std::string(Op.Name) != "GetAccessToken_v2") {
      EXPECT_EQ(Result, "") << Result.substr(0, 200);
    }
    EXPECT_FALSE(Dir.Exists("Twitter.log")) << "a failed post leaves no record";
  } else if (Op.AnyAnswerSucceeds) {
    EXPECT_FALSE(Result.empty());
  }
  if (std::string(Op.Name) == "UploadImage") {
    EXPECT_EQ(Result, "") << "no media id from a broken answer";
  }

  // States and tokens as they were (the PIN flow clears the access pair at its start, always).
  EXPECT_EQ(C->AuthState_v1(), V1State);
  EXPECT_EQ(C->AuthState_v2(), V2State);
  EXPECT_EQ(C->v2_BearerToken, kBearer);
  EXPECT_EQ(C->v2_RefreshToken, kRefresh);
  EXPECT_EQ(C->v2_RefreshedAt, kRefreshedAt);
  EXPECT_EQ(C->v1_AccessToken, Op.ClearsV1Access ? "" : kV1Access);
  EXPECT_EQ(C->v1_AccessTokenSecret, Op.ClearsV1Access ? "" : kV1AccessSecret);
  if (std::string(Op.Name) == "GetAccessToken_v1" && ExpectFailure) {
    EXPECT_EQ(C->v1_OAuthtoken, RequestToken) << "a failed exchange keeps the request token";
    EXPECT_EQ(C->v1_OAuthtokenSecret, RequestSecret);
  }
  EXPECT_FALSE(Dir.Exists("Tokens_v2.txt")) << "no token response was taken in";

  // No request went anywhere else, and the client still works: the next request is answered.
  for (const RawRequest& R : Fake.Requests())
    EXPECT_EQ(R.Path, Op.Path);
  EXPECT_EQ(Other.ConnectionCount(), 0) << "nothing goes to another origin";
  ASSERT_NE(Access::Http(*C), nullptr);
  C->ApiHost = C->UploadHost = Fake.Host();
  Fake.On(Op.Path, [](const RawRequest&) { return Answer::Json("{}"); });
  Fake.On("/after", [](const RawRequest&) { return Answer::Json("{\"after\":1}"); });
  std::string After;
  ASSERT_NO_THROW(Access::Http(*C)->Post("https://" + Fake.Host() + "/after", "x", After));
  EXPECT_EQ(After, "{\"after\":1}");
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, FaultSuite, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& I) {
                           return std::string(I.param.Op.Name) + "_" + I.param.F.Name;
                         });

}  // namespace
}  // namespace quillot2::test
