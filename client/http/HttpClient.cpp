// The HTTP client over libcurl. The requests of one operation share one kept HTTP/1.1 connection:
// each transfer runs in the multi handle of the operation, whose connection cache holds the
// connection from the operation's first request until Disconnect() (or the client's end) closes
// it; a connection the server closed is opened again by libcurl at the next request. What lives
// longer is the settings record and the cookie store (the client's one easy handle, kept from
// request to request), both discarded with the client, and the TLS handler's trust store and
// sessions (SslIo.cpp), which outlive it.
//
// curl writes none of its own optional headers here: every header of the request comes from the
// settings, so that what goes on the wire is what the settings say. Bodies are never decoded by
// curl: gzip and deflate are inflated here, so that the traffic log sees the plain text. The log
// takes received bodies from the write callback, after curl has removed any chunk framing, so a
// credential's name is never split by it. Redirects are followed here too, one transfer a hop, so
// that a hop to another origin is refused before anything is sent there.
#include "http/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string_view>

#include "http/CurlLibrary.h"
#include "http/FormBody.h"
#include "http/Proxy.h"
#include "http/RedirectOrigin.h"
#include "http/Transfer.h"
#include "log/TrafficLog.h"
#include "util/Ascii.h"
#include "util/Encoding.h"
#include "util/Inflate.h"
#include "util/TextDecoding.h"

namespace quillot2 {

namespace {

using namespace http_detail;

struct TSlistDeleter {
  void operator()(curl_slist* L) const { CurlApi().slist_free_all(L); }
};
struct TEasyDeleter {
  void operator()(CURL* C) const { CurlApi().easy_cleanup(C); }
};

constexpr const char* kOtherOrigin = "redirect to another host refused";
constexpr const char* kHeaderBreak = "request header with a line break refused";
// This program speaks TLS 1.2 and 1.3 (SslIo.cpp).
constexpr const char* kNoSharedTlsVersion = "the server and this program share no TLS version";

// The failure of a request that outlived its deadline of Ms milliseconds.
std::string DeadlineText(long Ms) {
  return "Request timed out: no complete answer within " +
         (Ms % 1000 ? std::to_string(Ms) + " ms" : std::to_string(Ms / 1000) + " s");
}

}  // namespace

std::string CompleteAcceptEncoding(const std::string& Value) {
  std::string V = Value;
  auto Add = [&V](const char* Name) {
    if (V.find(Name) != std::string::npos)
      return;
    if (!V.empty())
      V += ", ";
    V += Name;
  };
  Add("deflate");
  Add("gzip");
  Add("identity");
  return V;
}

namespace {

// --- The steps of one request ---------------------------------------------------------------

// The header lines of a request, from the settings; writes back what a request completes (the
// connection value and the accepted encodings). "Name:" keeps curl's own header of that name
// off the wire, "Name;" sends a header with an empty value.
std::vector<std::string> HeaderLines(TRequestSettings& R) {
  if (R.Connection.empty())
    R.Connection = "keep-alive";
  R.AcceptEncoding = CompleteAcceptEncoding(R.AcceptEncoding);

  std::vector<std::string> Lines;
  Lines.push_back("Connection: " + R.Connection);
  if (R.ContentType.empty()) {
    Lines.push_back("Content-Type:");  // none, and none of curl's either
  } else {
    Lines.push_back("Content-Type: " + R.ContentType +
                    (R.CharSet.empty() ? "" : "; charset=" + R.CharSet));
  }
  Lines.push_back("Accept: " + R.Accept);
  Lines.push_back("Accept-Encoding: " + R.AcceptEncoding);
  Lines.push_back("User-Agent: " + R.UserAgent);
  if (R.BasicAuthentication)
    Lines.push_back("Authorization: Basic " + Base64(R.Username + ":" + R.Password));
  for (const auto& [Name, Value] : R.CustomHeaders)
    Lines.push_back(Value.empty() ? Name + ";" : Name + ": " + Value);
  Lines.push_back("Expect:");
  return Lines;
}

using THeaderList = std::unique_ptr<curl_slist, TSlistDeleter>;

// The lines as curl takes them. A line break inside a header (a token taken in from an answer,
// say) would end it and start a header of someone else's choosing; a NUL would cut it short.
// Such a request never leaves.
THeaderList HeaderList(const std::vector<std::string>& Lines) {
  for (const std::string& L : Lines)
    if (L.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
      throw EHttpError(kHeaderBreak);
  const TCurlApi& Curl = CurlApi();
  THeaderList Headers;
  for (const std::string& L : Lines) {
    curl_slist* Next = Curl.slist_append(Headers.get(), L.c_str());
    if (!Next)
      throw EHttpError("Out of memory");
    Headers.release();
    Headers.reset(Next);
  }
  return Headers;
}

// What curl made of one hop.
struct THop {
  CURLcode Rc = CURLE_OK;
  long Status = 0;
  std::string Location;  // where a redirect leads, made absolute by curl
  std::string Via;       // the proxy it went through; "" for none
  char ErrorBuffer[CURL_ERROR_SIZE] = {0};
};

// The connection of one hop: the operation's kept one when it goes to the same origin the same
// way, else a new one; over TLS, through the proxy Via or none, HTTP/1.1, bounded waits. LeftMs:
// what is left of the request's deadline (0: none).
void SetConnection(CURL* C, const std::string& Target, const TRequestSettings& R, long LeftMs,
                   const std::string& Via) {
  const TCurlApi& Curl = CurlApi();
  Curl.easy_setopt(C, CURLOPT_URL, Target.c_str());
  // Credentials travel only over TLS.
  Curl.easy_setopt(C, CURLOPT_PROTOCOLS_STR, "https");
  ApplyProxy(C, Via);
  Curl.easy_setopt(C, CURLOPT_NOSIGNAL, 1L);
  Curl.easy_setopt(C, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  Curl.easy_setopt(C, CURLOPT_FOLLOWLOCATION, 0L);
  Curl.easy_setopt(C, CURLOPT_CONNECTTIMEOUT_MS, R.ConnectTimeoutMs);
  Curl.easy_setopt(C, CURLOPT_LOW_SPEED_LIMIT, R.LowSpeedLimit);
  Curl.easy_setopt(C, CURLOPT_LOW_SPEED_TIME, R.LowSpeedTimeS);
  Curl.easy_setopt(C, CURLOPT_TIMEOUT_MS, LeftMs);
}

// Every hop is the same request: a POST with the same body, a 303 included (the answer of a GET
// would be read as the answer to the credentials that were posted), or the same GET (Body null),
// or the same bodiless request of another Method ("DELETE"; null for a GET).
void SetRequest(CURL* C, const std::string* Body, curl_slist* Headers, const char* Method) {
  const TCurlApi& Curl = CurlApi();
  if (!Body) {
    Curl.easy_setopt(C, CURLOPT_HTTPGET, 1L);
    Curl.easy_setopt(C, CURLOPT_CUSTOMREQUEST, Method);
  } else {
    Curl.easy_setopt(C, CURLOPT_POST, 1L);
    Curl.easy_setopt(C, CURLOPT_POSTFIELDS, Body->data());
    Curl.easy_setopt(C, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(Body->size()));
  }
  Curl.easy_setopt(C, CURLOPT_HTTPHEADER, Headers);
}

// After a hop: every option that points into the hop's frame or at its callbacks is taken off
// the handle, so that nothing libcurl does between hops (or when the handle goes) reaches them.
// (The close callback stays: its data is the client's TConnections, which curl keeps with each
// connection it made.)
// The handle is not reset instead: libcurl 7.88 loses the list of cookie files at a reset, a
// small leak with every request.
void Disarm(CURL* C) {
  const TCurlApi& Curl = CurlApi();
  SetCallbacks(C, nullptr, nullptr);
  Curl.easy_setopt(C, CURLOPT_HTTPHEADER, nullptr);
  Curl.easy_setopt(C, CURLOPT_CUSTOMREQUEST, static_cast<const char*>(nullptr));
  Curl.easy_setopt(C, CURLOPT_POSTFIELDS, nullptr);
  Curl.easy_setopt(C, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(-1));
}

// Where a hop ends: the answer is the request's (true), a redirect names the next hop in Target
// (false), or the request failed (throws EHttpError).
bool IsFinal(const THop& H, const TTransfer& T, const TRequestSettings& R, int Redirects,
             const std::string& Url, std::string& Target) {
  const bool Follow = R.FollowRedirects && IsRedirect(H.Status) && !H.Location.empty();
  const bool ErrorStatus = T.HeadersComplete && !Follow && (H.Status < 200 || H.Status > 299);
  // An error status is the failure, whatever became of its body afterwards (a broken
  // compressed stream, a broken connection, too many octets).
  if (ErrorStatus && H.Status >= 300)
    throw EHttpError(T.StatusLine, H.Status, T.RateLimit, ReadServiceReason(T.Body));
  if (H.Rc != CURLE_OK) {
    std::string Message = T.Failure;
    if (Message.empty())
      Message = H.ErrorBuffer[0] ? H.ErrorBuffer : CurlApi().easy_strerror(H.Rc);
    // OpenSSL's words for a handshake that found no version both sides speak, whichever side
    // noticed first.
    if (H.Rc == CURLE_SSL_CONNECT_ERROR &&
        (Message.find("alert protocol version") != std::string::npos ||
         Message.find("unsupported protocol") != std::string::npos))
      Message = std::string(kNoSharedTlsVersion) + " (" + Message + ")";
    if (!H.Via.empty() && !T.RequestSent)
      Message = ProxyFailure(Message, H.Via);
    throw EHttpError(Message);
  }
  // A connection that ends inside the header section is a broken one, whatever curl made of it.
  if (!T.HeadersComplete)
    throw EHttpError("Connection closed before the response headers were complete");
  if (ErrorStatus)
    throw EHttpError(T.StatusLine, H.Status, T.RateLimit, ReadServiceReason(T.Body));
  if (Follow) {
    if (Redirects >= R.MaxRedirects)
      throw EHttpError("Maximum (" + std::to_string(R.MaxRedirects) + ") redirects followed");
    std::string From, To;
    if (!OriginOf(Url, From) || !OriginOf(H.Location, To) || From != To)
      throw EHttpError(kOtherOrigin);
    Target = H.Location;
    return false;
  }
  if (T.Compressed() && T.Inflater.Started() && !T.Inflater.Finished())
    throw EHttpError("Error decompressing the response: the body ended early");
  return true;
}

struct TMultiDeleter {
  void operator()(CURLM* M) const { CurlApi().multi_cleanup(M); }
};

}  // namespace

struct THttpClient::TImpl {
  TSslIo& Ssl;
  TTrafficLog* Log;
  // Noted connections; outlives Multi, whose connections report their end to it.
  TConnections Connections;
  // Kept from the first request on for the cookie store it holds.
  std::unique_ptr<CURL, TEasyDeleter> Easy;
  // The operation's connection cache: made at its first request, cleaned up (closing what it
  // holds) by Disconnect(). Goes before Easy.
  std::unique_ptr<CURLM, TMultiDeleter> Multi;
  std::atomic<bool> AbortRequested{false};       // one abort, cleared when its request ends
  std::atomic<bool> ShutDown{false};             // every request from now on, never cleared
  const std::atomic<bool>* Cancelled = nullptr;  // the owner's cancel flag
  std::string LastContentType;                   // of the last final response
  const char* Method = nullptr;  // a bodiless request's method other than GET, while it runs

  TImpl(TSslIo& S, TTrafficLog* L) : Ssl(S), Log(L) { Connections.Log = L; }
  ~TImpl() { Multi.reset(); }

  CURL* Handle() {
    if (Easy)
      return Easy.get();
    const TCurlApi& Curl = CurlApi();
    Easy.reset(Curl.easy_init());
    if (!Easy)
      throw EHttpError("Cannot create the request");
    // The handle's cookie engine, in memory only: on for the handle's life.
    Curl.easy_setopt(Easy.get(), CURLOPT_COOKIEFILE, "");
    // Every connection made through the handle reports its end here, whenever that comes.
    Curl.easy_setopt(Easy.get(), CURLOPT_CLOSESOCKETFUNCTION, OnCloseSocket);
    Curl.easy_setopt(Easy.get(), CURLOPT_CLOSESOCKETDATA, &Connections);
    return Easy.get();
  }

  // Runs the transfer set up on C in the operation's multi handle (made first when there is
  // none); gives its result.
  CURLcode Run(CURL* C) {
    const TCurlApi& Curl = CurlApi();
    if (!Multi) {
      Multi.reset(Curl.multi_init());
      if (!Multi)
        return CURLE_OUT_OF_MEMORY;
    }
    CURLM* M = Multi.get();
    if (Curl.multi_add_handle(M, C) != CURLM_OK)
      return CURLE_FAILED_INIT;
    CURLcode Rc = CURLE_OK;
    for (bool Done = false; !Done;) {
      int Running = 0;
      if (Curl.multi_perform(M, &Running) != CURLM_OK) {
        Rc = CURLE_OUT_OF_MEMORY;
        break;
      }
      int Left = 0;
      while (CURLMsg* Msg = Curl.multi_info_read(M, &Left)) {
        if (Msg->msg == CURLMSG_DONE && Msg->easy_handle == C) {
          Rc = Msg->data.result;
          Done = true;
        }
      }
      if (Done || Running == 0)
        break;
      // curl's own timers (time-outs, the progress callback's checks) end the wait sooner.
      if (Curl.multi_poll(M, nullptr, 0, 1000, nullptr) != CURLM_OK) {
        Rc = CURLE_OUT_OF_MEMORY;
        break;
      }
    }
    Curl.multi_remove_handle(M, C);
    return Rc;
  }

  // One hop to Target, on the operation's connection when it can serve it. Every hop sets every
  // option it uses; when it returns, the handle holds no pointer into this frame nor the TLS
  // handler's session cache.
  THop Perform(const TRequestSettings& R, const std::string& Target, const std::string* Body,
               curl_slist* Headers, TTransfer& T, long LeftMs) {
    const TCurlApi& Curl = CurlApi();
    CURL* C = Easy.get();
    THop H;
    struct TCleanUp {
      TImpl& I;
      const TTransfer& T;
      ~TCleanUp() {
        I.Connections.Current = nullptr;
        I.Ssl.Release(I.Easy.get(), T.RequestSent);
        Disarm(I.Easy.get());
      }
    } CleanUp{*this, T};
    H.Via = ProxyFor(Target, R.Proxy, R.NoProxy);
    SetConnection(C, Target, R, LeftMs, H.Via);
    Ssl.Apply(C);
    SetRequest(C, Body, Headers, Method);
    SetCallbacks(C, &T, H.ErrorBuffer);
    Connections.Current = &T;
    H.Rc = Run(C);
    Curl.easy_getinfo(C, CURLINFO_RESPONSE_CODE, &H.Status);
    char* Location = nullptr;
    if (Curl.easy_getinfo(C, CURLINFO_REDIRECT_URL, &Location) == CURLE_OK && Location)
      H.Location = Location;
    return H;
  }
};

THttpClient::THttpClient(TSslIo& Ssl, TTrafficLog* Log)
    : FImpl(std::make_unique<TImpl>(Ssl, Log)) {}

THttpClient::~THttpClient() = default;

void THttpClient::Post(const std::string& Url, const std::string& Body, std::string& Response) {
  Send(&Body, Url, Response);
}

void THttpClient::Get(const std::string& Url, std::string& Response) {
  Send(nullptr, Url, Response);
}

void THttpClient::Delete(const std::string& Url, std::string& Response) {
  struct TMethodReset {
    const char*& Method;
    ~TMethodReset() { Method = nullptr; }
  } Reset{FImpl->Method};
  FImpl->Method = "DELETE";
  Send(nullptr, Url, Response);
}

void THttpClient::Send(const std::string* Body, const std::string& Url, std::string& Response) {
  // A client that was shut down opens no connection any more.
  if (FImpl->ShutDown.load())
    throw EHttpError("Request aborted");
  if (FImpl->Cancelled && FImpl->Cancelled->load())
    throw EHttpError(kCancelled);
  FImpl->Handle();
  std::vector<std::string> Lines = HeaderLines(Request);
  if (Request.SignRequest)
    Lines.insert(Lines.end() - 1,
                 "Authorization: " + Request.SignRequest(FImpl->Method ? FImpl->Method
                                                         : Body        ? "POST"
                                                                       : "GET",
                                                         Url));
  const THeaderList Headers = HeaderList(Lines);

  // An abort is for this request only, however many hops it takes.
  struct TAbortReset {
    std::atomic<bool>& Flag;
    ~TAbortReset() { Flag.store(false); }
  } AbortReset{FImpl->AbortRequested};

  // One deadline for all hops: each hop gets what is left of it.
  const long TotalMs = Request.TotalTimeoutMs;
  const TClock::time_point Deadline = TClock::now() + std::chrono::milliseconds(TotalMs);
  bool Sent = false;  // by an earlier hop
  std::string Target = Url;
  for (int Redirects = 0;; ++Redirects) {
    TTransfer T;
    T.Log = FImpl->Log;
    T.AbortRequested = &FImpl->AbortRequested;
    T.ShutDown = &FImpl->ShutDown;
    T.Cancelled = FImpl->Cancelled;
    T.Connections = &FImpl->Connections;
    T.OnBodySent = &Request.OnBodySent;
    T.ReadTimeoutMs = Request.ReadTimeoutMs;
    // A hop that starts with nothing left of the deadline times out at once.
    const long LeftMs =
        TotalMs <= 0 ? 0
                     : std::max(1L, static_cast<long>(std::chrono::ceil<std::chrono::milliseconds>(
                                                          Deadline - TClock::now())
                                                          .count()));
    const THop Hop = FImpl->Perform(Request, Target, Body, Headers.get(), T, LeftMs);
    T.FlushHeaderIn();
    // curl's clock may run a little behind this one; a time-out long before the deadline is the
    // connect time-out's.
    if (Hop.Rc == CURLE_OPERATION_TIMEDOUT && T.Failure.empty() && TotalMs > 0 &&
        TClock::now() + std::chrono::milliseconds(100) >= Deadline)
      T.Failure = DeadlineText(TotalMs);
    Sent = Sent || T.RequestSent;
    try {
      if (IsFinal(Hop, T, Request, Redirects, Url, Target)) {
        FImpl->LastContentType = T.ContentType;
        Response = std::move(T.Body);
        return;
      }
    } catch (EHttpError& E) {
      E.Sent = Sent;
      throw;
    }
  }
}

void THttpClient::PostForm(const std::string& Url, const std::vector<std::string>& Lines,
                           std::string& Response) {
  Post(Url, FormBody(Lines), Response);
}

std::string THttpClient::PostFormText(const std::string& Url,
                                      const std::vector<std::string>& Lines) {
  std::string Body;
  Post(Url, FormBody(Lines), Body);
  return DecodeBody(Body, FImpl->LastContentType);
}

bool THttpClient::Connected() const {
  return !FImpl->Connections.Open.empty();
}

void THttpClient::Disconnect() {
  // Closing the cache closes its connections: their ends reach the log through the callback.
  FImpl->Multi.reset();
}

void THttpClient::Abort() {
  FImpl->AbortRequested.store(true);
}

void THttpClient::Shutdown() {
  FImpl->ShutDown.store(true);
}

void THttpClient::WatchCancel(const std::atomic<bool>* Flag) {
  FImpl->Cancelled = Flag;
}

}  // namespace quillot2
