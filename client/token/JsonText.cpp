// The JSON reader of the component and the writers whose escaping is this system's own.
//
// The reader is rapidjson's, driven so that no text can make it misbehave: it parses iteratively
// (no recursion on the call stack), refuses nesting deeper than kMaxDepth (so that the recursive
// walks of our writers and callers stay bounded), refuses strings that are not valid UTF-8 (also
// a lone surrogate written as a \u escape, which has no UTF-8 form) and keeps member order and
// duplicate members as received. Numbers are kept as numbers: integers exactly as 64-bit values,
// other numbers as the nearest double; so a number is written back as received unless its text
// was not the shortest one for its value (1.50, 1E3, -0).
#include "token/JsonText.h"

#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "TQuillot2ClassUnit.h"
#include "util/Hex.h"
#include "util/Utf8.h"

namespace quillot2 {

namespace {

// Deeper nesting than any text of the service or of our token files by far.
constexpr int kMaxDepth = 512;

// Passes the reader's events on to the document, refusing what the document must not hold.
struct TBoundedHandler {
  rapidjson::Document& Doc;
  int Depth = 0;

  bool Null() { return Doc.Null(); }
  bool Bool(bool B) { return Doc.Bool(B); }
  bool Int(int I) { return Doc.Int(I); }
  bool Uint(unsigned U) { return Doc.Uint(U); }
  bool Int64(std::int64_t I) { return Doc.Int64(I); }
  bool Uint64(std::uint64_t U) { return Doc.Uint64(U); }
  bool Double(double D) { return Doc.Double(D); }
  // The reader hands numbers over as their text (already checked against the JSON grammar), so
  // that they are converted here with correct rounding: integers that fit 64 bits exactly, all
  // others as the nearest double. A number beyond the range of a double is refused.
  bool RawNumber(const char* Str, rapidjson::SizeType Length, bool) {
    const char* End = Str + Length;
    if (std::string_view(Str, Length).find_first_of(".eE") == std::string_view::npos) {
      if (*Str == '-') {
        std::int64_t I;
        const auto R = std::from_chars(Str, End, I);
        if (R.ec == std::errc() && R.ptr == End)
          return Doc.Int64(I);
      } else {
        std::uint64_t U;
        const auto R = std::from_chars(Str, End, U);
        if (R.ec == std::errc() && R.ptr == End)
          return Doc.Uint64(U);
      }
    }
    double D;
    const auto R = std::from_chars(Str, End, D);
    if (R.ec == std::errc() && R.ptr == End)
      return Doc.Double(D);
    if (R.ec != std::errc::result_out_of_range)
      return false;
    // Too small for a double rounds to zero; too large has no value.
    const auto Exp = std::string_view(Str, Length).find_first_of("eE");
    if (Exp == std::string_view::npos || Exp + 1 >= Length || Str[Exp + 1] != '-')
      return false;
    return Doc.Double(*Str == '-' ? -0.0 : 0.0);
  }
  bool String(const char* Str, rapidjson::SizeType Length, bool Copy) {
    return IsValidUtf8(std::string_view(Str, Length)) && Doc.String(Str, Length, Copy);
  }
  bool Key(const char* Str, rapidjson::SizeType Length, bool Copy) {
    return IsValidUtf8(std::string_view(Str, Length)) && Doc.Key(Str, Length, Copy);
  }
  bool StartObject() { return ++Depth <= kMaxDepth && Doc.StartObject(); }
  bool EndObject(rapidjson::SizeType Count) {
    --Depth;
    return Doc.EndObject(Count);
  }
  bool StartArray() { return ++Depth <= kMaxDepth && Doc.StartArray(); }
  bool EndArray(rapidjson::SizeType Count) {
    --Depth;
    return Doc.EndArray(Count);
  }
};

// Our token writer puts control characters other than \b \f \n \r \t into strings unescaped, as
// the token files have always held them; so that such a file reads back, a raw control character
// inside a string is taken as if it were written as a \u escape. Gives false for a NUL octet
// outside a string, which would otherwise end the text early for the reader, and for a control
// character right after a backslash.
bool EscapeRawControls(const std::string& Text, std::string& Out, bool& Changed) {
  Changed = false;
  bool InString = false, Escaped = false;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    const auto C = static_cast<unsigned char>(Text[I]);
    if (!InString) {
      if (C == 0)
        return false;
      if (C == '"')
        InString = true;
      if (Changed)
        Out.push_back(static_cast<char>(C));
      continue;
    }
    if (C < 0x20) {
      // A control character right after a backslash is no escape at all.
      if (Escaped)
        return false;
      if (!Changed) {
        Out.reserve(Text.size() + 64);
        Out.assign(Text, 0, I);
        Changed = true;
      }
      Out += "\\u00";
      Out.push_back(HexDigit(C >> 4));
      Out.push_back(HexDigit(C));
      continue;
    }
    if (Escaped)
      Escaped = false;
    else if (C == '\\')
      Escaped = true;
    else if (C == '"')
      InString = false;
    if (Changed)
      Out.push_back(static_cast<char>(C));
  }
  return true;
}

void AppendNumber(std::string& Out, const rapidjson::Value& V) {
  char Buffer[64];
  std::to_chars_result R{};
  if (V.IsUint64()) {
    R = std::to_chars(Buffer, Buffer + sizeof Buffer, V.GetUint64());
  } else if (V.IsInt64()) {
    R = std::to_chars(Buffer, Buffer + sizeof Buffer, V.GetInt64());
  } else {
    const double D = V.GetDouble();
    if (!std::isfinite(D)) {
      Out += "null";  // JSON has no form for these; our reader never yields them
      return;
    }
    R = std::to_chars(Buffer, Buffer + sizeof Buffer, D);
    if (R.ec != std::errc())
      throw std::runtime_error("number cannot be written");
    Out.append(Buffer, R.ptr);
    // A number read with a fraction or an exponent stays a non-integer number when read again.
    if (std::string_view(Buffer, static_cast<std::size_t>(R.ptr - Buffer)).find_first_of(".e") ==
        std::string_view::npos)
      Out += ".0";
    return;
  }
  if (R.ec != std::errc())
    throw std::runtime_error("number cannot be written");
  Out.append(Buffer, R.ptr);
}

// Escapes " \ / \b \f \n \r \t; every other octet is copied.
void AppendTokenEscaped(std::string& Out, const char* Text, std::size_t Size) {
  for (std::size_t I = 0; I < Size; ++I) {
    const char C = Text[I];
    switch (C) {
      case '"':
        Out += "\\\"";
        break;
      case '\\':
        Out += "\\\\";
        break;
      case '/':
        Out += "\\/";
        break;
      case '\b':
        Out += "\\b";
        break;
      case '\f':
        Out += "\\f";
        break;
      case '\n':
        Out += "\\n";
        break;
      case '\r':
        Out += "\\r";
        break;
      case '\t':
        Out += "\\t";
        break;
      default:
        Out.push_back(C);
    }
  }
}

void AppendCompact(std::string& Out, const rapidjson::Value& V, int Depth) {
  switch (V.GetType()) {
    case rapidjson::kNullType:
      Out += "null";
      break;
    case rapidjson::kFalseType:
      Out += "false";
      break;
    case rapidjson::kTrueType:
      Out += "true";
      break;
    case rapidjson::kNumberType:
      AppendNumber(Out, V);
      break;
    case rapidjson::kStringType:
      Out.push_back('"');
      AppendTokenEscaped(Out, V.GetString(), V.GetStringLength());
      Out.push_back('"');
      break;
    case rapidjson::kObjectType: {
      if (Depth >= kMaxDepth)
        throw std::length_error("JSON value nested too deeply");
      Out.push_back('{');
      bool First = true;
      for (auto M = V.MemberBegin(); M != V.MemberEnd(); ++M) {
        if (!First)
          Out.push_back(',');
        First = false;
        Out.push_back('"');
        AppendTokenEscaped(Out, M->name.GetString(), M->name.GetStringLength());
        Out += "\":";
        AppendCompact(Out, M->value, Depth + 1);
      }
      Out.push_back('}');
      break;
    }
    case rapidjson::kArrayType: {
      if (Depth >= kMaxDepth)
        throw std::length_error("JSON value nested too deeply");
      Out.push_back('[');
      bool First = true;
      for (auto E = V.Begin(); E != V.End(); ++E) {
        if (!First)
          Out.push_back(',');
        First = false;
        AppendCompact(Out, *E, Depth + 1);
      }
      Out.push_back(']');
      break;
    }
  }
}

// Parses Source (NUL-free) into Doc under the bounds of TBoundedHandler; rapidjson itself refuses
// a raw control character inside a string.
bool ParseBounded(const std::string& Source, rapidjson::Document& Doc) {
  bool Ok = false;
  auto Generate = [&](rapidjson::Document& Target) {
    TBoundedHandler Handler{Target};
    rapidjson::Reader Reader;
    rapidjson::StringStream Stream(Source.c_str());
    Ok = !Reader
              .Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag>(
                  Stream, Handler)
              .IsError();
    return Ok;
  };
  Doc.SetNull();
  Doc.Populate(Generate);
  return Ok;
}

}  // namespace

bool ParseJson(const std::string& Text, rapidjson::Document& Doc) {
  try {
    // rapidjson counts string lengths in 32 bits.
    if (Text.size() >= 0x7fffffffu)
      return false;
    std::string Escaped;
    bool Changed = false;
    if (!EscapeRawControls(Text, Escaped, Changed))
      return false;
    return ParseBounded(Changed ? Escaped : Text, Doc);
  } catch (...) {
    return false;
  }
}

bool ParseAnswerJson(const std::string& Text, rapidjson::Document& Doc) {
  try {
    // A NUL would end the text early for the reader, hiding what follows it.
    if (Text.size() >= 0x7fffffffu || Text.find('\0') != std::string::npos)
      return false;
    return ParseBounded(Text, Doc);
  } catch (...) {
    return false;
  }
}

std::string JsonQuoteToken(const std::string& Value) {
  std::string Out;
  Out.reserve(Value.size() + 2);
  Out.push_back('"');
  AppendTokenEscaped(Out, Value.data(), Value.size());
  Out.push_back('"');
  return Out;
}

std::string TokenJsonText(std::span<const TTokenMember> Members,
                          std::span<const std::string> Values) {
  std::string Out = "{";
  for (std::size_t I = 0; I < Members.size(); ++I) {
    if (I > 0)
      Out.push_back(',');
    Out.push_back('"');
    AppendTokenEscaped(Out, Members[I].Name.data(), Members[I].Name.size());
    Out += "\":\"";
    AppendTokenEscaped(Out, Values[I].data(), Values[I].size());
    Out.push_back('"');
  }
  Out.push_back('}');
  return Out;
}

std::string JsonQuoteTweet(const std::string& Value) {
  std::string Out;
  Out.reserve(Value.size() + 2);
  Out.push_back('"');
  for (std::size_t I = 0; I < Value.size(); ++I) {
    const auto C = static_cast<unsigned char>(Value[I]);
    switch (C) {
      case '"':
        Out += "\\\"";
        continue;
      case '\\':
        Out += "\\\\";
        continue;
      case '\b':
        Out += "\\b";
        continue;
      case '\t':
        Out += "\\t";
        continue;
      case '\n':
        Out += "\\n";
        continue;
      case '\f':
        Out += "\\f";
        continue;
      case '\r':
        Out += "\\r";
        continue;
      default:
        break;
    }
    if (C < 0x20) {
      Out += "\\u00";
      Out.push_back(HexDigit(C >> 4));
      Out.push_back(HexDigit(C));
    } else if (C == 0xC2 && I + 1 < Value.size() && Value[I + 1] == '\x85') {
      Out += "\\u0085";  // NEXT LINE
      ++I;
    } else if (C == 0xE2 && I + 2 < Value.size() && Value[I + 1] == '\x80' &&
               (Value[I + 2] == '\xA8' || Value[I + 2] == '\xA9')) {
      Out += Value[I + 2] == '\xA8' ? "\\u2028" : "\\u2029";  // LINE / PARAGRAPH SEPARATOR
      I += 2;
    } else {
      Out.push_back(static_cast<char>(C));
    }
  }
  Out.push_back('"');
  return Out;
}

std::string JsonWriteCompact(const rapidjson::Value& Value) {
  std::string Out;
  AppendCompact(Out, Value, 0);
  return Out;
}

bool TryGetJsonString(const rapidjson::Value& Obj, const std::string& Name, std::string& Value) {
  try {
    if (!Obj.IsObject())
      return false;
    for (auto M = Obj.MemberBegin(); M != Obj.MemberEnd(); ++M) {
      const rapidjson::Value& Key = M->name;
      if (Key.GetStringLength() != Name.size() ||
          Name.compare(0, Name.size(), Key.GetString(), Key.GetStringLength()) != 0)
        continue;
      const rapidjson::Value& V = M->value;
      std::string Text;
      switch (V.GetType()) {
        case rapidjson::kStringType:
          Text.assign(V.GetString(), V.GetStringLength());
          break;
        case rapidjson::kNumberType:
          AppendNumber(Text, V);
          break;
        case rapidjson::kTrueType:
          Text = "true";
          break;
        case rapidjson::kFalseType:
          Text = "false";
          break;
        case rapidjson::kNullType:
          Text = "null";
          break;
        default:
          break;  // objects and arrays give the empty text
      }
      Value = std::move(Text);
      return true;
    }
  } catch (...) {
  }
  return false;
}

}  // namespace quillot2
