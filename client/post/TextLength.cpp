// The length of a tweet's text as the service counts it, so that a text it would refuse is
// refused here before a file goes up. The rules are those its open-source text library publishes
// as configuration v3: NFC first; weights by code point ranges (scale 100: 100 in the ranges,
// 200 elsewhere); every URL the library would link counts as a t.co address of 23; every emoji
// sequence counts 2 (one weight of 200). utf8proc gives the normalisation, the grapheme clusters
// that hold an emoji sequence together (ZWJ sequences, modifiers, flags, tags) and the character
// classes; the URL rules below are written from the library's documented behaviour.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <utf8proc.h>

#include "post/PostRequest.h"
#include "post/TopLevelDomains.h"

namespace quillot2 {

namespace {

using TCodePoints = std::vector<std::int32_t>;

// The weight of one code point that is neither in a URL nor in an emoji sequence.
std::size_t Weight(std::int32_t C) {
  const bool Light = (C >= 0 && C <= 0x10FF) || (C >= 0x2000 && C <= 0x200D) ||
                     (C >= 0x2010 && C <= 0x201F) || (C >= 0x2032 && C <= 0x2037);
  return Light ? 1 : 2;
}

bool IsAsciiAlnum(std::int32_t C) {
  return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9');
}

std::int32_t AsciiLower(std::int32_t C) {
  return C >= 'A' && C <= 'Z' ? C - 'A' + 'a' : C;
}

bool IsLetterOrNumberOrMark(std::int32_t C) {
  const auto Cat = utf8proc_category(C);
  return Cat >= UTF8PROC_CATEGORY_LU && Cat <= UTF8PROC_CATEGORY_NO;
}

bool IsSpace(std::int32_t C) {
  const auto Cat = utf8proc_category(C);
  return C <= 0x20 || C == 0x85 || Cat == UTF8PROC_CATEGORY_ZS || Cat == UTF8PROC_CATEGORY_ZL ||
         Cat == UTF8PROC_CATEGORY_ZP || (C >= 0x7F && C <= 0x9F);
}

// A URL starts only after a character that cannot be part of a word, a mention, a cashtag or a
// hashtag: not after an ASCII letter or digit, "@", "$", "#" (also their full-width forms), nor
// after the non-characters the library calls invalid. Directional marks may stand before it.
bool MayPrecedeUrl(std::int32_t C) {
  return !(IsAsciiAlnum(C) || C == '@' || C == 0xFF20 || C == '$' || C == '#' || C == 0xFF03 ||
           C == 0xFFFE || C == 0xFEFF || C == 0xFFFF);
}

// The length of a label's ASCII form (RFC 3492 punycode with its "xn--"), which must stay within
// 63 octets for the label to be a host name's.
std::size_t PunycodeLength(const TCodePoints& Label) {
  std::size_t Basic = 0;
  for (std::int32_t C : Label)
    if (C < 0x80)
      ++Basic;
  if (Basic == Label.size())
    return Label.size();
  constexpr std::uint64_t Base = 36, TMin = 1, TMax = 26, Skew = 38, Damp = 700;
  auto Adapt = [&](std::uint64_t Delta, std::uint64_t Points, bool First) {
    Delta = First ? Delta / Damp : Delta / 2;
    Delta += Delta / Points;
    std::uint64_t K = 0;
    while (Delta > ((Base - TMin) * TMax) / 2) {
      Delta /= Base - TMin;
      K += Base;
    }
    return K + (Base - TMin + 1) * Delta / (Delta + Skew);
  };
  std::size_t Out = 4 + Basic + (Basic > 0 ? 1 : 0);  // "xn--", the basic ones and "-"
  std::uint64_t N = 0x80, Delta = 0, Bias = 72, Handled = Basic;
  while (Handled < Label.size()) {
    std::uint64_t M = UINT64_MAX;
    for (std::int32_t C : Label)
      if (static_cast<std::uint64_t>(C) >= N && static_cast<std::uint64_t>(C) < M)
        M = static_cast<std::uint64_t>(C);
    Delta += (M - N) * (Handled + 1);
    N = M;
    for (std::int32_t C : Label) {
      if (static_cast<std::uint64_t>(C) < N)
        ++Delta;
      if (static_cast<std::uint64_t>(C) == N) {
        std::uint64_t Q = Delta;
        for (std::uint64_t K = Base;; K += Base) {
          const std::uint64_t T = K <= Bias ? TMin : K >= Bias + TMax ? TMax : K - Bias;
          if (Q < T)
            break;
          ++Out;
          Q = (Q - T) / (Base - T);
        }
        ++Out;
        Bias = Adapt(Delta, Handled + 1, Handled == Basic);
        Delta = 0;
        ++Handled;
      }
    }
    ++Delta;
    ++N;
  }
  return Out;
}

std::string Utf8Of(const TCodePoints& Points) {
  std::string Text;
  for (std::int32_t C : Points) {
    utf8proc_uint8_t Buf[4];
    const auto N = utf8proc_encode_char(C, Buf);
    Text.append(reinterpret_cast<const char*>(Buf), static_cast<std::size_t>(N));
  }
  return Text;
}

// One label of a host: its code points and whether it is a well-formed one (letters and digits,
// "-" inside; "_" inside a subdomain only; 1 to 63 octets as punycode).
bool IsLabel(const TCodePoints& L, bool Subdomain) {
  if (L.empty() || L.front() == '-' || L.back() == '-' || L.front() == '_' || L.back() == '_')
    return false;
  for (std::int32_t C : L)
    if (C == '_' && !Subdomain)
      return false;
  return PunycodeLength(L) <= 63;
}

bool IsTopLevelDomain(const TCodePoints& L) {
  TCodePoints Lower;
  for (std::int32_t C : L)
    Lower.push_back(AsciiLower(C));
  const std::string Name = Utf8Of(Lower);
  if (Name.size() > 4 && Name.compare(0, 4, "xn--") == 0)
    return true;
  return IsKnownTopLevelDomain(Name);
}

// The end of the URL that starts at At, or At when none starts there.
std::size_t MatchUrl(const TCodePoints& T, std::size_t At) {
  const std::size_t N = T.size();
  std::size_t I = At;
  bool Scheme = false;
  for (std::string_view S : {"https://", "http://"}) {
    if (N - I < S.size())
      continue;
    bool Same = true;
    for (std::size_t K = 0; K < S.size() && Same; ++K)
      Same = AsciiLower(T[I + K]) == S[K];
    if (Same) {
      I += S.size();
      Scheme = true;
      break;
    }
  }
  // Without a scheme the host is ASCII, and it does not continue a path, a name or a word.
  if (!Scheme && At > 0 &&
      (T[At - 1] == '-' || T[At - 1] == '_' || T[At - 1] == '.' || T[At - 1] == '/'))
    return At;
  auto LabelChar = [&](std::int32_t C) {
    return IsAsciiAlnum(C) || C == '-' || C == '_' ||
           (Scheme && C >= 0x80 && IsLetterOrNumberOrMark(C));
  };
  // The labels, as far as they go; a "." ends the host unless a label follows it.
  std::vector<TCodePoints> Labels;
  std::vector<std::size_t> Ends;  // where each label ends in T
  while (I < N && LabelChar(T[I])) {
    TCodePoints L;
    while (I < N && LabelChar(T[I]))
      L.push_back(T[I++]);
    Labels.push_back(std::move(L));
    Ends.push_back(I);
    if (I + 1 < N && T[I] == '.' && LabelChar(T[I + 1]))
      ++I;
    else
      break;
  }
  // The longest run of labels that ends in a top-level domain and is a host.
  std::size_t Count = 0;
  for (std::size_t K = Labels.size(); K >= 2 && Count == 0; --K) {
    if (!IsTopLevelDomain(Labels[K - 1]))
      continue;
    bool Host = true;
    for (std::size_t J = 0; J + 1 < K && Host; ++J)
      Host = IsLabel(Labels[J], J + 2 < K);
    if (Host)
      Count = K;
  }
  if (Count == 0)
    return At;
  I = Ends[Count - 1];
  // A letter, digit or "-" straight after the top-level domain means it was none.
  if (I < N && (LabelChar(T[I]) || T[I] == '@'))
    return At;
  // A port.
  if (I + 1 < N && T[I] == ':' && T[I + 1] >= '0' && T[I + 1] <= '9') {
    ++I;
    while (I < N && T[I] >= '0' && T[I] <= '9')
      ++I;
  }
  const bool Path = I < N && (T[I] == '/' || T[I] == '?' || T[I] == '#');
  // Without a scheme, one label and a country's domain ("example.jp") is no URL unless a path
  // follows; the short domains the service itself uses ("t.co", ".tv") are.
  if (!Scheme && !Path && Count == 2) {
    const TCodePoints& Tld = Labels[1];
    const bool Country = Tld.size() == 2 && IsAsciiAlnum(Tld[0]) && IsAsciiAlnum(Tld[1]);
    const bool Special = Country && ((AsciiLower(Tld[0]) == 'c' && AsciiLower(Tld[1]) == 'o') ||
                                     (AsciiLower(Tld[0]) == 't' && AsciiLower(Tld[1]) == 'v'));
    if (Country && !Special)
      return At;
  }
  if (!Path)
    return I;
  // Path, query and fragment: up to a space or a character no URL holds; then back over the
  // punctuation that ends a sentence rather than the URL, and over an unbalanced ")".
  const std::size_t Start = I;
  while (I < N && !IsSpace(T[I]) && T[I] != '"' && T[I] != '<' && T[I] != '>' && T[I] != '{' &&
         T[I] != '}' && T[I] != '^' && T[I] != '`' && T[I] != '\\' && T[I] != 0xFFFE &&
         T[I] != 0xFEFF && T[I] != 0xFFFF)
    ++I;
  while (I > Start) {
    const std::int32_t C = T[I - 1];
    if (C == ')') {
      long Depth = 0;
      for (std::size_t K = Start; K < I; ++K)
        Depth += T[K] == '(' ? 1 : T[K] == ')' ? -1 : 0;
      if (Depth >= 0)
        break;
    } else if (IsAsciiAlnum(C) || C == '/' || C == '=' || C == '_' || C == '#' || C == '+' ||
               C == '-' || C == '&' || (C >= 0x80 && IsLetterOrNumberOrMark(C))) {
      break;
    }
    --I;
  }
  return I;
}

// Whether the grapheme cluster T[From, To) is an emoji sequence: it begins with a pictograph, a
// regional indicator (a flag) or a keycap's base followed by U+20E3. A pictograph of weight 1
// standing alone (a plain "©") is text.
bool IsEmoji(const TCodePoints& T, std::size_t From, std::size_t To) {
  const std::int32_t First = T[From];
  const int Class = utf8proc_get_property(First)->boundclass;
  if (Class == UTF8PROC_BOUNDCLASS_REGIONAL_INDICATOR)
    return true;
  if (Class == UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC || Class == UTF8PROC_BOUNDCLASS_E_ZWG ||
      Class == UTF8PROC_BOUNDCLASS_E_BASE || Class == UTF8PROC_BOUNDCLASS_E_BASE_GAZ ||
      Class == UTF8PROC_BOUNDCLASS_GLUE_AFTER_ZWJ || Class == UTF8PROC_BOUNDCLASS_E_MODIFIER)
    return To - From > 1 || Weight(First) == 2;
  if ((First >= '0' && First <= '9') || First == '#' || First == '*')
    for (std::size_t K = From + 1; K < To; ++K)
      if (T[K] == 0x20E3)
        return true;
  return false;
}

}  // namespace

std::size_t WeightedLength(const std::string& Text) {
  // NFC of well-formed UTF-8; octets that are not are counted 2 each and kept out of the rest.
  TCodePoints T;
  std::size_t Length = 0;
  utf8proc_uint8_t* Nfc = nullptr;
  const auto* In = reinterpret_cast<const utf8proc_uint8_t*>(Text.data());
  const utf8proc_ssize_t Got =
      Text.empty()
          ? 0
          : utf8proc_map(In, static_cast<utf8proc_ssize_t>(Text.size()), &Nfc,
                         static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
  const utf8proc_uint8_t* From = Got >= 0 ? Nfc : In;
  const utf8proc_ssize_t Size = Got >= 0 ? Got : static_cast<utf8proc_ssize_t>(Text.size());
  for (utf8proc_ssize_t At = 0; At < Size;) {
    utf8proc_int32_t C = -1;
    const utf8proc_ssize_t Read = utf8proc_iterate(From + At, Size - At, &C);
    if (Read <= 0 || C < 0) {
      Length += 2;
      ++At;
      continue;
    }
    T.push_back(C);
    At += Read;
  }
  std::free(Nfc);

  for (std::size_t I = 0; I < T.size();) {
    if (I == 0 || MayPrecedeUrl(T[I - 1])) {
      const std::size_t End = MatchUrl(T, I);
      if (End > I) {
        Length += 23;
        I = End;
        continue;
      }
    }
    // One grapheme cluster.
    utf8proc_int32_t State = 0;
    std::size_t J = I + 1;
    while (J < T.size() && !utf8proc_grapheme_break_stateful(T[J - 1], T[J], &State))
      ++J;
    if (IsEmoji(T, I, J)) {
      Length += 2;
    } else {
      for (std::size_t K = I; K < J; ++K)
        Length += Weight(T[K]);
    }
    I = J;
  }
  return Length;
}

}  // namespace quillot2
