// The loopback HTTPS fake of the service. One thread accepts, one thread serves each connection;
// every blocking call is bounded (socket time-outs, poll) and the destructor wakes them all by
// shutting the sockets down, so no test can hang on the fake and no thread outlives it.
#include "FakeService.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <list>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "FakeMessages.h"

namespace quillot2::test {

namespace {

constexpr std::size_t kMaxHeaderBlock = 1 << 20;
constexpr std::size_t kMaxBody = 64 << 20;
constexpr int kSocketTimeoutSec = 10;
constexpr std::size_t kReadPiece = 1 << 20;  // the most one read of a body asks for

}  // namespace

struct FakeService::TImpl {
  FakeOptions Options;
  SSL_CTX* Ctx = nullptr;
  int ListenFd = -1;
  int PortNo = 0;

  std::atomic<bool> Stop{false};
  std::mutex WaitMutex;
  std::condition_variable WaitCv;

  mutable std::mutex Mutex;  // guards everything below
  std::map<std::string, Handler> Handlers;
  std::map<std::string, Handler> PrefixHandlers;  // OnPrefix
  std::map<std::string, std::deque<Answer>> Queues;
  Handler DefaultHandler;
  // Shared with the thread that serves each: a body of megabytes is recorded without a copy.
  std::vector<std::shared_ptr<const RawRequest>> Received;
  int Connections = 0;
  std::vector<bool> Handshakes;  // resumed or not
  std::set<int> OpenFds;

  struct TConn {
    std::thread Thread;
    std::atomic<bool> Done{false};
  };
  std::list<TConn> Conns;  // touched by the accept thread and the destructor only
  std::thread AcceptThread;

  // Waits D or until the fake stops; false when it stops.
  bool Sleep(std::chrono::milliseconds D) {
    std::unique_lock<std::mutex> L(WaitMutex);
    return !WaitCv.wait_for(L, D, [this] { return Stop.load(); });
  }

  void ReapFinished() {
    for (auto It = Conns.begin(); It != Conns.end();) {
      if (It->Done.load()) {
        It->Thread.join();
        It = Conns.erase(It);
      } else {
        ++It;
      }
    }
  }

  void AcceptLoop() {
    while (!Stop.load()) {
      pollfd P{ListenFd, POLLIN, 0};
      int Rc = ::poll(&P, 1, 50);
      ReapFinished();
      if (Rc <= 0)
        continue;
      int Fd = ::accept4(ListenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (Fd < 0)
        continue;
      timeval Tv{kSocketTimeoutSec, 0};
      ::setsockopt(Fd, SOL_SOCKET, SO_RCVTIMEO, &Tv, sizeof Tv);
      ::setsockopt(Fd, SOL_SOCKET, SO_SNDTIMEO, &Tv, sizeof Tv);
      int One = 1;
      ::setsockopt(Fd, IPPROTO_TCP, TCP_NODELAY, &One, sizeof One);
      {
        std::lock_guard<std::mutex> L(Mutex);
        ++Connections;
        OpenFds.insert(Fd);
      }
      TConn& C = Conns.emplace_back();
      C.Thread = std::thread([this, Fd, &C] {
        Serve(Fd);
        {
          std::lock_guard<std::mutex> L(Mutex);
          OpenFds.erase(Fd);
        }
        ::close(Fd);
        C.Done.store(true);
      });
    }
  }

  // Reads one request; false when the peer went away or sent something unreadable.
  bool ReadRequest(SSL* Ssl, RawRequest& R) {
    std::string Buf;
    char Chunk[16384];
    std::size_t HeaderEnd;
    while ((HeaderEnd = Buf.find("\r\n\r\n")) == std::string::npos) {
      if (Buf.size() > kMaxHeaderBlock || Stop.load())
        return false;
      int N = SSL_read(Ssl, Chunk, sizeof Chunk);
      if (N <= 0)
        return false;
      Buf.append(Chunk, static_cast<std::size_t>(N));
    }
    const std::string Head = Buf.substr(0, HeaderEnd);
    std::size_t LineEnd = Head.find("\r\n");
    R.RequestLine = Head.substr(0, LineEnd);
    {
      std::istringstream In(R.RequestLine);
      In >> R.Method >> R.Target >> R.Version;
      R.Path = R.Target.substr(0, R.Target.find('?'));
    }
    std::size_t Pos = LineEnd == std::string::npos ? Head.size() : LineEnd + 2;
    while (Pos < Head.size()) {
      std::size_t E = Head.find("\r\n", Pos);
      if (E == std::string::npos)
        E = Head.size();
      const std::string Line = Head.substr(Pos, E - Pos);
      std::size_t Colon = Line.find(':');
      if (Colon != std::string::npos)
        R.Headers.emplace_back(Line.substr(0, Colon), Trim(Line.substr(Colon + 1)));
      Pos = E + 2;
    }
    std::size_t Length = 0;
    const std::string Cl = R.Header("Content-Length");
    if (!Cl.empty()) {
      try {
        Length = std::stoul(Cl);
      } catch (...) {
        return false;
      }
    }
    if (Length > kMaxBody)
      return false;
    // A body of megabytes is read into its place, without growing the buffer piece by piece.
    const std::size_t Need = HeaderEnd + 4 + Length;
    std::size_t Have = Buf.size();
    Buf.resize(std::max(Need, Have));
    while (Have < Need) {
      if (Stop.load())
        return false;
      const int N = SSL_read(Ssl, Buf.data() + Have,
                             static_cast<int>(std::min<std::size_t>(Need - Have, kReadPiece)));
      if (N <= 0)
        return false;
      Have += static_cast<std::size_t>(N);
    }
    Buf.resize(Need);
    R.Raw = std::move(Buf);
    R.Body = R.Raw.substr(HeaderEnd + 4, Length);
    R.TlsVersion = SSL_get_version(Ssl);
    return true;
  }

  Answer Pick(const RawRequest& R) {
    Handler H;
    {
      std::lock_guard<std::mutex> L(Mutex);
      auto Q = Queues.find(R.Path);
      if (Q != Queues.end() && !Q->second.empty()) {
        Answer A = std::move(Q->second.front());
        Q->second.pop_front();
        return A;
      }
      auto It = Handlers.find(R.Path);
      H = It != Handlers.end() ? It->second : DefaultHandler;
      if (It == Handlers.end())
        for (const auto& [Prefix, P] : PrefixHandlers)
          if (R.Path.size() > Prefix.size() && R.Path.compare(0, Prefix.size(), Prefix) == 0)
            H = P;
    }
    if (!H) {
      Answer A;
      A.Status = 404;
      A.Reason = "Not Found";
      A.Body = "no answer scripted for " + R.Path;
      return A;
    }
    try {
      return H(R);
    } catch (const std::exception& E) {
      Answer A;
      A.Status = 500;
      A.Reason = "Internal Server Error";
      A.Body = E.what();
      return A;
    }
  }

  bool WriteAll(SSL* Ssl, const std::string& Data) {
    std::size_t Off = 0;
    while (Off < Data.size()) {
      int N = SSL_write(Ssl, Data.data() + Off, static_cast<int>(Data.size() - Off));
      if (N <= 0)
        return false;
      Off += static_cast<std::size_t>(N);
    }
    return true;
  }

  void Serve(int Fd) {
    SSL* Ssl = SSL_new(Ctx);
    if (!Ssl)
      return;
    SSL_set_fd(Ssl, Fd);
    bool Clean = false;
    if (SSL_accept(Ssl) == 1) {
      const bool Resumed = SSL_session_reused(Ssl) == 1;
      {
        std::lock_guard<std::mutex> L(Mutex);
        Handshakes.push_back(Resumed);
      }
      // One request, or with KeepAlive as many as the client sends before it closes.
      do {
        auto R = std::make_shared<RawRequest>();
        R->Resumed = Resumed;
        Clean = ReadRequest(Ssl, *R);
        if (!Clean)
          break;
        {
          std::lock_guard<std::mutex> L(Mutex);
          Received.push_back(R);
        }
        Clean = Respond(Ssl, Pick(*R));
      } while (Clean && Options.KeepAlive && !Stop.load());
    }
    // A clean close says "that was all"; a dropped connection ends without the TLS close alert.
    if (Clean) {
      SSL_shutdown(Ssl);
      // Let the client read to the end before the socket goes: closing with its last octets
      // unread would reset the connection under it. Bounded, and cut short by the destructor.
      ::shutdown(Fd, SHUT_WR);
      char Sink[4096];
      for (int Round = 0; Round < 40 && !Stop.load(); ++Round) {
        pollfd P{Fd, POLLIN, 0};
        if (::poll(&P, 1, 50) == 0)
          continue;
        if (::read(Fd, Sink, sizeof Sink) <= 0)
          break;
      }
    }
    // A session stays resumable however its connection ended (a client that refused the
    // certificate and went away, a dropped answer), as TLS since 1.1 allows and servers with
    // session tickets do; OpenSSL would otherwise forget it, and a client that wrongly offered
    // it again would go unnoticed.
    SSL_set_shutdown(Ssl, SSL_SENT_SHUTDOWN | SSL_RECEIVED_SHUTDOWN);
    SSL_free(Ssl);
    ERR_clear_error();
  }

  // Sends body octets as the answer asks: each piece in chunk framing when chunked, split into
  // pieces of ChunkSize with ChunkPause between them when that is set.
  struct TBodyOut {
    TImpl& I;
    SSL* Ssl;
    const Answer& A;
    bool First = true;

    bool Piece(std::string_view P) {
      if (!First && A.ChunkPause.count() > 0 && !I.Sleep(A.ChunkPause))
        return false;
      First = false;
      if (!A.Chunked)
        return I.WriteAll(Ssl, std::string(P));
      char Size[24];
      std::snprintf(Size, sizeof Size, "%zx\r\n", P.size());
      return I.WriteAll(Ssl, Size + std::string(P) + "\r\n");
    }
    bool Send(std::string_view Data) {
      if (Data.empty())
        return true;
      if (A.ChunkSize == 0)
        return Piece(Data);
      for (std::size_t Off = 0; Off < Data.size(); Off += A.ChunkSize)
        if (!Piece(Data.substr(Off, A.ChunkSize)))
          return false;
      return true;
    }
    bool End() { return !A.Chunked || I.WriteAll(Ssl, "0\r\n\r\n"); }
  };

  // The body of GeneratedOctets, made block by block and compressed as it goes.
  bool SendGenerated(TBodyOut& Out, const Answer& A) {
    std::string Block(64 * 1024, A.GeneratedFill);
    if (!A.GeneratedUnit.empty())
      for (Block.clear(); Block.size() < 64 * 1024;)
        Block += A.GeneratedUnit;
    const bool Endless = A.GeneratedOctets == Answer::kEndless;
    std::uint64_t Left = A.GeneratedOctets;
    auto Next = [&]() -> std::string_view {
      const std::size_t N =
          Endless ? Block.size()
                  : static_cast<std::size_t>(std::min<std::uint64_t>(Left, Block.size()));
      if (!Endless)
        Left -= N;
      return std::string_view(Block).substr(0, N);
    };
    if (A.Encoding == Answer::None) {
      if (!Out.Send(A.GeneratedHead))
        return false;
      while (Endless || Left > 0)
        if (Stop.load() || !Out.Send(Next()))
          return false;
      return Out.End();
    }
    z_stream Z{};
    if (deflateInit2(&Z, Z_BEST_COMPRESSION, Z_DEFLATED, A.Encoding == Answer::Gzip ? 15 + 16 : 15,
                     9, Z_DEFAULT_STRATEGY) != Z_OK)
      return false;
    std::string Buf(64 * 1024, '\0');
    bool Ok = true;
    int Rc = Z_OK;
    while (Ok && Rc != Z_STREAM_END) {
      const bool Last = !Endless && Left == 0;
      if (!Last && Z.avail_in == 0) {
        const std::string_view In = Next();
        Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(In.data()));
        Z.avail_in = static_cast<uInt>(In.size());
      }
      Z.next_out = reinterpret_cast<Bytef*>(Buf.data());
      Z.avail_out = static_cast<uInt>(Buf.size());
      Rc = deflate(&Z, Last ? Z_FINISH : Z_NO_FLUSH);
      const std::size_t Made = Buf.size() - Z.avail_out;
      Ok = Rc != Z_STREAM_ERROR && !Stop.load() && Out.Send(std::string_view(Buf).substr(0, Made));
    }
    deflateEnd(&Z);
    return Ok && Out.End();
  }

  // Sends the answer; false when the connection is to be dropped without a TLS close.
  bool Respond(SSL* Ssl, const Answer& A) {
    if (A.Delay.count() > 0 && !Sleep(A.Delay))
      return false;
    if (A.Drop == Answer::DropBeforeAnswer)
      return false;
    std::string Body = A.Body;
    if (!A.Raw.empty())
      return WriteAll(Ssl, A.Raw);
    const bool Generated = A.GeneratedOctets > 0;
    std::string Head = "HTTP/1.1 " + std::to_string(A.Status) + " ";
    Head += (A.Reason.empty() || (A.Reason == "OK" && A.Status != 200)) ? ReasonFor(A.Status)
                                                                        : A.Reason;
    Head += "\r\n";
    for (const auto& [N, V] : A.Headers)
      Head += N + ": " + V + "\r\n";
    if (A.Encoding != Answer::None) {
      if (!Generated)
        Body = Compress(Body, A.Encoding == Answer::Gzip);
      Head += std::string("Content-Encoding: ") +
              (A.Encoding == Answer::Gzip ? "gzip" : "deflate") + "\r\n";
    }
    if (A.Chunked)
      Head += "Transfer-Encoding: chunked\r\n";
    else if (!Generated)
      Head += "Content-Length: " + std::to_string(Body.size()) + "\r\n";
    else if (A.Encoding == Answer::None && A.GeneratedOctets != Answer::kEndless)
      Head += "Content-Length: " + std::to_string(A.GeneratedOctets) + "\r\n";
    Head += Options.KeepAlive ? "\r\n" : "Connection: close\r\n\r\n";
    if (A.Drop == Answer::DropMidHeaders) {
      WriteAll(Ssl, Head.substr(0, Head.size() / 2));
      return false;
    }
    if (A.Drop == Answer::DropMidBody) {
      WriteAll(Ssl, Head + Body.substr(0, Body.size() / 2));
      return false;
    }
    if (A.ChunkSize == 0 && !A.Chunked && !Generated)
      return WriteAll(Ssl, Head + Body);
    if (!WriteAll(Ssl, Head))
      return false;
    TBodyOut Out{*this, Ssl, A};
    if (Generated)
      return SendGenerated(Out, A);
    std::size_t From = 0;
    for (std::size_t Cut : A.ChunkCuts) {
      if (Cut <= From || Cut >= Body.size())
        continue;
      if (!Out.Send(std::string_view(Body).substr(From, Cut - From)))
        return false;
      From = Cut;
    }
    return Out.Send(std::string_view(Body).substr(From)) && Out.End();
  }
};

FakeService::FakeService(FakeOptions Options) : FImpl(std::make_unique<TImpl>()) {
  // A client that gives up early must not kill the test process when the fake writes on.
  ::signal(SIGPIPE, SIG_IGN);
  TImpl& I = *FImpl;
  I.Options = Options;
  const TestPki& Pki = TestPki::Get();
  I.Ctx = SSL_CTX_new(TLS_server_method());
  if (!I.Ctx)
    throw std::runtime_error("SSL_CTX_new failed");
  SSL_CTX_set_min_proto_version(I.Ctx, Options.Tls13Only ? TLS1_3_VERSION : TLS1_2_VERSION);
  if (Options.Tls11Only) {
    // OpenSSL 3 allows versions below 1.2 only at security level 0.
    SSL_CTX_set_security_level(I.Ctx, 0);
    SSL_CTX_set_min_proto_version(I.Ctx, TLS1_VERSION);
    SSL_CTX_set_max_proto_version(I.Ctx, TLS1_1_VERSION);
  }
  std::string Cert = Pki.CertFile, Key = Pki.KeyFile;
  if (Options.Cert == FakeOptions::OtherName) {
    Cert = Pki.OtherNameCertFile;
    Key = Pki.OtherNameKeyFile;
  } else if (Options.Cert == FakeOptions::SelfSigned) {
    Cert = Pki.SelfSignedCertFile;
    Key = Pki.SelfSignedKeyFile;
  }
  if (SSL_CTX_use_certificate_chain_file(I.Ctx, Cert.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(I.Ctx, Key.c_str(), SSL_FILETYPE_PEM) != 1) {
    SSL_CTX_free(I.Ctx);
    throw std::runtime_error("cannot load the fake's certificate");
  }
  I.ListenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  A.sin_port = 0;
  socklen_t Len = sizeof A;
  if (I.ListenFd < 0 || ::bind(I.ListenFd, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0 ||
      ::listen(I.ListenFd, 64) != 0 ||
      ::getsockname(I.ListenFd, reinterpret_cast<sockaddr*>(&A), &Len) != 0) {
    if (I.ListenFd >= 0)
      ::close(I.ListenFd);
    SSL_CTX_free(I.Ctx);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  I.PortNo = ntohs(A.sin_port);
  I.AcceptThread = std::thread([&I] { I.AcceptLoop(); });
}

void FakeService::Stop() {
  TImpl& I = *FImpl;
  if (!I.AcceptThread.joinable())
    return;  // stopped already
  {
    std::lock_guard<std::mutex> L(I.WaitMutex);
    I.Stop.store(true);
  }
  I.WaitCv.notify_all();
  I.AcceptThread.join();
  {
    std::lock_guard<std::mutex> L(I.Mutex);
    for (int Fd : I.OpenFds)
      ::shutdown(Fd, SHUT_RDWR);
  }
  for (auto& C : I.Conns)
    C.Thread.join();
}

FakeService::~FakeService() {
  Stop();
  ::close(FImpl->ListenFd);
  SSL_CTX_free(FImpl->Ctx);
}

std::string FakeService::Host() const {
  return "127.0.0.1:" + std::to_string(FImpl->PortNo);
}
int FakeService::Port() const {
  return FImpl->PortNo;
}

void FakeService::On(const std::string& Path, Handler H) {
  std::lock_guard<std::mutex> L(FImpl->Mutex);
  FImpl->Handlers[Path] = std::move(H);
}

void FakeService::OnPrefix(const std::string& Prefix, Handler H) {
  std::lock_guard<std::mutex> L(FImpl->Mutex);
  FImpl->PrefixHandlers[Prefix] = std::move(H);
}

void FakeService::Queue(const std::string& Path, Answer A) {
  std::lock_guard<std::mutex> L(FImpl->Mutex);
  FImpl->Queues[Path].push_back(std::move(A));
}

void FakeService::Default(Handler H) {
  std::lock_guard<std::mutex> L(FImpl->Mutex);
  FImpl->DefaultHandler = std::move(H);
}

std::vector<RawRequest> FakeService::Requests() const {
  std::lock_guard<std::mutex> L(FImpl->Mutex);
  std::vector<RawRequest> Copies;
  Copies.reserve(FImpl->Received.size());
  for (const auto& R : FImpl->Received)
    Copies.push_back(*R);
  return Copies;
}

std::size_t FakeService::RequestCount() const {
  std::lock_guard<std::mutex> L(FImpl->Mutex);
  return FImpl->Received.size();
}

void FakeService::ClearRequests() {
  std::lock_guard<std::mutex> L(FImpl->Mutex);
  FImpl->Received.clear();
}

int FakeService::ConnectionCount() const {
  std::lock_guard<std::mutex> L(FImpl->Mutex);
  return FImpl->Connections;
}

int FakeService::OpenConnectionCount() const {
  std::lock_guard<std::mutex> L(FImpl->Mutex);
  return static_cast<int>(FImpl->OpenFds.size());
}

std::vector<bool> FakeService::Handshakes() const {
  std::lock_guard<std::mutex> L(FImpl->Mutex);
  return FImpl->Handshakes;
}

}  // namespace quillot2::test
