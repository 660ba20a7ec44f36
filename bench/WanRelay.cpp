/*
 * Relays loopback TCP connections while timing their octets as a slower path would. The acceptor
 * thread pairs each client with an upstream socket and starts two Pump threads, one a direction,
 * each with its own queue, window and link clock. Data goes from recv into a queue, stamped with a
 * due time, and is written out once that has passed. The relay's destructor sets FStop, which
 * these loops poll, and then joins the threads.
 */
#include "WanRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>

namespace quillot2::bench {

namespace {

using TClock = std::chrono::steady_clock;

void NoDelay(int Fd) {
  int One = 1;
  ::setsockopt(Fd, IPPROTO_TCP, TCP_NODELAY, &One, sizeof One);
}

bool WriteAll(int Fd, const char* Data, std::size_t Size) {
  while (Size > 0) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE, which
    // by default would end the process.
    const ssize_t N = ::send(Fd, Data, Size, MSG_NOSIGNAL);
    if (N < 0 && errno == EINTR)
      continue;
    if (N <= 0)
      return false;
    Data += N;
    Size -= static_cast<std::size_t>(N);
  }
  return true;
}

}  // namespace

struct TWanRelay::TConn {
  int Client = -1;
  int Server = -1;
  std::atomic<int> Ended{0};
  std::thread Up, Down;
  // Joins both threads before closing, since Pump uses the descriptors until it returns and a
  // closed number could be given to another socket.
  ~TConn() {
    if (Up.joinable())
      Up.join();
    if (Down.joinable())
      Down.join();
    ::close(Client);
    ::close(Server);
  }
};

TWanRelay::TWanRelay(int Upstream, TWanLink Link) : FUpstream(Upstream), FLink(Link) {
  FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t Len = sizeof A;
  if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0 ||
      ::listen(FListen, 64) != 0 ||
      ::getsockname(FListen, reinterpret_cast<sockaddr*>(&A), &Len) != 0)
    throw std::runtime_error("the relay cannot listen on 127.0.0.1");
  FPort = ntohs(A.sin_port);
  FAcceptor = std::thread([this] { Accept(); });
}

TWanRelay::~TWanRelay() {
  FStop.store(true);
  // With the acceptor gone, nothing more is added to FConns; the shutdowns below then wake a Pump
  // blocked in send, so the joins can finish.
  FAcceptor.join();
  std::lock_guard<std::mutex> L(FLock);
  for (auto& C : FConns) {
    ::shutdown(C->Client, SHUT_RDWR);
    ::shutdown(C->Server, SHUT_RDWR);
  }
  FConns.clear();  // joins
  ::close(FListen);
}

void TWanRelay::Accept() {
  while (!FStop.load()) {
    pollfd P{FListen, POLLIN, 0};
    if (::poll(&P, 1, 20) <= 0)
      continue;
    const int Fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (Fd < 0)
      continue;
    // Taken before the upstream connect, so the time that takes counts towards the emulated
    // handshake's round trip.
    const TClock::time_point At = TClock::now();
    const int Up = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    A.sin_port = htons(static_cast<std::uint16_t>(FUpstream));
    if (Up < 0 || ::connect(Up, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0) {
      ::close(Fd);
      if (Up >= 0)
        ::close(Up);
      continue;
    }
    NoDelay(Fd);
    NoDelay(Up);
    FConnections.fetch_add(1);
    auto C = std::make_unique<TConn>();
    C->Client = Fd;
    C->Server = Up;
    // The threads keep this reference; moving the unique_ptr into the list leaves the TConn itself
    // where it is.
    TConn& Ref = *C;
    // The client's first octets (its TLS hello) leave when its handshake is through: one round
    // trip after the SYN.
    Ref.Up =
        std::thread([this, &Ref, At] { Pump(Ref, Ref.Client, Ref.Server, At + FLink.RoundTrip); });
    Ref.Down = std::thread([this, &Ref, At] { Pump(Ref, Ref.Server, Ref.Client, At); });
    std::lock_guard<std::mutex> L(FLock);
    FConns.push_back(std::move(C));
  }
}

// One direction of a connection: what In sends reaches Out across the emulated path.
void TWanRelay::Pump(TConn& C, int In, int Out, TClock::time_point NotBefore) {
  struct TPiece {
    TClock::time_point Due;  // when its last octet arrives at the far end
    std::string Data;
  };
  struct TAck {
    TClock::time_point At;
    std::size_t Octets;
  };
  std::deque<TPiece> OnTheWay;
  std::deque<TAck> Acks;
  const auto OneWay = FLink.RoundTrip / 2;
  // Nanoseconds an octet occupies the link: 8e9 / 100e6 = 80 at the default rate.
  const double NsPerOctet = 8e9 / FLink.BitsPerSecond;
  double Window = static_cast<double>(FLink.InitialWindow * FLink.SegmentOctets);
  std::size_t InFlight = 0;
  TClock::time_point LinkFree = NotBefore;  // when the link has sent what it took in so far
  bool InOpen = true;
  std::string Buf(256 * 1024, '\0');

  while (!FStop.load()) {
    const TClock::time_point Now = TClock::now();
    // Acknowledgements grow the window (slow start: by every octet acknowledged).
    while (!Acks.empty() && Acks.front().At <= Now) {
      InFlight -= Acks.front().Octets;
      Window += static_cast<double>(Acks.front().Octets);
      Acks.pop_front();
    }
    bool Broken = false;
    while (!OnTheWay.empty() && OnTheWay.front().Due <= Now) {
      if (!WriteAll(Out, OnTheWay.front().Data.data(), OnTheWay.front().Data.size())) {
        Broken = true;
        break;
      }
      OnTheWay.pop_front();
    }
    if (Broken) {
      // The far end is gone: so is the connection, both ways.
      ::shutdown(In, SHUT_RDWR);
      ::shutdown(Out, SHUT_RDWR);
      break;
    }
    // An ended input closes the output only when the queued pieces have been delivered, and then
    // only its sending side, so the other direction can go on.
    if (!InOpen && OnTheWay.empty()) {
      ::shutdown(Out, SHUT_WR);
      break;
    }
    const std::size_t Room =
        Window > static_cast<double>(InFlight) ? static_cast<std::size_t>(Window) - InFlight : 0;
    // The next thing to happen: an arrival or an acknowledgement (at most 20 ms away, for Stop).
    TClock::time_point Next = Now + std::chrono::milliseconds(20);
    if (!OnTheWay.empty())
      Next = std::min(Next, OnTheWay.front().Due);
    if (!Acks.empty())
      Next = std::min(Next, Acks.front().At);
    const auto WaitNs = std::max<std::int64_t>(
        0, std::chrono::duration_cast<std::chrono::nanoseconds>(Next - Now).count());
    const timespec Wait{static_cast<time_t>(WaitNs / 1000000000),
                        static_cast<long>(WaitNs % 1000000000)};
    // A full window takes nothing in (a negative descriptor is not watched, not even for a
    // hang-up).
    const bool Taking = InOpen && Room > 0;
    pollfd P{Taking ? In : -1, POLLIN, 0};
    const int Ready = ::ppoll(&P, 1, &Wait, nullptr);
    if (!Taking || Ready <= 0 || !(P.revents & (POLLIN | POLLHUP | POLLERR)))
      continue;
    const ssize_t N = ::recv(In, Buf.data(), std::min(Room, Buf.size()), 0);
    if (N < 0 && errno == EINTR)
      continue;
    if (N <= 0) {
      // End of stream and a receive error are treated alike: reading stops, while the loop goes on
      // to deliver what is queued.
      InOpen = false;
      continue;
    }
    const TClock::time_point Taken = TClock::now();
    // With the defaults and an idle link, 14480 octets (10 segments of 1448) take 1.1584 ms to
    // send, arrive 10 ms later at 11.1584 ms and are acknowledged at 21.1584 ms, which raises the
    // window to 28960. A piece taken in while the link is still busy starts at LinkFree instead,
    // behind the earlier ones.
    const TClock::time_point Start = std::max(Taken, LinkFree);
    LinkFree = Start + std::chrono::nanoseconds(static_cast<std::int64_t>(NsPerOctet * N));
    OnTheWay.push_back({LinkFree + OneWay, Buf.substr(0, static_cast<std::size_t>(N))});
    Acks.push_back({LinkFree + FLink.RoundTrip, static_cast<std::size_t>(N)});
    InFlight += static_cast<std::size_t>(N);
  }
  C.Ended.fetch_add(1);
}

}  // namespace quillot2::bench
