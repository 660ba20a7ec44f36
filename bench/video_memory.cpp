// Target 11: the peak resident memory of a post with a 100 MB MP4 video, measured the way a user
// runs it: the public PostTweet on a client signed in with API 2.0 (media.write), its worker
// uploading the video in the chunked form (initialize, 25 appends of 4 MiB read from the file one
// at a time, finalize, one status request while the fake says "in_progress"), the tweet, and the
// delivery handed to a main thread; the traffic log on. Also the size of HttpLog.txt afterwards.
//
// The loopback fake keeps every request it receives (100 MB and more), so it runs in this process
// and the post in a child process of its own (this program started again with --child), whose
// peak (getrusage's ru_maxrss) is the post's alone. A second child posts without media: the
// baseline of a process that has made a client and a post.
//
// Prints one line a child: "<case> peak_rss_mb <MB> post_ms <ms> log_octets <octets> ended: ...".
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "FakeService.h"
#include "TQuillot2ClassUnit.h"

extern char** environ;

using namespace quillot2;
using namespace quillot2::test;

namespace {

constexpr std::size_t kVideoSize = std::size_t{100} << 20;
const std::string kMediaId = "1880028106020515840";
const std::string kBearer = "bearer-bench";

double PeakResidentMb() {
  rusage U{};
  ::getrusage(RUSAGE_SELF, &U);
  return static_cast<double>(U.ru_maxrss) / 1024.0;
}

// The child: one post through PostTweet, the delivery run on this (the main) thread.
int Child(const std::string& Case, const std::string& Host, const std::string& CaFile,
          const std::string& File) {
  std::mutex M;
  std::condition_variable Cv;
  std::function<void()> Work;
  std::string Answer;
  double Ms = 0;
  {
    TQuillot2 Client;
    Client.ApiHost = Host;
    Client.CaFile = CaFile;
    Client.v2_Scopes = "tweet.read tweet.write users.read offline.access media.write";
    Client.v2_BearerToken = kBearer;
    Client.v2_RefreshToken = "refresh-bench";
    Client.v2_AuthState = osAuthorized;
    Client.v2_RefreshedAt = 1e9;  // far ahead: no refresh
    Client.RunOnMainThread = [&](std::function<void()> W) {
      std::lock_guard<std::mutex> L(M);
      Work = std::move(W);
      Cv.notify_one();
    };
    const auto Start = std::chrono::steady_clock::now();
    Client.PostTweet("Hello", File, [&](const std::string& A) { Answer = A; });
    std::function<void()> W;
    {
      std::unique_lock<std::mutex> L(M);
      Cv.wait(L, [&] { return static_cast<bool>(Work); });
      W = std::move(Work);
    }
    W();
    Ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
    if (Answer.empty())
      Answer = "failed: " + Client.LastError();
  }
  std::error_code Ec;
  const auto Log = std::filesystem::file_size("HttpLog.txt", Ec);
  while (!Answer.empty() && (Answer.back() == '\n' || Answer.back() == '\r'))
    Answer.pop_back();
  std::printf("%s peak_rss_mb %.1f post_ms %.0f log_octets %llu ended: %s\n", Case.c_str(),
              PeakResidentMb(), Ms, Ec ? 0ull : static_cast<unsigned long long>(Log),
              Answer.c_str());
  return Answer.rfind("failed", 0) == 0 ? 1 : 0;
}

int Spawn(const std::vector<std::string>& Args) {
  std::vector<char*> Argv;
  for (const std::string& A : Args)
    Argv.push_back(const_cast<char*>(A.c_str()));
  Argv.push_back(nullptr);
  pid_t Pid = 0;
  if (posix_spawn(&Pid, "/proc/self/exe", nullptr, nullptr, Argv.data(), environ) != 0)
    return -1;
  int Status = 0;
  ::waitpid(Pid, &Status, 0);
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "--child")
    return Child(argv[2], argv[3], argv[4], argv[5]);

  ScopedWorkDir Dir;
  FakeService Fake;
  const std::string Media = "{\"data\":{\"id\":\"" + kMediaId + "\",\"media_key\":\"3_" + kMediaId +
                            "\",\"expires_after_secs\":86400";
  Fake.On("/2/tweets", [](const RawRequest&) {
    return Answer::Json(R"({"data":{"id":"1445880548472328192","text":"Hello"}})", 201);
  });
  Fake.On("/2/media/upload/initialize",
          [Media](const RawRequest&) { return Answer::Json(Media + "}}"); });
  Fake.On("/2/media/upload/" + kMediaId + "/append", [&Fake](const RawRequest&) {
    Fake.ClearRequests();  // the fake keeps no more than a segment
    return Answer::Json(R"({"data":{"expires_at":1781600000}})");
  });
  Fake.On("/2/media/upload/" + kMediaId + "/finalize", [Media](const RawRequest&) {
    return Answer::Json(
        Media +
        R"(,"processing_info":{"state":"in_progress","check_after_secs":1,"progress_percent":50}}})");
  });
  Fake.On("/2/media/upload", [Media](const RawRequest&) {
    return Answer::Json(Media +
                        R"(,"processing_info":{"state":"succeeded","progress_percent":100}}})");
  });
  {
    std::ofstream Out("video.mp4", std::ios::binary);
    std::string Block(1u << 20, '\0');
    for (std::size_t Off = 0; Off < kVideoSize; Off += Block.size()) {
      for (std::size_t I = 0; I < Block.size(); ++I)
        Block[I] = static_cast<char>(((Off + I) * 2654435761u) >> 13);
      if (Off == 0)
        Block.replace(0, 12, std::string("\0\0\0\x20", 4) + "ftypisom");
      Out.write(Block.data(), static_cast<std::streamsize>(Block.size()));
    }
  }
  const std::string Self = argv[0];
  int Rc = 0;
  for (const auto& [Case, File] :
       {std::pair<std::string, std::string>{"text-post", ""},
        std::pair<std::string, std::string>{"video-post", "video.mp4"}}) {
    std::filesystem::remove("HttpLog.txt");
    Rc |= Spawn({Self, "--child", Case, Fake.Host(), TestPki::Get().CaFile, File});
  }
  return Rc;
}
