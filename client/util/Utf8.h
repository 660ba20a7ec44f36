// Strict UTF-8, as every reader of outside text in this system takes it: well-formed sequences
// only, so no overlong forms, no surrogates and nothing above U+10FFFF.
#pragma once

#include <cstddef>
#include <string_view>

namespace quillot2 {

// The length (1..4) of the well-formed sequence that Text begins with; 0 when Text is empty or
// begins with a malformed or cut-off sequence.
std::size_t Utf8SequenceLength(std::string_view Text);

// True when the whole of Text is well-formed.
bool IsValidUtf8(std::string_view Text);

}  // namespace quillot2
