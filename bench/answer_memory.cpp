// Target 6: peak resident memory of one request whose answer is large, against the loopback fake,
// which makes the body while it sends it (so the fake itself holds no more than a block).
//
// Past the answer bound: a gzip bomb that inflates to 512 MB, and a plain body of 50 MB.
//
// Just under it: a gzip answer of about 16 KB that inflates to one octet less than the 16 MiB
// bound, taken in whole through inflating, the traffic log, text decoding and line-break
// conversion. As the tweet's answer (response text): of letters ("under-bound"), of nothing but
// line feeds, each of which becomes CR LF ("under-bound-lines"), or of octets that are no UTF-8,
// each of which becomes the three octets of U+FFFD ("under-bound-malformed"). As the OAuth 1.0a
// request token's answer (form text decoded by its charset): of octets above 127, each of which
// becomes two ("under-bound-v1").
//
// The requests go through the component's request operations (DoPostTweet_v2, Authorize_v1) with
// the traffic log on, as in the program. A last case, a short answer, is the baseline of the same
// process without a large answer.
//
// One case a process, so that the peak (getrusage's ru_maxrss) is that case's own. Usage:
//   bench_answer_memory gzip-bomb|plain-50mb|under-bound|under-bound-lines|under-bound-malformed|
//                       under-bound-v1|short
// Prints one line: the case, the peak in MB, the time of the request, and how it ended.
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "FakeService.h"
#include "TQuillot2ClassUnit.h"
#include "TestAccess.h"
#include "http/HttpClient.h"

using namespace quillot2;
using namespace quillot2::test;

namespace {

double PeakResidentMb() {
  rusage U{};
  ::getrusage(RUSAGE_SELF, &U);
  return static_cast<double>(U.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

struct TCase {
  const char* Name;
  bool V1;  // the request token's answer; else the tweet's
  Answer::TEncoding Encoding;
  std::uint64_t Octets;  // 0: a short answer
  char Fill;
};

const TCase kCases[] = {
    {"gzip-bomb", false, Answer::Gzip, std::uint64_t{512} << 20, '\0'},
    {"plain-50mb", false, Answer::None, std::uint64_t{50} << 20, 'x'},
    {"under-bound", false, Answer::Gzip, kMaxAnswerOctets - 1, 'x'},
    {"under-bound-lines", false, Answer::Gzip, kMaxAnswerOctets - 1, '\n'},
    {"under-bound-malformed", false, Answer::Gzip, kMaxAnswerOctets - 1, '\xE9'},
    {"under-bound-v1", true, Answer::Gzip, kMaxAnswerOctets - 1, '\xE9'},
    {"short", false, Answer::None, 0, 'x'},
};

}  // namespace

int main(int argc, char** argv) {
  const std::string Name = argc > 1 ? argv[1] : "";
  const TCase* C = nullptr;
  for (const TCase& K : kCases)
    if (Name == K.Name)
      C = &K;
  if (!C) {
    std::fprintf(stderr, "usage: %s CASE, one of:", argv[0]);
    for (const TCase& K : kCases)
      std::fprintf(stderr, " %s", K.Name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  const std::string Case = C->Name;
  const bool V1 = C->V1;
  Answer A =
      V1 ? Answer::Form("") : Answer::Json("{\"data\":{\"id\":\"1\",\"text\":\"posted\"}}", 201);
  A.Encoding = C->Encoding;
  A.GeneratedOctets = C->Octets;
  A.GeneratedFill = C->Fill;

  ScopedWorkDir Dir;
  FakeService Fake;
  Fake.Queue(V1 ? "/oauth/request_token" : "/2/tweets", A);
  std::string Result;
  double Ms = 0;
  {
    TQuillot2 Client;
    Client.ApiHost = Fake.Host();
    Client.CaFile = TestPki::Get().CaFile;
    TQuillot2TestAccess::ResetHttp(Client);
    Client.v2_BearerToken = "bearer";
    Client.v1_ConsumerKey = "ck";
    Client.v1_ConsumerKeySecret = "cs";
    const auto Start = std::chrono::steady_clock::now();
    if (V1) {
      Client.Authorize_v1();
      Result = Client.LastError().empty() ? "answer taken in" : "";
    } else {
      Result = TQuillot2TestAccess::DoPostTweet_v2(Client, "tweet", "");
    }
    Ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
  }
  const double Peak = PeakResidentMb();
  std::error_code Ec;
  const auto LogOctets = std::filesystem::file_size(Dir.Path() + "/HttpLog.txt", Ec);
  std::string Ended = Result.empty() ? Dir.Read("HttpError.log")
                      : V1           ? Result
                                     : "answer of " + std::to_string(Result.size()) + " octets";
  while (!Ended.empty() && (Ended.back() == '\n' || Ended.back() == '\r'))
    Ended.pop_back();
  std::printf("%s peak_rss_mb %.1f post_ms %.0f log_mb %.1f ended: %s\n", Case.c_str(), Peak, Ms,
              Ec ? 0.0 : static_cast<double>(LogOctets) / (1 << 20), Ended.c_str());
  return 0;
}
