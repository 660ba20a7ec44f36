// Test helpers of the posting tests: what the service side checks of an upload (the OAuth 1.0a
// signature, computed here without the component's own routines) and a main-thread queue that a
// test pumps, standing in for a host's event loop.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <atomic>
#include <memory>

#include <gtest/gtest.h>

#include "FakeService.h"
#include "TQuillot2ClassUnit.h"

namespace quillot2::test {

// Checks the HMAC-SHA1 signature of an OAuth 1.0a request as the service does (RFC 5849 3.4):
// base string from "POST", "https://" + Host header + path and the decoded, re-encoded and sorted
// parameters of the Authorization header (a multipart body adds none). "" when it matches,
// otherwise why not. Params receives the decoded header parameters.
std::string CheckOAuth1(const RawRequest& Request, const std::string& ConsumerSecret,
                        const std::string& TokenSecret, std::map<std::string, std::string>& Params);

// The multipart body of one file part, as the upload endpoint expects it.
std::string MultipartBody(const std::string& Boundary, const std::string& FileName,
                          const std::string& Octets);

// Octets of a media file of the given kind ("png", "jpeg", "gif", "webp", "bmp", "mp4", "mov";
// anything else: plain text): its signature, then a pattern up to Size octets in which CR, LF and
// "--" turn up too.
std::string MediaOctets(const std::string& Kind, std::size_t Size);

// "--------" + the local time of UtcMs as mmddyyhhnnsszzz, from the C library's zone rules.
std::string ExpectedBoundary(std::int64_t UtcMs);

// Whether Line is one "HttpError.log" line: "yyyy-mm-dd hh:nn:ss - " (any time separator), then
// Prefix, a message and CR LF.
bool IsErrorLogLine(const std::string& Line, const std::string& Prefix);

// Lines of a text file, split at CR LF.
std::size_t CountLines(const std::string& Text);

// A host's main thread: RunOnMainThread queues the work (and returns), the test's thread runs it
// when it pumps. Outlives every client that uses its hook.
class MainQueue {
 public:
  std::function<void(std::function<void()>)> Hook();
  // Runs queued work on the calling thread until Done() holds. False when it did not within a
  // generous limit (a hang, reported as a failure instead of blocking the suite).
  bool PumpUntil(const std::function<bool()>& Done,
                 std::chrono::seconds Limit = std::chrono::seconds(30));
  // Waits, without running anything, until Count works were queued in all.
  bool WaitQueued(int Count, std::chrono::seconds Limit = std::chrono::seconds(30));
  // Runs what is queued now; gives how many ran.
  int RunPending();
  // Drops what is queued now without running it.
  void DropPending();
  std::thread::id Thread() const { return FThread; }

 private:
  std::mutex FMutex;
  std::condition_variable FCv;
  std::deque<std::function<void()>> FQueue;
  int FQueued = 0;
  std::thread::id FThread = std::this_thread::get_id();
};

// A client wired to a fresh loopback fake in a fresh working folder, with a fixed clock, both
// API generations authorized and OAuth 2.0 tokens that are not old, and the queue as its main
// thread. Members go in reverse order: the client first, the queue after it.
class PostFixture : public ::testing::Test {
 protected:
  explicit PostFixture(FakeOptions Options = {}) : Fake(Options) {}
  static constexpr const char* kConsumerKey = "ck-Upl0ad";
  static constexpr const char* kConsumerSecret = "cs-Upl0ad-secret";
  static constexpr const char* kToken = "1234-tokenA";
  static constexpr const char* kTokenSecret = "ts-Upl0ad-secret";
  static constexpr const char* kBearer = "bearer-old";
  static constexpr const char* kRefresh = "refresh-old";

  void SetUp() override;
  void TearDown() override { Client.reset(); }

  // Local date-time now by the client's own clock seam.
  std::int64_t NowLocal();

  ScopedWorkDir Work;
  FakeService Fake;
  MainQueue Main;
  std::atomic<std::int64_t> NowUtc{1718000000123};
  std::unique_ptr<TQuillot2> Client;
};

}  // namespace quillot2::test
