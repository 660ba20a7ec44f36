// The request discipline of TQuillot2: how the HTTP client is made and re-made, and how every
// request operation ends, with its error-log line after a failure.
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "FileLog.h"
#include "HttpClient.h"
#include "PostState.h"
#include "RateLimit.h"
#include "TQuillot2ClassUnit.h"
#include "TrafficLog.h"
#include "util/ControlText.h"

namespace quillot2 {

void TQuillot2::InitHttp() {
  // One guard over all steps: a failing step ends the set-up there, and the client goes on with
  // what was made (for instance without a traffic log when "HttpLog.txt" cannot be opened).
  try {
    SSLIO = std::make_unique<TSslIo>();
    SSLIO->CaFileSource = &CaFile;
    if (!Log)
      Log = std::make_unique<TTrafficLog>("HttpLog.txt");
    IdHTTP = std::make_unique<THttpClient>(*SSLIO, Log.get());
    // One made while the client is being destroyed (after a failed request of the post that is
    // being stopped) sends nothing either. Made under the post's lock in that case, so that it
    // is either shut down here or by StopPosting.
    if (FPost->Closing.load(std::memory_order_acquire))
      IdHTTP->Shutdown();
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
  // The message may carry the service's text (a status line, an error text): escaped, it can
  // neither forge a second line nor drive the terminal or window that shows it.
  const std::string Line = EscapeControls(Prefix + Message);
  // Kept before the line is appended: when the log cannot be written, the host still learns
  // what failed.
  {
    std::lock_guard<std::mutex> Lock(FPost->LastErrorLock);
    FPost->LastError = Line;
  }
  AppendToFile("HttpError.log", LocalTimeStamp() + " - " + Line + "\r\n");
}

std::string TQuillot2::LastError() const {
  std::lock_guard<std::mutex> Lock(FPost->LastErrorLock);
  return FPost->LastError;
}

void TQuillot2::ClearLastError() {
  std::lock_guard<std::mutex> Lock(FPost->LastErrorLock);
  FPost->LastError.clear();
}

namespace {

// The message of the exception being handled (with the end of a rate limit, see RateLimit.h). An
// event handler may throw anything; what is not a std::exception still fails the operation the
// usual way, with this text.
std::string CurrentErrorMessage(std::int64_t NowUtcMs) {
  try {
    throw;
  } catch (const std::exception& E) {
    return FailureMessage(E, NowUtcMs);
  } catch (...) {
    return "Unknown error: an exception that is not a std::exception";
  }
}

}  // namespace

void TQuillot2::FailRequest(const char* Prefix, std::exception_ptr& LogFailure,
                            bool RaiseErrorFlag) {
  try {
    LogHttpError(Prefix, CurrentErrorMessage(NowUtcMs()));
    if (RaiseErrorFlag)
      FHttpError = true;
  } catch (...) {
    LogFailure = std::current_exception();
  }
}

void TQuillot2::EndRequest(std::exception_ptr LogFailure, bool RenewClient) {
  // An error line that could not be written is the caller's to see; the HTTP client is kept as
  // it is. FHttpError is set only after its line was written, so it is never set here.
  if (LogFailure)
    std::rethrow_exception(LogFailure);
  if (RenewClient || FHttpError) {
    // A post's worker replaces the HTTP client under the post's lock, so that StopPosting never
    // shuts down a client that is being discarded.
    std::lock_guard<std::mutex> Lock(FPost->Lock);
    ResetHttp();
  }
}

}  // namespace quillot2
