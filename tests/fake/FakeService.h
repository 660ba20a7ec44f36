// A loopback HTTPS fake of the service for the tests: listens on 127.0.0.1 with a port of 0,
// presents a certificate from a test CA made at test time (openssl), records every raw request
// and answers from a script. Nothing ever goes to a real host.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace quillot2::test {

// Certificates made with the openssl command in a private temporary folder: once a day for all
// test processes of the user (shared, never removed while a process may use it) or, when that
// folder cannot be used, once per process.
struct TestPki {
  std::string Dir;
  std::string CaFile;    // the test CA (PEM): hand it to the client as CaFile
  std::string CertFile;  // server certificate for 127.0.0.1 and localhost, signed by the CA
  std::string KeyFile;
  std::string OtherNameCertFile;  // signed by the CA, but for "other.invalid" only
  std::string OtherNameKeyFile;
  std::string SelfSignedCertFile;  // not signed by the CA
  std::string SelfSignedKeyFile;
  static const TestPki& Get();
};

struct RawRequest {
  std::string Raw;          // every octet received: request line, headers, body
  std::string RequestLine;  // e.g. "POST /2/tweets HTTP/1.0"
  std::string Method;
  std::string Target;                                        // path and query as sent
  std::string Path;                                          // without the query
  std::string Version;                                       // "HTTP/1.0"
  std::vector<std::pair<std::string, std::string>> Headers;  // in order, as sent
  std::string Body;
  std::string TlsVersion;  // the negotiated protocol, e.g. "TLSv1.2"
  bool Resumed = false;    // the connection's handshake resumed an earlier TLS session
  // First header of that name (case-insensitive); empty when absent.
  std::string Header(const std::string& Name) const;
  bool HasHeader(const std::string& Name) const;
  int HeaderCount(const std::string& Name) const;
};

struct Answer {
  int Status = 200;
  // Left "OK" (or empty) with a Status other than 200, the usual phrase of that status is sent.
  std::string Reason = "OK";
  std::vector<std::pair<std::string, std::string>> Headers;  // Content-Length is added
  std::string Body;
  enum TEncoding { None, Gzip, Deflate } Encoding = None;  // body sent compressed, with the header
  std::chrono::milliseconds Delay{0};                      // before anything is sent
  enum TDrop { NoDrop, DropBeforeAnswer, DropMidHeaders, DropMidBody } Drop = NoDrop;
  std::string Raw;  // when not empty: sent as it stands instead of a built answer (garbage, etc.)
  // When not 0: the body (as sent, after compression) goes out in pieces of this many octets, each
  // its own TLS record, with ChunkPause between them, so the client reads it in several parts.
  std::size_t ChunkSize = 0;
  std::chrono::milliseconds ChunkPause{0};
  // Transfer-Encoding: chunked instead of Content-Length. The body (as sent, after compression)
  // is cut before each offset of ChunkCuts (ascending; none: one chunk, or pieces of ChunkSize),
  // and each chunk goes out with its framing in its own TLS record.
  bool Chunked = false;
  std::vector<std::size_t> ChunkCuts;
  // When not 0: instead of Body, this many octets of GeneratedFill, made while they are sent
  // (compressed as they go when Encoding is set), so that a body of gigabytes costs the fake no
  // memory. A plain finite one goes out with its Content-Length; a compressed or endless one
  // chunked when Chunked is set, otherwise ended by closing the connection. ChunkSize and
  // ChunkPause apply as above.
  std::uint64_t GeneratedOctets = 0;
  char GeneratedFill = 'x';
  // Without Encoding: GeneratedUnit (when not empty) is repeated instead of GeneratedFill, and
  // GeneratedHead goes first, so that a stream of a compressed form can be written by hand (a
  // gzip header whose comment never ends, empty stored blocks without end).
  std::string GeneratedUnit;
  std::string GeneratedHead;
  static constexpr std::uint64_t kEndless = ~std::uint64_t{0};  // a body that never ends

  static Answer Json(const std::string& Body, int Status = 200);
  static Answer Form(const std::string& Body);  // application/x-www-form-urlencoded
  // Location may name another fake (its Host()) to send the client to a second origin.
  static Answer Redirect(const std::string& Location, int Status = 302);
  // A 200 answer whose body comes one octet every Every after the headers.
  static Answer Trickle(const std::string& Body, std::chrono::milliseconds Every);
};

using Handler = std::function<Answer(const RawRequest&)>;

struct FakeOptions {
  enum TCert { Good, OtherName, SelfSigned } Cert = Good;
  bool Tls13Only = false;  // refuses every version but TLS 1.3
  // Answers without "Connection: close" and serves the next request on the same connection until
  // the client closes it, as the service's servers do; without it, one request a connection, so
  // that a client that sent two on one would be found out.
  bool KeepAlive = false;
  // Speaks TLS 1.1 at most: a client that offers 1.2 and 1.3 shares no version with it.
  bool Tls11Only = false;
};

class FakeService {
 public:
  explicit FakeService(FakeOptions Options = {});
  ~FakeService();  // Stop()
  // Stops the server thread and closes every connection; once it returns, no handler runs any
  // more, so that what the handlers use may go. Later calls do nothing.
  void Stop();

  // "127.0.0.1:<port>": set it as ApiHost, UploadHost and WebHost of the client.
  std::string Host() const;
  int Port() const;

  // Answers for a path (exact match, without the query). A handler set for a path answers every
  // request to it; Queue() adds one-shot answers that are used first, in order.
  void On(const std::string& Path, Handler H);
  void Queue(const std::string& Path, Answer A);
  // Answers the paths below Prefix ("/2/tweets/" answers "/2/tweets/20") that have no handler of
  // their own: for endpoints with an id in their path.
  void OnPrefix(const std::string& Prefix, Handler H);
  // Answer for any path without a handler: 404 by default.
  void Default(Handler H);

  // Every request received so far, in order (thread-safe copy).
  std::vector<RawRequest> Requests() const;
  std::size_t RequestCount() const;
  void ClearRequests();

  // Connections accepted so far (without KeepAlive each request comes on its own).
  int ConnectionCount() const;
  // Connections that stand now: accepted, and neither closed by the client nor ended by the fake.
  // A connection the client closed leaves this count a moment later, when the fake sees the end.
  int OpenConnectionCount() const;
  // Every completed TLS handshake so far, in order, also of connections that sent no request
  // (a client that refused the certificate after the handshake): true where it resumed a session.
  // Each fake keeps its own session cache and ticket key, as a server of the service does; it
  // resumes every session it gave out that a client offers.
  std::vector<bool> Handshakes() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// A port on 127.0.0.1 where nothing listens (for refused connections).
int UnusedPort();

// A folder made for one test and removed after it; the test's working directory while it lives
// (the component writes its files to the working directory).
class ScopedWorkDir {
 public:
  ScopedWorkDir();
  ~ScopedWorkDir();
  const std::string& Path() const { return FPath; }
  std::string Read(const std::string& FileName) const;  // whole file, "" when missing
  bool Exists(const std::string& FileName) const;

 private:
  std::string FPath;
  std::string FOld;
};

}  // namespace quillot2::test
