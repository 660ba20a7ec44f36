// Targets 2 and 3, each against bare libcurl with the same options in the same run:
//  2. 200 sequential form posts through the component's HTTP client to the loopback fake (each on
//     its own TLS connection, traffic log on) take at most 1.10x the same posts through bare
//     libcurl without a log;
//  3. uploading a 5 MB image and posting the tweet (UploadImage + DoPostTweet_v2) take at most
//     1.25x the same two requests through bare libcurl; the run with the traffic log off gives
//     the log's share;
//  7. the same through API 2.0 (UploadImage_v2 in one request of 5 MiB + DoPostTweet_v2) take at
//     most 1.10x the same two requests through bare libcurl.
// Each benchmark is one whole batch (200 posts, or upload + tweet), repeated; the medians make
// the ratios (bench/run.sh).
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FakeService.h"
#include "HttpClient.h"
#include "TQuillot2ClassUnit.h"
#include "TestAccess.h"
#include "TrafficLog.h"

using namespace quillot2;
using namespace quillot2::test;
using Access = TQuillot2TestAccess;

namespace {

constexpr int kPosts = 200;
const std::string kForm = "grant_type=refresh_token&client_id=Y2xpZW50LWlk";

struct World {
  ScopedWorkDir Dir;  // the component's logs go here
  FakeService Fake;
  std::string Image;
  World() {
    Fake.Default([](const RawRequest&) {
      return Answer::Json("{\"media_id_string\":\"710511363345354753\",\"data\":{\"id\":\"1\"}}");
    });
    Image.assign(5u << 20, '\0');
    for (std::size_t I = 0; I < Image.size(); ++I)
      Image[I] = static_cast<char>((I * 2654435761u) >> 13);
    std::ofstream("image.png", std::ios::binary) << Image;
    // The largest image that goes up in one request through API 2.0: a PNG by its signature.
    std::string Png = Image;
    Png.replace(0, 8, "\x89PNG\r\n\x1a\n");
    std::ofstream("image_v2.png", std::ios::binary) << Png;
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
    Access::Log(*C)->Deactivate();
  C->v1_ConsumerKey = "ck-bench";
  C->v1_ConsumerKeySecret = "cs-bench";
  C->v1_OAuthtoken = C->v1_AccessToken = "1-at-bench";
  C->v1_OAuthtokenSecret = C->v1_AccessTokenSecret = "as-bench";
  C->v1_AuthState = osAuthorized;
  C->v2_BearerToken = "bearer-bench";
  return C;
}

// --- bare libcurl with the component's options -----------------------------------------------

size_t Collect(char* Data, size_t Size, size_t N, void* User) {
  static_cast<std::string*>(User)->append(Data, Size * N);
  return Size * N;
}

std::string BarePost(const std::string& Url, const std::string& Body,
                     const std::vector<std::string>& HeaderLines) {
  curl_slist* Headers = nullptr;
  for (const std::string& L : HeaderLines)
    Headers = curl_slist_append(Headers, L.c_str());
  CURL* C = curl_easy_init();
  std::string Response;
  curl_easy_setopt(C, CURLOPT_URL, Url.c_str());
  curl_easy_setopt(C, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(C, CURLOPT_PROXY, "");
  curl_easy_setopt(C, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(C, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  curl_easy_setopt(C, CURLOPT_POST, 1L);
  curl_easy_setopt(C, CURLOPT_POSTFIELDS, Body.data());
  curl_easy_setopt(C, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(Body.size()));
  curl_easy_setopt(C, CURLOPT_HTTPHEADER, Headers);
  curl_easy_setopt(C, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(C, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(C, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(C, CURLOPT_MAXREDIRS, 15L);
  curl_easy_setopt(C, CURLOPT_CONNECTTIMEOUT_MS, 20000L);
  curl_easy_setopt(
      C, CURLOPT_SSLVERSION,
      static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
  curl_easy_setopt(C, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(C, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(C, CURLOPT_CAINFO, TestPki::Get().CaFile.c_str());
  curl_easy_setopt(C, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(C, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(C, CURLOPT_WRITEDATA, &Response);
  const CURLcode Rc = curl_easy_perform(C);
  curl_easy_cleanup(C);
  curl_slist_free_all(Headers);
  if (Rc != CURLE_OK)
    throw std::runtime_error(curl_easy_strerror(Rc));
  return Response;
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

std::vector<std::string> Common(const std::string& ContentType) {
  return {"Connection: keep-alive",
          "Content-Type: " + ContentType,
          "Accept: */*",
          "Accept-Encoding: gzip, deflate, identity",
          "User-Agent: TQuillot v2.0",
          "Expect:"};
}

// --- 2. form posts ---------------------------------------------------------------------------

void BM_FormPosts_Component(benchmark::State& State) {
  auto C = NewClient(true);
  const std::string Url = "https://" + TheWorld().Fake.Host() + "/2/oauth2/token";
  Access::Http(*C)->Request.ContentType = "application/x-www-form-urlencoded";
  for (auto _ : State) {
    for (int I = 0; I < kPosts; ++I) {
      std::string Text = Access::Http(*C)->PostFormText(
          Url, {"grant_type=refresh_token", "client_id=Y2xpZW50LWlk"});
      benchmark::DoNotOptimize(Text);
    }
  }
}

void BM_FormPosts_BareCurl(benchmark::State& State) {
  const std::string Url = "https://" + TheWorld().Fake.Host() + "/2/oauth2/token";
  const auto Headers = Common("application/x-www-form-urlencoded");
  for (auto _ : State) {
    for (int I = 0; I < kPosts; ++I) {
      std::string Text = BarePost(Url, kForm, Headers);
      benchmark::DoNotOptimize(Text);
    }
  }
}

// --- 3. an upload of 5 MB and its tweet ------------------------------------------------------

// Upload(client) uploads the image through one API generation and gives its media id.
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

// The tweet with the uploaded image as the component sends it (same body and headers).
std::string BareTweet(const std::string& Host, const std::string& MediaId) {
  auto J = Common("application/json; charset=utf-8");
  J[3] = "Accept-Encoding: identity";
  J.push_back("Authorization: Bearer bearer-bench");
  return BarePost(
      "https://" + Host + "/2/tweets",
      "{\"text\":\"Hello with a picture\",\"media\":{\"media_ids\":[\"" + MediaId + "\"]}}", J);
}

void BM_UploadAndTweet_BareCurl(benchmark::State& State) {
  const std::string Host = TheWorld().Fake.Host();
  const std::string B = "--------121626031512345";
  for (auto _ : State) {
    // The same multipart body and headers as the component's (its Authorization header too, a
    // fixed one here: the bare side signs nothing).
    std::string Body = "--" + B +
                       "\r\nContent-Disposition: form-data; name=\"media\"; "
                       "filename=\"image.png\"\r\nContent-Type: application/octet-stream\r\n"
                       "Content-Transfer-Encoding: binary\r\n\r\n";
    AppendFileOctets(Body, "image.png");
    Body += "\r\n--" + B + "--\r\n";
    auto H = Common("multipart/form-data; boundary=" + B);
    H.push_back(
        "Authorization: OAuth oauth_consumer_key=\"ck-bench\", oauth_nonce=\"x\", "
        "oauth_signature=\"x\", oauth_signature_method=\"HMAC-SHA1\", "
        "oauth_timestamp=\"1\", oauth_token=\"1-at-bench\", oauth_version=\"1.0\"");
    const std::string Id = BarePost("https://" + Host + "/1.1/media/upload.json", Body, H);
    const std::string Tweet = BareTweet(Host, "710511363345354753");
    benchmark::DoNotOptimize(Id);
    benchmark::DoNotOptimize(Tweet);
  }
}

// --- 7. the same through API 2.0 ----------------------------------------------------------------

void BM_UploadAndTweetV2_Component(benchmark::State& State) {
  UploadAndTweet(State, true, [](TQuillot2& C) {
    bool Failed = false;
    return Access::UploadImage_v2(C, "image_v2.png", Failed);
  });
}

void BM_UploadAndTweetV2_BareCurl(benchmark::State& State) {
  const std::string Host = TheWorld().Fake.Host();
  const std::string B = "--------121626031512345";
  for (auto _ : State) {
    // The same two parts and headers as the component's.
    std::string Body = "--" + B +
                       "\r\nContent-Disposition: form-data; name=\"media\"; "
                       "filename=\"image_v2.png\"\r\nContent-Type: image/png\r\n\r\n";
    AppendFileOctets(Body, "image_v2.png");
    Body += "\r\n--" + B +
            "\r\nContent-Disposition: form-data; name=\"media_category\"\r\n\r\ntweet_image\r\n--" +
            B + "--\r\n";
    auto H = Common("multipart/form-data; boundary=" + B);
    H.push_back("Authorization: Bearer bearer-bench");
    const std::string Id = BarePost("https://" + Host + "/2/media/upload", Body, H);
    const std::string Tweet = BareTweet(Host, "1");
    benchmark::DoNotOptimize(Id);
    benchmark::DoNotOptimize(Tweet);
  }
}

}  // namespace

// bench/run.sh repeats the list with random interleaving, so drifts of a noisy machine fall on
// both sides.
BENCHMARK(BM_FormPosts_Component)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FormPosts_BareCurl)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UploadAndTweet_Component)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_UploadAndTweet_ComponentNoLog)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_UploadAndTweet_BareCurl)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UploadAndTweetV2_Component)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_UploadAndTweetV2_BareCurl)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  TheWorld();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
