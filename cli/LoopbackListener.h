// The loopback redirect listener of the OAuth 2.0 sign-in (RFC 8252 section 7.3): a small HTTP
// server on the loopback address only (127.0.0.1; for "localhost" 127.0.0.1 and ::1, since the
// browser may take either), at the port of the registered redirect address, that waits for the
// one browser request carrying the state this sign-in sent and gives its address back; the page
// that answers it is sent once the sign-in's outcome is known (Reply), so it tells the truth. It
// serves nothing else: other paths get 404, other methods 405, a request with another state 400,
// and after the one request it takes it stops listening.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace quillot2::cli {

// A redirect address the listener can serve: "http://" + a loopback host (127.0.0.1, localhost
// or [::1]) + ":<port><path>", the port given (1 to 65535), the path "/" when there is none, no
// query and no fragment.
struct TLoopbackAddress {
  std::string Host;  // as written: "127.0.0.1", "localhost" or "[::1]"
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

  // Listens at Host's loopback addresses (see TLoopbackAddress; ::1 is left out for localhost
  // where the system has no IPv6) on Port (0: a free port, for tests). Throws
  // std::runtime_error, with the system's reason, when the port cannot be had.
  TLoopbackListener(int Port, std::string Path, std::string Host = "127.0.0.1");
  // Closes the listening sockets and every connection still open; a browser still waiting for
  // its page is told that tquillot2 ended before the sign-in did.
  ~TLoopbackListener();
  TLoopbackListener(const TLoopbackListener&) = delete;
  TLoopbackListener& operator=(const TLoopbackListener&) = delete;

  int Port() const { return FPort; }

  // Waits at most Limit for a GET of the path whose query holds state=State exactly, and stops
  // listening; the browser's connection stays open for Reply. InterruptFd (or -1): readable when
  // the wait must end. Turned away tells the caller, in words fit for a terminal, about each
  // request that was refused meanwhile.
  TResult Wait(const std::string& State, std::chrono::milliseconds Limit, int InterruptFd,
               const std::function<void(const std::string&)>& TurnedAway = {});

  // Answers the request Wait took with the sign-in's outcome: "Signed in" when SignedIn, else
  // Title and Why (the terminal's message, with its next step). Once; later calls do nothing.
  void Reply(bool SignedIn, const std::string& Title, const std::string& Why);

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

  void CloseListeners();

  std::vector<int> FListenFds;
  int FAwaitingFd = -1;  // the taken request's connection, until Reply
  int FPort = 0;
  std::string FHost;
  std::string FPath;
  std::vector<TConnection> FConnections;
};

}  // namespace quillot2::cli
