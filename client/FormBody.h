// The body of a form post, as the OAuth requests send their lines.
#pragma once

#include <string>
#include <vector>

namespace quillot2 {

// Form body: lines joined with CR LF, trimmed of characters <= ' ' at both ends, then (two or more
// lines) each inner CR LF replaced by "&"; sent as ASCII with "?" for every other character.
std::string FormBody(const std::vector<std::string>& Lines);

}  // namespace quillot2
