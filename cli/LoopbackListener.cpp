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

std::string Page(const char* Title, const char* Text) {
  return std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>") + Title +
         "</title></head><body><h1>" + Title + "</h1><p>" + Text + "</p></body></html>\n";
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
  static const std::string kPrefix = "http://127.0.0.1:";
  if (Url.compare(0, kPrefix.size(), kPrefix) != 0) {
    Why =
        "the redirect address must begin with http://127.0.0.1:<port> (the loopback address "
        "with a port)";
    return false;
  }
  const std::size_t PathStart = Url.find('/', kPrefix.size());
  const std::string PortText =
      Url.substr(kPrefix.size(),
                 PathStart == std::string::npos ? std::string::npos : PathStart - kPrefix.size());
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

TLoopbackListener::TLoopbackListener(int Port, std::string Path) : FPath(std::move(Path)) {
  FListenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (FListenFd < 0)
    throw std::runtime_error(std::string("cannot open a socket: ") + std::strerror(errno));
  // A port left in TIME_WAIT by the previous sign-in may be taken again; a port another program
  // listens on still fails below.
  const int One = 1;
  ::setsockopt(FListenFd, SOL_SOCKET, SO_REUSEADDR, &One, sizeof One);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  A.sin_port = htons(static_cast<std::uint16_t>(Port));
  socklen_t Len = sizeof A;
  if (::bind(FListenFd, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0 ||
      ::listen(FListenFd, 16) != 0 ||
      ::getsockname(FListenFd, reinterpret_cast<sockaddr*>(&A), &Len) != 0) {
    const int E = errno;
    ::close(FListenFd);
    FListenFd = -1;
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(Port) + ": " +
                             std::strerror(E));
  }
  FPort = ntohs(A.sin_port);
}

TLoopbackListener::~TLoopbackListener() {
  CloseAll();
}

void TLoopbackListener::CloseAll() {
  for (auto& C : FConnections)
    ::close(C.Fd);
  FConnections.clear();
  if (FListenFd >= 0)
    ::close(FListenFd);
  FListenFd = -1;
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
  std::string Unused;
  const bool Refused = QueryMember(Target, "error", Unused);
  SendAll(C.Fd, Response(200, "OK",
                         Refused ? Page("Sign-in refused",
                                        "The service did not authorize the application. You may "
                                        "close this tab; tquillot2 tells the details.")
                                 : Page("Signed in",
                                        "tquillot2 has the answer of the service. You may close "
                                        "this tab and go back to the terminal.")));
  Result.Outcome = Taken;
  Result.Url = "http://127.0.0.1:" + std::to_string(FPort) + Target;
  return true;
}

TLoopbackListener::TResult TLoopbackListener::Wait(
    const std::string& State, std::chrono::milliseconds Limit, int InterruptFd,
    const std::function<void(const std::string&)>& TurnedAway) {
  TResult Result;
  const auto End = TClock::now() + Limit;
  while (FListenFd >= 0) {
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

    std::vector<pollfd> Fds;
    Fds.push_back({FListenFd, POLLIN, 0});
    Fds.push_back({InterruptFd, POLLIN, 0});
    for (const auto& C : FConnections)
      Fds.push_back({C.Fd, POLLIN, 0});
    const auto Wait = std::chrono::duration_cast<std::chrono::milliseconds>(Next - Now).count() + 1;
    const int N = ::poll(Fds.data(), Fds.size(), static_cast<int>(Wait));
    if (N < 0 && errno != EINTR)
      throw std::runtime_error(std::string("waiting for the browser failed: ") +
                               std::strerror(errno));
    if (InterruptFd >= 0 && (Fds[1].revents & POLLIN)) {
      Result.Outcome = Interrupted;
      break;
    }
    if (N <= 0)
      continue;

    // Read what the connections sent (from the back, so erasing keeps the indexes right).
    bool Done = false;
    for (std::size_t I = FConnections.size(); I-- > 0 && !Done;) {
      if (!(Fds[I + 2].revents & (POLLIN | POLLHUP | POLLERR)))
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
        ::close(C.Fd);
        FConnections.erase(FConnections.begin() + static_cast<std::ptrdiff_t>(I));
      }
    }
    if (Done)
      break;

    if (Fds[0].revents & POLLIN) {
      for (;;) {
        const int Fd = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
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
  CloseAll();
  return Result;
}

}  // namespace quillot2::cli
