// Hexadecimal digits: the one table of the component and the desktop core.
#pragma once

namespace quillot2 {

// The sixteen digits in upper case, then in lower case.
inline constexpr char kHexDigits[] = "0123456789ABCDEF0123456789abcdef";

// The digit of the low four bits of Nibble; upper case unless Lower.
constexpr char HexDigit(unsigned Nibble, bool Lower = false) {
  return kHexDigits[(Nibble & 0x0f) | (Lower ? 0x10 : 0)];
}

// The value (0..15) of a hexadecimal digit of either case; -1 for any other character.
constexpr int HexDigitValue(char C) {
  if (C >= '0' && C <= '9')
    return C - '0';
  if (C >= 'a' && C <= 'f')
    return C - 'a' + 10;
  if (C >= 'A' && C <= 'F')
    return C - 'A' + 10;
  return -1;
}

}  // namespace quillot2
