// The masking stream of the traffic log: one direction of one connection, masked as it comes.
//
// Masking works on the stream of one direction of one connection and decides from what came
// before: a value begins right after "Authorization:" at the start of a line, after the "=" of a
// form pair with a credential's name, or at the opening quote of a JSON string whose member has a
// credential's name. The mask goes out in place of the value at once and the rest of the value is
// swallowed, in this record and the following ones, until the value ends. So nothing of a value
// ever reaches the file, however the records split it, and nothing needs to be held back.
//
// The Authorization rule holds only in the stream's header section (the request or the answer
// head): in a body, "Authorization:" at the start of a line is text, and taking it for a header
// would swallow what follows up to the line's end, the name of a JSON member included, and leave
// that member's value in the clear.
//
// The rule looks at single octets, but the filter goes through the stream by runs: outside a
// value only "=", ":" and '"' can start one, so everything up to the next of them is copied in one
// piece; inside a value everything up to the octet that ends it is swallowed in one piece.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "token/TokenMembers.h"
#include "util/Ascii.h"

namespace quillot2 {

// Enough look-back for the longest name with the octet before it. (White space between a JSON
// member's name and its value may be of any length: it is bridged by positions, not looked back
// over.) The look-back grows from kLookBack to 2 * kLookBack octets and is then cut back to the
// last kLookBack; what the rule sees before an octet is always that window, wherever runs begin.
constexpr std::size_t kLookBack = 256;

// True when S ends with Name, ASCII letter case ignored: a reader that ignores the case of a name
// must not get past the log by it.
inline bool EndsWithName(std::string_view S, std::string_view Name) {
  return S.size() >= Name.size() && EqualsIgnoringAsciiCase(S.substr(S.size() - Name.size()), Name);
}

inline bool IsBlank(char C) {
  return C == ' ' || C == '\t' || C == '\r' || C == '\n';
}

// The next octet of a small set in one buffer. Each octet of the set is searched with memchr
// and its place kept until the scan passes it, so a buffer is read about once per octet of the
// set, however many runs it is cut into.
template <std::size_t N>
class TNextOf {
 public:
  TNextOf(const char* End, const char (&Set)[N + 1]) : FEnd(End), FSet(Set) {}

  // The first octet of the set in [P, end of the buffer); the end of the buffer when none.
  const char* From(const char* P) {
    const char* Best = FEnd;
    for (std::size_t K = 0; K < N; ++K) {
      if (!FValid[K] || FPos[K] < P) {
        const void* Hit = std::memchr(P, FSet[K], static_cast<std::size_t>(FEnd - P));
        FPos[K] = Hit ? static_cast<const char*>(Hit) : FEnd;
        FValid[K] = true;
      }
      if (FPos[K] < Best)
        Best = FPos[K];
    }
    return Best;
  }

 private:
  const char* FEnd;
  const char* FSet;
  const char* FPos[N] = {};
  bool FValid[N] = {};
};

// The masking state of one direction of one connection.
class TMaskStream {
 public:
  static constexpr std::uint64_t kWhole = std::numeric_limits<std::uint64_t>::max();

  // Appends In, masked, to Out. Of the body (what follows the header section) at most BodyCap
  // octets in all are taken; gives how many octets of In were left out for it.
  std::uint64_t Feed(std::string_view In, std::string& Out, std::uint64_t BodyCap = kWhole) {
    In.remove_prefix(FeedHead(In, Out));
    const std::size_t Taken = static_cast<std::size_t>(
        std::min<std::uint64_t>(In.size(), BodyCap - std::min(BodyCap, FBodyTaken)));
    FeedRun(In.substr(0, Taken), Out, false);
    FBodyTaken += Taken;
    return In.size() - Taken;
  }

  // Appends the part of In that still belongs to the header section, masked, to Out; gives its
  // length (0 once the body has begun). What follows it in In is body.
  std::size_t FeedHead(std::string_view In, std::string& Out) {
    std::size_t Done = 0;
    while (FInHead && Done < In.size()) {
      const std::size_t N = HeadPart(In.substr(Done));
      FeedRun(In.substr(Done, N), Out, true);
      Done += N;
    }
    return Done;
  }

  std::string Feed(std::string_view In) {
    std::string Out;
    Feed(In, Out);
    return Out;
  }

 private:
  // Appends In, masked, to Out; Head: In lies in the header section.
  void FeedRun(std::string_view In, std::string& Out, bool Head) {
    Out.reserve(Out.size() + In.size() + 16);
    const char* P = In.data();
    const char* const End = P + In.size();
    TNextOf<3> Trigger(End, "=:\"");
    TNextOf<2> HeaderEnd(End, "\r\n");
    TNextOf<sizeof kFormValueEnds - 1> FormEnd(End, kFormValueEnds);
    TNextOf<2> JsonStop(End, "\\\"");
    while (P < End) {
      switch (FMode) {
        case Plain: {
          const char* T = Trigger.From(P);
          Out.append(P, static_cast<std::size_t>(T - P));
          Remember(P, static_cast<std::size_t>(T - P));
          P = T;
          if (P == End)
            break;
          const char C = *P++;
          Out += C;
          if (C == '=' && FormNameBefore()) {
            Out += TTrafficLog::kMask;
            FMode = InFormValue;
          } else if (C == ':' && Head && AuthorizationNameBefore()) {
            FMode = AfterAuthColon;
          } else if (C == ':') {
            if (FNameQuote != 0 && FLastNonBlank == FNameQuote)
              FNameColon = FCount + 1;
          } else if (C == '"' && FNameColon != 0 && FLastNonBlank == FNameColon) {
            Out += TTrafficLog::kMask;
            FMode = InJsonValue;
          } else if (C == '"') {
            NoteQuote();
          }
          Remember(&C, 1);
          break;
        }
        case AfterAuthColon: {
          const char C = *P++;
          if (C == ' ') {
            Out += C;
            Out += TTrafficLog::kMask;
            FMode = InHeaderValue;
          } else if (C == '\r' || C == '\n') {
            Out += TTrafficLog::kMask;
            Out += C;
            FMode = Plain;
          } else {
            Out += TTrafficLog::kMask;
            FMode = InHeaderValue;
          }
          Remember(&C, 1);
          break;
        }
        case InHeaderValue:
          P = SwallowUntil(P, HeaderEnd.From(P), End, Out);
          break;
        case InFormValue:
          // A form value is percent-encoded: any of these ends it.
          P = SwallowUntil(P, FormEnd.From(P), End, Out);
          break;
        case InJsonValue: {
          const char* S = JsonStop.From(P);
          if (S < End && *S == '\\') {
            Remember(P, static_cast<std::size_t>(S + 1 - P));
            P = S + 1;
            FMode = InJsonEscape;
          } else {
            P = SwallowUntil(P, S, End, Out);
          }
          break;
        }
        case InJsonEscape:
          Remember(P, 1);
          ++P;
          FMode = InJsonValue;
          break;
      }
    }
  }

  enum TMode { Plain, AfterAuthColon, InHeaderValue, InFormValue, InJsonValue, InJsonEscape };
  TMode FMode = Plain;
  // The raw octets seen last: at least the last 2 * kLookBack of the stream, when that many came.
  std::string FTail;
  std::uint64_t FCount = 0;  // octets of the stream seen so far
  // Positions in the stream (1 for its first octet, 0 for none) that carry a JSON member's name
  // to its value over any amount of white space, look-back or not: the last octet that is not
  // white space, the closing quote of the last credential name, and the colon after it.
  std::uint64_t FLastNonBlank = 0;
  std::uint64_t FNameQuote = 0;
  std::uint64_t FNameColon = 0;
  // Where the stream stands in its message: in the header section (and at the start of one of
  // its lines, and on a line that ends it), or in the body, of which FBodyTaken octets were taken.
  bool FInHead = true;
  bool FAtLineStart = true;
  bool FEndingLine = false;
  std::uint64_t FBodyTaken = 0;

  // How many octets of In still belong to the header section: all, or those up to and including
  // the line feed of its last line, after which FInHead is false. The section ends with the
  // first line that begins with CR or LF, where curl ends an answer's head (a request's ends
  // with an empty line anyway). A second head after an interim answer counts as body: only
  // the masking of a response's own Authorization header, which holds nothing of ours, depends
  // on it.
  std::size_t HeadPart(std::string_view In) {
    std::size_t P = 0;
    while (P < In.size()) {
      if (FAtLineStart) {
        FEndingLine = In[P] == '\r' || In[P] == '\n';
        FAtLineStart = false;
      }
      const void* Lf = std::memchr(In.data() + P, '\n', In.size() - P);
      if (!Lf)
        return In.size();
      P = static_cast<std::size_t>(static_cast<const char*>(Lf) - In.data()) + 1;
      FAtLineStart = true;
      if (FEndingLine) {
        FInHead = false;
        return P;
      }
    }
    return In.size();
  }

  // Swallows the value up to Stop (its last octet before the one that ends it); the ending octet
  // goes out and back to plain text. Gives where to go on.
  const char* SwallowUntil(const char* P, const char* Stop, const char* End, std::string& Out) {
    if (Stop == End) {
      Remember(P, static_cast<std::size_t>(End - P));
      return End;
    }
    Remember(P, static_cast<std::size_t>(Stop - P));
    // The quote that ends a value may also close a name: '"x":"access_token":"..."' has one.
    if (*Stop == '"')
      NoteQuote();
    Remember(Stop, 1);
    Out += *Stop;
    FMode = Plain;
    return Stop + 1;
  }

  void Remember(const char* P, std::size_t N) {
    constexpr std::size_t kKeep = 2 * kLookBack;
    for (std::size_t I = N; I > 0; --I) {
      if (!IsBlank(P[I - 1])) {
        FLastNonBlank = FCount + I;
        break;
      }
    }
    FCount += N;
    if (N >= kKeep) {
      FTail.assign(P + N - kKeep, kKeep);
      return;
    }
    FTail.append(P, N);
    if (FTail.size() > 2 * kKeep)
      FTail.erase(0, FTail.size() - kKeep);
  }

  // True once the stream has outgrown the first window (its start is then out of sight).
  bool Trimmed() const { return FCount > 2 * kLookBack; }

  // The octets the rule sees before the next one.
  std::string_view Seen() const {
    const std::uint64_t Size =
        Trimmed() ? kLookBack + (FCount - 2 * kLookBack - 1) % (kLookBack + 1) : FCount;
    return std::string_view(FTail).substr(FTail.size() - static_cast<std::size_t>(Size));
  }

  // True when the name just seen (any letter case) starts the stream or follows a pair start
  // (kFormPairStarts, a byte-order mark, or a NUL: pairs in a binary body are masked rather than
  // missed).
  bool NameStartsPair(std::string_view Seen, std::string_view Name) const {
    if (!EndsWithName(Seen, Name))
      return false;
    std::size_t Before = Seen.size() - Name.size();
    if (Before == 0)
      return !Trimmed();
    const char P = Seen[Before - 1];
    // A byte-order mark, which readers of response text drop, hides no pair start.
    if (Before >= 3 && Seen.compare(Before - 3, 3, "\xEF\xBB\xBF") == 0)
      return true;
    return P == '\0' || std::strchr(kFormPairStarts, P) != nullptr;
  }

  bool AuthorizationNameBefore() const {
    static constexpr std::string_view kName = "authorization";
    const std::string_view Seen = this->Seen();
    if (Seen.size() < kName.size())
      return false;
    std::size_t Start = Seen.size() - kName.size();
    for (std::size_t I = 0; I < kName.size(); ++I)
      if (std::tolower(static_cast<unsigned char>(Seen[Start + I])) != kName[I])
        return false;
    return Start == 0 ? !Trimmed() : Seen[Start - 1] == '\n';
  }

  bool FormNameBefore() const {
    const std::string_view Seen = this->Seen();
    for (std::string_view N : SecretWireNames(wpForm))
      if (NameStartsPair(Seen, N))
        return true;
    return false;
  }

  // At a quote that opens no value: when it closes a credential's name ('"access_token"', any
  // letter case), its position is noted; the colon and the value's opening quote that follow it,
  // each after nothing but white space, then make the value a credential (Feed). A name written
  // with escapes is not recognised: the answer readers refuse an answer that holds one.
  void NoteQuote() {
    const std::string_view Seen = this->Seen();
    for (std::string_view Name : SecretWireNames(wpJson)) {
      if (EndsWithName(Seen, Name) && Seen.size() > Name.size() &&
          Seen[Seen.size() - Name.size() - 1] == '"') {
        FNameQuote = FCount + 1;
        return;
      }
    }
  }
};

}  // namespace quillot2
