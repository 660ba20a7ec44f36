#include "util/TextDecoding.h"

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

// The answers decoded here may be as large as the answer bound (16 MiB): each function counts the
// size of its result first and then writes the result into a buffer reserved at that size, so
// that no intermediate copy of the text is made and no buffer grows by doubling.

// One character per octet: every octet is the code point of that value.
std::string Latin1ToUtf8(std::string_view In) {
  std::size_t High = 0;
  for (unsigned char C : In)
    High += C >> 7;
  std::string Out;
  Out.reserve(In.size() + High);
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

// Goes through In as UTF-8, a malformed sequence read as U+FFFD, and hands each piece of text to
// Piece: runs of well-formed text as they stand, and each replacement character.
template <typename TPiece>
void EachValidPiece(std::string_view In, TPiece&& Piece) {
  std::size_t Run = 0;
  for (std::size_t I = 0; I < In.size();) {
    if (static_cast<unsigned char>(In[I]) < 0x80) {
      ++I;
      continue;
    }
    const std::size_t Len = Utf8SequenceLength(In.substr(I));
    if (Len != 0) {
      I += Len;
      continue;
    }
    Piece(In.substr(Run, I - Run));
    Piece(std::string_view("\xEF\xBF\xBD"));
    Run = ++I;
  }
  Piece(In.substr(Run));
}

// Read as UTF-8: a malformed sequence becomes U+FFFD, so the text is always valid UTF-8.
std::string ValidUtf8(std::string_view In) {
  std::size_t Size = 0;
  EachValidPiece(In, [&](std::string_view P) { Size += P.size(); });
  std::string Text;
  Text.reserve(Size);
  EachValidPiece(In, [&](std::string_view P) { Text.append(P); });
  return Text;
}

// What AppendLines would append, counted instead of written.
struct TCountedSize {
  std::size_t Size = 0;
  void append(std::string_view P) { Size += P.size(); }
};

// Appends Text to Out (a string, or a TCountedSize) with each line ended by CR LF: a CR LF pair,
// a lone CR and a lone LF each end a line. Pending: a line has begun and is not ended yet;
// AfterCr: the last octet was a CR; both carried from piece to piece.
template <typename TOut>
void AppendLines(TOut& Out, std::string_view Text, bool& Pending, bool& AfterCr) {
  std::size_t Run = 0;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    const char C = Text[I];
    if (C != '\r' && C != '\n') {
      AfterCr = false;
      continue;
    }
    Out.append(Text.substr(Run, I - Run));
    Run = I + 1;
    // The LF of a CR LF pair ends no second line.
    if (C == '\n' && AfterCr) {
      AfterCr = false;
      continue;
    }
    Out.append("\r\n");
    AfterCr = C == '\r';
  }
  Out.append(Text.substr(Run));
  if (!Text.empty())
    Pending = Text.back() != '\r' && Text.back() != '\n';
}

// The text of In (UTF-8 made valid, lines ended by CR LF, the last one too) into Out.
template <typename TOut>
void AppendResponseText(TOut& Out, std::string_view In) {
  bool Pending = false, AfterCr = false;
  EachValidPiece(In, [&](std::string_view P) { AppendLines(Out, P, Pending, AfterCr); });
  if (Pending)
    Out.append("\r\n");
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
    // The size first, then the text into one buffer of that size.
    TCountedSize Counted;
    AppendResponseText(Counted, In);
    Result.reserve(Counted.Size);
    AppendResponseText(Result, In);
  } catch (...) {
    // What was built so far stands.
  }
  return Result;
}

}  // namespace quillot2
