// The request discipline of TQuillot2: how the HTTP client is made and re-made, and the one frame
// every request operation runs in, with its error-log line and error code after a failure.
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "TQuillot2ClassUnit.h"
#include "http/AnswerReaders.h"
#include "http/HttpClient.h"
#include "http/RateLimit.h"
#include "http/ServiceReason.h"
#include "log/FileLog.h"
#include "log/TrafficLog.h"
#include "post/PostState.h"
#include "token/ApiCredentials.h"
#include "util/ControlText.h"
#include "util/LogFile.h"

namespace quillot2 {

namespace {

// The longest message of an error-log line, in characters: a status line or a reason of the
// service (each at most kMaxReasonChars) and the words around them fit.
constexpr std::size_t kMaxErrorMessageChars = 4 * kMaxReasonChars;

// What the frame needs to know of a request operation.
struct TRequestRule {
  const char* Prefix;  // of its error-log line
  TErrorOperation Operation;
  // Its request must leave nothing to a later one (Basic authentication with the client secret):
  // the HTTP client is made anew after it, also after success.
  bool RenewClient;
  // It runs on a post's worker between the operations of the main thread, and leaves FHttpError
  // to them.
  bool LeavesErrorFlag;
};

// In the order of TQuillot2::TRequestKind.
constexpr TRequestRule kRequestRules[] = {
    {"TQuillot2.Authorize_v1: ", eoAuthorize_v1, false, false},
    {"TQuillot2.GetAccessToken_v1: ", eoGetAccessToken_v1, false, false},
    {"TQuillot2.UploadImage: ", eoUploadImage, false, false},
    {"TQuillot2.UploadImage_v2: ", eoUploadImage_v2, false, false},
    {"TQuillot2.DoGetAccessToken_v2: ", eoGetAccessToken_v2, true, false},
    {"TQuillot2.DoRefreshTokens_v2: ", eoRefreshTokens_v2, true, true},
    {"TQuillot2.DoPostTweet_v2: ", eoPostTweet, false, false},
    {"TQuillot2.GetAccount: ", eoGetAccount, false, false},
    {"TQuillot2.RevokeToken_v2: ", eoRevokeToken_v2, true, false},
    {"TQuillot2.DeleteTweet: ", eoDeleteTweet, false, false},
};

// The message of the exception being handled (with the end of a rate limit, see RateLimit.h). An
// event handler may throw anything; what is not a std::exception still fails the operation the
// usual way, with this text.
std::string CurrentErrorMessage(std::int64_t NowUtcMs) {
  try {
    throw;
  } catch (const std::exception& E) {
    return ErrorLogMessage(E, NowUtcMs);
  } catch (...) {
    return "Unknown error: an exception that is not a std::exception";
  }
}

// What the exception being handled says failed. A transfer that ends without an answer while the
// client is being destroyed, or after Cancel(), was stopped by it.
TErrorCode CurrentErrorCode(TErrorOperation Operation, bool Closing) {
  TErrorCode Code{Operation, ekOther, 0};
  try {
    throw;
  } catch (const EHttpError& E) {
    Code.Kind = E.Status != 0 ? ekHttpStatus : Closing ? ekCancelled : ekTransport;
    Code.HttpStatus = static_cast<int>(E.Status);
    Code.RequestSent = E.Status == 0 && E.Sent;
  } catch (const EFileError&) {
    Code.Kind = ekLocalFile;
  } catch (const ESignInNeeded&) {
    Code.Kind = ekSignInNeeded;
  } catch (const ERefusedAnswer&) {
    Code.Kind = ekRefusedAnswer;
  } catch (const EInvalidCast&) {
    // Thrown by the answer readers for JSON that is no object.
    Code.Kind = ekRefusedAnswer;
  } catch (...) {
  }
  return Code;
}

}  // namespace

void TQuillot2::InitHttp() {
  // One guard over all steps: a failing step ends the set-up there, and the client goes on with
  // what was made. The traffic log is only made here: a request opens its file.
  try {
    // The TLS handler, with its trust store and sessions, lives as long as the client.
    if (!SSLIO)
      SSLIO = std::make_unique<TSslIo>(&CaFile);
    if (!Log) {
      Log = std::make_unique<TTrafficLog>(FileInFolder(LogFolder, kTrafficLogFile));
      Log->OnFailure([this](const std::string& FileName, const std::string& Reason) {
        NoteLogFailure(FileName, Reason);
      });
    }
    IdHTTP = std::make_unique<THttpClient>(*SSLIO, Log.get());
    IdHTTP->WatchCancel(&FPost->Cancelled);
    // One made while the client is being destroyed (after a failed request of the post that is
    // being stopped) sends nothing either. Made under the post's lock in that case, so that it
    // is either shut down here or by StopPosting.
    if (FPost->Closing.load(std::memory_order_acquire))
      IdHTTP->Shutdown();
  } catch (...) {
  }
}

void TQuillot2::ResetHttp() {
  // The TLS handler stays: a re-made HTTP client keeps the trust store and the sessions.
  IdHTTP.reset();
  if (Log)
    Log->Deactivate();
  InitHttp();
  // After a request, the log goes on in its file opened anew; a client that has sent nothing
  // still has no file. One that cannot be opened leaves the requests unlogged.
  try {
    if (Log)
      Log->Reactivate();
  } catch (...) {
  }
}

void TQuillot2::OpenTrafficLog() {
  try {
    if (Log)
      Log->ActivateAt(FileInFolder(LogFolder, kTrafficLogFile));
  } catch (...) {
    // No traffic log: the requests go on unlogged.
  }
}

void TQuillot2::EndConnectionUse() {
  if (FConnectionHolds.load() == 0 && IdHTTP)
    IdHTTP->Disconnect();
}

void TQuillot2::HoldConnection() {
  FConnectionHolds.fetch_add(1);
}

void TQuillot2::ReleaseConnection() {
  // A release without its hold does nothing.
  int Holds = FConnectionHolds.load();
  while (Holds > 0 && !FConnectionHolds.compare_exchange_weak(Holds, Holds - 1)) {
  }
  if (Holds == 1 && !Busy() && IdHTTP)
    IdHTTP->Disconnect();
}

void TQuillot2::LogHttpError(const char* Prefix, const std::string& Message, TErrorCode Code) {
  // The message may carry the service's text (a status line, an error text): escaped, it can
  // neither forge a second line nor drive the terminal or window that shows it.
  // Every text of the service in it is bounded already; this bounds the line whatever reached it.
  const std::string Line = EscapeControls(Prefix + CutReason(Message, kMaxErrorMessageChars));
  // Kept before the line is appended: when the log cannot be written, the host still learns
  // what failed.
  {
    std::lock_guard<std::mutex> Lock(FPost->LastErrorLock);
    FPost->LastError = Line;
    FPost->LastErrorCode = Code;
  }
  const std::string ErrorLog = FileInFolder(LogFolder, kErrorLogFile);
  try {
    if (!AppendToLog(ErrorLog, LocalTimeStamp() + " - " + Line + "\r\n", kLogRotateOctets))
      NoteLogFailure(ErrorLog, LogFileFailure("Cannot open file", ErrorLog, kNotARegularFile));
  } catch (const std::exception& E) {
    NoteLogFailure(ErrorLog, E.what());
    throw;
  }
}

void TQuillot2::NoteLogFailure(const std::string& FileName, const std::string& Reason) {
  std::lock_guard<std::mutex> Lock(FPost->LastErrorLock);
  for (const TLogFailure& F : FPost->LogFailures)
    if (F.FileName == FileName)
      return;
  FPost->LogFailures.push_back({FileName, Reason});
}

std::vector<TLogFailure> TQuillot2::LogFailures() const {
  std::lock_guard<std::mutex> Lock(FPost->LastErrorLock);
  return FPost->LogFailures;
}

std::string TQuillot2::LastError() const {
  std::lock_guard<std::mutex> Lock(FPost->LastErrorLock);
  return FPost->LastError;
}

TErrorCode TQuillot2::LastErrorCode() const {
  std::lock_guard<std::mutex> Lock(FPost->LastErrorLock);
  return FPost->LastErrorCode;
}

void TQuillot2::Cancel() {
  FPost->Cancelled.store(true);
}

void TQuillot2::ClearLastError() {
  // An operation starts: a Cancel() of an earlier one no longer applies.
  FPost->Cancelled.store(false);
  std::lock_guard<std::mutex> Lock(FPost->LastErrorLock);
  FPost->LastError.clear();
  FPost->LastErrorCode = {};
}

bool TQuillot2::RunRequest(TRequestKind Kind, const std::function<void(THttpClient&)>& Body) {
  const TRequestRule& Rule = kRequestRules[Kind];
  if (!Rule.LeavesErrorFlag)
    FHttpError = false;
  bool Failed = false;
  std::exception_ptr LogFailure;
  try {
    // The HTTP client is missing only when making it failed.
    if (!IdHTTP)
      throw EHttpError("The HTTP client could not be made");
    TRequestSettings& R = IdHTTP->Request;
    R.CustomHeaders.clear();
    R.SignRequest = nullptr;
    R.OnBodySent = nullptr;
    R.BasicAuthentication = false;
    R.TotalTimeoutMs = RequestTimeoutSeconds > 0 ? RequestTimeoutSeconds * 1000L : 0;
    R.Proxy = Proxy;
    R.NoProxy = NoProxy;
    OpenTrafficLog();
    Body(*IdHTTP);
  } catch (...) {
    Failed = true;
    try {
      LogHttpError(
          Rule.Prefix, CurrentErrorMessage(NowUtcMs()),
          CurrentErrorCode(Rule.Operation, FPost->Closing.load() || FPost->Cancelled.load()));
      if (!Rule.LeavesErrorFlag)
        FHttpError = true;
    } catch (...) {
      LogFailure = std::current_exception();
    }
  }
  // The operation's connection stays open for its next request only while something holds it.
  EndConnectionUse();
  // An error line that could not be written is the caller's to see; the HTTP client is kept as
  // it is. FHttpError is set only after its line was written, so it is never set here.
  if (LogFailure)
    std::rethrow_exception(LogFailure);
  if (Rule.RenewClient || FHttpError) {
    // A post's worker replaces the HTTP client under the post's lock, so that StopPosting never
    // shuts down a client that is being discarded.
    std::lock_guard<std::mutex> Lock(FPost->Lock);
    ResetHttp();
  }
  return !Failed;
}

}  // namespace quillot2
