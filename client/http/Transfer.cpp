// curl's callbacks of one transfer: the traffic log sees the plain traffic as it passes, the answer
// is kept (inflated here, bounded), and the owner's aborts, cancel and read time-out end it.
#include "http/Transfer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "http/CurlLibrary.h"
#include "http/HttpClient.h"
#include "log/TrafficLog.h"
#include "util/Ascii.h"

namespace quillot2::http_detail {

namespace {

constexpr const char* kTooLarge = "answer too large";

std::string TrimLine(std::string S) {
  while (!S.empty() && (S.back() == '\r' || S.back() == '\n' || S.back() == ' '))
    S.pop_back();
  return S;
}

std::string AddressText(const sockaddr_storage& A) {
  char Host[INET6_ADDRSTRLEN] = {0};
  int Port = 0;
  if (A.ss_family == AF_INET) {
    const auto& V4 = reinterpret_cast<const sockaddr_in&>(A);
    ::inet_ntop(AF_INET, &V4.sin_addr, Host, sizeof Host);
    Port = ntohs(V4.sin_port);
  } else if (A.ss_family == AF_INET6) {
    const auto& V6 = reinterpret_cast<const sockaddr_in6&>(A);
    ::inet_ntop(AF_INET6, &V6.sin6_addr, Host, sizeof Host);
    Port = ntohs(V6.sin6_port);
  } else {
    return {};
  }
  return std::string(Host) + " " + std::to_string(Port);
}

}  // namespace

void TTransfer::LogSent(const char* Data, std::size_t Size) {
  if (!Log)
    return;
  try {
    Log->DataSent(std::string_view(Data, Size));
  } catch (...) {
  }
}

void TTransfer::LogReceived(std::string_view Octets) {
  if (!Log || Octets.empty())
    return;
  try {
    Log->DataReceived(Octets);
  } catch (...) {
  }
}

namespace {

int OnDebug(CURL*, curl_infotype Type, char* Data, size_t Size, void* User) {
  auto* T = static_cast<TTransfer*>(User);
  // Headers before the connection stands are a proxy's CONNECT and its answer: no request of
  // ours, and its Proxy-Authorization stays out of the log.
  if (!T->Announced && (Type == CURLINFO_HEADER_OUT || Type == CURLINFO_HEADER_IN))
    return 0;
  switch (Type) {
    case CURLINFO_HEADER_OUT:
      T->FlushHeaderIn();
      T->RequestSent = true;
      T->LastActivity = TClock::now();
      T->LogSent(Data, Size);
      break;
    case CURLINFO_DATA_OUT:
      T->LastActivity = TClock::now();
      T->LogSent(Data, Size);
      break;
    case CURLINFO_HEADER_IN:
      T->LastActivity = TClock::now();
      T->HeaderIn.append(Data, Size);
      if (Size == 2 && Data[0] == '\r' && Data[1] == '\n')
        T->FlushHeaderIn();
      break;
    case CURLINFO_DATA_IN:
      // Body octets as they came, with any chunk framing: the write callback logs them instead.
      T->LastActivity = TClock::now();
      T->FlushHeaderIn();
      break;
    case CURLINFO_SSL_DATA_IN:
      T->LastActivity = TClock::now();
      break;
    default:
      break;
  }
  return 0;
}

size_t OnHeader(char* Data, size_t Size, size_t N, void* User) {
  auto* T = static_cast<TTransfer*>(User);
  const std::string Line(Data, Size * N);
  if (Line.rfind("HTTP/", 0) == 0) {
    // A new response begins (after a redirect or an interim answer): only the last one counts.
    T->StatusLine = TrimLine(Line);
    T->HeadersComplete = false;
    T->ContentType.clear();
    T->ContentEncoding.clear();
    T->RateLimit = {};
    T->Body.clear();
    T->Inflater.End();
    return Size * N;
  }
  if (Line == "\r\n" || Line == "\n") {
    T->HeadersComplete = true;
    return Size * N;
  }
  std::size_t Colon = Line.find(':');
  if (Colon != std::string::npos) {
    const std::string Name = AsciiLower(Line.substr(0, Colon));
    std::string Value = TrimLine(Line.substr(Colon + 1));
    Value.erase(0, Value.find_first_not_of(" \t"));
    if (Name == "content-type") {
      T->ContentType = Value;
    } else if (T->RateLimit.Take(Name, Value)) {
      // kept for the message of an answer 429
    } else if (Name == "content-encoding") {
      T->ContentEncoding = AsciiLower(Value);
      if (T->ContentEncoding == "gzip" || T->ContentEncoding == "x-gzip")
        T->Inflater.Start(true);
      else if (T->ContentEncoding == "deflate")
        T->Inflater.Start(false);
    }
  }
  return Size * N;
}

// Takes the body as curl hands it over (without chunk framing), inflates it when it is
// compressed, and keeps and logs at most kMaxAnswerOctets of it; past that the transfer stops.
size_t OnWrite(char* Data, size_t Size, size_t N, void* User) {
  auto* T = static_cast<TTransfer*>(User);
  const std::size_t Len = Size * N;
  T->LastActivity = TClock::now();
  const std::size_t Room = kMaxAnswerOctets - T->Body.size();
  if (!T->Compressed()) {
    const std::string_view Piece(Data, std::min(Len, Room));
    T->LogReceived(Piece);
    T->Body.append(Piece);
    if (Len > Room) {
      T->Failure = kTooLarge;
      return 0;
    }
    return Len;
  }
  // Inflated straight into the body: a small piece may inflate to megabytes.
  const std::size_t Before = T->Body.size();
  const TInflater::TFed Fed = T->Inflater.Feed(Data, Len, T->Body, Room);
  T->LogReceived(std::string_view(T->Body).substr(Before));
  if (Fed == TInflater::fdOk)
    return Len;
  T->Failure = Fed == TInflater::fdTooLarge ? kTooLarge : "Error decompressing the response";
  return 0;
}

int OnProgress(void* User, curl_off_t, curl_off_t, curl_off_t, curl_off_t UploadNow) {
  auto* T = static_cast<TTransfer*>(User);
  // The body's octets as they leave (a retry on a fresh connection starts again from 0).
  if (T->OnBodySent && *T->OnBodySent && UploadNow >= 0 &&
      static_cast<std::uint64_t>(UploadNow) != T->BodySent) {
    T->BodySent = static_cast<std::uint64_t>(UploadNow);
    try {
      (*T->OnBodySent)(T->BodySent);
    } catch (...) {
    }
  }
  if (T->AbortRequested->load() || T->ShutDown->load()) {
    T->Aborted = true;
    T->Failure = "Request aborted";
    return 1;
  }
  if (T->Cancelled && T->Cancelled->load()) {
    T->Aborted = true;
    T->Failure = kCancelled;
    return 1;
  }
  // The read time-out bounds each wait for data, counted once the request is on its way; the
  // connect time-out covers what comes before.
  if (T->RequestSent &&
      TClock::now() - T->LastActivity > std::chrono::milliseconds(T->ReadTimeoutMs)) {
    T->TimedOut = true;
    T->Failure = "Read timed out.";
    return 1;
  }
  return 0;
}

int OnPrereq(void* User, char* RemoteIp, char* LocalIp, int RemotePort, int LocalPort) {
  auto* T = static_cast<TTransfer*>(User);
  // Called once a connection stands (made or reused), before the request goes out. Sockets of
  // attempts that never connected are closed before this.
  T->Announced = true;
  if (T->Connections)
    T->Connections->Opened({std::string(LocalIp) + " " + std::to_string(LocalPort),
                            std::string(RemoteIp) + " " + std::to_string(RemotePort)});
  return CURL_PREREQFUNC_OK;
}

}  // namespace

void TConnections::Opened(const TEndpoints& E) {
  if (std::find(Open.begin(), Open.end(), E) != Open.end())
    return;  // a kept connection, reused
  Open.push_back(E);
  if (Log) {
    try {
      Log->ConnectionOpened();
    } catch (...) {
    }
  }
}

void TConnections::Closing(curl_socket_t S) {
  sockaddr_storage L{}, R{};
  socklen_t LLen = sizeof L, RLen = sizeof R;
  if (::getsockname(S, reinterpret_cast<sockaddr*>(&L), &LLen) != 0 ||
      ::getpeername(S, reinterpret_cast<sockaddr*>(&R), &RLen) != 0)
    return;  // never connected: an attempt that lost, never noted
  const auto It = std::find(Open.begin(), Open.end(), TEndpoints{AddressText(L), AddressText(R)});
  if (It == Open.end())
    return;
  Open.erase(It);
  if (Current) {
    Current->FlushHeaderIn();
    Current->Announced = false;
  }
  if (Log) {
    try {
      Log->ConnectionClosed();
    } catch (...) {
    }
  }
}

int OnCloseSocket(void* User, curl_socket_t S) {
  static_cast<TConnections*>(User)->Closing(S);
  return ::close(S);
}

// The hooks that see a hop's transfer T (the traffic log, the answer, the time-outs and aborts)
// with its error buffer; or, with T null, none at all.
void SetCallbacks(CURL* C, TTransfer* T, char* ErrorBuffer) {
  const TCurlApi& Curl = CurlApi();
  const bool On = T != nullptr;
  Curl.easy_setopt(C, CURLOPT_ERRORBUFFER, ErrorBuffer);
  Curl.easy_setopt(C, CURLOPT_VERBOSE, On ? 1L : 0L);
  Curl.easy_setopt(C, CURLOPT_DEBUGFUNCTION, On ? OnDebug : nullptr);
  Curl.easy_setopt(C, CURLOPT_DEBUGDATA, T);
  Curl.easy_setopt(C, CURLOPT_HEADERFUNCTION, On ? OnHeader : nullptr);
  Curl.easy_setopt(C, CURLOPT_HEADERDATA, T);
  Curl.easy_setopt(C, CURLOPT_WRITEFUNCTION, On ? OnWrite : nullptr);
  Curl.easy_setopt(C, CURLOPT_WRITEDATA, T);
  Curl.easy_setopt(C, CURLOPT_NOPROGRESS, On ? 0L : 1L);
  Curl.easy_setopt(C, CURLOPT_XFERINFOFUNCTION, On ? OnProgress : nullptr);
  Curl.easy_setopt(C, CURLOPT_XFERINFODATA, T);
  Curl.easy_setopt(C, CURLOPT_PREREQFUNCTION, On ? OnPrereq : nullptr);
  Curl.easy_setopt(C, CURLOPT_PREREQDATA, T);
}

}  // namespace quillot2::http_detail
