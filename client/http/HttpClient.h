// The HTTP client of TQuillot2 over libcurl: request settings that carry over from request to
// request, the wire form of every request, and the hook that feeds the traffic log. The inflater
// of compressed bodies (Inflate.h), the form body (FormBody.h) and the decoding of answers into
// text (TextDecoding.h) live beside it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "http/RateLimit.h"
#include "http/ServiceReason.h"

namespace quillot2 {

class TTrafficLog;

// A failed request: no connection, a broken one, a time-out or a transfer too slow, a TLS or
// verification failure, a redirect to another origin, an answer larger than kMaxAnswerOctets, a
// request header holding a line break, or a final status outside 200..299 (message: the
// response's status line, e.g. "HTTP/1.1 401 Unauthorized", followed by ": " and the service's
// reason when its JSON body gave one, ServiceReason.h).
class EHttpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  // A final answer with an error status: its code and its rate-limit headers (when the limits
  // that refused it end).
  EHttpError(const std::string& StatusLine, long Code, TRateLimitHeaders Limits,
             const TServiceReason& Why = {})
      : std::runtime_error(StatusWithReason(StatusLine, Why.Text)),
        Status(Code),
        RateLimit(std::move(Limits)),
        OAuthError(Why.OAuthError) {}
  long Status = 0;  // 0: no answer (connection, time-out, TLS and the like)
  TRateLimitHeaders RateLimit;
  // With Status 0: the request (of some hop) had gone out before it failed, so the service may
  // have acted on it.
  bool Sent = false;
  std::string OAuthError;  // the token endpoint's "error" code, e.g. "invalid_grant"
};

// The TLS handler of a client: TLS 1.2 or 1.3, the peer's chain and host name verified against the
// trust store, which is the CA file (a PEM file of roots) or, when there is none, the system's
// store. The store is read once and held for every request of the client, and the TLS sessions
// of its connections are kept, so that the next connection to the same host (same name and
// port) makes an abbreviated handshake instead of a full one. Store and sessions are the
// handler's own, never another handler's; they last until the handler is destroyed or the CA
// file's name changes (then both are dropped and the store is read anew). A connection that
// fails before its request went out (in the handshake or its verification, say) leaves no
// session behind. Serves one request at a time. Implemented in SslIo.cpp.
class TSslIo {
 public:
  // CaFileSource: where the CA file's name is read at each request (the owner's setting, which
  // may change after the handler was made); null or empty: the system store.
  explicit TSslIo(const std::string* CaFileSource = nullptr);
  ~TSslIo();
  TSslIo(const TSslIo&) = delete;
  TSslIo& operator=(const TSslIo&) = delete;

  const std::string* CaFileSource = nullptr;
  std::string CurrentCaFile() const { return CaFileSource ? *CaFileSource : std::string(); }

 private:
  friend class THttpClient;
  // Sets the TLS options of the next connection on the curl easy handle Easy: versions,
  // verification, the trust store (read first when needed) and the session cache. Throws
  // EHttpError when the trust store cannot be read; nothing has been sent then.
  void Apply(void* Easy);
  // After the transfer on Easy: lets go of the session cache; Sent false (the transfer failed
  // before its request went out) drops every session.
  void Release(void* Easy, bool Sent);
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// The most octets an answer's body may have, after decompression. No answer of the service comes
// near it; past it the request fails with "answer too large", and neither memory nor the traffic
// log take in more.
inline constexpr std::size_t kMaxAnswerOctets = std::size_t{16} << 20;

// The request settings record; lives as long as the HTTP client and carries over between requests.
struct TRequestSettings {
  long ConnectTimeoutMs = 20000;
  long ReadTimeoutMs = 20000;  // each wait for data
  // A transfer slower than LowSpeedLimit octets a second for LowSpeedTimeS seconds in a row fails:
  // a server that trickles would otherwise hold a request for ever, each octet restarting the
  // read time-out.
  long LowSpeedLimit = 1024;
  long LowSpeedTimeS = 30;
  // The whole request, every redirect hop and every octet of the answer included, ends within
  // this; neither a trickle above the low-speed limit nor a compressed body that inflates to
  // nothing can hold it longer. 0: no deadline.
  long TotalTimeoutMs = 120000;
  // Redirects are followed only within the request's origin (scheme, host and port), each hop
  // sent as the same POST with the same body; one to anywhere else fails the request before
  // anything goes there.
  bool FollowRedirects = true;
  int MaxRedirects = 15;
  std::string UserAgent = "TQuillot v2.0";
  std::string Accept = "*/*";
  std::string AcceptEncoding = "gzip";  // completed when a connection is opened
  std::vector<std::pair<std::string, std::string>> CustomHeaders;
  // When set: the value of an "Authorization" header made for each request from its method
  // ("GET", "POST") and URL, for credentials that sign the request itself (OAuth 1.0a).
  std::function<std::string(const std::string& Method, const std::string& Url)> SignRequest;
  bool BasicAuthentication = false;
  std::string Username;
  std::string Password;
  std::string ContentType;
  std::string CharSet;
  std::string Connection;  // "keep-alive" from the first request on
  // The proxy of every request ("" for none; Proxy.h) and the hosts that bypass it.
  std::string Proxy;
  std::string NoProxy;
  // When set: told, on the thread of the request, how many octets of its body have left so far,
  // as they leave (a request retried on a new connection counts again from 0).
  std::function<void(std::uint64_t SentOctets)> OnBodySent;
};

class THttpClient {
 public:
  // Log may be null (no traffic log). Ssl must outlive the client; other clients may use it in
  // turn, one request at a time.
  THttpClient(TSslIo& Ssl, TTrafficLog* Log);
  ~THttpClient();
  THttpClient(const THttpClient&) = delete;
  THttpClient& operator=(const THttpClient&) = delete;

  TRequestSettings Request;

  // POSTs Body (octets) to Url with the current settings. On a 2xx final answer Response receives
  // the body, decompressed when it came in gzip or deflate form (a compressed body that is empty
  // is an empty body). Throws EHttpError otherwise, and then leaves Response as it was.
  void Post(const std::string& Url, const std::string& Body, std::string& Response);
  // GET of Url with the current settings (no body), answered as Post answers. Only the media
  // status request uses it; every other request is a POST.
  void Get(const std::string& Url, std::string& Response);
  // DELETE of Url with the current settings (no body), answered as Post answers.
  void Delete(const std::string& Url, std::string& Response);
  // Form posts: the lines joined by FormBody() (FormBody.h). The text form decodes the body by the
  // charset the response declares (DecodeBody in TextDecoding.h) and returns UTF-8.
  std::string PostFormText(const std::string& Url, const std::vector<std::string>& Lines);
  void PostForm(const std::string& Url, const std::vector<std::string>& Lines,
                std::string& Response);

  // The requests share one kept connection (HTTP/1.1) while they go to the same origin the same
  // way: the first opens it, and it stays open after the request until Disconnect() (or the
  // client's end). A connection the server closed, or one that broke, is opened again by the next
  // request; one that the server closes while a request is on its way before anything came back
  // is retried once on a new connection. The traffic log notes each connection when it carries
  // its first request and again when it closes.
  //
  // Whether a connection stands.
  bool Connected() const;
  // Closes the open connections (an operation ends); the next request opens one again.
  void Disconnect();

  // May be called from any thread: makes a running transfer fail soon (within about a second)
  // with an EHttpError. One that comes while no request runs ends the next request instead.
  void Abort();
  // May be called from any thread, for an owner that is going away: the running transfer fails
  // as with Abort(), and so does every later request, at once and without a connection.
  void Shutdown();
  // Flag (or null), read from any thread: while it is true, a running transfer fails soon
  // (within about a second) and every request fails at once, with an EHttpError "Request
  // cancelled". The owner sets and clears it; it must outlive the client.
  void WatchCancel(const std::atomic<bool>* Flag);

 private:
  // A POST of *Body, or a GET (or the method of Delete) when Body is null.
  void Send(const std::string* Body, const std::string& Url, std::string& Response);
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// The accepted encodings as completed when a connection is opened: "deflate", then "gzip", then
// "identity" appended when missing, each after ", " unless the value is still empty.
std::string CompleteAcceptEncoding(const std::string& Value);

}  // namespace quillot2
