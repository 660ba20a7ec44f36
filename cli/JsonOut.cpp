#include "JsonOut.h"

#include "token/JsonText.h"
#include "util/Hex.h"
#include "util/Utf8.h"

namespace quillot2::cli {

namespace {

// JSON holds UTF-8 text only: a name from the file system (a folder, a file) may hold octets that
// are no part of a well-formed sequence, and each such octet is written as the four characters
// \xHH, as the messages on standard error write it (EscapeControls).
std::string WellFormed(const std::string& Value) {
  if (IsValidUtf8(Value))
    return Value;
  std::string Out;
  const std::string_view View(Value);
  for (std::size_t I = 0; I < View.size();) {
    const std::size_t Len = Utf8SequenceLength(View.substr(I));
    if (Len == 0) {
      const auto O = static_cast<unsigned char>(View[I]);
      Out += "\\x";
      Out += HexDigit(O >> 4, true);
      Out += HexDigit(O, true);
      ++I;
    } else {
      Out.append(View.substr(I, Len));
      I += Len;
    }
  }
  return Out;
}

}  // namespace

TJsonObject& TJsonObject::Raw(const std::string& Name, const std::string& Json) {
  if (!FMembers.empty())
    FMembers += ',';
  FMembers += JsonQuoteTweet(WellFormed(Name)) + ":" + Json;
  return *this;
}

TJsonObject& TJsonObject::Str(const std::string& Name, const std::string& Value) {
  return Raw(Name, JsonQuoteTweet(WellFormed(Value)));
}

TJsonObject& TJsonObject::Bool(const std::string& Name, bool Value) {
  return Raw(Name, Value ? "true" : "false");
}

TJsonObject& TJsonObject::Int(const std::string& Name, std::int64_t Value) {
  return Raw(Name, std::to_string(Value));
}

TJsonObject& TJsonObject::Null(const std::string& Name) {
  return Raw(Name, "null");
}

TJsonObject& TJsonObject::Strs(const std::string& Name, const std::vector<std::string>& Values) {
  std::string List;
  for (const std::string& V : Values)
    List += (List.empty() ? "" : ",") + JsonQuoteTweet(WellFormed(V));
  return Raw(Name, "[" + List + "]");
}

TJsonObject& TJsonObject::Objs(const std::string& Name, const std::vector<TJsonObject>& Values) {
  std::string List;
  for (const TJsonObject& V : Values)
    List += (List.empty() ? "" : ",") + V.Text();
  return Raw(Name, "[" + List + "]");
}

TJsonObject& TJsonObject::Obj(const std::string& Name, const TJsonObject& Value) {
  return Raw(Name, Value.Text());
}

}  // namespace quillot2::cli
