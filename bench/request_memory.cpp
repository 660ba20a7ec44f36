// Resident memory of one client over many requests, against the loopback fake: each request is
// the OAuth 1.0a request-token exchange on a connection of its own (TLS sessions resumed from the
// client's cache), with the traffic log on, as in a long-running host that keeps one client. A
// trust store, TLS context or session that some path did not free would show as growth a request.
//
// Usage: bench_request_memory [requests, default 10000]
// Prints the resident set (VmRSS) after 100 requests and after each thousand, then the growth from
// the 100th request to the last, in octets a request.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "FakeService.h"
#include "FuzzWire.h"

using namespace quillot2;

namespace {

long ResidentKb() {
  std::ifstream In("/proc/self/status");
  std::string Line;
  while (std::getline(In, Line))
    if (Line.rfind("VmRSS:", 0) == 0)
      return std::stol(Line.substr(6));
  return -1;
}

}  // namespace

int main(int Argc, char** Argv) {
  const int Requests = Argc > 1 ? std::atoi(Argv[1]) : 10000;
  if (Requests < 100) {
    std::fprintf(stderr, "at least 100 requests\n");
    return 2;
  }
  test::ScopedWorkDir Work;  // the traffic log goes there
  TQuillot2* Client = fuzz::NewWiredClient();
  Client->v1_ConsumerKey = "ck";
  Client->v1_ConsumerKeySecret = "cs";
  fuzz::Fake().On("/oauth/request_token", [](const test::RawRequest&) {
    return test::Answer::Form("oauth_token=a&oauth_token_secret=b");
  });
  long After100 = 0;
  long Last = 0;
  for (int I = 1; I <= Requests; ++I) {
    Client->v1_AuthState = osNoneAuthorized;
    Client->Authorize_v1();
    if (Client->AuthState_v1() != osInProcess) {
      std::fprintf(stderr, "request %d failed\n", I);
      return 1;
    }
    fuzz::Fake().ClearRequests();  // the fake keeps what it receives; this is not the client's
    if (I == 100 || I % 1000 == 0 || I == Requests) {
      Last = ResidentKb();
      if (I == 100)
        After100 = Last;
      std::printf("%d requests: resident %ld kB\n", I, Last);
      std::fflush(stdout);
    }
  }
  std::printf("growth after the 100th request: %.1f octets a request\n",
              (Last - After100) * 1024.0 / (Requests - 100));
  return 0;
}
