// The loopback redirect listener of the OAuth 2.0 sign-in (RFC 8252 section 7.3): a small HTTP
// server on 127.0.0.1 only, at the port of the registered redirect address, that waits for the
// one browser request carrying the state this sign-in sent, answers it with a short page and
// gives its address back. It serves nothing else: other paths get 404, other methods 405, a
// request with another state 400, and after the one request it takes it is closed.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace quillot2::cli {

// A redirect address the listener can serve: "http://127.0.0.1:<port><path>", the port given
// (1 to 65535), the path "/" when there is none, no query and no fragment.
struct TLoopbackAddress {
  int Port = 0;
  std::string Path;
};

// False, with Why, when Url is not such an address.
bool ParseLoopbackAddress(const std::string& Url, TLoopbackAddress& Address, std::string& Why);

// The raw (not decoded) value of the first query member Name of a request target or address
// (members split at "&" and ";", as the client reads them). False when there is none.
bool QueryMember(const std::string& Target, const std::string& Name, std::string& Value);

class TLoopbackListener {
 public:
  enum TOutcome { Taken, TimedOut, Interrupted };
  struct TResult {
    TOutcome Outcome = TimedOut;
    // The address the browser was sent to: "http://127.0.0.1:<port>" + the request target.
    std::string Url;
  };

  // Listens on 127.0.0.1:Port (0: a free port, for tests). Throws std::runtime_error, with the
  // system's reason, when the port cannot be had.
  TLoopbackListener(int Port, std::string Path);
  // Closes the listening socket and every connection still open.
  ~TLoopbackListener();
  TLoopbackListener(const TLoopbackListener&) = delete;
  TLoopbackListener& operator=(const TLoopbackListener&) = delete;

  int Port() const { return FPort; }

  // Waits at most Limit for a GET of the path whose query holds state=State exactly, answers it
  // and stops listening. InterruptFd (or -1): readable when the wait must end. Turned away tells
  // the caller, in words fit for a terminal, about each request that was refused meanwhile.
  TResult Wait(const std::string& State, std::chrono::milliseconds Limit, int InterruptFd,
               const std::function<void(const std::string&)>& TurnedAway = {});

 private:
  struct TConnection {
    int Fd = -1;
    std::string Head;
    std::chrono::steady_clock::time_point Deadline;
  };
  void CloseAll();
  // Answers a complete request head. True when it was the one awaited (Result then set).
  bool Answer(TConnection& C, const std::string& State, TResult& Result,
              const std::function<void(const std::string&)>& TurnedAway);

  int FListenFd = -1;
  int FPort = 0;
  std::string FPath;
  std::vector<TConnection> FConnections;
};

}  // namespace quillot2::cli
