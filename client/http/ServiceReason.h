// The service's own reason for an error answer, read from its JSON body, so that a user learns
// why a request was refused ("You are not allowed to create a Tweet with duplicate content.")
// rather than only its status line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillot2 {

// The longest reason kept, in characters (code points) after escaping.
inline constexpr std::size_t kMaxReasonChars = 300;

struct TServiceReason {
  // What the body says, in the shapes the service answers with: an API 2.0 problem's "detail"
  // (else its "title"), then every "errors[].message" (API 1.1 and 2.0), or the token endpoint's
  // "error_description" (else "error"); the pieces joined by "; ". Control characters escaped
  // (ControlText.h), at most kMaxReasonChars characters. Empty when the body is no JSON object
  // or says none of these.
  std::string Text;
  // The token endpoint's "error" code (e.g. "invalid_grant"), at most 64 octets; empty when none.
  std::string OAuthError;
};

// Reads the body of an error answer (octets as received, decompressed). Never throws.
TServiceReason ReadServiceReason(std::string_view Body);

// Text cut to at most MaxChars characters, never inside a UTF-8 sequence or an escape that
// EscapeControls wrote; "..." ends a text that was cut (within MaxChars).
std::string CutReason(const std::string& Text, std::size_t MaxChars);

// A text the service wrote (a reason, a processing state, a status line) as it may reach a log
// line, a message or a terminal: control characters escaped, at most MaxChars characters with
// "..." where it was cut. Reads no more of Text than that needs, so a reason of megabytes costs
// no copy of them.
std::string BoundedServiceText(std::string_view Text, std::size_t MaxChars = kMaxReasonChars);

// "<status line>: <reason>"; the status line alone when Reason is empty or only repeats the
// status line's phrase ("HTTP/1.1 401 Unauthorized" and "Unauthorized"). The status line comes
// from the service as well: bounded as BoundedServiceText bounds a reason.
std::string StatusWithReason(const std::string& StatusLine, const std::string& Reason);

}  // namespace quillot2
