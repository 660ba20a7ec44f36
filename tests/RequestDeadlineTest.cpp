// The deadline of a whole request: answers that keep the connection busy without ever ending
// (a trickle above the low-speed limit, compressed streams that inflate to nothing, a chain of
// slow redirect hops) end with a time-out, and a request within its deadline is untouched.
#include <chrono>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "HttpTestFixture.h"

namespace quillot2::test {
namespace {

using namespace std::chrono_literals;

// The octets of a gzip member header: FLG names a comment (0x10) or nothing (0).
std::string GzipHeader(char Flags) {
  return std::string("\x1f\x8b\x08", 3) + Flags + std::string("\0\0\0\0\0\x03", 6);
}

// A body sent without end in small pieces with short pauses: above curl's low-speed limit, far
// below what would tax the machine.
Answer Endless(const std::string& Head, const std::string& Unit) {
  Answer A;
  A.Headers = {{"Content-Type", "application/json"}, {"Content-Encoding", "gzip"}};
  A.GeneratedOctets = Answer::kEndless;
  A.GeneratedHead = Head;
  A.GeneratedUnit = Unit;
  A.ChunkSize = 2048;
  A.ChunkPause = 2ms;
  return A;
}

struct NeverEndingCase {
  const char* Name;
  Answer Script;
};
void PrintTo(const NeverEndingCase& C, std::ostream* Os) {
  *Os << C.Name;
}

// 1.4 KB a second: 20 s of answer, above the low-speed limit, each piece restarting the read
// time-out.
Answer Trickle() {
  Answer A = Ok(std::string(28000, 'x'));
  A.ChunkSize = 14;
  A.ChunkPause = 10ms;
  return A;
}

NeverEndingCase Cases[] = {
    {"PlainTrickle", Trickle()},
    {"GzipCommentWithoutEnd", Endless(GzipHeader(0x10), "comment ")},
    // Each an empty stored block (not the last): five octets that inflate to nothing.
    {"EmptyStoredBlocksWithoutEnd", Endless(GzipHeader(0), std::string("\x00\x00\x00\xff\xff", 5))},
};

class NeverEndingAnswerTest : public HttpTest,
                              public testing::WithParamInterface<NeverEndingCase> {};

TEST_P(NeverEndingAnswerTest, EndsAtTheRequestsDeadline) {
  Fake.Queue("/endless", GetParam().Script);
  THttpClient H(Ssl, nullptr);
  H.Request.TotalTimeoutMs = 1000;
  std::string Response;
  try {
    H.Post(Url("/endless"), "a=1", Response);
    ADD_FAILURE() << "an answer without end must fail";
  } catch (const EHttpError& E) {
    EXPECT_EQ(std::string(E.what()), "Request timed out: no complete answer within 1 s");
    EXPECT_EQ(E.Status, 0);
    EXPECT_TRUE(E.Sent);  // the request went out: the service may have acted on it
  }
  EXPECT_TRUE(Response.empty());
}

INSTANTIATE_TEST_SUITE_P(Scripts, NeverEndingAnswerTest, testing::ValuesIn(Cases),
                         [](const auto& I) { return std::string(I.param.Name); });

// Hops of 400 ms each: one request of three hops outlives a deadline of 1 s that each hop alone
// would keep, while two hops keep it.
struct HopsCase {
  int Hops;
  bool WithinDeadline;
};
class RedirectDeadlineTest : public HttpTest, public testing::WithParamInterface<HopsCase> {};

TEST_P(RedirectDeadlineTest, CoversEveryHop) {
  const int N = GetParam().Hops;
  for (int I = 1; I <= N; ++I) {
    Answer A = I < N ? Answer::Redirect(Url("/hop" + std::to_string(I + 1))) : Ok("arrived");
    A.Delay = 400ms;
    Fake.Queue("/hop" + std::to_string(I), A);
  }
  THttpClient H(Ssl, nullptr);
  H.Request.TotalTimeoutMs = 1000;
  std::string Response;
  if (GetParam().WithinDeadline) {
    H.Post(Url("/hop1"), "a=1", Response);
    EXPECT_EQ(Response, "arrived");
    return;
  }
  try {
    H.Post(Url("/hop1"), "a=1", Response);
    ADD_FAILURE() << "three slow hops must outlive the deadline";
  } catch (const EHttpError& E) {
    EXPECT_EQ(std::string(E.what()), "Request timed out: no complete answer within 1 s");
    EXPECT_TRUE(E.Sent);
  }
}

INSTANTIATE_TEST_SUITE_P(Chains, RedirectDeadlineTest,
                         testing::Values(HopsCase{2, true}, HopsCase{3, false}),
                         [](const auto& I) { return std::to_string(I.param.Hops) + "Hops"; });

// The client's setting reaches each request: an answer that takes longer than it fails the
// operation as a transport failure whose request went out.
TEST_F(HttpTest, ClientsRequestTimeoutBoundsAnOperation) {
  Answer Slow = Ok();
  Slow.Delay = 30s;
  Fake.Queue("/oauth/request_token", Slow);
  auto C = MakeClient();
  C->ApiHost = Fake.Host();
  C->v1_ConsumerKey = "ck";
  C->v1_ConsumerKeySecret = "cs";
  C->RequestTimeoutSeconds = 1;
  C->Authorize_v1();
  EXPECT_EQ(C->LastErrorCode(), (TErrorCode{eoAuthorize_v1, ekTransport, 0, true}));
  EXPECT_NE(C->LastError().find("Request timed out: no complete answer within 1 s"),
            std::string::npos)
      << C->LastError();
}

}  // namespace
}  // namespace quillot2::test
