#include "Utf8.h"

namespace quillot2 {

std::size_t Utf8SequenceLength(std::string_view Text) {
  if (Text.empty())
    return 0;
  const auto* P = reinterpret_cast<const unsigned char*>(Text.data());
  const unsigned char C = P[0];
  if (C < 0x80)
    return 1;
  // The lead octet fixes the length and the range of the second octet, which is where overlong
  // forms, surrogates and code points above U+10FFFF show.
  std::size_t Length;
  unsigned char Low = 0x80, High = 0xBF;
  if (C >= 0xC2 && C <= 0xDF) {
    Length = 2;
  } else if (C >= 0xE0 && C <= 0xEF) {
    Length = 3;
    if (C == 0xE0)
      Low = 0xA0;
    if (C == 0xED)
      High = 0x9F;
  } else if (C >= 0xF0 && C <= 0xF4) {
    Length = 4;
    if (C == 0xF0)
      Low = 0x90;
    if (C == 0xF4)
      High = 0x8F;
  } else {
    return 0;
  }
  if (Text.size() < Length || P[1] < Low || P[1] > High)
    return 0;
  for (std::size_t I = 2; I < Length; ++I)
    if (P[I] < 0x80 || P[I] > 0xBF)
      return 0;
  return Length;
}

bool IsValidUtf8(std::string_view Text) {
  std::size_t I = 0;
  while (I < Text.size()) {
    if (static_cast<unsigned char>(Text[I]) < 0x80) {
      ++I;
      continue;
    }
    const std::size_t Length = Utf8SequenceLength(Text.substr(I));
    if (Length == 0)
      return false;
    I += Length;
  }
  return true;
}

}  // namespace quillot2
