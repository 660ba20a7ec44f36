// What a person reads after a request to the service failed: what went wrong in their words, and
// the next step. The client's error text names its internal operation ("TQuillot2.
// GetAccessToken_v1: HTTP/1.1 401 Unauthorized"); that text stays in the error log, and this is
// the one place that turns it into a message and an exit status.
#pragma once

#include <string>

#include "TQuillot2ClassUnit.h"

namespace quillot2::cli {

// The client's last error: its code, and of its text "TQuillot2.<operation>: <detail>" the detail.
struct TClientError {
  TErrorOperation Operation = eoNone;
  long Status = 0;     // the HTTP status of the service's answer; 0 when no answer came
  std::string Detail;  // "401 Unauthorized" (what follows the status line's version), or the
                       // reason no answer came ("Failed to connect to ...")
};

TClientError ReadClientError(const TErrorCode& Code, const std::string& LastError);

struct TUserFailure {
  std::string Message;  // "the PIN was not accepted (HTTP 401 Unauthorized): start again with ..."
  int Exit;             // a TExit
};

// What a failed post adds to its message: that it was a post (a failure before its tweet request
// went out then says "nothing posted"), and what its media are called ("image", "GIF", "video").
struct TPostContext {
  bool InPost = false;
  std::string Media = "image";
};

// The message and exit status after a request operation failed. Code and LastError: the client's
// LastErrorCode() and LastError(); when no operation failed, Otherwise (the command's own words,
// with their next step) is the message. Folder: where the error log lies, which the message names
// for the details.
TUserFailure ExplainClientError(const TErrorCode& Code, const std::string& LastError,
                                const std::string& Otherwise, const std::string& Folder,
                                const TPostContext& Post = {});

}  // namespace quillot2::cli
