// The traffic log "HttpLog.txt": what goes over each connection in plain form, one record a line,
// with every credential masked, also when a value spans two records.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "log/FileLog.h"

namespace quillot2 {

// The text with every credential value replaced by TTrafficLog::kMask, by the same rule as the
// traffic log (Authorization header lines of the header section, form pairs and JSON string
// members with a credential's name). Text is what one direction of a connection carries: a
// message's header section (up to the first line that begins with CR or LF), then its body.
std::string MaskCredentials(const std::string& Text);

class TMaskStream;

// The masking of one direction of one connection, as the traffic log applies it: records fed in
// turn give what the log writes of them (before line breaks are spelled out and other controls
// escaped, and without the log's cut of large bodies), a value masked however the records cut it.
class TCredentialMask {
 public:
  TCredentialMask();
  ~TCredentialMask();
  TCredentialMask(const TCredentialMask&) = delete;
  TCredentialMask& operator=(const TCredentialMask&) = delete;
  // Appends the masked form of the next record, In, to Out.
  void Feed(std::string_view In, std::string& Out);

 private:
  std::unique_ptr<TMaskStream> FStream;
};

// The traffic log file. Of each body (request or answer) it logs the first kMaxLoggedBody octets,
// then the line "[N more octets not logged]" once that body is over. Before a record is written to
// a file that has reached kRotateOctets, the file is renamed to its previous generation (".1"
// before the extension: "HttpLog.1.txt", mode 0600, replacing an older one) and a new one begun.
class TTrafficLog {
 public:
  static constexpr std::uint64_t kMaxLoggedBody = 64 * 1024;
  static constexpr std::uint64_t kRotateOctets = kLogRotateOctets;

  // FileName: where the log goes, in any folder; its previous generation goes beside it.
  explicit TTrafficLog(std::string FileName = "HttpLog.txt");
  ~TTrafficLog();
  TTrafficLog(const TTrafficLog&) = delete;
  TTrafficLog& operator=(const TTrafficLog&) = delete;

  // Told of each failure to open or write the file: its name and what failed, in the form
  // "Cannot open file "HttpLog.txt": Is a directory" (LogFileFailure). Runs under the log's lock,
  // on the thread that writes (a post's worker too), once for each failed open or write; a file
  // another writer holds locked is none (its records go on in that writer's run). The requests go
  // on unlogged whatever the hook does; it must not call back into the log.
  using TFailureHook = std::function<void(const std::string& FileName, const std::string& Reason)>;
  void OnFailure(TFailureHook Hook);

  // Opens the file for appending; false when it cannot be opened, or when it was full and could
  // not be moved aside earlier in this run (requests then go on unlogged).
  bool Activate();
  // The same for FileName, which becomes the log's file: one open under another name is closed
  // first (between connections, so no record is cut in two); one open under this name stays.
  bool ActivateAt(const std::string& FileName);
  void Deactivate();
  // Opens the file again after Deactivate when Activate or ActivateAt was called before (whether
  // or not the file could be opened then); a log never asked to open stays closed.
  bool Reactivate();
  bool Active() const;

  void ConnectionOpened();
  void ConnectionClosed();
  // One send or one receive of the connection (octets). Received bodies are passed decompressed.
  // The octets are only read during the call.
  void DataSent(std::string_view Octets);
  void DataReceived(std::string_view Octets);
  // From now until the next call, the body of every request sent (of every connection: each hop
  // of a redirect sends it again) carries media octets at [At, At + Size), counted from the
  // body's first octet. They are not logged: the line "[<Size> octets of media, sha256 <hex>]"
  // stands in their place, so that the log keeps what the request was without the file. Size 0:
  // none. TSentMediaScope sets and clears it around one request.
  void SentMedia(std::uint64_t At, std::uint64_t Size);

  // The text that masks every credential value.
  static constexpr const char* kMask = "********";

 private:
  struct TImpl;
  TImpl* FImpl;
};

// Marks the media octets of the requests sent while it lives (TTrafficLog::SentMedia); Log may be
// null.
class TSentMediaScope {
 public:
  TSentMediaScope(TTrafficLog* Log, std::uint64_t At, std::uint64_t Size) : FLog(Log) {
    if (FLog)
      FLog->SentMedia(At, Size);
  }
  ~TSentMediaScope() {
    if (FLog)
      FLog->SentMedia(0, 0);
  }
  TSentMediaScope(const TSentMediaScope&) = delete;
  TSentMediaScope& operator=(const TSentMediaScope&) = delete;

 private:
  TTrafficLog* FLog;
};

}  // namespace quillot2
