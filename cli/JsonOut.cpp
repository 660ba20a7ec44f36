#include "JsonOut.h"

#include "JsonText.h"

namespace quillot2::cli {

TJsonObject& TJsonObject::Raw(const std::string& Name, const std::string& Json) {
  if (!FMembers.empty())
    FMembers += ',';
  FMembers += JsonQuoteTweet(Name) + ":" + Json;
  return *this;
}

TJsonObject& TJsonObject::Str(const std::string& Name, const std::string& Value) {
  return Raw(Name, JsonQuoteTweet(Value));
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
    List += (List.empty() ? "" : ",") + JsonQuoteTweet(V);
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
