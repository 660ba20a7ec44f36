// The appending forms of the encoding routines (Encoding.h), for the signing code, which builds one
// long text from many pieces. Not installed: the component's users have the routines of Encoding.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "util/Encoding.h"

namespace quillot2 {

// UrlEncode of Text, appended to Out instead of given as a new text. May throw std::bad_alloc; Out
// then keeps what it had.
void UrlEncodeAppend(std::string& Out, std::string_view Text);

// AddHeaderParam and AddSignatureParam on views: with Encode the value goes in percent-encoded
// (UrlEncodeAppend). The header list begins Start octets into List (after a prefix such as
// "OAuth "). May throw std::bad_alloc.
void AppendHeaderParam(std::string& List, std::size_t Start, std::string_view Key,
                       std::string_view Value, bool Encode = false);
void AppendSignatureParam(std::string& List, std::string_view Key, std::string_view Value,
                          bool Encode = false);

}  // namespace quillot2
