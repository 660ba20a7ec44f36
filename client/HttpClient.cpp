// The HTTP client over libcurl. Each request gets its own easy handle, and with it its own
// connection, made, used and released inside Post(); what lives between requests is the settings
// record and the cookie store (a curl share handle), both discarded with the client.
//
// curl writes none of its own optional headers here: every header of the request comes from the
// settings, so that what goes on the wire is what the settings say. Bodies are never decoded by
// curl: gzip and deflate are inflated here, so that the traffic log sees the plain text.
#include "HttpClient.h"

#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string_view>

#include "CurlLibrary.h"
#include "FileLog.h"
#include "TQuillot2ClassUnit.h"
#include "TrafficLog.h"

namespace quillot2 {

namespace {

using TClock = std::chrono::steady_clock;

std::string Lower(std::string S) {
  for (char& C : S)
    C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return S;
}

std::string TrimLine(std::string S) {
  while (!S.empty() && (S.back() == '\r' || S.back() == '\n' || S.back() == ' '))
    S.pop_back();
  return S;
}

// The charset parameter of a Content-Type value, lower case; empty when there is none.
std::string CharsetOf(const std::string& ContentType) {
  const std::string L = Lower(ContentType);
  std::size_t P = L.find("charset=");
  if (P == std::string::npos)
    return {};
  std::string V = L.substr(P + 8);
  std::size_t E = V.find(';');
  if (E != std::string::npos)
    V.resize(E);
  while (!V.empty() && (V.back() == ' ' || V.back() == '"'))
    V.pop_back();
  while (!V.empty() && (V.front() == ' ' || V.front() == '"'))
    V.erase(0, 1);
  return V;
}

// One character per octet: every octet is the code point of that value.
std::string Latin1ToUtf8(const std::string& In) {
  std::string Out;
  Out.reserve(In.size());
  for (unsigned char C : In) {
    if (C < 0x80) {
      Out += static_cast<char>(C);
    } else {
      Out += static_cast<char>(0xC0 | (C >> 6));
      Out += static_cast<char>(0x80 | (C & 0x3F));
    }
  }
  return Out;
}

// The length of a well-formed UTF-8 sequence at P (1..4), or 0 when it is malformed.
std::size_t Utf8SequenceLength(const unsigned char* P, std::size_t Left) {
  unsigned char C = P[0];
  std::size_t Len;
  std::uint32_t Min;
  std::uint32_t Cp;
  if (C < 0x80)
    return 1;
  if ((C & 0xE0) == 0xC0) {
    Len = 2, Min = 0x80, Cp = C & 0x1F;
  } else if ((C & 0xF0) == 0xE0) {
    Len = 3, Min = 0x800, Cp = C & 0x0F;
  } else if ((C & 0xF8) == 0xF0) {
    Len = 4, Min = 0x10000, Cp = C & 0x07;
  } else {
    return 0;
  }
  if (Left < Len)
    return 0;
  for (std::size_t I = 1; I < Len; ++I) {
    if ((P[I] & 0xC0) != 0x80)
      return 0;
    Cp = (Cp << 6) | (P[I] & 0x3F);
  }
  if (Cp < Min || Cp > 0x10FFFF || (Cp >= 0xD800 && Cp <= 0xDFFF))
    return 0;
  return Len;
}

// Read as UTF-8: a malformed sequence becomes U+FFFD, so the text is always valid UTF-8.
std::string ValidUtf8(std::string_view In) {
  std::string Text;
  Text.reserve(In.size());
  const auto* P = reinterpret_cast<const unsigned char*>(In.data());
  for (std::size_t I = 0; I < In.size();) {
    std::size_t Len = Utf8SequenceLength(P + I, In.size() - I);
    if (Len == 0) {
      Text += "\xEF\xBF\xBD";
      ++I;
    } else {
      Text.append(In.data() + I, Len);
      I += Len;
    }
  }
  return Text;
}

// Inflates a gzip or deflate body as it arrives. "deflate" in HTTP means the zlib format, but
// servers also send bare deflate data; the first octets tell which.
class TInflater {
 public:
  ~TInflater() { End(); }
  void Start(bool Gzip) {
    End();
    FGzip = Gzip;
    FStarted = false;
    FFinished = false;
    FActive = true;
  }
  bool Active() const { return FActive; }
  bool Finished() const { return FFinished; }
  // Appends the inflated octets to Out; false on malformed data.
  bool Feed(const char* Data, std::size_t Size, std::string& Out) {
    if (!FStarted) {
      int Bits = 15 + 16;
      if (!FGzip) {
        const auto* B = reinterpret_cast<const unsigned char*>(Data);
        bool Zlib = Size >= 2 && (B[0] & 0x0F) == 8 && ((B[0] << 8) | B[1]) % 31 == 0;
        Bits = Zlib ? 15 : -15;
      }
      FZ = z_stream{};
      if (inflateInit2(&FZ, Bits) != Z_OK)
        return false;
      FStarted = true;
    }
    if (FFinished)
      return Size == 0;
    FZ.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data));
    FZ.avail_in = static_cast<uInt>(Size);
    char Buf[16384];
    while (FZ.avail_in > 0 || FZ.avail_out == 0) {
      FZ.next_out = reinterpret_cast<Bytef*>(Buf);
      FZ.avail_out = sizeof Buf;
      int Rc = inflate(&FZ, Z_NO_FLUSH);
      Out.append(Buf, sizeof Buf - FZ.avail_out);
      if (Rc == Z_STREAM_END) {
        FFinished = true;
        break;
      }
      if (Rc != Z_OK && !(Rc == Z_BUF_ERROR && FZ.avail_in == 0))
        return false;
      if (Rc == Z_BUF_ERROR)
        break;
    }
    return true;
  }
  void End() {
    if (FStarted)
      inflateEnd(&FZ);
    FStarted = false;
    FActive = false;
  }

 private:
  z_stream FZ{};
  bool FGzip = false;
  bool FStarted = false;
  bool FFinished = false;
  bool FActive = false;
};

struct TSlistDeleter {
  void operator()(curl_slist* L) const { CurlApi().slist_free_all(L); }
};
struct TEasyDeleter {
  void operator()(CURL* C) const { CurlApi().easy_cleanup(C); }
};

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

std::string FormBody(const std::vector<std::string>& Lines) {
  std::string Joined;
  for (const std::string& L : Lines)
    Joined += L + "\r\n";
  std::size_t B = 0, E = Joined.size();
  while (B < E && static_cast<unsigned char>(Joined[B]) <= ' ')
    ++B;
  while (E > B && static_cast<unsigned char>(Joined[E - 1]) <= ' ')
    --E;
  std::string Text = Joined.substr(B, E - B);
  if (Lines.size() >= 2) {
    std::string Amp;
    for (std::size_t I = 0; I < Text.size(); ++I) {
      if (Text[I] == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n') {
        Amp += '&';
        ++I;
      } else {
        Amp += Text[I];
      }
    }
    Text.swap(Amp);
  }
  // ASCII only: each character outside it (one UTF-8 sequence) becomes one "?".
  std::string Out;
  Out.reserve(Text.size());
  const auto* P = reinterpret_cast<const unsigned char*>(Text.data());
  for (std::size_t I = 0; I < Text.size();) {
    if (P[I] < 0x80) {
      Out += static_cast<char>(P[I]);
      ++I;
      continue;
    }
    std::size_t Len = Utf8SequenceLength(P + I, Text.size() - I);
    Out += '?';
    I += Len ? Len : 1;
  }
  return Out;
}

std::string ResponseText(const std::string* Buffer) {
  std::string Result;
  try {
    if (!Buffer || Buffer->empty())
      return Result;
    std::string_view In(*Buffer);
    if (In.size() >= 3 && In.compare(0, 3, "\xEF\xBB\xBF") == 0)
      In.remove_prefix(3);
    const std::string Text = ValidUtf8(In);
    std::string Line;
    bool Pending = false;  // a line has begun that is not yet ended
    for (std::size_t I = 0; I < Text.size(); ++I) {
      char C = Text[I];
      if (C == '\r' || C == '\n') {
        if (C == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n')
          ++I;
        Result += Line + "\r\n";
        Line.clear();
        Pending = false;
      } else {
        Line += C;
        Pending = true;
      }
    }
    if (Pending)
      Result += Line + "\r\n";
  } catch (...) {
    // What was built so far stands.
  }
  return Result;
}

struct THttpClient::TImpl {
  const TSslIo& Ssl;
  TTrafficLog* Log;
  CURLSH* Share = nullptr;  // the cookie store, made with the first request
  bool ShareTried = false;
  std::atomic<bool> AbortRequested{false};
  std::atomic<int> OpenConnections{0};
  std::string LastContentType;  // of the last final response

  TImpl(const TSslIo& S, TTrafficLog* L) : Ssl(S), Log(L) {}
  ~TImpl() {
    if (Share)
      CurlApi().share_cleanup(Share);
  }
};

namespace {

// Everything one request needs while curl runs it; outlives the easy handle.
struct TTransfer {
  TTrafficLog* Log = nullptr;
  std::atomic<bool>* AbortRequested = nullptr;
  std::atomic<int>* OpenConnections = nullptr;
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
  std::string Body;
  TInflater Inflater;
  std::string HeaderIn;    // received header lines, logged as one record at the blank line
  bool Announced = false;  // the open connection has been noted

  // The pieces go to the log as curl hands them over, without a copy: a body of megabytes
  // passes here piece by piece.
  void LogSent(const char* Data, std::size_t Size) {
    if (!Log)
      return;
    try {
      Log->DataSent(std::string_view(Data, Size));
    } catch (...) {
    }
  }
  void LogReceived(std::string_view Octets) {
    if (!Log || Octets.empty())
      return;
    try {
      Log->DataReceived(Octets);
    } catch (...) {
    }
  }
  void FlushHeaderIn() {
    LogReceived(HeaderIn);
    HeaderIn.clear();
  }
  bool Compressed() const { return Inflater.Active(); }
};

int OnDebug(CURL*, curl_infotype Type, char* Data, size_t Size, void* User) {
  auto* T = static_cast<TTransfer*>(User);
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
      T->LastActivity = TClock::now();
      T->FlushHeaderIn();
      // A compressed body is logged inflated, by the write callback.
      if (!T->Compressed())
        T->LogReceived(std::string_view(Data, Size));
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
    const std::string Name = Lower(Line.substr(0, Colon));
    std::string Value = TrimLine(Line.substr(Colon + 1));
    Value.erase(0, Value.find_first_not_of(" \t"));
    if (Name == "content-type") {
      T->ContentType = Value;
    } else if (Name == "content-encoding") {
      T->ContentEncoding = Lower(Value);
      if (T->ContentEncoding == "gzip" || T->ContentEncoding == "x-gzip")
        T->Inflater.Start(true);
      else if (T->ContentEncoding == "deflate")
        T->Inflater.Start(false);
    }
  }
  return Size * N;
}

size_t OnWrite(char* Data, size_t Size, size_t N, void* User) {
  auto* T = static_cast<TTransfer*>(User);
  const std::size_t Len = Size * N;
  T->LastActivity = TClock::now();
  if (!T->Compressed()) {
    T->Body.append(Data, Len);
    return Len;
  }
  std::string Plain;
  if (!T->Inflater.Feed(Data, Len, Plain)) {
    T->Failure = "Error decompressing the response";
    return 0;
  }
  T->LogReceived(Plain);
  T->Body += Plain;
  return Len;
}

int OnProgress(void* User, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* T = static_cast<TTransfer*>(User);
  if (T->AbortRequested->load()) {
    T->Aborted = true;
    T->Failure = "Request aborted";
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

int OnPrereq(void* User, char*, char*, int, int) {
  auto* T = static_cast<TTransfer*>(User);
  // Called once a connection stands, before the request goes out. Sockets of attempts that
  // never connected are closed before this, so the next close is this connection's.
  T->Announced = true;
  T->OpenConnections->fetch_add(1);
  if (T->Log) {
    try {
      T->Log->ConnectionOpened();
    } catch (...) {
    }
  }
  return CURL_PREREQFUNC_OK;
}

int OnCloseSocket(void* User, curl_socket_t S) {
  auto* T = static_cast<TTransfer*>(User);
  if (T->Announced) {
    T->FlushHeaderIn();
    T->Announced = false;
    T->OpenConnections->fetch_sub(1);
    if (T->Log) {
      try {
        T->Log->ConnectionClosed();
      } catch (...) {
      }
    }
  }
  return ::close(S);
}

}  // namespace

THttpClient::THttpClient(const TSslIo& Ssl, TTrafficLog* Log)
    : FImpl(std::make_unique<TImpl>(Ssl, Log)) {}

THttpClient::~THttpClient() = default;

void THttpClient::Post(const std::string& Url, const std::string& Body, std::string& Response) {
  const TCurlApi& Curl = CurlApi();
  if (!FImpl->ShareTried) {
    FImpl->ShareTried = true;
    // Without a share the client still works, only without cookies.
    FImpl->Share = Curl.share_init();
    if (FImpl->Share)
      Curl.share_setopt(FImpl->Share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  }
  TTransfer T;
  T.Log = FImpl->Log;
  T.AbortRequested = &FImpl->AbortRequested;
  T.OpenConnections = &FImpl->OpenConnections;
  T.ReadTimeoutMs = Request.ReadTimeoutMs;

  // Settings that a request writes back: the connection value and the completed encodings.
  if (Request.Connection.empty())
    Request.Connection = "keep-alive";
  Request.AcceptEncoding = CompleteAcceptEncoding(Request.AcceptEncoding);

  std::vector<std::string> Lines;
  Lines.push_back("Connection: " + Request.Connection);
  if (Request.ContentType.empty()) {
    Lines.push_back("Content-Type:");  // none, and none of curl's either
  } else {
    Lines.push_back("Content-Type: " + Request.ContentType +
                    (Request.CharSet.empty() ? "" : "; charset=" + Request.CharSet));
  }
  Lines.push_back("Accept: " + Request.Accept);
  Lines.push_back("Accept-Encoding: " + Request.AcceptEncoding);
  Lines.push_back("User-Agent: " + Request.UserAgent);
  if (Request.BasicAuthentication)
    Lines.push_back("Authorization: Basic " + Base64(Request.Username + ":" + Request.Password));
  for (const auto& [Name, Value] : Request.CustomHeaders)
    Lines.push_back(Value.empty() ? Name + ";" : Name + ": " + Value);  // "Name;" sends it empty
  Lines.push_back("Expect:");

  std::unique_ptr<curl_slist, TSlistDeleter> Headers;
  for (const std::string& L : Lines) {
    curl_slist* Next = Curl.slist_append(Headers.get(), L.c_str());
    if (!Next)
      throw EHttpError("Out of memory");
    Headers.release();
    Headers.reset(Next);
  }

  std::unique_ptr<CURL, TEasyDeleter> Easy(Curl.easy_init());
  if (!Easy)
    throw EHttpError("Cannot create the request");
  CURL* C = Easy.get();

  char ErrorBuffer[CURL_ERROR_SIZE] = {0};
  const std::string CaFile = FImpl->Ssl.CurrentCaFile();

  Curl.easy_setopt(C, CURLOPT_ERRORBUFFER, ErrorBuffer);
  Curl.easy_setopt(C, CURLOPT_URL, Url.c_str());
  // Credentials travel only over TLS, also after a redirect.
  Curl.easy_setopt(C, CURLOPT_PROTOCOLS_STR, "https");
  Curl.easy_setopt(C, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  Curl.easy_setopt(C, CURLOPT_PROXY, "");  // no proxy from the environment
  Curl.easy_setopt(C, CURLOPT_NOSIGNAL, 1L);
  Curl.easy_setopt(C, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  Curl.easy_setopt(C, CURLOPT_POST, 1L);
  Curl.easy_setopt(C, CURLOPT_POSTFIELDS, Body.data());
  Curl.easy_setopt(C, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(Body.size()));
  Curl.easy_setopt(C, CURLOPT_HTTPHEADER, Headers.get());
  Curl.easy_setopt(C, CURLOPT_FRESH_CONNECT, 1L);
  Curl.easy_setopt(C, CURLOPT_FORBID_REUSE, 1L);
  if (Request.FollowRedirects) {
    Curl.easy_setopt(C, CURLOPT_FOLLOWLOCATION, 1L);
    Curl.easy_setopt(C, CURLOPT_MAXREDIRS, static_cast<long>(Request.MaxRedirects));
    // Every request of this client is a POST, also where a 301 or 302 sends it on.
    Curl.easy_setopt(C, CURLOPT_POSTREDIR,
                     static_cast<long>(CURL_REDIR_POST_301 | CURL_REDIR_POST_302));
  }
  Curl.easy_setopt(C, CURLOPT_CONNECTTIMEOUT_MS, Request.ConnectTimeoutMs);
  Curl.easy_setopt(
      C, CURLOPT_SSLVERSION,
      static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
  Curl.easy_setopt(C, CURLOPT_SSL_VERIFYPEER, 1L);
  Curl.easy_setopt(C, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!CaFile.empty()) {
    Curl.easy_setopt(C, CURLOPT_CAINFO, CaFile.c_str());
    Curl.easy_setopt(C, CURLOPT_CAPATH, nullptr);  // these roots instead of the system's
  }
  if (FImpl->Share) {
    Curl.easy_setopt(C, CURLOPT_SHARE, FImpl->Share);
    Curl.easy_setopt(C, CURLOPT_COOKIEFILE, "");  // the cookie engine, in memory only
  }
  Curl.easy_setopt(C, CURLOPT_VERBOSE, 1L);
  Curl.easy_setopt(C, CURLOPT_DEBUGFUNCTION, OnDebug);
  Curl.easy_setopt(C, CURLOPT_DEBUGDATA, &T);
  Curl.easy_setopt(C, CURLOPT_HEADERFUNCTION, OnHeader);
  Curl.easy_setopt(C, CURLOPT_HEADERDATA, &T);
  Curl.easy_setopt(C, CURLOPT_WRITEFUNCTION, OnWrite);
  Curl.easy_setopt(C, CURLOPT_WRITEDATA, &T);
  Curl.easy_setopt(C, CURLOPT_NOPROGRESS, 0L);
  Curl.easy_setopt(C, CURLOPT_XFERINFOFUNCTION, OnProgress);
  Curl.easy_setopt(C, CURLOPT_XFERINFODATA, &T);
  Curl.easy_setopt(C, CURLOPT_PREREQFUNCTION, OnPrereq);
  Curl.easy_setopt(C, CURLOPT_PREREQDATA, &T);
  Curl.easy_setopt(C, CURLOPT_CLOSESOCKETFUNCTION, OnCloseSocket);
  Curl.easy_setopt(C, CURLOPT_CLOSESOCKETDATA, &T);

  CURLcode Rc = Curl.easy_perform(C);
  long Status = 0;
  Curl.easy_getinfo(C, CURLINFO_RESPONSE_CODE, &Status);
  // Release the handle (and with it the connection) before anything is reported.
  Easy.reset();
  Headers.reset();
  T.FlushHeaderIn();
  FImpl->AbortRequested.store(false);

  if (Rc != CURLE_OK) {
    std::string Message = T.Failure;
    if (Message.empty())
      Message = ErrorBuffer[0] ? ErrorBuffer : Curl.easy_strerror(Rc);
    throw EHttpError(Message);
  }
  // A connection that ends inside the header section is a broken one, whatever curl made of it.
  if (!T.HeadersComplete)
    throw EHttpError("Connection closed before the response headers were complete");
  if (Status < 200 || Status > 299)
    throw EHttpError(T.StatusLine);
  if (T.Compressed() && !T.Inflater.Finished())
    throw EHttpError("Error decompressing the response: the body ended early");
  FImpl->LastContentType = T.ContentType;
  Response = std::move(T.Body);
}

void THttpClient::PostForm(const std::string& Url, const std::vector<std::string>& Lines,
                           std::string& Response) {
  Post(Url, FormBody(Lines), Response);
}

std::string THttpClient::PostFormText(const std::string& Url,
                                      const std::vector<std::string>& Lines) {
  std::string Body;
  Post(Url, FormBody(Lines), Body);
  const std::string Charset = CharsetOf(FImpl->LastContentType);
  if (Charset == "utf-8" || Charset == "utf8")
    return ValidUtf8(Body);
  return Latin1ToUtf8(Body);
}

bool THttpClient::Connected() const {
  return FImpl->OpenConnections.load() > 0;
}

void THttpClient::Disconnect() {
  // Every connection is closed by the request that opened it (its handle is released inside
  // Post), so there is nothing left open to close here.
}

void THttpClient::Abort() {
  FImpl->AbortRequested.store(true);
}

// --- The request discipline of TQuillot2 ----------------------------------------------------

void TQuillot2::InitHttp() {
  // One guard over all steps: a failing step ends the set-up there, and the client goes on with
  // what was made (for instance without a traffic log when "HttpLog.txt" cannot be opened).
  try {
    SSLIO = std::make_unique<TSslIo>();
    SSLIO->CaFile = CaFile;
    SSLIO->CaFileSource = &CaFile;
    if (!Log)
      Log = std::make_unique<TTrafficLog>("HttpLog.txt");
    IdHTTP = std::make_unique<THttpClient>(*SSLIO, Log.get());
    Log->Activate();
  } catch (...) {
  }
}

void TQuillot2::ResetHttp() {
  // The HTTP client goes first: it refers to the TLS handler.
  IdHTTP.reset();
  SSLIO.reset();
  if (Log)
    Log->Deactivate();
  InitHttp();
}

void TQuillot2::LogHttpError(const char* Prefix, const std::string& Message) {
  // Kept before the line is appended: when the log cannot be written, the host still learns
  // what failed.
  {
    std::lock_guard<std::mutex> Lock(FLastErrorLock);
    FLastError = Prefix + Message;
  }
  AppendToFile("HttpError.log", LocalTimeStamp() + " - " + Prefix + Message + "\r\n");
}

std::string TQuillot2::LastError() const {
  std::lock_guard<std::mutex> Lock(FLastErrorLock);
  return FLastError;
}

void TQuillot2::ClearLastError() {
  std::lock_guard<std::mutex> Lock(FLastErrorLock);
  FLastError.clear();
}

void TQuillot2::FailRequest(const char* Prefix, const std::exception& E,
                            std::exception_ptr& LogFailure) {
  try {
    LogHttpError(Prefix, E.what());
    FHttpError = true;
  } catch (...) {
    LogFailure = std::current_exception();
  }
}

void TQuillot2::EndRequest(std::exception_ptr LogFailure) {
  if (IdHTTP && IdHTTP->Connected())
    IdHTTP->Disconnect();
  // FHttpError is set only after its line was written, so an unwritable line keeps the client.
  if (FHttpError) {
    // A post's worker replaces the HTTP client under the post's lock, so that StopPosting never
    // aborts a transfer on a client that is being discarded.
    std::lock_guard<std::mutex> Lock(FPostLock);
    ResetHttp();
  }
  if (LogFailure)
    std::rethrow_exception(LogFailure);
}

}  // namespace quillot2
