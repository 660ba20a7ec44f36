// tquillot2 as a script sees it: `tquillot2 status` from process start to exit against `true` (the
// cost of starting any process); one cold `tquillot2 post` against `curl` sending the same request
// to the loopback fake (HTTP/1.1, TLS 1.2 or 1.3, the same headers and body), both trusting a
// store of the system's size (the system bundle with the test CA appended) given as their CA file;
// a `tquillot2 thread` of ten posts, whole (target: under 0.15 s); and the peak resident memory
// of `tquillot2 post` (report only). Prints "name value" lines; bench/run.sh turns them into
// ratios.
//
// Usage: bench_cli [rounds, default 50]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FakeService.h"
#include "SecretStore.h"
#include "TokenFiles.h"
#include "util/DateText.h"

extern char** environ;

namespace {

using quillot2::test::Answer;
using quillot2::test::FakeService;
using quillot2::test::RawRequest;
using quillot2::test::TestPki;

struct Ended {
  double Ms = 0;
  long MaxRssKb = 0;
  int Status = -1;
};

// The peak resident memory (VmHWM) of a running process in kB; 0 when it cannot be read.
long HighWaterKb(pid_t Pid) {
  std::FILE* F = std::fopen(("/proc/" + std::to_string(Pid) + "/status").c_str(), "r");
  if (!F)
    return 0;
  char Line[256];
  long Kb = 0;
  while (std::fgets(Line, sizeof Line, F))
    if (std::sscanf(Line, "VmHWM: %ld kB", &Kb) == 1)
      break;
  std::fclose(F);
  return Kb;
}

// Runs Argv (output to /dev/null) and gives its wall time and, when Sample, its peak resident
// memory. The rusage of the child is no use for that: a child started by vfork (posix_spawn)
// carries the parent's high-water mark into it. The memory is read from /proc while the child
// runs instead, every 0.2 ms; its high-water mark only grows, so the last reading is the peak up
// to at most the last 0.2 ms. Sampling slows the parent, so timed runs do not sample.
Ended RunOnce(const std::vector<std::string>& Argv, bool Sample = false) {
  std::vector<char*> P;
  for (const auto& A : Argv)
    P.push_back(const_cast<char*>(A.c_str()));
  P.push_back(nullptr);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&Actions, 2, "/dev/null", O_WRONLY, 0);
  Ended E;
  pid_t Pid = -1;
  const auto Start = std::chrono::steady_clock::now();
  if (posix_spawnp(&Pid, P[0], &Actions, nullptr, P.data(), environ) != 0) {
    posix_spawn_file_actions_destroy(&Actions);
    return E;
  }
  int Status = 0;
  if (Sample) {
    while (::waitpid(Pid, &Status, WNOHANG) == 0) {
      E.MaxRssKb = std::max(E.MaxRssKb, HighWaterKb(Pid));
      ::usleep(200);
    }
  } else {
    ::waitpid(Pid, &Status, 0);
  }
  E.Ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
  E.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  posix_spawn_file_actions_destroy(&Actions);
  return E;
}

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V.empty() ? 0 : V[V.size() / 2];
}

}  // namespace

int main(int Argc, char** Argv) {
  const int Rounds = Argc > 1 ? std::atoi(Argv[1]) : 50;
  namespace fs = std::filesystem;
  char Tmpl[] = "/tmp/quillot2-bench-cli-XXXXXX";
  if (!::mkdtemp(Tmpl))
    return 1;
  const std::string Root = Tmpl, Dir = Root + "/work", Config = Root + "/config";
  fs::create_directory(Dir);
  fs::create_directory(Config);
  fs::create_directory(Root + "/run");
  // The child finds the same key file as this process, and no keyring.
  ::setenv("XDG_CONFIG_HOME", Config.c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (Root + "/run").c_str(), 1);
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  quillot2::session::SetKeyStoreSettings({Config, false, std::chrono::milliseconds(3000)});

  // Keeping connections, as the service's servers do.
  quillot2::test::FakeOptions Kept;
  Kept.KeepAlive = true;
  FakeService Fake(Kept);
  Fake.On("/2/tweets", [](const RawRequest&) {
    return Answer::Json(R"({"data":{"id":"1445880548472328192","text":"bench"}})", 201);
  });
  const auto Now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  quillot2::session::SaveTokenFile(
      Dir + "/v1_Tokens.json",
      R"({"consumer_key":"ck","consumer_key_secret":"cs","bearer_token":"","access_token":"at",)"
      R"("access_token_secret":"as"})");
  quillot2::session::SaveTokenFile(
      Dir + "/v2_Tokens.json",
      R"({"client_id":"id","client_id_secret":"secret","scopes":"tweet.write offline.access",)"
      R"("redirect_url":"http://127.0.0.1:8080/callback","challenge_method":"S256",)"
      R"("refresh_token":"rt","bearer_token":"bt","bearer_token_obtained_at":")" +
          quillot2::DateTimeToText(quillot2::UtcMsToLocal(Now)) + "\"}");

  // What an empty CaFile costs: a store of the system's size, here one that also trusts the fake.
  const std::string Store = Root + "/system-size.pem";
  {
    std::ofstream Out(Store, std::ios::binary);
    Out << std::ifstream("/etc/ssl/certs/ca-certificates.crt", std::ios::binary).rdbuf()
        << std::ifstream(TestPki::Get().CaFile, std::ios::binary).rdbuf();
  }

  const std::vector<std::string> Status = {QUILLOT2_TQUILLOT2, "--dir", Dir, "status"};
  const std::vector<std::string> True = {"true"};
  const std::vector<std::string> Post = {QUILLOT2_TQUILLOT2, "--dir",     Dir,   "--api-host",
                                         Fake.Host(),        "--ca-file", Store, "post",
                                         "benchmark"};
  // The request that `tquillot2 post` sends, as curl sends it.
  const std::vector<std::string> CurlPost = {"curl",
                                             "-sS",
                                             "-o",
                                             "/dev/null",
                                             "--fail",
                                             "--http1.1",
                                             "--tlsv1.2",
                                             "--tls-max",
                                             "1.3",
                                             "--cacert",
                                             Store,
                                             "--noproxy",
                                             "*",
                                             "-A",
                                             "TQuillot v2.0",
                                             "-H",
                                             "Connection: keep-alive",
                                             "-H",
                                             "Content-Type: application/json; charset=utf-8",
                                             "-H",
                                             "Accept-Encoding: deflate, gzip, identity",
                                             "-H",
                                             "Authorization: Bearer bt",
                                             "--data-binary",
                                             R"({"text":"benchmark"})",
                                             "https://" + Fake.Host() + "/2/tweets"};
  // Warm: the program, its libraries and the key are in the caches.
  RunOnce(Status);
  RunOnce(True);
  std::vector<double> StatusMs, TrueMs, PostMs;
  long StatusRss = 0, PostRss = 0;
  for (int I = 0; I < Rounds; ++I) {
    const Ended S = RunOnce(Status), T = RunOnce(True);
    if (S.Status != 0 || T.Status != 0)
      return std::fprintf(stderr, "status or true failed\n"), 1;
    StatusMs.push_back(S.Ms);
    TrueMs.push_back(T.Ms);
  }
  for (int I = 0; I < 5; ++I)
    StatusRss = std::max(StatusRss, RunOnce(Status, true).MaxRssKb);
  // Cold posts, each a process of its own, alternating with curl's; then the memory.
  std::vector<double> CurlMs;
  RunOnce(Post);
  RunOnce(CurlPost);
  for (int I = 0; I < std::max(5, Rounds / 2); ++I) {
    const Ended P = RunOnce(Post), C = RunOnce(CurlPost);
    if (P.Status != 0 || C.Status != 0)
      return std::fprintf(stderr, "post (%d) or curl (%d) failed\n", P.Status, C.Status), 1;
    PostMs.push_back(P.Ms);
    CurlMs.push_back(C.Ms);
  }
  // A thread of ten posts, each a process of its own.
  std::vector<std::string> Thread = {QUILLOT2_TQUILLOT2, "--dir",     Dir,   "--api-host",
                                     Fake.Host(),        "--ca-file", Store, "thread"};
  for (int I = 1; I <= 10; ++I)
    Thread.push_back("post " + std::to_string(I) + " of the thread");
  std::vector<double> ThreadMs;
  RunOnce(Thread);
  for (int I = 0; I < 5; ++I) {
    const Ended T = RunOnce(Thread);
    if (T.Status != 0)
      return std::fprintf(stderr, "thread failed (%d)\n", T.Status), 1;
    ThreadMs.push_back(T.Ms);
  }
  for (int I = 0; I < std::max(1, Rounds / 10); ++I) {
    const Ended P = RunOnce(Post, true);
    if (P.Status != 0)
      return std::fprintf(stderr, "post failed\n"), 1;
    PostRss = std::max(PostRss, P.MaxRssKb);
  }
  std::printf("status_ms %.3f\ntrue_ms %.3f\npost_ms %.3f\ncurl_post_ms %.3f\n", Median(StatusMs),
              Median(TrueMs), Median(PostMs), Median(CurlMs));
  std::printf("thread10_ms %.3f\n", Median(ThreadMs));
  std::printf("status_rss_kb %ld\npost_rss_kb %ld\n", StatusRss, PostRss);
  std::error_code Ec;
  fs::remove_all(Root, Ec);
  return 0;
}
