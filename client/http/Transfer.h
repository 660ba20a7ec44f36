// One request's transfer while curl runs it (what it sent and received, its time-outs and aborts)
// and the client's connections as the traffic log noted them, with curl's callbacks over both.
// Internal to the HTTP client (HttpClient.cpp), which owns both records.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "http/RateLimit.h"
#include "util/Inflate.h"

namespace quillot2 {

class TTrafficLog;

namespace http_detail {

using TClock = std::chrono::steady_clock;

// The failure text of a transfer stopped by its owner's cancel flag.
inline constexpr const char* kCancelled = "Request cancelled";

struct TTransfer;

// Where a connection runs: its local and its remote address and port. Two connections that stand
// at the same time never share it.
struct TEndpoints {
  std::string Local, Remote;
  friend bool operator==(const TEndpoints&, const TEndpoints&) = default;
};

// The connections of a client that stand, as the traffic log has noted them. A connection is
// noted when it carries its first request (a reused one is known already) and its end when its
// socket closes, whenever that is: at the end of the operation, when the server closed it and
// curl found out, or when the client goes. Lives as long as the client: curl keeps the close
// callback's data with each connection.
struct TConnections {
  TTrafficLog* Log = nullptr;
  std::vector<TEndpoints> Open;
  TTransfer* Current = nullptr;  // the running transfer, if any

  void Opened(const TEndpoints& E);
  // Socket S closes: a noted connection's end goes to the log.
  void Closing(curl_socket_t S);
};

// Everything one request needs while curl runs it; outlives the easy handle.
struct TTransfer {
  TTrafficLog* Log = nullptr;
  std::atomic<bool>* AbortRequested = nullptr;
  const std::atomic<bool>* ShutDown = nullptr;
  const std::atomic<bool>* Cancelled = nullptr;  // the owner's, or null
  TConnections* Connections = nullptr;
  long ReadTimeoutMs = 20000;
  TClock::time_point LastActivity = TClock::now();
  bool RequestSent = false;
  bool TimedOut = false;
  bool Aborted = false;
  std::string Failure;  // our own failure text, when we stopped the transfer

  std::string StatusLine;
  bool HeadersComplete = false;  // the blank line after the last response's headers came
  std::string ContentType;
  std::string ContentEncoding;
  TRateLimitHeaders RateLimit;  // of the last response
  std::string Body;
  TInflater Inflater;
  std::string HeaderIn;  // received header lines, logged as one record at the blank line
  // The request's connection stands (noted in the log); false until then and again after it
  // closed, while curl makes another.
  bool Announced = false;
  // Octets of the request's body handed to the connection so far, and who wants to know.
  std::uint64_t BodySent = 0;
  const std::function<void(std::uint64_t)>* OnBodySent = nullptr;

  // The pieces go to the log as curl hands them over, without a copy: a body of megabytes
  // passes here piece by piece.
  void LogSent(const char* Data, std::size_t Size);
  void LogReceived(std::string_view Octets);
  void FlushHeaderIn() {
    LogReceived(HeaderIn);
    HeaderIn.clear();
  }
  bool Compressed() const { return Inflater.Active(); }
};

// The hooks that see a hop's transfer T (the traffic log, the answer, the time-outs and aborts)
// with its error buffer; or, with T null, none at all.
void SetCallbacks(CURL* C, TTransfer* T, char* ErrorBuffer);

// curl's close-socket callback; its data is the client's TConnections.
int OnCloseSocket(void* User, curl_socket_t S);

}  // namespace http_detail
}  // namespace quillot2
