#include "TextDecoding.h"

#include <string_view>

#include "util/Ascii.h"
#include "util/Utf8.h"

namespace quillot2 {

namespace {

// The charset parameter of a Content-Type value, lower case; empty when there is none.
std::string CharsetOf(const std::string& ContentType) {
  const std::string L = AsciiLower(ContentType);
  std::size_t P = L.find("charset=");
  if (P == std::string::npos)
    return {};
  std::string V = L.substr(P + 8);
  std::size_t E = V.find(';');
  if (E != std::string::npos)
    V.resize(E);
  while (!V.empty() && (V.back() == ' ' || V.back() == '"'))
    V.pop_back();
  while (!V.empty() && (V.front() == ' ' || V.front() == '"'))
    V.erase(0, 1);
  return V;
}

// One character per octet: every octet is the code point of that value.
std::string Latin1ToUtf8(const std::string& In) {
  std::string Out;
  Out.reserve(In.size());
  for (unsigned char C : In) {
    if (C < 0x80) {
      Out += static_cast<char>(C);
    } else {
      Out += static_cast<char>(0xC0 | (C >> 6));
      Out += static_cast<char>(0x80 | (C & 0x3F));
    }
  }
  return Out;
}

// Read as UTF-8: a malformed sequence becomes U+FFFD, so the text is always valid UTF-8.
std::string ValidUtf8(std::string_view In) {
  std::string Text;
  Text.reserve(In.size());
  for (std::size_t I = 0; I < In.size();) {
    std::size_t Len = Utf8SequenceLength(In.substr(I));
    if (Len == 0) {
      Text += "\xEF\xBF\xBD";
      ++I;
    } else {
      Text.append(In.data() + I, Len);
      I += Len;
    }
  }
  return Text;
}

}  // namespace

std::string DecodeBody(const std::string& Body, const std::string& ContentType) {
  const std::string Charset = CharsetOf(ContentType);
  if (Charset == "utf-8" || Charset == "utf8")
    return ValidUtf8(Body);
  return Latin1ToUtf8(Body);
}

std::string ResponseText(const std::string* Buffer) {
  std::string Result;
  try {
    if (!Buffer || Buffer->empty())
      return Result;
    std::string_view In(*Buffer);
    if (In.size() >= 3 && In.compare(0, 3, "\xEF\xBB\xBF") == 0)
      In.remove_prefix(3);
    const std::string Text = ValidUtf8(In);
    std::string Line;
    bool Pending = false;  // a line has begun that is not yet ended
    for (std::size_t I = 0; I < Text.size(); ++I) {
      char C = Text[I];
      if (C == '\r' || C == '\n') {
        if (C == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n')
          ++I;
        Result += Line + "\r\n";
        Line.clear();
        Pending = false;
      } else {
        Line += C;
        Pending = true;
      }
    }
    if (Pending)
      Result += Line + "\r\n";
  } catch (...) {
    // What was built so far stands.
  }
  return Result;
}

}  // namespace quillot2
