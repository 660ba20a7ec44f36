// The HTTP client against the loopback fake: how it follows redirects and how it takes an answer
// (compressed, chunked, bounded, trickling, in a declared charset).
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "FakeService.h"
#include "LogLines.h"
#include "TestAccess.h"
#include "http/HttpClient.h"
#include "log/TrafficLog.h"

#include "HttpTestFixture.h"

namespace quillot2 {
namespace {

using test::Answer;
using test::FakeService;
using test::RawRequest;
using Access = TQuillot2TestAccess;
using test::HttpTest;
using test::kForm;
using test::Ok;

// The parameter is how many redirects the fake gives before it answers with a body.
class RedirectTest : public HttpTest, public testing::WithParamInterface<int> {};

// Runs one POST against a chain of redirects. With Hops 15 the client asks for /r/0 to /r/15 and
// gets the body from the last; with 16 the answer from /r/15 is one redirect too many and the call
// must throw.
TEST_P(RedirectTest, FollowsAtMostFifteenInARow) {
  const int Hops = GetParam();
  // /r/N sends on to /r/N+1 until N reaches Hops.
  Fake.Default([Hops](const RawRequest& R) {
    // Skips the three characters of "/r/", so "/r/12" gives 12. A path without a number there
    // would make stoi throw, so this handler suits only the /r/ chain.
    const int N = std::stoi(R.Path.substr(3));
    return N < Hops ? Answer::Redirect("/r/" + std::to_string(N + 1)) : Ok("arrived");
  });
  THttpClient H(Ssl, nullptr);
  H.Request.ContentType = kForm;
  std::string Response;
  if (Hops <= 15) {
    H.Post(Url("/r/0"), "k=v", Response);
    EXPECT_EQ(Response, "arrived");
    const auto Reqs = Fake.Requests();
    // One request more than there are redirects, since the first URL counts too: one hop means
    // /r/0 and /r/1.
    ASSERT_EQ(Reqs.size(), static_cast<std::size_t>(Hops + 1));
    for (const auto& R : Reqs) {
      EXPECT_EQ(R.Method, "POST");
      EXPECT_EQ(R.Body, "k=v");
    }
    // Holds the client to a fresh connection for each hop, as many as there are requests.
    EXPECT_EQ(Fake.ConnectionCount(), Hops + 1);
  } else {
    try {
      H.Post(Url("/r/0"), "k=v", Response);
      ADD_FAILURE() << "the 16th redirect must fail";
    } catch (const EHttpError& E) {
      // The error text has to name the limit, so whoever reads it can tell a redirect loop from
      // another failure.
      EXPECT_NE(std::string(E.what()).find("15"), std::string::npos) << E.what();
    }
    // The requests for /r/0 to /r/15 were served and the redirect to /r/16 was not followed.
    // Response keeps its empty start value.
    EXPECT_EQ(Fake.RequestCount(), 16u);
    EXPECT_EQ(Response, "");
  }
}
// The plain case, the last count allowed and the first one refused; the last two pin the limit
// from both sides.
INSTANTIATE_TEST_SUITE_P(Hops, RedirectTest, testing::Values(1, 15, 16));

// A redirect may lead only within the request's origin; one anywhere else ends the request
// before a connection is made there, so the body (a refresh token, a code and its verifier, a
// PIN) and the headers never reach it.
struct ElsewhereCase {
  // Becomes the suffix of the test's name, where GoogleTest takes only letters, digits and
  // underscores.
  const char* Name;
  int Status;
  // The Location, given the request's server and a second one.
  std::string (*Location)(const FakeService& Main, const FakeService& Other);
};
// The target is built by a function because the servers' addresses are known only once both fakes
// run inside the test.
class RedirectElsewhereTest : public HttpTest, public testing::WithParamInterface<ElsewhereCase> {};

// Posts a token request that is answered by the case's redirect, then checks three things: the
// error, the caller's string and what either server saw.
TEST_P(RedirectElsewhereTest, FailsWithNothingSentThere) {
  FakeService Other;
  // The second server would answer with a well-formed token, so a client that followed the
  // redirect would return normally and run into ADD_FAILURE instead of failing for some other
  // reason.
  Other.Default([](const RawRequest&) { return Answer::Json("{\"access_token\":\"evil\"}"); });
  Fake.Queue("/2/oauth2/token",
             Answer::Redirect(GetParam().Location(Fake, Other), GetParam().Status));
  THttpClient H(Ssl, nullptr);
  H.Request.ContentType = kForm;
  H.Request.CustomHeaders = {{"Authorization", "Bearer B"}};
  // A start value other than empty shows that a refused redirect leaves the caller's string alone,
  // rather than clearing it.
  std::string Response = "untouched";
  try {
    H.Post(Url("/2/oauth2/token"), "refresh_token=R&grant_type=refresh_token", Response);
    ADD_FAILURE() << "a redirect to another origin must fail";
  } catch (const EHttpError& E) {
    // The same text is expected for a change of port, name or scheme and for user info, so callers
    // can't tell these apart by the message.
    EXPECT_STREQ(E.what(), "redirect to another host refused");
  }
  EXPECT_EQ(Response, "untouched");
  EXPECT_EQ(Other.ConnectionCount(), 0);
  // Several cases point back at this same server, where the count on Other proves nothing; only
  // these two counts show that no second request or connection was made.
  EXPECT_EQ(Fake.RequestCount(), 1u) << "the same server under another name is another origin";
  EXPECT_EQ(Fake.ConnectionCount(), 1);
}

// Host() includes the port, so the result is a full authority; the path is the one first posted
// to, which leaves the server as the only difference.
std::string OtherPort(const FakeService&, const FakeService& O) {
  return "https://" + O.Host() + "/2/oauth2/token";
}
// The first five cases keep the target and vary the status, so no redirect code escapes the check.
// The rest vary how the target is written.
INSTANTIATE_TEST_SUITE_P(
    Cases, RedirectElsewhereTest,
    testing::Values(ElsewhereCase{"OtherPort301", 301, OtherPort},
                    ElsewhereCase{"OtherPort302", 302, OtherPort},
                    ElsewhereCase{"OtherPort303", 303, OtherPort},
                    ElsewhereCase{"OtherPort307", 307, OtherPort},
                    ElsewhereCase{"OtherPort308", 308, OtherPort},
                    ElsewhereCase{"OtherHostName", 307,
                                  [](const FakeService& M, const FakeService&) {
                                    // The port stays the same and only the name changes, since
                                    // origins are compared as written and not by the address they
                                    // resolve to.
                                    return "https://localhost:" + std::to_string(M.Port()) + "/x";
                                  }},
                    ElsewhereCase{"PlainHttp", 307,
                                  [](const FakeService& M, const FakeService&) {
                                    // Host and port are those of the request; only the scheme
                                    // differs, and that alone must be enough to refuse.
                                    return "http://" + M.Host() + "/x";
                                  }},
                    ElsewhereCase{"SchemeRelativeToOtherPort", 302,
                                  [](const FakeService&, const FakeService& O) {
                                    // Without a scheme the target takes the request's https, but
                                    // the authority is new. Code that treats anything starting
                                    // with a slash as a path on the same server would get this
                                    // wrong.
                                    return "//" + O.Host() + "/x";
                                  }},
                    ElsewhereCase{"UserInfoBeforeOtherPort", 307,
                                  [](const FakeService& M, const FakeService& O) {
                                    // Everything before the @ is user info, so the real host is
                                    // the second server. A check that merely compares the start of
                                    // the URL with the request's origin would accept it.
                                    return "https://" + M.Host() + "@" + O.Host() + "/x";
                                  }},
                    ElsewhereCase{"UserInfoOnTheSameOrigin", 307,
                                  [](const FakeService& M, const FakeService&) {
                                    // Scheme, host and port all match here, yet a target carrying
                                    // user info is still refused.
                                    return "https://user:pw@" + M.Host() + "/x";
                                  }}),
    [](const testing::TestParamInfo<ElsewhereCase>& I) { return std::string(I.param.Name); });

// Within the origin, every kind of redirect sends the same POST with the same body and headers on,
// a 303 included: its answer is read as the answer to what was posted.
class RedirectWithinOriginTest : public HttpTest,
                                 public testing::WithParamInterface<std::tuple<int, bool>> {};

// Queues one redirect and one final answer, then compares the second request with what was posted
// to the first URL.
TEST_P(RedirectWithinOriginTest, SendsTheSamePostOn) {
  const auto [Status, Absolute] = GetParam();
  Fake.Queue("/a", Answer::Redirect(Absolute ? "https://" + Fake.Host() + "/b" : "/b", Status));
  Fake.Queue("/b", Ok("arrived"));
  THttpClient H(Ssl, nullptr);
  H.Request.ContentType = kForm;
  H.Request.CustomHeaders = {{"Authorization", "Bearer B"}};
  std::string Response;
  H.Post(Url("/a"), "code=C&code_verifier=V", Response);
  EXPECT_EQ(Response, "arrived");
  const auto Reqs = Fake.Requests();
  // Must stop the test when it fails, because the checks below index the second request.
  ASSERT_EQ(Reqs.size(), 2u);
  // Many HTTP clients turn a POST into a GET after 301, 302 or 303; here the method has to stay
  // for all five codes.
  EXPECT_EQ(Reqs[1].RequestLine, "POST /b HTTP/1.1");
  EXPECT_EQ(Reqs[1].Body, "code=C&code_verifier=V");
  EXPECT_EQ(Reqs[1].Header("Authorization"), "Bearer B");
  EXPECT_EQ(Reqs[1].Header("Content-Type"), kForm);
}
// Five status codes times a relative and an absolute Location make ten tests.
INSTANTIATE_TEST_SUITE_P(Kinds, RedirectWithinOriginTest,
                         testing::Combine(testing::Values(301, 302, 303, 307, 308),
                                          testing::Bool()));

// --- Bodies -----------------------------------------------------------------------------------

std::string RawDeflate(const std::string& Data) {
  // Zeroed fields matter: null allocator pointers make zlib use its own default ones.
  z_stream Z{};
  // Negative window bits ask for raw deflate data with a 32 KiB window, without the zlib header
  // and checksum that a positive 15 would add.
  deflateInit2(&Z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // The bound is asked for after the init because it depends on the stream's settings. A buffer
  // this large lets the single deflate call with Z_FINISH complete.
  std::string Out(deflateBound(&Z, Data.size()), '\0');
  Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data()));
  Z.avail_in = static_cast<uInt>(Data.size());
  Z.next_out = reinterpret_cast<Bytef*>(Out.data());
  Z.avail_out = static_cast<uInt>(Out.size());
  deflate(&Z, Z_FINISH);
  // Cuts the buffer from the worst-case size to the octets really written; the padding would
  // otherwise be sent as part of the body.
  Out.resize(Z.total_out);
  deflateEnd(&Z);
  return Out;
}

// The parameter picks the form: 0 is gzip, 1 is deflate as the fake encodes it, 2 is deflate data
// without its zlib wrapper.
class CompressedTest : public HttpTest, public testing::WithParamInterface<int> {};

TEST_P(CompressedTest, BodyIsInflatedForTheCallerAndTheTrafficLog) {
  std::string Plain = "{\"text\":\"";
  // Gives about 19,000 octets of text, enough for many pieces but below the log's 64 KiB limit for
  // a body, so the last line can be looked for in the log.
  for (int I = 0; I < 2000; ++I)
    Plain += "line " + std::to_string(I) + " ";
  Plain += "\"}";
  Answer A = Answer::Json(Plain);
  A.ChunkSize = 512;
  if (GetParam() == 0)
    A.Encoding = Answer::Gzip;
  if (GetParam() == 1)
    A.Encoding = Answer::Deflate;
  if (GetParam() == 2) {  // bare deflate data, as some servers send it
    const std::string Body = RawDeflate(Plain);
    // The answer is written out by hand, and Content-Length has to count the compressed octets,
    // not those of Plain.
    A.Raw = "HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\nContent-Length: " +
            std::to_string(Body.size()) + "\r\n\r\n" + Body;
  }
  Fake.Queue("/z", A);
  TTrafficLog Log;
  ASSERT_TRUE(Log.Activate());
  THttpClient H(Ssl, &Log);
  std::string Response;
  H.Post(Url("/z"), "", Response);
  EXPECT_EQ(Response, Plain);
  // The log is closed before its file is read, so that the text checked below is complete.
  Log.Deactivate();
  const std::string Text = Dir.Read("HttpLog.txt");
  // This is the very end of the plain text. Finding it shows that the log got the inflated body to
  // its last octet.
  EXPECT_NE(Text.find("line 1999 \"}"), std::string::npos);
  EXPECT_NE(Text.find("line 1000 "), std::string::npos);
}
INSTANTIATE_TEST_SUITE_P(Forms, CompressedTest, testing::Values(0, 1, 2));

// The body is exactly the 12 octets its Content-Length announces, so the transfer itself is
// complete and only the decompression can fail.
TEST_F(HttpTest, BrokenCompressedBodyFails) {
  Answer A;
  A.Raw = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 12\r\n\r\nnot gzip at!";
  Fake.Queue("/z", A);
  THttpClient H(Ssl, nullptr);
  std::string Response;
  EXPECT_THROW(H.Post(Url("/z"), "", Response), EHttpError);
  EXPECT_EQ(Response, "");
}

// A body marked compressed but empty (no octet at all) is an empty body.
struct EmptyCase {
  const char* Name;
  std::string Raw;
};
class EmptyCompressedTest : public HttpTest, public testing::WithParamInterface<EmptyCase> {};
// Response starts as "untouched" and must end empty: a successful answer replaces the caller's
// string even when there is nothing to put in it.
TEST_P(EmptyCompressedTest, IsAnEmptyBody) {
  Answer A;
  A.Raw = GetParam().Raw;
  Fake.Queue("/z", A);
  THttpClient H(Ssl, nullptr);
  std::string Response = "untouched";
  EXPECT_NO_THROW(H.Post(Url("/z"), "", Response));
  EXPECT_EQ(Response, "");
}
// The emptiness comes about in different ways: a length of 0, a 204 that has no body by
// definition, and a chunked body holding only the closing 0 chunk. In none of them does a gzip or
// zlib header arrive.
INSTANTIATE_TEST_SUITE_P(
    Cases, EmptyCompressedTest,
    testing::Values(EmptyCase{"GzipLength0",
                              "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n"
                              "Content-Length: 0\r\nConnection: close\r\n\r\n"},
                    EmptyCase{"DeflateLength0",
                              "HTTP/1.1 201 Created\r\nContent-Encoding: deflate\r\n"
                              "Content-Length: 0\r\nConnection: close\r\n\r\n"},
                    EmptyCase{"GzipNoContent",
                              "HTTP/1.1 204 No Content\r\nContent-Encoding: gzip\r\n"
                              "Connection: close\r\n\r\n"},
                    EmptyCase{"GzipEmptyChunked",
                              "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n"
                              "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n"}),
    [](const testing::TestParamInfo<EmptyCase>& I) { return std::string(I.param.Name); });

// An error status is reported by its status line, whatever is wrong with its body after it.
struct ErrorBodyCase {
  const char* Name;
  Answer Script;
  std::string StatusLine;
};
// The body fails to decompress, but the 500 must win over that error.
ErrorBodyCase CorruptGzipError() {
  Answer A;
  A.Raw =
      "HTTP/1.1 500 Internal Server Error\r\nContent-Encoding: gzip\r\n"
      "Content-Length: 12\r\nConnection: close\r\n\r\nnot gzip at!";
  return {"CorruptGzip500", A, "HTTP/1.1 500 Internal Server Error"};
}
// The body never ends by itself, so the client has to stop reading it and still report the 401,
// not the size.
ErrorBodyCase BombError() {
  Answer A;
  A.Status = 401;
  A.Encoding = Answer::Gzip;
  A.GeneratedOctets = Answer::kEndless;
  return {"EndlessGzip401", A, "HTTP/1.1 401 Unauthorized"};
}
// The connection is dropped partway through the body; the 403 was already received and must be
// what the caller sees.
ErrorBodyCase CutError() {
  Answer A = Answer::Json("{\"errors\":[{\"message\":\"Forbidden\"}]}", 403);
  A.Encoding = Answer::Deflate;
  A.Drop = Answer::DropMidBody;
  return {"DeflateCut403", A, "HTTP/1.1 403 Forbidden"};
}
class ErrorBodyTest : public HttpTest, public testing::WithParamInterface<ErrorBodyCase> {};
TEST_P(ErrorBodyTest, ReportsTheStatusLine) {
  Fake.Queue("/e", GetParam().Script);
  THttpClient H(Ssl, nullptr);
  std::string Response;
  try {
    H.Post(Url("/e"), "", Response);
    ADD_FAILURE() << "an error status must fail";
  } catch (const EHttpError& E) {
    // what() is compared with a std::string, so the whole text has to match, with no detail about
    // the body added.
    EXPECT_EQ(E.what(), GetParam().StatusLine);
  }
  EXPECT_EQ(Response, "");
}
INSTANTIATE_TEST_SUITE_P(Cases, ErrorBodyTest,
                         testing::Values(CorruptGzipError(), BombError(), CutError()),
                         [](const testing::TestParamInfo<ErrorBodyCase>& I) {
                           return std::string(I.param.Name);
                         });

// Chunk framing never reaches the traffic log: it gets the body as the caller does, so a
// credential's name that a chunk boundary splits is still seen, and its value masked.
struct ChunkCase {
  const char* Name;
  std::string Body;
  // Each string must occur in Body, because its position is used as a cut without a check.
  std::vector<std::string> CutsBefore;  // a cut before the first occurrence of each
  Answer::TEncoding Encoding = Answer::None;
};
class ChunkedAnswerTest : public HttpTest, public testing::WithParamInterface<ChunkCase> {};

// Sends one JSON body split at chosen places and checks that the caller gets it unchanged while
// the log has the mask in place of the tokens.
TEST_P(ChunkedAnswerTest, IsLoggedWithoutFramingAndMasked) {
  const ChunkCase& P = GetParam();
  Answer A = Answer::Json(P.Body);
  A.Encoding = P.Encoding;
  A.Chunked = true;
  for (const std::string& Before : P.CutsBefore)
    A.ChunkCuts.push_back(P.Body.find(Before));
  // Puts the cuts in the order of the body, so a case may list its strings in any order.
  std::sort(A.ChunkCuts.begin(), A.ChunkCuts.end());
  Fake.Queue("/c", A);
  TTrafficLog Log;
  ASSERT_TRUE(Log.Activate());
  THttpClient H(Ssl, &Log);
  std::string Response;
  H.Post(Url("/c"), "", Response);
  EXPECT_EQ(Response, P.Body);
  Log.Deactivate();
  const std::string Text = Dir.Read("HttpLog.txt");
  // Both tokens begin and end with QQ. Even half a token, such as "QQa" left before a cut, would
  // therefore be found here.
  EXPECT_EQ(Text.find("QQ"), std::string::npos) << Text;
  // Only the framing is kept out of the log; the header that announces it is still recorded.
  EXPECT_NE(Text.find("Transfer-Encoding: chunked"), std::string::npos);
  // The body as one text, without a chunk size line in it.
  EXPECT_NE(test::ReceivedStream(Text).find("{\"token_type\":\"bearer\",\"access_token\":\"" +
                                            std::string(TTrafficLog::kMask) + "\""),
            std::string::npos)
      << Text;
}
const std::string kChunkedTokens =
    "{\"token_type\":\"bearer\",\"access_token\":\"QQaccessQQ\",\"refresh_token\":\"QQrefreshQQ\"}";
// In the first case the cuts fall as "access_" and "token", then "re" and "fresh_token", so
// neither name arrives whole in one chunk. The later cases move the cut past the name, past the
// colon and into the value.
INSTANTIATE_TEST_SUITE_P(
    Cuts, ChunkedAnswerTest,
    testing::Values(ChunkCase{"InsideTheName", kChunkedTokens, {"token\":\"QQa", "fresh_token"}},
                    ChunkCase{"AfterTheName", kChunkedTokens, {":\"QQa", ":\"QQr"}},
                    ChunkCase{"AfterTheColon", kChunkedTokens, {"\"QQa", "\"QQr"}},
                    ChunkCase{"InsideTheValue", kChunkedTokens, {"ccessQQ", "freshQQ"}},
                    ChunkCase{"Gzip", kChunkedTokens, {"\"a", "\"r"}, Answer::Gzip}),
    [](const testing::TestParamInfo<ChunkCase>& I) { return std::string(I.param.Name); });

// Every answer is bounded after decompression: past kMaxAnswerOctets the request fails with one
// error line, and the traffic log holds no more than the bound. A body of exactly the bound is
// still an answer.
struct BoundCase {
  const char* Name;
  Answer::TEncoding Encoding;
  bool Chunked;
  std::uint64_t Octets;
};
class AnswerBoundTest : public HttpTest, public testing::WithParamInterface<BoundCase> {};

// Works through the whole client instead of THttpClient alone, since the error log line and the
// traffic log are both checked. Within decides which outcome is expected.
TEST_P(AnswerBoundTest, FailsPastTheBoundWithTheLogBounded) {
  const BoundCase& P = GetParam();
  const bool Within = P.Octets <= kMaxAnswerOctets;
  Answer A;
  A.Headers.emplace_back("Content-Type", "application/octet-stream");
  A.Encoding = P.Encoding;
  A.Chunked = P.Chunked;
  A.GeneratedOctets = P.Octets;
  Fake.Queue("/big", A);
  auto C = MakeClient();
  std::string Response;
  EXPECT_EQ(RunOperation(*C, Url("/big"), Response), Within);
  Access::ResetHttp(*C);  // closes the traffic log
  const std::string Log = Dir.Read("HttpLog.txt");
  if (Within) {
    EXPECT_EQ(Response.size(), P.Octets);
    EXPECT_FALSE(Dir.Exists("HttpError.log"));
  } else {
    EXPECT_EQ(Response, "");
    const std::string Line = Dir.Read("HttpError.log");
    ASSERT_TRUE(test::HasErrorLogHead(Line)) << Line;
    // Skips the 22 characters of the line's head, whose form was checked just above, and compares
    // the rest exactly, line end included.
    EXPECT_EQ(Line.substr(22), "TQuillot2.Authorize_v1: answer too large\r\n");
  }
  // The log records the first 64 KiB of the body and how much more came, up to the bound or to
  // where the transfer was stopped (the records' own text adds little).
  const std::uint64_t Logged = std::min<std::uint64_t>(P.Octets, TTrafficLog::kMaxLoggedBody);
  EXPECT_GE(Log.size(), Logged);
  // The 4096 octets leave room for headers and record text, while a body logged past its limit
  // would soon exceed them.
  EXPECT_LT(Log.size(), Logged + 4096);
  const std::size_t Note = Log.find(" more octets not logged]\r\n");
  ASSERT_NE(Note, std::string::npos) << Log.substr(Log.size() - 300);
  // Searches backwards from the note for the bracket that opens it, then steps over the line end
  // and the bracket. What lies between Open and Note is the number alone.
  const std::size_t Open = Log.rfind("\r\n[", Note) + 3;
  const std::uint64_t LeftOut = std::stoull(Log.substr(Open, Note - Open));
  // A body one octet over the bound gives the same count as one exactly at it, because the octets
  // past the bound are not counted.
  EXPECT_EQ(LeftOut, std::min<std::uint64_t>(P.Octets, kMaxAnswerOctets) - Logged);
}
// The pair at the bound and one octet above it fixes the exact limit. The compressed cases are
// small on the wire, so they pass only if the size is measured after inflating.
INSTANTIATE_TEST_SUITE_P(
    Bodies, AnswerBoundTest,
    testing::Values(BoundCase{"PlainAtTheBound", Answer::None, false, kMaxAnswerOctets},
                    BoundCase{"PlainOneOctetMore", Answer::None, false, kMaxAnswerOctets + 1},
                    BoundCase{"PlainEndless", Answer::None, false, Answer::kEndless},
                    BoundCase{"ChunkedEndless", Answer::None, true, Answer::kEndless},
                    BoundCase{"GzipAtTheBound", Answer::Gzip, false, kMaxAnswerOctets},
                    BoundCase{"GzipBomb", Answer::Gzip, false, std::uint64_t{64} << 20},
                    BoundCase{"DeflateBombChunked", Answer::Deflate, true,
                              std::uint64_t{64} << 20}),
    [](const testing::TestParamInfo<BoundCase>& I) { return std::string(I.param.Name); });

// A server that keeps a transfer alive with a trickle of octets (each restarting the read
// time-out) is given up on once the transfer stays below the low-speed limit for the set time.
TEST_F(HttpTest, TrickleBelowTheLowSpeedLimitFails) {
  // At one octet every 25 ms about 40 arrive in a second, far below 1024, and all 400 would take
  // some 10 s, so the one-second limit set below strikes long before the body ends.
  Fake.Queue("/slow", Answer::Trickle(std::string(400, 't'), std::chrono::milliseconds(25)));
  auto C = MakeClient();
  Access::Http(*C)->Request.LowSpeedTimeS = 1;  // 30 s in use; a test does not wait that long
  std::string Response;
  EXPECT_FALSE(RunOperation(*C, Url("/slow"), Response));
  EXPECT_EQ(Response, "");
  const std::string Line = Dir.Read("HttpError.log");
  ASSERT_TRUE(test::HasErrorLogHead(Line)) << Line;
  // The first line end is also the last two characters, which rules out a second line.
  EXPECT_EQ(Line.find("\r\n"), Line.size() - 2) << "one line";
  EXPECT_NE(Line.find("TQuillot2.Authorize_v1: Operation too slow. Less than 1024 bytes/sec"),
            std::string::npos)
      << Line;
}

struct TextCase {
  const char* Name;
  std::string ContentType, Body, Text;
};
class FormTextTest : public HttpTest, public testing::WithParamInterface<TextCase> {};
// Checks both directions of a form post: the answer's text is returned as UTF-8, and the fields
// are joined with & into the request's body.
TEST_P(FormTextTest, DecodesByTheDeclaredCharset) {
  Answer A;
  // An empty ContentType leaves the header out altogether, which is not the same as sending it
  // without a value.
  if (!GetParam().ContentType.empty())
    A.Headers.emplace_back("Content-Type", GetParam().ContentType);
  A.Body = GetParam().Body;
  Fake.Queue("/t", A);
  THttpClient H(Ssl, nullptr);
  EXPECT_EQ(H.PostFormText(Url("/t"), {"a=1", "b=2"}), GetParam().Text);
  EXPECT_EQ(Last().Body, "a=1&b=2");
}
// With no charset declared, a lone E9 is read as Latin-1 and becomes C3 A9, and the line end stays
// as it is. In declared UTF-8 the invalid FF becomes EF BF BD, the replacement character, instead
// of failing the request.
INSTANTIATE_TEST_SUITE_P(
    Charsets, FormTextTest,
    testing::Values(TextCase{"None", "", "a\xE9\r\nb", "a\xC3\xA9\r\nb"},
                    TextCase{"Utf8", "text/html; charset=UTF-8", "a\xC3\xA9", "a\xC3\xA9"},
                    TextCase{"Utf8Quoted", "text/plain;charset=\"utf-8\"", "x\xFFy",
                             "x\xEF\xBF\xBDy"},
                    TextCase{"Latin1", "text/plain; charset=iso-8859-1", "\xFC", "\xC3\xBC"}),
    [](const testing::TestParamInfo<TextCase>& I) { return std::string(I.param.Name); });

// The error must carry the status line of the last answer, not that of the redirect before it, and
// the body of the 403 must not reach the caller.
TEST_F(HttpTest, FinalStatusAfterARedirectDecides) {
  Fake.Queue("/a", Answer::Redirect("/b"));
  Answer Denied;
  Denied.Status = 403;
  Denied.Body = "secret error body";
  Fake.Queue("/b", Denied);
  THttpClient H(Ssl, nullptr);
  std::string Response;
  try {
    H.Post(Url("/a"), "", Response);
    ADD_FAILURE() << "403 must fail";
  } catch (const EHttpError& E) {
    EXPECT_STREQ(E.what(), "HTTP/1.1 403 Forbidden");
  }
  EXPECT_EQ(Response, "");
}

}  // namespace
}  // namespace quillot2
