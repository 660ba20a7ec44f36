#include "http/AnswerReaders.h"

#include <vector>

#include "TQuillot2ClassUnit.h"
#include "token/JsonText.h"
#include "token/TokenMembers.h"
#include "util/Ascii.h"
#include "util/TextDecoding.h"

namespace quillot2 {

namespace {

bool IsJsonBlank(char C) {
  return C == ' ' || C == '\t' || C == '\r' || C == '\n';
}

// A member of a JSON object as written: where its name and its value lie in the text.
struct TRawMember {
  TTextSpan Name;   // between the quotes
  TTextSpan Value;  // a string between its quotes; any other value whole
  bool NameEscaped = false;
};

// Reads a string whose opening quote is at P; gives the span between the quotes and leaves P
// after the closing one.
TTextSpan RawString(std::string_view Text, std::size_t& P, bool& Escaped) {
  Escaped = false;
  const std::size_t Start = ++P;
  while (P < Text.size() && Text[P] != '"') {
    if (Text[P] == '\\') {
      Escaped = true;
      ++P;
    }
    ++P;
  }
  TTextSpan S{Start, P - Start};
  ++P;
  return S;
}

// Skips a value that is not a string, nested ones included; leaves P on the "," or "}" after it.
TTextSpan RawOtherValue(std::string_view Text, std::size_t& P) {
  const std::size_t Start = P;
  int Depth = 0;
  while (P < Text.size()) {
    const char C = Text[P];
    if (C == '"') {
      bool Unused;
      RawString(Text, P, Unused);
      continue;
    }
    if (C == '{' || C == '[') {
      ++Depth;
    } else if (C == '}' || C == ']') {
      if (Depth == 0)
        break;
      --Depth;
    } else if (C == ',' && Depth == 0) {
      break;
    }
    ++P;
  }
  std::size_t End = P;
  while (End > Start && IsJsonBlank(Text[End - 1]))
    --End;
  return TTextSpan{Start, End - Start};
}

// The members of the top-level object of a text that ParseAnswerJson took as an object, as
// written.
std::vector<TRawMember> RawMembers(std::string_view Text) {
  std::vector<TRawMember> Members;
  std::size_t P = 0;
  auto SkipBlanks = [&] {
    while (P < Text.size() && IsJsonBlank(Text[P]))
      ++P;
  };
  SkipBlanks();
  if (P >= Text.size() || Text[P] != '{')
    return Members;
  ++P;
  SkipBlanks();
  while (P < Text.size() && Text[P] == '"') {
    TRawMember M;
    M.Name = RawString(Text, P, M.NameEscaped);
    SkipBlanks();
    ++P;  // the colon
    SkipBlanks();
    if (P < Text.size() && Text[P] == '"') {
      bool Unused;
      M.Value = RawString(Text, P, Unused);
    } else {
      M.Value = RawOtherValue(Text, P);
    }
    Members.push_back(M);
    SkipBlanks();
    if (P >= Text.size() || Text[P] != ',')
      break;
    ++P;
    SkipBlanks();
  }
  return Members;
}

// True when the octets of Value can stand raw in a form-encoded value that the log masks whole.
bool IsFormTokenText(std::string_view Value) {
  for (char C : Value)
    if (IsFormValueStop(static_cast<unsigned char>(C)))
      return false;
  return IsTokenText(Value);
}

}  // namespace

bool IsTokenText(std::string_view Value) {
  for (std::size_t I = 0; I < Value.size(); ++I) {
    const auto C = static_cast<unsigned char>(Value[I]);
    if (C < 0x20 || C == 0x7F)
      return false;
    if (C == 0xC2 && I + 1 < Value.size() && static_cast<unsigned char>(Value[I + 1]) >= 0x80 &&
        static_cast<unsigned char>(Value[I + 1]) <= 0x9F)
      return false;
  }
  return true;
}

TTokenAnswer_v1 ReadTokenAnswer_v1(std::string_view Answer) {
  TTokenAnswer_v1 Read;
  bool HaveToken = false, HaveSecret = false;
  std::size_t Start = 0;
  while (Start <= Answer.size() && !(HaveToken && HaveSecret)) {
    std::size_t End = Answer.find_first_of(kFormPairSeparators, Start);
    if (End == std::string_view::npos)
      End = Answer.size();
    const std::string_view Pair = Answer.substr(Start, End - Start);
    const std::size_t Eq = Pair.find('=');
    if (Eq != std::string_view::npos) {
      const std::string_view Name = Pair.substr(0, Eq);
      const TTextSpan Value{Start + Eq + 1, Pair.size() - Eq - 1};
      if (!HaveToken && EqualsIgnoringAsciiCase(Name, "oauth_token")) {
        HaveToken = true;
        Read.TokenAt = Value;
      } else if (!HaveSecret && EqualsIgnoringAsciiCase(Name, "oauth_token_secret")) {
        HaveSecret = true;
        Read.SecretAt = Value;
      }
    }
    Start = End + 1;
  }
  for (const TTextSpan* S : {&Read.TokenAt, &Read.SecretAt})
    if (S->At != std::string::npos && !IsFormTokenText(Answer.substr(S->At, S->Size)))
      Read.Malformed = true;
  if (Read.Malformed)
    return Read;
  if (HaveToken)
    Read.Token = std::string(Answer.substr(Read.TokenAt.At, Read.TokenAt.Size));
  if (HaveSecret)
    Read.Secret = std::string(Answer.substr(Read.SecretAt.At, Read.SecretAt.Size));
  return Read;
}

TTokenAnswer_v2 ReadTokenAnswer_v2(const std::string& Text) {
  TTokenAnswer_v2 Read;
  if (Text.empty() || Text.size() > kMaxTokenAnswerOctets ||
      Text.find("refresh_token") == std::string::npos)
    return Read;
  rapidjson::Document Doc;
  if (!ParseAnswerJson(Text, Doc))
    return Read;
  if (!Doc.IsObject())
    throw EInvalidCast();

  // The first member of each name is the one taken. Its token must be a non-empty string (anything
  // else would replace a working token with nothing) without control characters; a name written
  // with escapes would pass the log's masking unrecognised.
  const std::vector<TRawMember> Raw = RawMembers(Text);
  if (Raw.size() != Doc.MemberCount())
    return Read;
  std::size_t Index = 0;
  for (auto M = Doc.MemberBegin(); M != Doc.MemberEnd(); ++M, ++Index) {
    const std::string_view Name(M->name.GetString(), M->name.GetStringLength());
    const bool IsAccess = Name == kTokenMembers_v2[tm2BearerToken].WireName;
    const bool IsRefresh = Name == kTokenMembers_v2[tm2RefreshToken].WireName;
    if (!IsAccess && !IsRefresh) {
      if (Name == "expires_in")
        Read.HasExpiresIn = true;
      // The scopes granted, which may be fewer than those asked for: the first string of
      // printable text, of a size a scope list has.
      if (Name == "scope" && !Read.HasScope && M->value.IsString() &&
          M->value.GetStringLength() <= kMaxScopeOctets) {
        std::string Value(M->value.GetString(), M->value.GetStringLength());
        if (IsTokenText(Value)) {
          Read.HasScope = true;
          Read.Scope = std::move(Value);
        }
      }
      continue;
    }
    if (Raw[Index].NameEscaped)
      return TTokenAnswer_v2();
    if ((IsAccess && Read.HasAccess) || (IsRefresh && Read.HasRefresh))
      continue;
    if (!M->value.IsString() || M->value.GetStringLength() == 0)
      return TTokenAnswer_v2();
    std::string Value(M->value.GetString(), M->value.GetStringLength());
    if (!IsTokenText(Value))
      return TTokenAnswer_v2();
    if (IsAccess) {
      Read.HasAccess = true;
      Read.Access = std::move(Value);
      Read.AccessAt = Raw[Index].Value;
    } else {
      Read.HasRefresh = true;
      Read.Refresh = std::move(Value);
      Read.RefreshAt = Raw[Index].Value;
    }
  }
  Read.Compact = JsonWriteCompact(Doc);
  Read.Taken = true;
  return Read;
}

std::string ReadMediaId(const std::string& Body) {
  std::string MediaId;
  if (Body.empty())
    return MediaId;
  rapidjson::Document Doc;
  if (!ParseAnswerJson(ResponseText(&Body), Doc))
    return MediaId;
  if (!Doc.IsObject())
    throw EInvalidCast();
  TryGetJsonString(Doc, "media_id_string", MediaId);
  return MediaId;
}

}  // namespace quillot2
