// A post in a running client, whole (PostTweet on its worker, the delivery handed to a main
// thread as the command line and the windows do, "Twitter.log" and the traffic log written),
// against bare libcurl (BareCurl.h) sending the same requests in the same run:
//  A. 200 posts in one process against bare libcurl under the same wire rule (a connection a
//     request, TLS sessions resumed, the trust store read once): at most 1.25x; and against bare
//     libcurl on one kept-alive connection (reported). Each with a trust store of the system's
//     size (the system bundle with the test CA appended, given as CaFile: what an empty CaFile
//     costs) and with the one-certificate test CA.
//  B. a post with a 5 MB image (one upload request), one with a 15 MB GIF (initialize, four
//     appends, finalize) and one with a 100 MB MP4 video (initialize, 25 appends, finalize; the
//     finalize answer says the processing succeeded, so no status request on either side)
//     through API 2.0, against bare libcurl streaming the same requests from the file over one
//     kept connection a post, as the component keeps one (BareCurl.h's NewConnection): at most
//     1.25x for the image and the GIF, 1.10x for the video; system-size trust store. The video
//     also against bare libcurl that takes the SHA-256 of the file's octets as it sends them
//     (reported): the part of the traffic log's work that grows with the media.
//  C. a post request with four images of 2 MiB (PNG, JPEG, WEBP, PNG), an alt text on the first
//     and a reply: four uploads in one request each, the alt text's metadata request after the
//     first, the tweet; against bare libcurl sending the same six requests on one kept connection
//     a post: at most 1.10x (and against bare libcurl that digests the files' octets as B's
//     video, reported).
//     Before timing, one post of each side is sent and their requests compared octet by octet
//     (multipart boundaries aside): the run stops unless they agree.
// The client (or the bare handle) is made inside the timed part of A, once for the 200 posts,
// and outside it in B (a post in a running client); bench/run.sh takes the medians.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BareCurl.h"
#include "BenchMedia.h"
#include "FakeService.h"
#include "TQuillot2ClassUnit.h"
#include "TempFiles.h"
#include "TestAccess.h"
#include "Unlogged.h"

using namespace quillot2;
using namespace quillot2::test;
using namespace quillot2::bench;
using Access = TQuillot2TestAccess;

namespace {

constexpr int kPosts = 200;
const std::string kMediaId = "1880028106020515840";
const std::string kBearer = "bearer-bench";
const std::string kTweetAnswer = R"({"data":{"id":"1445880548472328192","text":"Hello"}})";
const std::string kBoundary = "--------121626031512345";
constexpr std::size_t kVideoSize = std::size_t{100} << 20;

struct World {
  ScopedWorkDir Dir;  // the component's logs and the files below
  FakeService Fake{FakeOptions{FakeOptions::Good, false, true}};
  std::string SystemStore;  // the system bundle with the test CA appended
  World() {
    const std::string Media = "{\"data\":{\"id\":\"" + kMediaId + "\",\"media_key\":\"3_" +
                              kMediaId + "\",\"expires_after_secs\":86400}}";
    Fake.On("/2/tweets", [](const RawRequest&) { return Answer::Json(kTweetAnswer, 201); });
    for (const char* Path : {"/2/media/upload", "/2/media/upload/initialize"})
      Fake.On(Path, [Media](const RawRequest&) { return Answer::Json(Media); });
    Fake.On("/2/media/upload/" + kMediaId + "/finalize",
            [Media](const RawRequest&) { return Answer::Json(Media); });
    Fake.On("/2/media/upload/" + kMediaId + "/append", [](const RawRequest&) {
      return Answer::Json(R"({"data":{"expires_at":1781600000}})");
    });
    Fake.On("/2/media/metadata", [](const RawRequest&) {
      return Answer::Json("{\"data\":{\"id\":\"" + kMediaId +
                          "\",\"associated_metadata\":{\"alt_text\":{\"text\":\"a chart\"}}}}");
    });
    SystemStore = Dir.Path() + "/system-size.pem";
    WriteAll(SystemStore,
             ReadAll("/etc/ssl/certs/ca-certificates.crt") + ReadAll(TestPki::Get().CaFile));
    WriteMedia("image.png", "\x89PNG\r\n\x1a\n", 5u << 20);
    WriteMedia("anim.gif", "GIF89a", 15u << 20);
    WriteMedia("video.mp4", std::string("\0\0\0\x20", 4) + "ftypisom", kVideoSize);
    for (const TPhoto& P : kPhotos)
      WriteMedia(P.Name, P.Magic, kPhotoSize);
  }
  std::string Url(const std::string& Path) const { return "https://" + Fake.Host() + Path; }
  // Between timed rounds: what the fake and the traffic log keep of the requests. Gives how many
  // requests the round sent (both sides of a comparison must send as many).
  std::size_t Forget() {
    const std::size_t Sent = Fake.RequestCount();
    Fake.ClearRequests();
    ::truncate("HttpLog.txt", 0);
    return Sent;
  }
};

World& TheWorld() {
  static World* const W = new World;
  return *W;
}

// The CPU time of the whole process so far (every thread: the client's worker and the fake as
// much as the bare handle), in ms.
double ProcessCpuMs() {
  rusage U{};
  ::getrusage(RUSAGE_SELF, &U);
  return (U.ru_utime.tv_sec + U.ru_stime.tv_sec) * 1e3 +
         (U.ru_utime.tv_usec + U.ru_stime.tv_usec) / 1e3;
}

// What a media post's benchmark keeps of each timed round: the requests it sent (both sides of a
// comparison must send as many) and the CPU time of the whole process, reported as the mean of
// the rounds (cpu_ms). On a machine that others load, a wall time also measures the waits for
// the scheduler; the work done does not move with them.
class TRound {
 public:
  explicit TRound(benchmark::State& State) : FState(State) {}
  void Begin() { FStart = ProcessCpuMs(); }
  void End() {
    FCpu += ProcessCpuMs() - FStart;
    FState.PauseTiming();
    FState.counters["requests"] = static_cast<double>(TheWorld().Forget());
    FState.counters["cpu_ms"] = benchmark::Counter(FCpu, benchmark::Counter::kAvgIterations);
    FState.ResumeTiming();
  }

 private:
  benchmark::State& FState;
  double FStart = 0, FCpu = 0;
};

// The share of the fake's handshakes from From on that resumed a session, as a counter of the
// benchmark: a side that lost its sessions would show it here.
void CountResumed(benchmark::State& State, std::size_t From) {
  const std::vector<bool> H = TheWorld().Fake.Handshakes();
  std::size_t Resumed = 0;
  for (std::size_t I = From; I < H.size(); ++I)
    Resumed += H[I];
  State.counters["resumed"] = H.size() > From ? double(Resumed) / double(H.size() - From) : 0;
}

const std::string& StoreOf(bool SystemSize) {
  return SystemSize ? TheWorld().SystemStore : TestPki::Get().CaFile;
}

// The host's main thread, as the command line and the windows keep it: the worker hands the
// post's delivery over, and this thread runs it.
class TMainThread {
 public:
  void Put(std::function<void()> Work) {
    {
      std::lock_guard<std::mutex> Lock(FMutex);
      FWork = std::move(Work);
    }
    FCv.notify_one();
  }
  // Waits for the delivery of the post under way (every post that is not stopped has one) and
  // runs it.
  void RunDelivery() {
    std::function<void()> Work;
    {
      std::unique_lock<std::mutex> Lock(FMutex);
      FCv.wait(Lock, [&] { return static_cast<bool>(FWork); });
      Work = std::move(FWork);
      FWork = nullptr;
    }
    Work();
  }

 private:
  std::mutex FMutex;
  std::condition_variable FCv;
  std::function<void()> FWork;
};

// A client signed in with API 2.0 (fresh tokens, media.write) as a host holds it.
struct TComponent {
  TQuillot2 Client;
  TMainThread Main;
  // LogOn false: no traffic log (UnloggedFolder); the other logs are written all the same.
  explicit TComponent(const std::string& CaFile, bool LogOn = true) {
    if (!LogOn)
      Client.LogFolder = UnloggedFolder(TheWorld().Dir.Path());
    Client.ApiHost = TheWorld().Fake.Host();
    Client.CaFile = CaFile;
    Client.v2_Scopes = "tweet.read tweet.write users.read offline.access media.write";
    Client.v2_BearerToken = kBearer;
    Client.v2_RefreshToken = "refresh-bench";
    Client.v2_AuthState = osAuthorized;
    Client.v2_RefreshedAt = Access::NowLocal(Client);
    Client.RunOnMainThread = [this](std::function<void()> Work) { Main.Put(std::move(Work)); };
  }
  std::string Post(const std::string& Text, const std::string& File) {
    std::string Answer;
    Client.PostTweet(Text, File, [&Answer](const std::string& A) { Answer = A; });
    Main.RunDelivery();
    if (Answer.empty())
      throw std::runtime_error("the component's post failed: " + Client.LastError());
    return Answer;
  }
  // The public post request, as the command line and the windows make it.
  std::string Post(const TPostRequest& Request) {
    std::string Answer;
    Client.PostTweet(Request, [&Answer](const std::string& A) { Answer = A; });
    Main.RunDelivery();
    if (Answer.empty())
      throw std::runtime_error("the component's post failed: " + Client.LastError());
    return Answer;
  }
};

std::string BareTweet(TBareCurl& Bare, const std::string& MediaId) {
  const std::string Body = MediaId.empty()
                               ? std::string(R"({"text":"Hello"})")
                               : R"({"text":"Hello","media":{"media_ids":[")" + MediaId + R"("]}})";
  return Bare.Post(TheWorld().Url("/2/tweets"), Body,
                   ComponentHeaders("application/json; charset=utf-8", "deflate, gzip, identity",
                                    "Bearer " + kBearer));
}

// --- A. 200 posts ------------------------------------------------------------------------------

void BM_Posts_Component(benchmark::State& State, bool SystemSize) {
  const std::size_t From = TheWorld().Fake.Handshakes().size();
  for (auto _ : State) {
    TComponent C(StoreOf(SystemSize));
    for (int I = 0; I < kPosts; ++I)
      benchmark::DoNotOptimize(C.Post("Hello", ""));
    State.PauseTiming();
    TheWorld().Forget();
    State.ResumeTiming();
  }
  CountResumed(State, From);
}

// The same tweets sent by the client's own request on the benchmark's thread (no worker, no
// hand-off, no delivery): what the post's threads add.
void BM_Posts_ComponentRequestOnly(benchmark::State& State, bool SystemSize) {
  for (auto _ : State) {
    TComponent C(StoreOf(SystemSize));
    for (int I = 0; I < kPosts; ++I)
      benchmark::DoNotOptimize(Access::DoPostTweet_v2(C.Client, "Hello", ""));
    State.PauseTiming();
    TheWorld().Forget();
    State.ResumeTiming();
  }
}

void BM_Posts_Bare(benchmark::State& State, bool SystemSize, TBareCurl::TRule Rule) {
  const std::size_t From = TheWorld().Fake.Handshakes().size();
  for (auto _ : State) {
    TBareCurl Bare(Rule, StoreOf(SystemSize));
    for (int I = 0; I < kPosts; ++I)
      benchmark::DoNotOptimize(BareTweet(Bare, ""));
    State.PauseTiming();
    TheWorld().Forget();
    State.ResumeTiming();
  }
  CountResumed(State, From);
}

// --- B. a post with an image, and with a GIF
// -------------------------------------------------------

void BM_MediaPost_Component(benchmark::State& State, const char* File, bool LogOn) {
  TComponent C(StoreOf(true), LogOn);
  TRound Round(State);
  for (auto _ : State) {
    Round.Begin();
    benchmark::DoNotOptimize(C.Post("Hello", File));
    Round.End();
  }
}

std::string PartHead(const std::string& Name, const std::string& FileName,
                     const std::string& Type) {
  return "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + Name + "\"" +
         (FileName.empty() ? "" : "; filename=\"" + FileName + "\"") + "\r\n" +
         (Type.empty() ? "" : "Content-Type: " + Type + "\r\n") + "\r\n";
}

void BM_ImagePost_Bare(benchmark::State& State) {
  TBareCurl Bare(TBareCurl::KeepAlive, StoreOf(true));
  const auto Headers = ComponentHeaders("multipart/form-data; boundary=" + kBoundary,
                                        "gzip, deflate, identity", "Bearer " + kBearer);
  const std::string Head = PartHead("media", "image.png", "image/png");
  const std::string Tail =
      "\r\n" + PartHead("media_category", "", "") + "tweet_image\r\n--" + kBoundary + "--\r\n";
  TRound Round(State);
  for (auto _ : State) {
    Round.Begin();
    Bare.NewConnection();
    Bare.PostStreamed(TheWorld().Url("/2/media/upload"), Head, "image.png", 0, 5u << 20, Tail,
                      Headers);
    benchmark::DoNotOptimize(BareTweet(Bare, kMediaId));
    Round.End();
  }
}

// The chunked form as the component sends it: initialize, appends of 4 MiB streamed from File,
// finalize, then the tweet.
// Digest: with the SHA-256 of the file's octets, which the component's traffic log takes for the
// line that stands for them.
void BM_ChunkedPost_Bare(benchmark::State& State, const char* File, std::size_t Size,
                         const char* Type, const char* Category, bool Digest = false) {
  TBareCurl Bare(TBareCurl::KeepAlive, StoreOf(true));
  if (Digest)
    Bare.DigestMedia();
  constexpr std::size_t kSegment = 4u << 20;
  const std::string Base = TheWorld().Url("/2/media/upload");
  const auto Json =
      ComponentHeaders("application/json", "gzip, deflate, identity", "Bearer " + kBearer);
  const auto Multipart = ComponentHeaders("multipart/form-data; boundary=" + kBoundary,
                                          "gzip, deflate, identity", "Bearer " + kBearer);
  const auto Empty = ComponentHeaders("", "gzip, deflate, identity", "Bearer " + kBearer);
  const std::string Head = PartHead("media", File, "application/octet-stream");
  TRound Round(State);
  for (auto _ : State) {
    Round.Begin();
    Bare.NewConnection();
    Bare.Post(Base + "/initialize",
              std::string(R"({"media_type":")") + Type + R"(","total_bytes":)" +
                  std::to_string(Size) + R"(,"media_category":")" + Category + R"("})",
              Json);
    for (std::size_t Off = 0, Index = 0; Off < Size; Off += kSegment, ++Index) {
      const std::string Tail = "\r\n" + PartHead("segment_index", "", "") + std::to_string(Index) +
                               "\r\n--" + kBoundary + "--\r\n";
      Bare.PostStreamed(Base + "/" + kMediaId + "/append", Head, File, static_cast<long>(Off),
                        std::min(kSegment, Size - Off), Tail, Multipart);
      benchmark::DoNotOptimize(Bare.MediaDigest());
    }
    Bare.Post(Base + "/" + kMediaId + "/finalize", "", Empty);
    benchmark::DoNotOptimize(BareTweet(Bare, kMediaId));
    Round.End();
  }
}

// --- C. a post with four images, an alt text and a reply -----------------------------------------

TPostRequest FourPhotos() {
  TPostRequest R{"", {}, kReplyTo, ""};
  for (const TPhoto& P : kPhotos)
    R.Media.push_back({P.Name, R.Media.empty() ? kAltText : ""});
  return R;
}

// The media id of an answer of the upload endpoint ({"data":{"id":"..."}}).
std::string IdOf(const std::string& Answer) {
  const std::string Key = "\"id\":\"";
  const std::size_t At = Answer.find(Key);
  if (At == std::string::npos)
    throw std::runtime_error("no media id in " + Answer);
  const std::size_t From = At + Key.size();
  return Answer.substr(From, Answer.find('"', From) - From);
}

// The requests the component sends for FourPhotos(), in its order: each file in one multipart
// request, the first one's alt text right after its upload, then the tweet.
void BareFourPhotos(TBareCurl& Bare) {
  const auto Multipart = ComponentHeaders("multipart/form-data; boundary=" + kBoundary,
                                          "gzip, deflate, identity", "Bearer " + kBearer);
  const auto Json =
      ComponentHeaders("application/json", "gzip, deflate, identity", "Bearer " + kBearer);
  const std::string Tail =
      "\r\n" + PartHead("media_category", "", "") + "tweet_image\r\n--" + kBoundary + "--\r\n";
  std::string Ids;
  for (const TPhoto& P : kPhotos) {
    const std::string Id =
        IdOf(Bare.PostStreamed(TheWorld().Url("/2/media/upload"), PartHead("media", P.Name, P.Type),
                               P.Name, 0, kPhotoSize, Tail, Multipart));
    if (Ids.empty())
      Bare.Post(
          TheWorld().Url("/2/media/metadata"),
          "{\"id\":\"" + Id + "\",\"metadata\":{\"alt_text\":{\"text\":\"" + kAltText + "\"}}}",
          Json);
    Ids += (Ids.empty() ? "\"" : ",\"") + Id + "\"";
  }
  benchmark::DoNotOptimize(
      Bare.Post(TheWorld().Url("/2/tweets"),
                "{\"text\":\"\",\"media\":{\"media_ids\":[" + Ids +
                    "]},\"reply\":{\"in_reply_to_tweet_id\":\"" + kReplyTo + "\"}}",
                ComponentHeaders("application/json; charset=utf-8", "deflate, gzip, identity",
                                 "Bearer " + kBearer)));
}

void BM_FourPhotoPost_Component(benchmark::State& State, bool LogOn) {
  TComponent C(StoreOf(true), LogOn);
  const TPostRequest Request = FourPhotos();
  TRound Round(State);
  for (auto _ : State) {
    Round.Begin();
    benchmark::DoNotOptimize(C.Post(Request));
    Round.End();
  }
}

// Digest: as BM_ChunkedPost_Bare's.
void FourPhotoPostBare(benchmark::State& State, bool Digest) {
  TBareCurl Bare(TBareCurl::KeepAlive, StoreOf(true));
  if (Digest)
    Bare.DigestMedia();
  TRound Round(State);
  for (auto _ : State) {
    Round.Begin();
    Bare.NewConnection();
    BareFourPhotos(Bare);
    Round.End();
  }
}
void BM_FourPhotoPost_Bare(benchmark::State& State) {
  FourPhotoPostBare(State, false);
}
void BM_FourPhotoPost_BareDigest(benchmark::State& State) {
  FourPhotoPostBare(State, true);
}

// A request as received, with the multipart boundary its Content-Type names (if any) written as
// kBoundary: the component draws its boundary from the clock.
std::string Comparable(const RawRequest& R) {
  std::string Raw = R.Raw;
  const std::string Type = R.Header("Content-Type");
  const std::size_t At = Type.find("boundary=");
  if (At == std::string::npos)
    return Raw;
  const std::string Boundary = Type.substr(At + 9);
  for (std::size_t P = Raw.find(Boundary); P != std::string::npos;
       P = Raw.find(Boundary, P + kBoundary.size()))
    Raw.replace(P, Boundary.size(), kBoundary);
  return Raw;
}

// Sends C once from each side and stops the run unless both sent the same requests.
void CheckFourPhotosAgree() {
  World& W = TheWorld();
  W.Forget();
  TComponent(StoreOf(true)).Post(FourPhotos());
  const std::vector<RawRequest> Ours = W.Fake.Requests();
  W.Forget();
  TBareCurl Bare(TBareCurl::KeepAlive, StoreOf(true));
  BareFourPhotos(Bare);
  const std::vector<RawRequest> Theirs = W.Fake.Requests();
  W.Forget();
  if (Ours.empty())
    throw std::runtime_error("the component's post sent nothing");
  for (std::size_t I = 0; I < std::max(Ours.size(), Theirs.size()); ++I) {
    const std::string A = I < Ours.size() ? Comparable(Ours[I]) : "(none)";
    const std::string B = I < Theirs.size() ? Comparable(Theirs[I]) : "(none)";
    if (A != B) {
      std::fprintf(stderr, "request %zu differs:\ncomponent: %.600s\nbare:      %.600s\n", I + 1,
                   A.c_str(), B.c_str());
      std::exit(1);
    }
  }
}

}  // namespace

// bench/run.sh repeats the list with random interleaving, so drifts of a noisy machine fall on
// all sides alike.
BENCHMARK_CAPTURE(BM_Posts_Component, SystemStore, true)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Posts_ComponentRequestOnly, SystemStore, true)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Posts_Bare, SystemStore, true, TBareCurl::OwnConnection)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Posts_Bare, SystemStoreKeepAlive, true, TBareCurl::KeepAlive)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Posts_Component, OneCertificate, false)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Posts_Bare, OneCertificate, false, TBareCurl::OwnConnection)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Posts_Bare, OneCertificateKeepAlive, false, TBareCurl::KeepAlive)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_MediaPost_Component, Image, "image.png", true)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_MediaPost_Component, ImageLogOff, "image.png", false)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ImagePost_Bare)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_MediaPost_Component, Gif, "anim.gif", true)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_MediaPost_Component, GifLogOff, "anim.gif", false)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ChunkedPost_Bare, Gif, "anim.gif", 15u << 20, "image/gif", "tweet_gif")
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_MediaPost_Component, Video, "video.mp4", true)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_MediaPost_Component, VideoLogOff, "video.mp4", false)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ChunkedPost_Bare, Video, "video.mp4", kVideoSize, "video/mp4", "tweet_video")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ChunkedPost_Bare, VideoDigest, "video.mp4", kVideoSize, "video/mp4",
                  "tweet_video", true)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_CAPTURE(BM_FourPhotoPost_Component, LogOn, true)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_FourPhotoPost_Component, LogOff, false)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FourPhotoPost_Bare)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FourPhotoPost_BareDigest)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  TheWorld();
  CheckFourPhotosAgree();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
