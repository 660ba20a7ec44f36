#include "LoopbackListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace quillot2::cli {

namespace {

using TClock = std::chrono::steady_clock;

// A browser sends a request head of a few hundred octets; anything far larger is not one.
constexpr std::size_t kMaxHead = 16 * 1024;
// Connections a browser may hold open at once (it may open some speculatively, sending nothing).
// Past it the oldest is dropped for the new one: idle connections of another local program never
// keep the browser out.
constexpr std::size_t kMaxConnections = 16;
// How long one connection may take to send its request head: a browser sends it at once.
constexpr std::chrono::seconds kHeadTime{5};
constexpr std::chrono::seconds kSendTime{2};

// Text as HTML character data: a message may carry the service's words.
std::string Html(const std::string& Text) {
  std::string Out;
  for (char C : Text) {
    switch (C) {
      case '<':
        Out += "&lt;";
        break;
      case '>':
        Out += "&gt;";
        break;
      case '&':
        Out += "&amp;";
        break;
      case '"':
        Out += "&quot;";
        break;
      default:
        Out += C;
    }
  }
  return Out;
}

std::string Page(const std::string& Title, const std::string& Text) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + Html(Title) +
         "</title></head><body><h1>" + Html(Title) + "</h1><p>" + Html(Text) +
         "</p></body></html>\n";
}

std::string Response(int Status, const char* Reason, const std::string& Body,
                     const char* Extra = "") {
  return "HTTP/1.1 " + std::to_string(Status) + " " + Reason +
         "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
         std::to_string(Body.size()) +
         "\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer\r\nConnection: close\r\n" +
         Extra + "\r\n" + Body;
}

// Sends all of Text within kSendTime; a browser that does not read only loses its page.
void SendAll(int Fd, const std::string& Text) {
  const auto Deadline = TClock::now() + kSendTime;
  std::size_t Sent = 0;
  while (Sent < Text.size()) {
    const ssize_t N = ::send(Fd, Text.data() + Sent, Text.size() - Sent, MSG_NOSIGNAL);
    if (N > 0) {
      Sent += static_cast<std::size_t>(N);
      continue;
    }
    if (N < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
      return;
    const auto Left =
        std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - TClock::now()).count();
    if (Left <= 0)
      return;
    pollfd P{Fd, POLLOUT, 0};
    ::poll(&P, 1, static_cast<int>(Left));
  }
}

bool AllDigits(const std::string& S) {
  return !S.empty() && std::all_of(S.begin(), S.end(), [](char C) { return C >= '0' && C <= '9'; });
}

}  // namespace

bool ParseLoopbackAddress(const std::string& Url, TLoopbackAddress& Address, std::string& Why) {
  std::string Host;
  for (const char* Each : {"127.0.0.1", "localhost", "[::1]"})
    if (Url.rfind(std::string("http://") + Each + ":", 0) == 0)
      Host = Each;
  if (Host.empty()) {
    Why =
        "the redirect address must begin with http://127.0.0.1:<port> or "
        "http://localhost:<port> (a loopback address with a port)";
    return false;
  }
  const std::size_t PortStart = 7 + Host.size() + 1;
  const std::size_t PathStart = Url.find('/', PortStart);
  const std::string PortText = Url.substr(
      PortStart, PathStart == std::string::npos ? std::string::npos : PathStart - PortStart);
  if (!AllDigits(PortText) || PortText.size() > 5 || std::stoi(PortText) < 1 ||
      std::stoi(PortText) > 65535) {
    Why = "the redirect address needs a port from 1 to 65535";
    return false;
  }
  std::string Path = PathStart == std::string::npos ? "/" : Url.substr(PathStart);
  if (Path.find_first_of("?#") != std::string::npos) {
    Why = "the redirect address may hold no query or fragment";
    return false;
  }
  for (unsigned char C : Path) {
    if (C <= ' ' || C >= 0x7F) {
      Why = "the redirect address may hold no spaces, controls or non-ASCII characters";
      return false;
    }
  }
  Address.Host = Host;
  Address.Port = std::stoi(PortText);
  Address.Path = std::move(Path);
  return true;
}

bool QueryMember(const std::string& Target, const std::string& Name, std::string& Value) {
  const std::size_t Question = Target.find('?');
  if (Question == std::string::npos)
    return false;
  std::size_t End = Target.find('#', Question);
  if (End == std::string::npos)
    End = Target.size();
  std::size_t Start = Question + 1;
  while (Start < End) {
    std::size_t Stop = Target.find_first_of("&;", Start);
    if (Stop == std::string::npos || Stop > End)
      Stop = End;
    const std::string Member = Target.substr(Start, Stop - Start);
    const std::size_t Eq = Member.find('=');
    if (Member.substr(0, Eq) == Name) {
      Value = Eq == std::string::npos ? std::string() : Member.substr(Eq + 1);
      return true;
    }
    Start = Stop + 1;
  }
  return false;
}

namespace {

// A listening socket at the loopback address of Family on Port; -1 with errno when it cannot be
// had.
int ListenAt(int Family, int Port) {
  const int Fd = ::socket(Family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (Fd < 0)
    return -1;
  // A port left in TIME_WAIT by the previous sign-in may be taken again; a port another program
  // listens on still fails below.
  const int One = 1;
  ::setsockopt(Fd, SOL_SOCKET, SO_REUSEADDR, &One, sizeof One);
  int Bound = -1;
  if (Family == AF_INET) {
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    A.sin_port = htons(static_cast<std::uint16_t>(Port));
    Bound = ::bind(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A);
  } else {
    ::setsockopt(Fd, IPPROTO_IPV6, IPV6_V6ONLY, &One, sizeof One);
    sockaddr_in6 A{};
    A.sin6_family = AF_INET6;
    A.sin6_addr = in6addr_loopback;
    A.sin6_port = htons(static_cast<std::uint16_t>(Port));
    Bound = ::bind(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A);
  }
  if (Bound != 0 || ::listen(Fd, 16) != 0) {
    const int E = errno;
    ::close(Fd);
    errno = E;
    return -1;
  }
  return Fd;
}

int PortOf(int Fd) {
  sockaddr_storage A{};
  socklen_t Len = sizeof A;
  if (::getsockname(Fd, reinterpret_cast<sockaddr*>(&A), &Len) != 0)
    return 0;
  return ntohs(A.ss_family == AF_INET ? reinterpret_cast<sockaddr_in&>(A).sin_port
                                      : reinterpret_cast<sockaddr_in6&>(A).sin6_port);
}

}  // namespace

TLoopbackListener::TLoopbackListener(int Port, std::string Path, std::string Host)
    : FHost(std::move(Host)), FPath(std::move(Path)) {
  auto Refuse = [&](const std::string& Where, int E) {
    CloseAll();
    throw std::runtime_error("cannot listen on " + Where + ":" + std::to_string(Port) + ": " +
                             std::strerror(E));
  };
  if (FHost != "[::1]") {
    const int Fd = ListenAt(AF_INET, Port);
    if (Fd < 0)
      Refuse("127.0.0.1", errno);
    FListenFds.push_back(Fd);
    FPort = PortOf(Fd);
  }
  if (FHost != "127.0.0.1") {
    const int Fd = ListenAt(AF_INET6, FPort != 0 ? FPort : Port);
    if (Fd >= 0) {
      FListenFds.push_back(Fd);
      if (FPort == 0)
        FPort = PortOf(Fd);
    } else if (FHost == "[::1]" || (errno != EAFNOSUPPORT && errno != EADDRNOTAVAIL)) {
      // A system without IPv6 leaves localhost to 127.0.0.1; a port in use on ::1 is as busy.
      Refuse("[::1]", errno);
    }
  }
}

TLoopbackListener::~TLoopbackListener() {
  if (FAwaitingFd >= 0)
    Reply(false, "Sign-in not finished",
          "tquillot2 ended before the sign-in was complete. Look at the terminal, and start "
          "again with tquillot2 login v2.");
  CloseAll();
}

void TLoopbackListener::CloseListeners() {
  for (int Fd : FListenFds)
    ::close(Fd);
  FListenFds.clear();
}

void TLoopbackListener::CloseAll() {
  for (auto& C : FConnections)
    ::close(C.Fd);
  FConnections.clear();
  CloseListeners();
  if (FAwaitingFd >= 0)
    ::close(FAwaitingFd);
  FAwaitingFd = -1;
}

void TLoopbackListener::Reply(bool SignedIn, const std::string& Title, const std::string& Why) {
  if (FAwaitingFd < 0)
    return;
  SendAll(FAwaitingFd,
          Response(200, "OK",
                   SignedIn ? Page("Signed in",
                                   "tquillot2 has the tokens. You may close this tab and go "
                                   "back to the terminal.")
                            : Page(Title, Why + " You may close this tab.")));
  ::close(FAwaitingFd);
  FAwaitingFd = -1;
}

bool TLoopbackListener::Answer(TConnection& C, const std::string& State, TResult& Result,
                               const std::function<void(const std::string&)>& TurnedAway) {
  const std::size_t LineEnd = C.Head.find("\r\n");
  const std::string Line = C.Head.substr(0, LineEnd);
  const std::size_t Sp1 = Line.find(' ');
  const std::size_t Sp2 = Sp1 == std::string::npos ? Sp1 : Line.find(' ', Sp1 + 1);
  if (Sp2 == std::string::npos) {
    SendAll(C.Fd, Response(400, "Bad Request", Page("Bad request", "This is no HTTP request.")));
    return false;
  }
  const std::string Method = Line.substr(0, Sp1);
  const std::string Target = Line.substr(Sp1 + 1, Sp2 - Sp1 - 1);
  const std::string Path = Target.substr(0, Target.find_first_of("?#"));
  if (Path != FPath) {
    SendAll(C.Fd, Response(404, "Not Found", Page("Not found", "Nothing is served here.")));
    return false;
  }
  if (Method != "GET") {
    SendAll(C.Fd, Response(405, "Method Not Allowed", Page("Method not allowed", "Only GET."),
                           "Allow: GET\r\n"));
    return false;
  }
  std::string Got;
  if (!QueryMember(Target, "state", Got) || Got != State) {
    SendAll(C.Fd, Response(400, "Bad Request",
                           Page("Not the awaited sign-in",
                                "This answer does not belong to the sign-in that tquillot2 is "
                                "waiting for. Nothing was taken.")));
    if (TurnedAway)
      TurnedAway(
          "a request to the redirect address came with a state that does not match this "
          "sign-in; it was turned away and the wait goes on");
    return false;
  }
  // The page waits for the outcome (Reply): the browser shows "Signed in" only when it is so.
  FAwaitingFd = C.Fd;
  C.Fd = -1;
  Result.Outcome = Taken;
  Result.Url = "http://" + FHost + ":" + std::to_string(FPort) + Target;
  return true;
}

TLoopbackListener::TResult TLoopbackListener::Wait(
    const std::string& State, std::chrono::milliseconds Limit, int InterruptFd,
    const std::function<void(const std::string&)>& TurnedAway) {
  TResult Result;
  const auto End = TClock::now() + Limit;
  while (!FListenFds.empty()) {
    const auto Now = TClock::now();
    if (Now >= End) {
      Result.Outcome = TimedOut;
      break;
    }
    // Connections that took too long to send their head are dropped.
    for (auto It = FConnections.begin(); It != FConnections.end();) {
      if (Now >= It->Deadline) {
        ::close(It->Fd);
        It = FConnections.erase(It);
      } else {
        ++It;
      }
    }
    auto Next = End;
    for (const auto& C : FConnections)
      Next = std::min(Next, C.Deadline);

    // The interrupt first, then the listeners, then the connections.
    std::vector<pollfd> Fds;
    Fds.push_back({InterruptFd, POLLIN, 0});
    for (int Fd : FListenFds)
      Fds.push_back({Fd, POLLIN, 0});
    const std::size_t First = Fds.size();
    for (const auto& C : FConnections)
      Fds.push_back({C.Fd, POLLIN, 0});
    const auto Wait = std::chrono::duration_cast<std::chrono::milliseconds>(Next - Now).count() + 1;
    const int N = ::poll(Fds.data(), Fds.size(), static_cast<int>(Wait));
    if (N < 0 && errno != EINTR)
      throw std::runtime_error(std::string("waiting for the browser failed: ") +
                               std::strerror(errno));
    if (InterruptFd >= 0 && (Fds[0].revents & POLLIN)) {
      Result.Outcome = Interrupted;
      break;
    }
    if (N <= 0)
      continue;

    // Read what the connections sent (from the back, so erasing keeps the indexes right).
    bool Done = false;
    for (std::size_t I = FConnections.size(); I-- > 0 && !Done;) {
      if (!(Fds[First + I].revents & (POLLIN | POLLHUP | POLLERR)))
        continue;
      TConnection& C = FConnections[I];
      char Buffer[4096];
      const ssize_t Got = ::recv(C.Fd, Buffer, sizeof Buffer, 0);
      bool Close = Got == 0 || (Got < 0 && errno != EAGAIN && errno != EINTR);
      if (Got > 0) {
        C.Head.append(Buffer, static_cast<std::size_t>(Got));
        if (C.Head.find("\r\n\r\n") != std::string::npos) {
          Done = Answer(C, State, Result, TurnedAway);
          Close = true;
        } else if (C.Head.size() > kMaxHead) {
          SendAll(C.Fd, Response(431, "Request Header Fields Too Large",
                                 Page("Request too large", "The request head is too large.")));
          Close = true;
        }
      }
      if (Close) {
        if (C.Fd >= 0)
          ::close(C.Fd);
        FConnections.erase(FConnections.begin() + static_cast<std::ptrdiff_t>(I));
      }
    }
    if (Done)
      break;

    for (std::size_t L = 0; L < FListenFds.size(); ++L) {
      if (!(Fds[1 + L].revents & POLLIN))
        continue;
      for (;;) {
        const int Fd = ::accept4(FListenFds[L], nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (Fd < 0)
          break;
        if (FConnections.size() >= kMaxConnections) {
          // The oldest has had the longest to send its head; every deadline is as long.
          ::close(FConnections.front().Fd);
          FConnections.erase(FConnections.begin());
        }
        FConnections.push_back({Fd, {}, TClock::now() + kHeadTime});
      }
    }
  }
  // One answer is taken at most: a second redirect finds nobody listening.
  for (auto& C : FConnections)
    ::close(C.Fd);
  FConnections.clear();
  CloseListeners();
  return Result;
}

}  // namespace quillot2::cli
