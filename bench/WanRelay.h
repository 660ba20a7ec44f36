// A wide-area network on loopback, for the benchmarks: a userspace TCP relay between a client and
// a server on 127.0.0.1 that gives each connection what a path across the internet gives it:
// - a delay each way (half the round trip), also for the TCP handshake: a connection's first
//   octets leave one round trip after it was accepted;
// - a bandwidth cap each way, per connection: octets leave one after the other at that rate and
//   queue behind each other;
// - TCP's slow start: a connection may have at most a congestion window of octets in flight (sent
//   but not yet acknowledged, which they are one round trip after they left); the window starts at
//   10 segments and grows by every octet acknowledged, so that it doubles each round trip.
// What the relay does not take in stays in the kernel's socket buffers, so the sender is held back
// as TCP would hold it. Two threads a connection, one a direction; everything ends with the relay.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace quillot2::bench {

struct TWanLink {
  std::chrono::microseconds RoundTrip{20000};
  double BitsPerSecond = 100e6;
  std::size_t SegmentOctets = 1448;  // TCP's payload of an Ethernet frame with time stamps
  int InitialWindow = 10;            // segments (RFC 6928)
};

class TWanRelay {
 public:
  // Listens on 127.0.0.1 (a port of its own) and relays every connection to 127.0.0.1:Upstream.
  TWanRelay(int Upstream, TWanLink Link);
  ~TWanRelay();
  TWanRelay(const TWanRelay&) = delete;
  TWanRelay& operator=(const TWanRelay&) = delete;

  int Port() const { return FPort; }
  // Connections accepted so far.
  int Connections() const { return FConnections.load(); }

 private:
  struct TConn;
  void Accept();
  void Pump(TConn& C, int In, int Out, std::chrono::steady_clock::time_point NotBefore);

  int FUpstream;
  TWanLink FLink;
  int FListen = -1;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  std::atomic<int> FConnections{0};
  std::mutex FLock;
  std::list<std::unique_ptr<TConn>> FConns;
  std::thread FAcceptor;
};

}  // namespace quillot2::bench
