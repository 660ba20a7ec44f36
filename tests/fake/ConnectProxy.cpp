// The tests' CONNECT proxy. One thread accepts, one thread serves each connection; every wait is
// a poll of at most 50 ms that looks at the stop flag, so the destructor ends them all at once.
#include "ConnectProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace quillot2::test {

namespace {

constexpr std::size_t kMaxHead = 16384;

std::string Base64(const std::string& In) {
  std::string Out(4 * ((In.size() + 2) / 3), '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(Out.data()),
                  reinterpret_cast<const unsigned char*>(In.data()), static_cast<int>(In.size()));
  return Out;
}

void SendAll(int Fd, const std::string& Text) {
  std::size_t Sent = 0;
  while (Sent < Text.size()) {
    const ssize_t N = ::send(Fd, Text.data() + Sent, Text.size() - Sent, MSG_NOSIGNAL);
    if (N <= 0)
      return;
    Sent += static_cast<std::size_t>(N);
  }
}

// A socket connected to 127.0.0.1:Port, or -1.
int ConnectLoopback(int Port) {
  const int Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  A.sin_port = htons(static_cast<std::uint16_t>(Port));
  if (Fd >= 0 && ::connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) == 0)
    return Fd;
  if (Fd >= 0)
    ::close(Fd);
  return -1;
}

}  // namespace

struct ConnectProxy::TImpl {
  std::string Credentials;
  int ListenFd = -1;
  int PortNo = 0;
  std::atomic<bool> Stop{false};
  mutable std::mutex Mutex;
  std::vector<Tunnel> Received;
  std::list<std::thread> Threads;  // touched by the accept thread and the destructor only
  std::thread AcceptThread;

  void AcceptLoop() {
    while (!Stop.load()) {
      pollfd P{ListenFd, POLLIN, 0};
      if (::poll(&P, 1, 50) <= 0)
        continue;
      const int Fd = ::accept4(ListenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (Fd >= 0)
        Threads.emplace_back([this, Fd] {
          Serve(Fd);
          ::close(Fd);
        });
    }
  }

  // Reads the request head from Fd; false when the peer went away first.
  bool ReadHead(int Fd, std::string& Head) {
    char Buf[1024];
    while (Head.find("\r\n\r\n") == std::string::npos) {
      if (Stop.load() || Head.size() > kMaxHead)
        return false;
      pollfd P{Fd, POLLIN, 0};
      if (::poll(&P, 1, 50) <= 0)
        continue;
      // One octet at a time past the head's end would be the tunnel's: read no further than it.
      const ssize_t N = ::recv(Fd, Buf, 1, 0);
      if (N <= 0)
        return false;
      Head.append(Buf, static_cast<std::size_t>(N));
    }
    return true;
  }

  void Serve(int Fd) {
    std::string Head;
    if (!ReadHead(Fd, Head))
      return;
    Tunnel T{Head.substr(0, Head.find("\r\n")), Head};
    {
      std::lock_guard<std::mutex> L(Mutex);
      Received.push_back(T);
    }
    const std::string Prefix = "CONNECT 127.0.0.1:";
    if (T.RequestLine.rfind(Prefix, 0) != 0) {
      SendAll(Fd, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    if (!Credentials.empty() && Head.find("\r\nProxy-Authorization: Basic " + Base64(Credentials) +
                                          "\r\n") == std::string::npos) {
      SendAll(Fd,
              "HTTP/1.1 407 Proxy Authentication Required\r\n"
              "Proxy-Authenticate: Basic realm=\"test\"\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    const int Port = std::atoi(T.RequestLine.c_str() + Prefix.size());
    const int Up = ConnectLoopback(Port);
    if (Up < 0) {
      SendAll(Fd, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    SendAll(Fd, "HTTP/1.1 200 Connection established\r\n\r\n");
    Relay(Fd, Up);
    ::close(Up);
  }

  // Copies octets both ways until both sides have ended or the proxy stops.
  void Relay(int A, int B) {
    bool Open[2] = {true, true};  // A to B, B to A
    char Buf[16384];
    while (!Stop.load() && (Open[0] || Open[1])) {
      pollfd P[2] = {{A, static_cast<short>(Open[0] ? POLLIN : 0), 0},
                     {B, static_cast<short>(Open[1] ? POLLIN : 0), 0}};
      if (::poll(P, 2, 50) <= 0)
        continue;
      for (int I = 0; I < 2; ++I) {
        if (!Open[I] || !(P[I].revents & (POLLIN | POLLHUP | POLLERR)))
          continue;
        const int From = I == 0 ? A : B, To = I == 0 ? B : A;
        const ssize_t N = ::recv(From, Buf, sizeof Buf, 0);
        if (N <= 0) {
          Open[I] = false;
          ::shutdown(To, SHUT_WR);
          continue;
        }
        SendAll(To, std::string(Buf, static_cast<std::size_t>(N)));
      }
    }
  }
};

ConnectProxy::ConnectProxy(const std::string& Credentials) : FImpl(std::make_unique<TImpl>()) {
  TImpl& I = *FImpl;
  I.Credentials = Credentials;
  I.ListenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t Len = sizeof A;
  if (I.ListenFd < 0 || ::bind(I.ListenFd, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0 ||
      ::listen(I.ListenFd, 16) != 0 ||
      ::getsockname(I.ListenFd, reinterpret_cast<sockaddr*>(&A), &Len) != 0) {
    if (I.ListenFd >= 0)
      ::close(I.ListenFd);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  I.PortNo = ntohs(A.sin_port);
  I.AcceptThread = std::thread([&I] { I.AcceptLoop(); });
}

ConnectProxy::~ConnectProxy() {
  FImpl->Stop.store(true);
  FImpl->AcceptThread.join();
  for (std::thread& T : FImpl->Threads)
    T.join();
  ::close(FImpl->ListenFd);
}

std::string ConnectProxy::Url() const {
  return "http://127.0.0.1:" + std::to_string(FImpl->PortNo);
}

int ConnectProxy::Port() const {
  return FImpl->PortNo;
}

std::vector<ConnectProxy::Tunnel> ConnectProxy::Tunnels() const {
  std::lock_guard<std::mutex> L(FImpl->Mutex);
  return FImpl->Received;
}

}  // namespace quillot2::test
