/*
 * Joins form lines into one post body and converts single values to and from percent-encoding.
 * FormBody escapes nothing, so values must pass through FormValue before they go into a line: a
 * raw "&" would start a new pair.
 */
#include "http/FormBody.h"

#include <string_view>

#include "util/Encoding.h"
#include "util/Hex.h"
#include "util/Utf8.h"

namespace quillot2 {

std::string FormBody(const std::vector<std::string>& Lines) {
  std::string Joined;
  for (const std::string& L : Lines)
    Joined += L + "\r\n";
  std::size_t B = 0, E = Joined.size();
  // The cast keeps octets from 0x80 up from counting as negative and being trimmed. Trimming first
  // drops the last CR LF, so "a=1", "b=2" gives "a=1&b=2" without a trailing "&".
  while (B < E && static_cast<unsigned char>(Joined[B]) <= ' ')
    ++B;
  while (E > B && static_cast<unsigned char>(Joined[E - 1]) <= ' ')
    --E;
  std::string Text = Joined.substr(B, E - B);
  if (Lines.size() >= 2) {
    std::string Amp;
    for (std::size_t I = 0; I < Text.size(); ++I) {
      if (Text[I] == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n') {
        Amp += '&';
        ++I;
      } else {
        Amp += Text[I];
      }
    }
    Text.swap(Amp);
  }
  // ASCII only: each character outside it (one UTF-8 sequence) becomes one "?".
  std::string Out;
  Out.reserve(Text.size());
  const std::string_view View(Text);
  for (std::size_t I = 0; I < View.size();) {
    if (static_cast<unsigned char>(View[I]) < 0x80) {
      Out += View[I];
      ++I;
      continue;
    }
    std::size_t Len = Utf8SequenceLength(View.substr(I));
    Out += '?';
    // A length of 0 still moves on one octet, or the loop would never end.
    I += Len ? Len : 1;
  }
  return Out;
}

std::string FormValue(std::string_view Value) {
  return UrlEncode(std::string(Value));
}

std::string PercentDecode(std::string_view Text, bool PlusIsSpace) {
  std::string Out;
  Out.reserve(Text.size());
  for (std::size_t I = 0; I < Text.size(); ++I) {
    const char C = Text[I];
    if (C == '%' && I + 2 < Text.size() && HexDigitValue(Text[I + 1]) >= 0 &&
        HexDigitValue(Text[I + 2]) >= 0) {
      // "%2B" gives 2 * 16 + 11 = 43, a "+" that stays one even with PlusIsSpace, since output is
      // not scanned again.
      Out += static_cast<char>(HexDigitValue(Text[I + 1]) * 16 + HexDigitValue(Text[I + 2]));
      I += 2;
    } else {
      Out += C == '+' && PlusIsSpace ? ' ' : C;
    }
  }
  return Out;
}

}  // namespace quillot2
