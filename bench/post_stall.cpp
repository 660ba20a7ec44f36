// Target 5: while a post with a 5 MB image runs against a fake that answers slowly (refresh,
// upload and tweet each 1.5 s late, the upload answer sent in small pieces), the main thread's
// event loop never stalls longer than 50 ms. A 1 ms timer measures the longest gap between its
// ticks on the main thread, first while nothing runs (the machine's own baseline, same length),
// then from PostTweet until the result callback ran. The hand-off is the program's own: a queued
// invocation on the main thread.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "FakeService.h"
#include "TQuillot2ClassUnit.h"
#include "TestAccess.h"

using namespace quillot2;
using namespace quillot2::test;

namespace {

// Runs the event loop until Done() holds, with a 1 ms timer; gives the longest gap in ms.
double LongestGap(QCoreApplication& App, const std::function<bool()>& Done) {
  QElapsedTimer Clock;
  Clock.start();
  qint64 Last = Clock.nsecsElapsed(), Worst = 0;
  QTimer Tick;
  Tick.setTimerType(Qt::PreciseTimer);
  Tick.setInterval(1);
  QObject::connect(&Tick, &QTimer::timeout, [&] {
    const qint64 Now = Clock.nsecsElapsed();
    Worst = std::max(Worst, Now - Last);
    Last = Now;
    if (Done())
      App.quit();
  });
  Tick.start();
  App.exec();
  return static_cast<double>(Worst) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication App(argc, argv);
  ScopedWorkDir Dir;
  FakeService Fake;
  const auto Slow = [](std::string Body) {
    return [Body](const RawRequest&) {
      Answer A = Answer::Json(Body);
      A.Delay = std::chrono::milliseconds(1500);
      A.ChunkSize = 16;
      A.ChunkPause = std::chrono::milliseconds(20);
      return A;
    };
  };
  Fake.On("/2/oauth2/token",
          Slow("{\"token_type\":\"bearer\",\"expires_in\":7200,"
               "\"access_token\":\"newBearer\",\"refresh_token\":\"newRefresh\"}"));
  Fake.On("/1.1/media/upload.json", Slow("{\"media_id_string\":\"710511363345354753\"}"));
  Fake.On("/2/tweets", Slow("{\"data\":{\"id\":\"1445880548472328192\",\"text\":\"slow\"}}"));
  {
    std::string Image(5u << 20, '\0');
    for (std::size_t I = 0; I < Image.size(); ++I)
      Image[I] = static_cast<char>((I * 2654435761u) >> 13);
    std::ofstream("image.png", std::ios::binary) << Image;
  }

  TQuillot2 C;
  C.ApiHost = C.UploadHost = Fake.Host();
  C.CaFile = TestPki::Get().CaFile;
  TQuillot2TestAccess::ResetHttp(C);
  C.v1_ConsumerKey = "ck";
  C.v1_ConsumerKeySecret = "cs";
  C.v1_OAuthtoken = C.v1_AccessToken = "1-at";
  C.v1_OAuthtokenSecret = C.v1_AccessTokenSecret = "as";
  C.v1_AuthState = osAuthorized;
  C.v2_ClientID = "id";
  C.v2_ClientSecret = "secret";
  C.v2_RefreshToken = "refresh";
  C.v2_BearerToken = "bearer";
  C.v2_RefreshedAt = 0;  // old: the post refreshes first
  C.RunOnMainThread = [&App](std::function<void()> Work) {
    QMetaObject::invokeMethod(&App, std::move(Work), Qt::QueuedConnection);
  };

  // The post.
  bool Delivered = false;
  std::string Result;
  QElapsedTimer PostClock;
  PostClock.start();
  QTimer::singleShot(0, [&] {
    C.PostTweet("slow", "image.png", [&](const std::string& R) {
      Result = R;
      Delivered = true;
    });
  });
  const double PostGap = LongestGap(App, [&] { return Delivered; });
  const qint64 PostMs = PostClock.elapsed();

  // The baseline: the same loop, as long, with nothing running.
  QElapsedTimer IdleClock;
  IdleClock.start();
  const double IdleGap = LongestGap(App, [&] { return IdleClock.elapsed() >= PostMs; });

  std::printf("post_ms %lld\nresult_ok %d\nrequests %zu\nstall_ms %.2f\nidle_stall_ms %.2f\n",
              static_cast<long long>(PostMs),
              Result.find("1445880548472328192") != std::string::npos, Fake.RequestCount(), PostGap,
              IdleGap);
  return 0;
}
