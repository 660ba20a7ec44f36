// What the loopback fake reads and writes on the wire, shared by its parts: header values,
// reason phrases and compressed bodies.
#pragma once

#include <string>

namespace quillot2::test {

// S without blanks and tabs at either end.
std::string Trim(const std::string& S);
// The usual reason phrase of an HTTP status; "Status" for one not listed.
std::string ReasonFor(int Status);
// Data compressed as gzip (Gzip true) or as zlib-wrapped deflate, the two HTTP forms.
std::string Compress(const std::string& Data, bool Gzip);

}  // namespace quillot2::test
