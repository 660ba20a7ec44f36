// Target 3 against bare libcurl with the same options in the same run: uploading a 5 MB image
// through API 1.1 and posting the tweet (UploadImage + DoPostTweet_v2, a new client each time,
// traffic log on) take at most 1.25x the same two requests through bare libcurl under the same
// wire rule (BareCurl.h, a new handle each time); the run with the traffic log off gives the
// log's share. (The form posts of target 2 and the API 2.0 upload of target 7 gave way to the
// whole posts of bench_posts.cpp.) Each benchmark is one upload and tweet, repeated; the medians
// make the ratios (bench/run.sh).
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BareCurl.h"
#include "FakeService.h"
#include "TQuillot2ClassUnit.h"
#include "TestAccess.h"
#include "Unlogged.h"
#include "http/HttpClient.h"

using namespace quillot2;
using namespace quillot2::test;
using Access = TQuillot2TestAccess;

namespace {

struct World {
  ScopedWorkDir Dir;  // the component's logs go here
  FakeService Fake;
  World() {
    Fake.Default([](const RawRequest&) {
      return Answer::Json("{\"media_id_string\":\"710511363345354753\",\"data\":{\"id\":\"1\"}}");
    });
    std::string Image(5u << 20, '\0');
    for (std::size_t I = 0; I < Image.size(); ++I)
      Image[I] = static_cast<char>((I * 2654435761u) >> 13);
    std::ofstream("image.png", std::ios::binary) << Image;
  }
};

World& TheWorld() {
  static World* const W = new World;
  return *W;
}

std::unique_ptr<TQuillot2> NewClient(bool LogOn) {
  auto C = std::make_unique<TQuillot2>();
  C->ApiHost = C->UploadHost = TheWorld().Fake.Host();
  C->CaFile = TestPki::Get().CaFile;
  Access::ResetHttp(*C);
  if (!LogOn)
    C->LogFolder = quillot2::bench::UnloggedFolder(TheWorld().Dir.Path());
  C->v1_ConsumerKey = "ck-bench";
  C->v1_ConsumerKeySecret = "cs-bench";
  C->v1_OAuthtoken = C->v1_AccessToken = "1-at-bench";
  C->v1_OAuthtokenSecret = C->v1_AccessTokenSecret = "as-bench";
  C->v1_AuthState = osAuthorized;
  C->v2_BearerToken = "bearer-bench";
  return C;
}

// Appends the octets of the file Name to Body, read as the component reads an image: the whole
// file in one large piece.
void AppendFileOctets(std::string& Body, const char* Name) {
  std::ifstream In(Name, std::ios::binary | std::ios::ate);
  const std::size_t Size = static_cast<std::size_t>(In.tellg());
  In.seekg(0);
  const std::size_t At = Body.size();
  Body.resize(At + Size);
  In.read(Body.data() + At, static_cast<std::streamsize>(Size));
}

// --- 3. an upload of 5 MB and its tweet ------------------------------------------------------

template <class F>
void UploadAndTweet(benchmark::State& State, bool LogOn, F Upload) {
  for (auto _ : State) {
    State.PauseTiming();
    auto C = NewClient(LogOn);
    State.ResumeTiming();
    const std::string Id = Upload(*C);
    const std::string Tweet = Access::DoPostTweet_v2(*C, "Hello with a picture", Id);
    if (Id.empty() || Tweet.empty())
      State.SkipWithError("the component's upload or tweet failed");
    State.PauseTiming();
    C.reset();
    TheWorld().Fake.ClearRequests();
    State.ResumeTiming();
  }
}
std::string UploadV1(TQuillot2& C) {
  return Access::UploadImage(C, "image.png");
}
void BM_UploadAndTweet_Component(benchmark::State& State) {
  UploadAndTweet(State, true, UploadV1);
}
void BM_UploadAndTweet_ComponentNoLog(benchmark::State& State) {
  UploadAndTweet(State, false, UploadV1);
}

void BM_UploadAndTweet_BareCurl(benchmark::State& State) {
  const std::string Host = TheWorld().Fake.Host();
  const std::string B = "--------121626031512345";
  for (auto _ : State) {
    // A new handle, as the component's side makes a new client.
    bench::TBareCurl Bare(bench::TBareCurl::OwnConnection, TestPki::Get().CaFile);
    // The same multipart body and headers as the component's (its Authorization header too, a
    // fixed one here: the bare side signs nothing).
    std::string Body = "--" + B +
                       "\r\nContent-Disposition: form-data; name=\"media\"; "
                       "filename=\"image.png\"\r\nContent-Type: application/octet-stream\r\n"
                       "Content-Transfer-Encoding: binary\r\n\r\n";
    AppendFileOctets(Body, "image.png");
    Body += "\r\n--" + B + "--\r\n";
    const std::string Id = Bare.Post(
        "https://" + Host + "/1.1/media/upload.json", Body,
        bench::ComponentHeaders("multipart/form-data; boundary=" + B, "gzip, deflate, identity",
                                "OAuth oauth_consumer_key=\"ck-bench\", oauth_nonce=\"x\", "
                                "oauth_signature=\"x\", oauth_signature_method=\"HMAC-SHA1\", "
                                "oauth_timestamp=\"1\", oauth_token=\"1-at-bench\", "
                                "oauth_version=\"1.0\""));
    // The tweet with the uploaded image as the component sends it (same body and headers).
    const std::string Tweet = Bare.Post(
        "https://" + Host + "/2/tweets",
        "{\"text\":\"Hello with a picture\",\"media\":{\"media_ids\":[\"710511363345354753\"]}}",
        bench::ComponentHeaders("application/json; charset=utf-8", "deflate, gzip, identity",
                                "Bearer bearer-bench"));
    benchmark::DoNotOptimize(Id);
    benchmark::DoNotOptimize(Tweet);
    State.PauseTiming();
    TheWorld().Fake.ClearRequests();
    State.ResumeTiming();
  }
}

}  // namespace

// bench/run.sh repeats the list with random interleaving, so drifts of a noisy machine fall on
// both sides.
BENCHMARK(BM_UploadAndTweet_Component)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_UploadAndTweet_ComponentNoLog)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_UploadAndTweet_BareCurl)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  TheWorld();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
