// A tiny HTTP proxy for the tests, on 127.0.0.1 with a port of 0: it takes CONNECT requests only,
// records each one's request line and headers, and tunnels the connection to the named port of
// 127.0.0.1 (never anywhere else), octet for octet, so the client's TLS reaches the fake behind.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace quillot2::test {

class ConnectProxy {
 public:
  struct Tunnel {
    std::string RequestLine;  // "CONNECT 127.0.0.1:4711 HTTP/1.1"
    std::string Head;         // the request line and the headers, as sent
  };

  // Credentials: when not empty, the "user:password" a Proxy-Authorization Basic must carry;
  // a CONNECT without it is answered 407.
  explicit ConnectProxy(const std::string& Credentials = "");
  ~ConnectProxy();  // closes every connection and stops its threads
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  // "http://127.0.0.1:<port>"
  std::string Url() const;
  int Port() const;
  // Every CONNECT received so far, in order, also the refused ones.
  std::vector<Tunnel> Tunnels() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace quillot2::test
