// The pieces of tquillot2 that decide what it accepts, in process: the loopback listener (what it
// serves, what it turns away, how its wait ends), the redirect addresses it can serve and the
// browser commands it runs.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "LoopbackListener.h"
#include "SystemBrowser.h"

namespace quillot2::cli {
namespace {

using namespace std::chrono_literals;

int Connect(int Port) {
  const int Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  A.sin_port = htons(static_cast<std::uint16_t>(Port));
  if (::connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0) {
    ::close(Fd);
    return -1;
  }
  return Fd;
}

// Sends Request on a new connection and gives the whole answer ("" when refused).
std::string Exchange(int Port, const std::string& Request) {
  const int Fd = Connect(Port);
  if (Fd < 0)
    return {};
  ::send(Fd, Request.data(), Request.size(), MSG_NOSIGNAL);
  std::string Answer;
  char Buffer[4096];
  ssize_t N;
  while ((N = ::recv(Fd, Buffer, sizeof Buffer, 0)) > 0)
    Answer.append(Buffer, static_cast<std::size_t>(N));
  ::close(Fd);
  return Answer;
}

std::string Get(const std::string& Target) {
  return "GET " + Target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

struct TurnAwayCase {
  const char* Name;
  std::string Request;
  const char* Status;
  bool Noticed = false;  // the user is told (a redirect that is not ours)
};

void PrintTo(const TurnAwayCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class TurnAwayTest : public ::testing::TestWithParam<TurnAwayCase> {};

// Each request that is not the awaited one gets its answer and the wait goes on: the right one
// sent afterwards is still taken.
TEST_P(TurnAwayTest, AnswersAndGoesOnWaiting) {
  TLoopbackListener L(0, "/callback");
  const int Port = L.Port();
  std::vector<std::string> Notices;
  auto Waiting = std::async(std::launch::async, [&] {
    return L.Wait("S7ate", 20s, -1, [&](const std::string& N) { Notices.push_back(N); });
  });
  const std::string Answer = Exchange(Port, GetParam().Request);
  EXPECT_EQ(Answer.rfind(std::string("HTTP/1.1 ") + GetParam().Status, 0), 0u) << Answer;
  auto Taking = std::async(std::launch::async,
                           [&] { return Exchange(Port, Get("/callback?state=S7ate&code=c0de")); });
  const auto Result = Waiting.get();
  L.Reply(true, {}, {});
  const std::string Taken = Taking.get();
  EXPECT_EQ(Taken.rfind("HTTP/1.1 200 OK", 0), 0u) << Taken;
  EXPECT_NE(Taken.find("You may close this tab"), std::string::npos);
  EXPECT_EQ(Result.Outcome, TLoopbackListener::Taken);
  EXPECT_EQ(Result.Url,
            "http://127.0.0.1:" + std::to_string(Port) + "/callback?state=S7ate&code=c0de");
  EXPECT_EQ(Notices.size(), GetParam().Noticed ? 1u : 0u);
  // Taken once: nobody listens any more.
  EXPECT_EQ(Connect(Port), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, TurnAwayTest,
    ::testing::Values(
        TurnAwayCase{"WrongState", Get("/callback?state=other&code=c0de"), "400", true},
        TurnAwayCase{"StateDiffersInCase", Get("/callback?state=s7ate&code=c0de"), "400", true},
        TurnAwayCase{"NoState", Get("/callback?code=c0de"), "400", true},
        TurnAwayCase{"OtherPath", Get("/favicon.ico"), "404"},
        TurnAwayCase{"LongerPath", Get("/callback/x?state=S7ate&code=c0de"), "404"},
        TurnAwayCase{"Post", "POST /callback?state=S7ate HTTP/1.1\r\nContent-Length: 0\r\n\r\n",
                     "405"},
        TurnAwayCase{"NoHttp", "hello\r\n\r\n", "400"},
        // All of it is read before the answer (a head just over the limit), so the close is clean.
        TurnAwayCase{"HugeHead", "GET /callback HTTP/1.1\r\nX: " + std::string(16400 - 27, 'a'),
                     "431"}),
    [](const ::testing::TestParamInfo<TurnAwayCase>& I) { return std::string(I.param.Name); });

TEST(LoopbackListenerTest, AnIdleConnectionDoesNotHoldUpTheRedirect) {
  TLoopbackListener L(0, "/cb");
  auto Waiting = std::async(std::launch::async, [&] { return L.Wait("s", 20s, -1); });
  const int Idle = Connect(L.Port());  // a browser's speculative connection that sends nothing
  ASSERT_GE(Idle, 0);
  const auto Start = std::chrono::steady_clock::now();
  auto Taking =
      std::async(std::launch::async, [&] { return Exchange(L.Port(), Get("/cb?state=s&code=1")); });
  EXPECT_EQ(Waiting.get().Outcome, TLoopbackListener::Taken);
  EXPECT_LT(std::chrono::steady_clock::now() - Start, 5s);
  L.Reply(true, {}, {});
  EXPECT_EQ(Taking.get().rfind("HTTP/1.1 200", 0), 0u);
  ::close(Idle);
}

// Another local program holds more idle connections than a browser would ever open: the
// browser's redirect still gets through, at once.
TEST(LoopbackListenerTest, IdleConnectionsNeverLockTheRedirectOut) {
  TLoopbackListener L(0, "/cb");
  auto Waiting = std::async(std::launch::async, [&] { return L.Wait("s", 20s, -1); });
  std::vector<int> Idle;
  for (int I = 0; I < 24; ++I) {
    Idle.push_back(Connect(L.Port()));
    ASSERT_GE(Idle.back(), 0);
  }
  std::this_thread::sleep_for(200ms);  // all of them taken in by the listener
  auto Taking =
      std::async(std::launch::async, [&] { return Exchange(L.Port(), Get("/cb?state=s&code=1")); });
  EXPECT_EQ(Waiting.get().Outcome, TLoopbackListener::Taken);
  L.Reply(true, {}, {});
  EXPECT_EQ(Taking.get().rfind("HTTP/1.1 200", 0), 0u);
  for (const int Fd : Idle)
    ::close(Fd);
}

TEST(LoopbackListenerTest, TheWaitEndsAtItsLimitOrWhenInterrupted) {
  {
    TLoopbackListener L(0, "/cb");
    const auto Start = std::chrono::steady_clock::now();
    EXPECT_EQ(L.Wait("s", 200ms, -1).Outcome, TLoopbackListener::TimedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - Start, 200ms);
    EXPECT_EQ(Connect(L.Port()), -1);
  }
  {
    TLoopbackListener L(0, "/cb");
    int Pipe[2];
    ASSERT_EQ(::pipe(Pipe), 0);
    std::thread Interrupt([&] {
      std::this_thread::sleep_for(100ms);
      ASSERT_EQ(::write(Pipe[1], "x", 1), 1);
    });
    EXPECT_EQ(L.Wait("s", 20s, Pipe[0]).Outcome, TLoopbackListener::Interrupted);
    Interrupt.join();
    EXPECT_EQ(Connect(L.Port()), -1);
    ::close(Pipe[0]);
    ::close(Pipe[1]);
  }
}

// The browser's page waits for the sign-in's outcome and tells it: "Signed in" only after the
// tokens came; else the terminal's message; and a page even when the program ends without one.
struct PageCase {
  const char* Name;
  int Reply;  // 1 signed in, 0 failed, -1 no reply before the listener goes
  const char* Says;
};
void PrintTo(const PageCase& C, std::ostream* Os) {
  *Os << C.Name;
}
class PageTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(PageTest, TellsTheOutcome) {
  std::future<std::string> Taking;
  {
    TLoopbackListener L(0, "/cb");
    auto Waiting = std::async(std::launch::async, [&] { return L.Wait("s", 20s, -1); });
    Taking = std::async(std::launch::async,
                        [Port = L.Port()] { return Exchange(Port, Get("/cb?state=s&code=1")); });
    ASSERT_EQ(Waiting.get().Outcome, TLoopbackListener::Taken);
    // Nothing is answered before the outcome is known.
    EXPECT_EQ(Taking.wait_for(200ms), std::future_status::timeout);
    if (GetParam().Reply >= 0)
      L.Reply(GetParam().Reply == 1, "Not signed in",
              "the service did not give tokens (HTTP 401 <Unauthorized> & more): check the "
              "client ID and secret");
  }
  const std::string Page = Taking.get();
  EXPECT_EQ(Page.rfind("HTTP/1.1 200 OK", 0), 0u) << Page;
  EXPECT_NE(Page.find(GetParam().Says), std::string::npos) << Page;
  EXPECT_EQ(Page.find("<h1>Signed in"),
            GetParam().Reply == 1 ? Page.find("<h1>") : std::string::npos)
      << Page;
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, PageTest,
    ::testing::Values(PageCase{"SignedIn", 1, "tquillot2 has the tokens"},
                      PageCase{"Refused", 0,
                               "(HTTP 401 &lt;Unauthorized&gt; &amp; more): check the client ID"},
                      PageCase{"NoReply", -1, "ended before the sign-in was complete"}),
    [](const ::testing::TestParamInfo<PageCase>& I) { return std::string(I.param.Name); });

// "localhost" may reach either loopback address; the listener takes the redirect on both, and
// gives it back as registered.
TEST(LoopbackListenerTest, LocalhostIsServedOnBothLoopbackAddresses) {
  TLoopbackListener L(0, "/cb", "localhost");
  const int V6 = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 A{};
  A.sin6_family = AF_INET6;
  A.sin6_addr = in6addr_loopback;
  A.sin6_port = htons(static_cast<std::uint16_t>(L.Port()));
  const bool HasV6 = V6 >= 0 && ::connect(V6, reinterpret_cast<sockaddr*>(&A), sizeof A) == 0;
  if (V6 >= 0)
    ::close(V6);
  const int V4 = Connect(L.Port());
  EXPECT_GE(V4, 0);
  ::close(V4);
  const int Probe = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 Any{};
  Any.sin6_family = AF_INET6;
  Any.sin6_addr = in6addr_loopback;
  const bool SystemHasV6 =
      Probe >= 0 && ::bind(Probe, reinterpret_cast<sockaddr*>(&Any), sizeof Any) == 0;
  if (Probe >= 0)
    ::close(Probe);
  EXPECT_EQ(HasV6, SystemHasV6);

  auto Waiting = std::async(std::launch::async, [&] { return L.Wait("s", 20s, -1); });
  auto Taking =
      std::async(std::launch::async, [&] { return Exchange(L.Port(), Get("/cb?state=s&code=1")); });
  const auto Result = Waiting.get();
  L.Reply(true, {}, {});
  EXPECT_EQ(Result.Url, "http://localhost:" + std::to_string(L.Port()) + "/cb?state=s&code=1");
  EXPECT_EQ(Taking.get().rfind("HTTP/1.1 200", 0), 0u);
}

TEST(LoopbackListenerTest, ListensOnTheLoopbackAddressOnlyAndReportsABusyPort) {
  TLoopbackListener L(0, "/cb");
  sockaddr_in A{};
  socklen_t Len = sizeof A;
  // Another program on the same port fails with the system's reason.
  try {
    TLoopbackListener Second(L.Port(), "/cb");
    ADD_FAILURE() << "a second listener on the same port";
  } catch (const std::runtime_error& E) {
    EXPECT_NE(std::string(E.what()).find("Address already in use"), std::string::npos) << E.what();
  }
  // Not reachable on another local address of the machine (0.0.0.0 would be).
  const int Fd = ::socket(AF_INET, SOCK_STREAM, 0);
  A.sin_family = AF_INET;
  A.sin_port = htons(static_cast<std::uint16_t>(L.Port()));
  ::inet_pton(AF_INET, "127.0.0.2", &A.sin_addr);
  EXPECT_NE(::connect(Fd, reinterpret_cast<sockaddr*>(&A), Len), 0);
  ::close(Fd);
}

struct AddressCase {
  const char* Url;
  bool Ok;
  int Port;
  const char* Path;
};

TEST(LoopbackAddressTest, OnlyLoopbackHttpWithAPort) {
  const AddressCase Cases[] = {
      {"http://127.0.0.1:8080/callback", true, 8080, "/callback"},
      {"http://127.0.0.1:1", true, 1, "/"},
      {"http://127.0.0.1:65535/a/b", true, 65535, "/a/b"},
      {"http://127.0.0.1/callback", false, 0, ""},
      {"http://127.0.0.1:0/callback", false, 0, ""},
      {"http://127.0.0.1:65536/callback", false, 0, ""},
      {"http://127.0.0.1:80x/callback", false, 0, ""},
      {"https://127.0.0.1:8080/callback", false, 0, ""},
      {"http://localhost:8080/callback", true, 8080, "/callback"},
      {"http://[::1]:8080/cb", true, 8080, "/cb"},
      {"http://localhost/callback", false, 0, ""},
      {"http://localhost.evil:8080/callback", false, 0, ""},
      {"http://[::2]:8080/cb", false, 0, ""},
      {"http://127.0.0.1.evil:8080/callback", false, 0, ""},
      {"http://127.0.0.1:8080/callback?x=1", false, 0, ""},
      {"http://127.0.0.1:8080/call back", false, 0, ""},
      {"", false, 0, ""},
  };
  for (const auto& C : Cases) {
    TLoopbackAddress A;
    std::string Why;
    EXPECT_EQ(ParseLoopbackAddress(C.Url, A, Why), C.Ok) << C.Url;
    if (C.Ok) {
      EXPECT_EQ(A.Port, C.Port) << C.Url;
      EXPECT_EQ(A.Path, C.Path) << C.Url;
    } else {
      EXPECT_FALSE(Why.empty()) << C.Url;
    }
  }
}

TEST(BrowserCommandsTest, BrowserVariableConventionWithoutAShell) {
  const std::string Url = "https://x/a?b=1&c=$(rm -rf ~);d";
  using Commands = std::vector<std::vector<std::string>>;
  EXPECT_EQ(BrowserCommands(nullptr, true, Url), (Commands{{"xdg-open", Url}}));
  EXPECT_EQ(BrowserCommands("", true, Url), (Commands{{"xdg-open", Url}}));
  EXPECT_EQ(BrowserCommands(nullptr, false, Url), Commands{});
  EXPECT_EQ(BrowserCommands("firefox", false, Url), (Commands{{"firefox", Url}}));
  EXPECT_EQ(BrowserCommands("w3m -o x:lynx %s", false, Url),
            (Commands{{"w3m", "-o", "x", Url}, {"lynx", Url}}));
  EXPECT_EQ(BrowserCommands("open --url=%s --pct=100%%", true, Url),
            (Commands{{"open", "--url=" + Url, "--pct=100%"}}));
}

}  // namespace
}  // namespace quillot2::cli
