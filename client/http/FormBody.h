// The body of a form post, as the OAuth requests send their lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillot2 {

// Form body: lines joined with CR LF, trimmed of characters <= ' ' at both ends, then (two or more
// lines) each inner CR LF replaced by "&"; sent as ASCII with "?" for every other character.
std::string FormBody(const std::vector<std::string>& Lines);

// A value as a form line carries it, encoded as the service's form reader decodes it: every octet
// outside the RFC 3986 unreserved set percent-encoded ("+" as %2B, "%" as %25, a blank as %20), the
// way the peers send their forms. A form reader turns a raw "+" into a blank and "%2F" into "/", so
// a token holding either would reach the service as another token. Nothing of the value is left
// that could end it early, for the service or for the traffic log's masking.
std::string FormValue(std::string_view Value);

// Percent-decoding of a query's or a form's name or value: "%XX" becomes its octet; with
// PlusIsSpace (a form, or a query the service wrote, as a form reader takes it) "+" becomes a
// blank. A "%" not followed by two hexadecimal digits stays as it is.
std::string PercentDecode(std::string_view Text, bool PlusIsSpace);

}  // namespace quillot2
