// Response bodies as text: the charset a response declares, and the line form the operations
// read their answers in.
#pragma once

#include <string>

namespace quillot2 {

// A body as UTF-8 by the charset of its Content-Type value: UTF-8 when it declares "utf-8" (a
// malformed sequence becomes U+FFFD), otherwise one character per octet.
std::string DecodeBody(const std::string& Body, const std::string& ContentType);

// A response body as text: UTF-8 (BOM dropped), every line ended by CR LF; empty gives empty.
std::string ResponseText(const std::string* Buffer);

}  // namespace quillot2
