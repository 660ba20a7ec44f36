/*
 * Answers which names are secret by scanning the constexpr tables, so a changed row or flag takes
 * effect here without further edits.
 */
#include "token/TokenMembers.h"

#include <vector>

namespace quillot2 {

namespace {

// The wire tables stay out: their rows are secret with an empty Name, so an empty query would
// match them.
constexpr std::span<const TTokenMember> kTextTables[] = {kTokenMembers_v1, kTokenMembers_v2};
constexpr std::span<const TTokenMember> kAllTables[] = {kTokenMembers_v1, kWireCredentials_v1,
                                                        kTokenMembers_v2, kWireCredentials_v2};

// The bit test lets wpFormAndJson (3) pass for either place, while "code" (wpForm, 1) drops out
// for wpJson, as 1 & 2 is 0.
std::vector<std::string_view> CollectWireNames(TWirePlaces Place) {
  std::vector<std::string_view> Names;
  for (std::span<const TTokenMember> Table : kAllTables)
    for (const TTokenMember& M : Table)
      if (M.Secret && !M.WireName.empty() && (M.Wire & Place) != 0)
        Names.push_back(M.WireName);
  return Names;
}

}  // namespace

bool IsSecretTokenMember(std::string_view Name) {
  for (std::span<const TTokenMember> Table : kTextTables)
    for (const TTokenMember& M : Table)
      if (M.Secret && M.Name == Name)
        return true;
  return false;
}

std::span<const std::string_view> SecretWireNames(TWirePlaces Place) {
  // Built once, on first use, and kept until exit, so returned spans stay valid.
  static const std::vector<std::string_view> kForm = CollectWireNames(wpForm);
  static const std::vector<std::string_view> kJson = CollectWireNames(wpJson);
  return Place == wpForm ? kForm : kJson;
}

bool IsSecretTokenAnswerMember_v2(std::string_view Name) {
  for (const TTokenMember& M : kTokenMembers_v2)
    if (M.Secret && (M.Wire & wpJson) != 0 && M.WireName == Name)
      return true;
  return false;
}

}  // namespace quillot2
