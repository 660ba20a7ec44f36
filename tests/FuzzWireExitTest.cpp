// The wire harnesses' process may end while the loopback fake still serves a connection (the
// client gave up on it, or the fake is still closing it). The fake and the wired clients must then
// go before OpenSSL's own clean-up at exit: a connection thread of the fake that ends after that
// clean-up keeps the state OpenSSL made for it (its random generators, its error queue), which is
// then freed by no one, and LeakSanitizer reports it when the process ends. In the seed replays
// that happened only when the machine was busy; here the timing is made certain: the fake answers
// after the client has given up, and the process's end waits, after OpenSSL's clean-up, until the
// fake's thread would have ended. The address build runs this with the leak check on; a build
// without it runs the same steps and checks that the process ends normally.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "FuzzWire.h"

using namespace quillot2;
using namespace std::chrono_literals;

int main() {
  // Registered before OpenSSL is set up (the fake sets it up), so it runs after OpenSSL's own
  // clean-up, and the leak check after it.
  std::atexit([] { std::this_thread::sleep_for(3s); });

  TQuillot2* Client = fuzz::NewWiredClient();
  Client->v1_ConsumerKey = "ck";
  Client->v1_ConsumerKeySecret = "cs";
  Client->RequestTimeoutSeconds = 1;
  test::Answer Late = test::Answer::Form("oauth_token=a&oauth_token_secret=b");
  Late.Delay = 2s;  // the client has given up and the process is ending by then
  fuzz::Fake().Queue("/oauth/request_token", Late);
  Client->Authorize_v1();
  if (Client->AuthState_v1() == osInProcess) {
    std::fprintf(stderr, "the late answer was taken in: the client did not give up\n");
    return 1;
  }
  std::printf("the client gave up; the process ends while the fake still serves\n");
  return 0;
}
