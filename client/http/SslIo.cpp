// The TLS handler: one trust store and one session cache a client, handed to each connection
// that libcurl makes for it.
//
// libcurl makes a new TLS context for every connection and, left to itself, reads the whole trust
// store into it each time: with the system's bundle of some 140 roots that is most of a request's
// time (OpenSSL 3 decodes every certificate and key anew). Its own cache of the store serves only
// a kept easy handle, and not at all while a CA folder is set beside the file, which the system's
// libcurl does by default. So the handler reads the store itself, once, from the same files
// libcurl would read (the CA file, or libcurl's built-in bundle and folder), with the flags
// libcurl sets on it, and gives it to each new TLS context from libcurl's context callback;
// libcurl is told to read nothing. The folder is only looked up when a root is not in the bundle,
// as libcurl's reading of it does.
//
// The sessions live in a curl share handle of the handler's own, which libcurl keys by host
// name, port and TLS settings: a session is offered only to the host that gave it, and never by
// another client. When libcurl does not run on OpenSSL (or its context callback is missing),
// libcurl reads the store per connection as before; the sessions are kept all the same.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

#include "http/CurlLibrary.h"
#include "http/HttpClient.h"
#include "util/RegularFile.h"

namespace quillot2 {

namespace {

using TClock = std::chrono::steady_clock;

// As long as libcurl keeps a store it has read (its CA cache's default time), so that an updated
// system bundle reaches a program that runs for days.
constexpr auto kStoreLifetime = std::chrono::hours(24);

// The CA file, opened before OpenSSL or libcurl open it by name: their blocking open would wait
// for ever on a FIFO (or a device) named as the file, and the request with it.
class TCaFile {
 public:
  // File "" opens nothing. Throws EHttpError, nothing sent, when File is no regular file that can
  // be opened.
  explicit TCaFile(const std::string& File) {
    if (File.empty())
      return;
    std::uint64_t Size = 0;
    int Error = 0;
    FFd = OpenRegularFile(File, Size, Error);
    if (FFd < 0)
      throw EHttpError("error setting certificate file: " + File + ": " +
                       (Error != 0 ? std::strerror(Error) : "not a regular file"));
    FName = "/proc/self/fd/" + std::to_string(FFd);
    if (::access(FName.c_str(), R_OK) != 0)
      FName = File;
  }
  ~TCaFile() {
    if (FFd >= 0)
      ::close(FFd);
  }
  TCaFile(const TCaFile&) = delete;
  TCaFile& operator=(const TCaFile&) = delete;
  // The name under which the file opened here is read.
  const std::string& Name() const { return FName; }

 private:
  int FFd = -1;
  std::string FName;
};

}  // namespace

struct TSslIo::TImpl {
  X509_STORE* Store = nullptr;  // of the OpenSSL that libcurl runs on (TCurlApi::Tls)
  std::string StoreFor;         // the CA file it was read from; "" for the system store
  TClock::time_point ReadAt;
  CURLSH* Sessions = nullptr;

  ~TImpl() {
    DropStore();
    DropSessions();
  }

  void DropStore() {
    if (Store)
      CurlApi().Tls->X509_STORE_free(Store);
    Store = nullptr;
  }
  void DropSessions() {
    if (Sessions)
      CurlApi().share_cleanup(Sessions);
    Sessions = nullptr;
  }

  // The store as libcurl would build it from File and Folder (either may be empty). Throws with
  // libcurl's own words when a file cannot be read.
  void Read(const TTlsApi& Tls, const std::string& File, const std::string& Folder) {
    // OpenSSL reads the file this descriptor holds (checked to be a regular file), through its
    // name in /proc, so that nothing put in File's place meanwhile is read; without /proc, File.
    const TCaFile Ca(File);
    X509_STORE* S = Tls.X509_STORE_new();
    if (!S)
      throw EHttpError("Out of memory");
    const char* Failed = nullptr;
    if (!File.empty() && Tls.X509_STORE_load_locations(S, Ca.Name().c_str(), nullptr) != 1)
      Failed = "error setting certificate file: ";
    else if (!Folder.empty() && Tls.X509_STORE_load_locations(S, nullptr, Folder.c_str()) != 1)
      Failed = "error setting certificate path: ";
    if (Failed) {
      Tls.X509_STORE_free(S);
      Tls.ERR_clear_error();  // the reasons stay out of this thread's later OpenSSL calls
      throw EHttpError(Failed + (File.empty() ? Folder : File));
    }
    // libcurl's flags for a verifying connection without a revocation list: chains are built
    // from the store's roots first, and a certificate of the store ends a chain even when it is
    // not self-signed.
    Tls.X509_STORE_set_flags(S, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
    Store = S;
    ReadAt = TClock::now();
  }
};

namespace {

// libcurl's context callback: the new connection's TLS context takes a reference to the store
// (User), which the handler holds at least until the transfer ends.
CURLcode OnSslContext(CURL*, void* Context, void* User) {
  auto* Store = static_cast<X509_STORE*>(User);
  const TTlsApi& Tls = *CurlApi().Tls;
  if (Tls.X509_STORE_up_ref(Store) != 1)
    return CURLE_OUT_OF_MEMORY;
  Tls.SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(Context), Store);
  return CURLE_OK;
}

// A text that libcurl gives for Info (its built-in bundle or folder); "" when it has none.
std::string BuiltIn(const TCurlApi& Curl, CURL* C, CURLINFO Info) {
  char* Text = nullptr;
  if (Curl.easy_getinfo(C, Info, &Text) != CURLE_OK || !Text)
    return {};
  return Text;
}

}  // namespace

TSslIo::TSslIo(const std::string* Source)
    : CaFileSource(Source), FImpl(std::make_unique<TImpl>()) {}

TSslIo::~TSslIo() = default;

void TSslIo::Apply(void* Easy) {
  const TCurlApi& Curl = CurlApi();
  CURL* C = static_cast<CURL*>(Easy);
  TImpl& I = *FImpl;
  Curl.easy_setopt(
      C, CURLOPT_SSLVERSION,
      static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_3));
  Curl.easy_setopt(C, CURLOPT_SSL_VERIFYPEER, 1L);
  Curl.easy_setopt(C, CURLOPT_SSL_VERIFYHOST, 2L);

  // Another CA file, or an old store: the sessions were verified against the store they go with.
  const std::string CaFile = CurrentCaFile();
  if (I.Store && (I.StoreFor != CaFile || TClock::now() - I.ReadAt > kStoreLifetime)) {
    I.DropStore();
    I.DropSessions();
  }
  if (!I.Store && Curl.Tls) {
    // The system store is what libcurl was built to read: its bundle and its folder.
    const std::string File = CaFile.empty() ? BuiltIn(Curl, C, CURLINFO_CAINFO) : CaFile;
    const std::string Folder = CaFile.empty() ? BuiltIn(Curl, C, CURLINFO_CAPATH) : "";
    if (!File.empty() || !Folder.empty()) {
      I.Read(*Curl.Tls, File, Folder);
      I.StoreFor = CaFile;
    }
  }
  if (I.Store && Curl.easy_setopt(C, CURLOPT_SSL_CTX_FUNCTION, OnSslContext) == CURLE_OK) {
    Curl.easy_setopt(C, CURLOPT_SSL_CTX_DATA, I.Store);
    Curl.easy_setopt(C, CURLOPT_CAINFO, nullptr);
    Curl.easy_setopt(C, CURLOPT_CAPATH, nullptr);
    Curl.easy_setopt(C, CURLOPT_CA_CACHE_TIMEOUT, 0L);  // nor a store of libcurl's own
  } else if (!CaFile.empty()) {
    // libcurl opens it at the connection: only a file found regular now is handed over.
    const TCaFile Checked(CaFile);
    Curl.easy_setopt(C, CURLOPT_CAINFO, CaFile.c_str());
    Curl.easy_setopt(C, CURLOPT_CAPATH, nullptr);  // these roots instead of the system's
  }
  // (Otherwise the handle keeps libcurl's own bundle and folder, which it has from its making on:
  // this branch is taken from the first request on or never.)

  if (!I.Sessions) {
    // Without a cache of its own the connection makes a full handshake, and keeps nothing.
    I.Sessions = Curl.share_init();
    if (I.Sessions &&
        Curl.share_setopt(I.Sessions, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) != CURLSHE_OK)
      I.DropSessions();
  }
  if (I.Sessions)
    Curl.easy_setopt(C, CURLOPT_SHARE, I.Sessions);
}

void TSslIo::Release(void* Easy, bool Sent) {
  const TCurlApi& Curl = CurlApi();
  CURL* C = static_cast<CURL*>(Easy);
  Curl.easy_setopt(C, CURLOPT_SHARE, nullptr);
  Curl.easy_setopt(C, CURLOPT_SSL_CTX_FUNCTION, nullptr);
  Curl.easy_setopt(C, CURLOPT_SSL_CTX_DATA, nullptr);
  // libcurl keeps a session once the handshake is through, before it checks the host name.
  if (!Sent)
    FImpl->DropSessions();
}

}  // namespace quillot2
