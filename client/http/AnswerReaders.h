// The readers of the service's answers: the OAuth 1.0a token answer, the OAuth 2.0 token answer
// and the media upload's answer. Each is a function over the answer's text, the one its operation
// calls, so that tests and fuzz targets reach it without a connection.
//
// A reader takes a credential in only in a form that the traffic log recognises and masks whole
// (the shared wire syntax of TokenMembers.h): a value holding an octet that ends a value in the
// log, or a name the log would not know, makes the answer malformed, and a malformed answer is not
// taken in at all.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillot2 {

// An answer with a success status that its operation cannot take: no media id where the next step
// needs one, media the service could not process, a token answer that cannot be kept. A failed
// request of kind "refused answer" (as is an EInvalidCast of a reader below).
class ERefusedAnswer : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where a value lies in the text it was read from.
struct TTextSpan {
  std::size_t At = std::string::npos;  // npos: not in the text
  std::size_t Size = 0;
};

// True when Value holds no control character: no C0 octet, no DEL and no C1 character (U+0080 to
// U+009F in UTF-8). A token with one could turn into a line break in a header or a log.
bool IsTokenText(std::string_view Value);

// --- OAuth 1.0a token answer ----------------------------------------------------------------

struct TTokenAnswer_v1 {
  // The values of oauth_token and oauth_token_secret, each empty when absent (or malformed).
  std::string Token;
  std::string Secret;
  TTextSpan TokenAt;
  TTextSpan SecretAt;
  // A value holds an octet that a form-encoded token never holds raw (a control character, a
  // blank, '"' or '#'): the answer is not taken in.
  bool Malformed = false;
};

// Reads an answer of the form name=value&name=value (the text as decoded by its charset). Pairs
// are split at "&" and at every line break, a lone CR included; for each name the first pair whose
// part before its first "=" equals it, letter case ignored, gives everything after that "=",
// unchanged and not decoded.
TTokenAnswer_v1 ReadTokenAnswer_v1(std::string_view Answer);

// --- OAuth 2.0 token answer -----------------------------------------------------------------

inline constexpr std::size_t kMaxScopeOctets = 4096;

struct TTokenAnswer_v2 {
  // The answer is taken in: the fields below are to be stored.
  bool Taken = false;
  bool HasAccess = false;
  bool HasRefresh = false;
  bool HasExpiresIn = false;
  std::string Access;   // "access_token": the new bearer token
  std::string Refresh;  // "refresh_token"
  // "scope": the scopes the service granted (a string without control characters, at most
  // kMaxScopeOctets); HasScope false when the answer names none.
  bool HasScope = false;
  std::string Scope;
  // Where each token's string lies in the text, between its quotes, escapes as written.
  TTextSpan AccessAt;
  TTextSpan RefreshAt;
  // The answer written back in compact JSON (JsonWriteCompact).
  std::string Compact;
};

// The largest token answer read. The service's are some hundred octets; read whole, a text of
// small values (an array of 0s) takes some 20 times its size in memory, so one of the answer
// bound (16 MiB) would take some 300 MB: beyond this bound the answer is not read at all.
inline constexpr std::size_t kMaxTokenAnswerOctets = std::size_t{1} << 20;

// Reads a token answer (the response text). Not taken: an empty text, one longer than
// kMaxTokenAnswerOctets, one without the word "refresh_token", text that is not strict JSON
// (ParseAnswerJson: no raw control character inside a string), and an object whose "access_token"
// or "refresh_token" (the first member of that name) is not a non-empty string without control
// characters, or in which a member with one of these names is written with escapes (the log would
// not recognise it). Throws EInvalidCast for JSON that is not an object.
TTokenAnswer_v2 ReadTokenAnswer_v2(const std::string& Text);

// --- Media upload answer --------------------------------------------------------------------

// The media id of an upload's answer body (octets as received, decompressed): the text of member
// "media_id_string" of the JSON object it holds; empty for an empty body, text that is not strict
// JSON or an object without the member. Throws EInvalidCast for JSON that is not an object.
std::string ReadMediaId(const std::string& Body);

}  // namespace quillot2
