#include "ControlText.h"

#include "Hex.h"
#include "Utf8.h"

namespace quillot2 {

namespace {

void AppendOctetEscape(std::string& Out, unsigned char C) {
  Out += "\\x";
  Out += HexDigit(C >> 4, true);
  Out += HexDigit(C, true);
}

void AppendCodePointEscape(std::string& Out, char32_t C) {
  Out += "\\u";
  // Four digits suffice, since CodePoint gives at most 0xFFFF.
  for (int Shift = 12; Shift >= 0; Shift -= 4)
    Out += HexDigit(static_cast<unsigned>(C >> Shift), true);
}

// The code point of a well-formed sequence of Length (2 or 3) octets; larger ones are never
// controls and give 0.
char32_t CodePoint(const unsigned char* P, std::size_t Length) {
  if (Length == 2)
    return static_cast<char32_t>(((P[0] & 0x1F) << 6) | (P[1] & 0x3F));
  // For example, E2 80 AE gives 0x2000 | 0 | 0x2E, which is U+202E.
  if (Length == 3)
    return static_cast<char32_t>(((P[0] & 0x0F) << 12) | ((P[1] & 0x3F) << 6) | (P[2] & 0x3F));
  return 0;
}

bool IsHiddenControl(char32_t C) {
  return (C >= 0x80 && C <= 0x9F) || C == 0x061C || C == 0x200E || C == 0x200F ||
         (C >= 0x2028 && C <= 0x202E) || (C >= 0x2066 && C <= 0x2069);
}

}  // namespace

void AppendEscapedControls(std::string& Out, std::string_view Text) {
  const auto* P = reinterpret_cast<const unsigned char*>(Text.data());
  std::size_t Copied = 0;  // octets of Text up to here are in Out
  std::size_t I = 0;
  while (I < Text.size()) {
    const unsigned char C = P[I];
    if (C >= 0x20 && C < 0x7F) {
      ++I;
      continue;
    }
    std::size_t Length = C < 0x80 ? 1 : Utf8SequenceLength(Text.substr(I));
    if (Length > 1 && !IsHiddenControl(CodePoint(P + I, Length))) {
      I += Length;
      continue;
    }
    // Flushes the pending run first, so that the escape lands in its place.
    Out.append(Text.data() + Copied, I - Copied);
    if (Length > 1) {
      AppendCodePointEscape(Out, CodePoint(P + I, Length));
    } else {
      AppendOctetEscape(Out, C);
      // Steps over one octet even if the sequence length came back as 0; otherwise the loop would
      // not advance.
      Length = 1;
    }
    I += Length;
    Copied = I;
  }
  // Adds the run after the last escape, or the whole text if nothing was escaped.
  Out.append(Text.data() + Copied, Text.size() - Copied);
}

std::string EscapeControls(std::string_view Text) {
  std::string Out;
  Out.reserve(Text.size());
  AppendEscapedControls(Out, Text);
  return Out;
}

}  // namespace quillot2
