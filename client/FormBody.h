// The body of a form post, as the OAuth requests send their lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillot2 {

// Form body: lines joined with CR LF, trimmed of characters <= ' ' at both ends, then (two or more
// lines) each inner CR LF replaced by "&"; sent as ASCII with "?" for every other character.
std::string FormBody(const std::vector<std::string>& Lines);

// A value as a form line carries it: the octets that would end it early, for the service's form
// reading or for the traffic log's masking (control characters, blank, '"', '#', '&';
// IsFormValueStop), percent-encoded; every other octet, a '%' escape already there included, as
// it stands. So a PIN, a code or a token the client sends reaches the service whole and is masked
// whole in the log, whatever it holds.
std::string FormValue(std::string_view Value);

}  // namespace quillot2
