// Letter case of ASCII text (protocol names and values), independent of the locale.
#pragma once

#include <string>
#include <string_view>

namespace quillot2 {

constexpr char AsciiLower(char C) {
  return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C;
}

inline std::string AsciiLower(std::string Text) {
  for (char& C : Text)
    C = AsciiLower(C);
  return Text;
}

// Equal but for the letter case of ASCII letters.
constexpr bool EqualsIgnoringAsciiCase(std::string_view A, std::string_view B) {
  if (A.size() != B.size())
    return false;
  for (std::size_t I = 0; I < A.size(); ++I)
    if (AsciiLower(A[I]) != AsciiLower(B[I]))
      return false;
  return true;
}

}  // namespace quillot2
