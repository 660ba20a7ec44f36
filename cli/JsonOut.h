// The JSON objects tquillot2 writes for scripts (--json): built member by member, strings written
// by the project's own JSON writer with escapes every JSON reader takes (JsonQuoteTweet).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillot2::cli {

class TJsonObject {
 public:
  TJsonObject& Str(const std::string& Name, const std::string& Value);
  TJsonObject& Bool(const std::string& Name, bool Value);
  TJsonObject& Int(const std::string& Name, std::int64_t Value);
  TJsonObject& Null(const std::string& Name);
  TJsonObject& Strs(const std::string& Name, const std::vector<std::string>& Values);
  TJsonObject& Obj(const std::string& Name, const TJsonObject& Value);
  TJsonObject& Objs(const std::string& Name, const std::vector<TJsonObject>& Values);
  // The compact text: {"name":value,...} in the order the members were added.
  std::string Text() const { return "{" + FMembers + "}"; }

 private:
  TJsonObject& Raw(const std::string& Name, const std::string& Json);
  std::string FMembers;
};

}  // namespace quillot2::cli
