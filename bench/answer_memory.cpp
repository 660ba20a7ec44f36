// Target 6: peak resident memory of one post whose answer is far past the answer bound, against
// the loopback fake, which makes the body while it sends it (so the fake itself holds no more than
// a block): a gzip bomb that inflates to 512 MB, and a plain body of 50 MB. The post goes through
// the component's request operation (DoPostTweet_v2) with the traffic log on, as in the program.
// A third case, a short answer, is the baseline of the same process without a large answer.
//
// One case a process, so that the peak (getrusage's ru_maxrss) is that case's own.
// Usage: bench_answer_memory gzip-bomb|plain-50mb|short
// Prints one line: the case, the peak in MB, the time of the post, and how it ended.
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "FakeService.h"
#include "HttpClient.h"
#include "TQuillot2ClassUnit.h"
#include "TestAccess.h"

using namespace quillot2;
using namespace quillot2::test;

namespace {

double PeakResidentMb() {
  rusage U{};
  ::getrusage(RUSAGE_SELF, &U);
  return static_cast<double>(U.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

}  // namespace

int main(int argc, char** argv) {
  const std::string Case = argc > 1 ? argv[1] : "";
  Answer A = Answer::Json("{\"data\":{\"id\":\"1\",\"text\":\"posted\"}}", 201);
  if (Case == "gzip-bomb") {
    A.Encoding = Answer::Gzip;
    A.GeneratedOctets = std::uint64_t{512} << 20;
    A.GeneratedFill = '\0';
  } else if (Case == "plain-50mb") {
    A.GeneratedOctets = std::uint64_t{50} << 20;
  } else if (Case != "short") {
    std::fprintf(stderr, "usage: %s gzip-bomb|plain-50mb|short\n", argv[0]);
    return 2;
  }

  ScopedWorkDir Dir;
  FakeService Fake;
  Fake.Queue("/2/tweets", A);
  std::string Result;
  double Ms = 0;
  {
    TQuillot2 Client;
    Client.ApiHost = Fake.Host();
    Client.CaFile = TestPki::Get().CaFile;
    TQuillot2TestAccess::ResetHttp(Client);
    Client.v2_BearerToken = "bearer";
    const auto Start = std::chrono::steady_clock::now();
    Result = TQuillot2TestAccess::DoPostTweet_v2(Client, "tweet", "");
    Ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
  }
  const double Peak = PeakResidentMb();
  std::error_code Ec;
  const auto LogOctets = std::filesystem::file_size(Dir.Path() + "/HttpLog.txt", Ec);
  std::string Ended = Result.empty() ? Dir.Read("HttpError.log")
                                     : "answer of " + std::to_string(Result.size()) + " octets";
  while (!Ended.empty() && (Ended.back() == '\n' || Ended.back() == '\r'))
    Ended.pop_back();
  std::printf("%s peak_rss_mb %.1f post_ms %.0f log_mb %.1f ended: %s\n", Case.c_str(), Peak, Ms,
              Ec ? 0.0 : static_cast<double>(LogOctets) / (1 << 20), Ended.c_str());
  return 0;
}
