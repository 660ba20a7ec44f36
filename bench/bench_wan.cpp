// Posts across an emulated wide-area network (WanRelay.h: a delay each way, a bandwidth cap and
// TCP's slow start, in front of the loopback fake), through a running client against bare libcurl
// sending the same requests on one kept connection a post, in the same run:
//  - a post request with four images of 2 MiB, an alt text on the first and a reply (six
//    requests);
//  - a post with a 100 MB MP4 video (initialize, 25 appends of 4 MiB, finalize, the tweet);
//  - a thread of 10 posts, each a reply to the one before (the host holds the connection across
//    them, as tquillot2 thread does).
// on two networks: 20 ms round trip at 100 Mbit/s, and 100 ms at 20 Mbit/s. Each round sends the
// post from both sides (which one goes first alternates); the figures are the medians of the
// rounds, with the connections each side opened for one post.
//
// Usage: bench_wan [rounds, default 3] [rounds of the video, default 1]
// Prints one line a post and network: "wan NETWORK POST component_ms bare_ms component_connections
// bare_connections".
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "BareCurl.h"
#include "BenchMedia.h"
#include "FakeService.h"
#include "TQuillot2ClassUnit.h"
#include "TempFiles.h"
#include "TestAccess.h"
#include "WanRelay.h"

using namespace quillot2;
using namespace quillot2::test;
using namespace quillot2::bench;

namespace {

using TClock = std::chrono::steady_clock;

const std::string kMediaId = "1880028106020515840";
const std::string kBearer = "bearer-bench";
const std::string kTweetId = "1445880548472328192";
const std::string kBoundary = "--------121626031512345";
constexpr std::size_t kVideoSize = std::size_t{100} << 20;
constexpr std::size_t kSegment = std::size_t{4} << 20;
constexpr int kThreadPosts = 10;

// The fake (keeping connections, as the service's servers do) with the answers of the media and
// tweet endpoints, and the files, in a folder of the run's own.
struct TWorld {
  ScopedWorkDir Dir;
  FakeService Fake{FakeOptions{FakeOptions::Good, false, true}};
  TWorld() {
    const std::string Media = "{\"data\":{\"id\":\"" + kMediaId + "\",\"media_key\":\"3_" +
                              kMediaId + "\",\"expires_after_secs\":86400}}";
    Fake.On("/2/tweets", [](const RawRequest&) {
      return Answer::Json("{\"data\":{\"id\":\"" + kTweetId + "\",\"text\":\"Hello\"}}", 201);
    });
    for (const std::string& Path :
         {std::string("/2/media/upload"), std::string("/2/media/upload/initialize"),
          "/2/media/upload/" + kMediaId + "/finalize"})
      Fake.On(Path, [Media](const RawRequest&) { return Answer::Json(Media); });
    Fake.On("/2/media/upload/" + kMediaId + "/append", [](const RawRequest&) {
      return Answer::Json(R"({"data":{"expires_at":1781600000}})");
    });
    Fake.On("/2/media/metadata", [](const RawRequest&) {
      return Answer::Json("{\"data\":{\"id\":\"" + kMediaId + "\"}}");
    });
    WriteMedia("video.mp4", std::string("\0\0\0\x20", 4) + "ftypisom", kVideoSize);
    for (const TPhoto& P : kPhotos)
      WriteMedia(P.Name, P.Magic, kPhotoSize);
  }
};

// A client signed in with API 2.0 as a host holds it, its deliveries run on the calling thread.
class TComponent {
 public:
  explicit TComponent(const std::string& Host) {
    Client.ApiHost = Host;
    Client.CaFile = TestPki::Get().CaFile;
    Client.v2_Scopes = "tweet.read tweet.write users.read offline.access media.write";
    Client.v2_BearerToken = kBearer;
    Client.v2_RefreshToken = "refresh-bench";
    Client.v2_AuthState = osAuthorized;
    Client.v2_RefreshedAt = TQuillot2TestAccess::NowLocal(Client);
    Client.RunOnMainThread = [this](std::function<void()> Work) {
      {
        std::lock_guard<std::mutex> L(FMutex);
        FWork.push_back(std::move(Work));
      }
      FCv.notify_one();
    };
  }
  std::string Post(const TPostRequest& Request) {
    std::string Answer;
    Client.PostTweet(Request, [&Answer](const std::string& A) { Answer = A; });
    while (Client.Busy()) {
      std::vector<std::function<void()>> Now;
      {
        std::unique_lock<std::mutex> L(FMutex);
        FCv.wait(L, [&] { return !FWork.empty(); });
        Now.swap(FWork);
      }
      for (auto& W : Now)
        W();
    }
    if (Answer.empty())
      throw std::runtime_error("the component's post failed: " + Client.LastError());
    return Answer;
  }
  TQuillot2 Client;

 private:
  std::mutex FMutex;
  std::condition_variable FCv;
  std::vector<std::function<void()>> FWork;
};

std::string PartHead(const std::string& Name, const std::string& FileName,
                     const std::string& Type) {
  return "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + Name + "\"" +
         (FileName.empty() ? "" : "; filename=\"" + FileName + "\"") + "\r\n" +
         (Type.empty() ? "" : "Content-Type: " + Type + "\r\n") + "\r\n";
}

std::vector<std::string> Headers(const std::string& Type, const char* Encodings = nullptr) {
  return ComponentHeaders(Type, Encodings ? Encodings : "gzip, deflate, identity",
                          "Bearer " + kBearer);
}

std::string TweetJson(const std::string& Text, const std::string& Media, const std::string& Reply) {
  std::string Body = "{\"text\":\"" + Text + "\"";
  if (!Media.empty())
    Body += ",\"media\":{\"media_ids\":[" + Media + "]}";
  if (!Reply.empty())
    Body += ",\"reply\":{\"in_reply_to_tweet_id\":\"" + Reply + "\"}";
  return Body + "}";
}

// --- the three posts, from each side ------------------------------------------------------------

struct TSides {
  std::function<void(TComponent&)> Component;
  std::function<void(TBareCurl&, const std::string& Base)> Bare;
};

TSides FourPhotos() {
  TSides S;
  S.Component = [](TComponent& C) {
    TPostRequest R{"", {}, kReplyTo, ""};
    for (const TPhoto& P : kPhotos)
      R.Media.push_back({P.Name, R.Media.empty() ? kAltText : ""});
    C.Post(R);
  };
  S.Bare = [](TBareCurl& Bare, const std::string& Base) {
    const std::string Tail =
        "\r\n" + PartHead("media_category", "", "") + "tweet_image\r\n--" + kBoundary + "--\r\n";
    std::string Ids;
    for (const TPhoto& P : kPhotos) {
      Bare.PostStreamed(Base + "/2/media/upload", PartHead("media", P.Name, P.Type), P.Name, 0,
                        kPhotoSize, Tail, Headers("multipart/form-data; boundary=" + kBoundary));
      if (Ids.empty())
        Bare.Post(Base + "/2/media/metadata",
                  "{\"id\":\"" + kMediaId + "\",\"metadata\":{\"alt_text\":{\"text\":\"" +
                      kAltText + "\"}}}",
                  Headers("application/json"));
      Ids += (Ids.empty() ? "\"" : ",\"") + kMediaId + "\"";
    }
    Bare.Post(Base + "/2/tweets", TweetJson("", Ids, kReplyTo),
              Headers("application/json; charset=utf-8", "deflate, gzip, identity"));
  };
  return S;
}

TSides Video() {
  TSides S;
  S.Component = [](TComponent& C) { C.Post({"Hello", {{"video.mp4", ""}}, "", ""}); };
  S.Bare = [](TBareCurl& Bare, const std::string& Base) {
    const std::string Upload = Base + "/2/media/upload";
    Bare.Post(Upload + "/initialize",
              "{\"media_type\":\"video/mp4\",\"total_bytes\":" + std::to_string(kVideoSize) +
                  ",\"media_category\":\"tweet_video\"}",
              Headers("application/json"));
    const std::string Head = PartHead("media", "video.mp4", "application/octet-stream");
    for (std::size_t Off = 0, Index = 0; Off < kVideoSize; Off += kSegment, ++Index)
      Bare.PostStreamed(Upload + "/" + kMediaId + "/append", Head, "video.mp4",
                        static_cast<long>(Off), std::min(kSegment, kVideoSize - Off),
                        "\r\n" + PartHead("segment_index", "", "") + std::to_string(Index) +
                            "\r\n--" + kBoundary + "--\r\n",
                        Headers("multipart/form-data; boundary=" + kBoundary));
    Bare.Post(Upload + "/" + kMediaId + "/finalize", "", Headers(""));
    Bare.Post(Base + "/2/tweets", TweetJson("Hello", "\"" + kMediaId + "\"", ""),
              Headers("application/json; charset=utf-8", "deflate, gzip, identity"));
  };
  return S;
}

TSides Thread() {
  TSides S;
  S.Component = [](TComponent& C) {
    C.Client.HoldConnection();
    std::string Previous;
    for (int I = 0; I < kThreadPosts; ++I) {
      C.Post({"post " + std::to_string(I), {}, Previous, ""});
      Previous = kTweetId;
    }
    C.Client.ReleaseConnection();
  };
  S.Bare = [](TBareCurl& Bare, const std::string& Base) {
    std::string Previous;
    for (int I = 0; I < kThreadPosts; ++I) {
      Bare.Post(Base + "/2/tweets", TweetJson("post " + std::to_string(I), "", Previous),
                Headers("application/json; charset=utf-8", "deflate, gzip, identity"));
      Previous = kTweetId;
    }
  };
  return S;
}

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  const std::size_t N = V.size();
  return N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
}

double Ms(TClock::duration D) {
  return std::chrono::duration<double, std::milli>(D).count();
}

}  // namespace

int main(int Argc, char** Argv) {
  const int Rounds = Argc > 1 ? std::max(1, std::atoi(Argv[1])) : 3;
  const int VideoRounds = Argc > 2 ? std::max(1, std::atoi(Argv[2])) : 1;
  try {
    TWorld W;
    struct TNetwork {
      const char* Name;
      int RoundTripMs;
      double Mbit;
    };
    struct TPost {
      const char* Name;
      TSides Sides;
      int Rounds;
    };
    const TPost Posts[] = {{"four-images", FourPhotos(), Rounds},
                           {"video-100MB", Video(), VideoRounds},
                           {"thread-of-10", Thread(), Rounds}};
    for (const TNetwork N :
         {TNetwork{"20ms-100Mbit", 20, 100}, TNetwork{"100ms-20Mbit", 100, 20}}) {
      TWanLink Link;
      Link.RoundTrip = std::chrono::milliseconds(N.RoundTripMs);
      Link.BitsPerSecond = N.Mbit * 1e6;
      TWanRelay Relay(W.Fake.Port(), Link);
      const std::string Host = "127.0.0.1:" + std::to_string(Relay.Port());
      // A running client and a bare handle, made before anything is timed.
      TComponent Component(Host);
      TBareCurl Bare(TBareCurl::KeepAlive, TestPki::Get().CaFile);
      for (const TPost& P : Posts) {
        std::vector<double> Ours, Theirs;
        int OurConnections = 0, TheirConnections = 0;
        auto RunOurs = [&] {
          const int Before = Relay.Connections();
          const TClock::time_point T0 = TClock::now();
          P.Sides.Component(Component);
          Ours.push_back(Ms(TClock::now() - T0));
          OurConnections = Relay.Connections() - Before;
        };
        auto RunTheirs = [&] {
          const int Before = Relay.Connections();
          const TClock::time_point T0 = TClock::now();
          Bare.NewConnection();
          P.Sides.Bare(Bare, "https://" + Host);
          Theirs.push_back(Ms(TClock::now() - T0));
          TheirConnections = Relay.Connections() - Before;
        };
        for (int R = 0; R < P.Rounds; ++R) {
          if (R % 2 == 0) {
            RunOurs();
            RunTheirs();
          } else {
            RunTheirs();
            RunOurs();
          }
          W.Fake.ClearRequests();
        }
        std::printf("wan %s %s %.0f %.0f %d %d\n", N.Name, P.Name, Median(Ours), Median(Theirs),
                    OurConnections, TheirConnections);
        std::fflush(stdout);
      }
    }
  } catch (const std::exception& E) {
    std::fprintf(stderr, "bench_wan: %s\n", E.what());
    return 1;
  }
  return 0;
}
