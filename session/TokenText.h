// Typed access to the token texts v1_Tokens and v2_Tokens, built on the client's member tables
// (TokenMembers.h): a member is named by its row, never by its text, and what the client decides
// from a text (which tokens authorize, when tokens are refreshed, which way an image goes up) is
// asked of the client's rules rather than stated again.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "TQuillot2ClassUnit.h"
#include "token/ApiCredentials.h"
#include "token/TokenMembers.h"
#include "util/DateText.h"

namespace quillot2::session {

// What sets the two generations' texts apart.
template <class TMember>
struct TGeneration;
template <>
struct TGeneration<TTokenMember_v1> {
  static constexpr TAPIVersion Api = av11;
  static constexpr std::span<const TTokenMember> Members = kTokenMembers_v1;
  static constexpr std::span<const TTokenMember_v1> UserTokens = kUserTokens_v1;
};
template <>
struct TGeneration<TTokenMember_v2> {
  static constexpr TAPIVersion Api = av20;
  static constexpr std::span<const TTokenMember> Members = kTokenMembers_v2;
  static constexpr std::span<const TTokenMember_v2> UserTokens = kUserTokens_v2;
};

// One generation's token text: "" (nothing) or a JSON object, read and changed member by member.
template <class TMember>
class TTokenText {
 public:
  using TMemberType = TMember;
  static constexpr TAPIVersion Api = TGeneration<TMember>::Api;

  TTokenText() = default;
  // Json: "" or a JSON object text (as a token file or the client's property gives it). Throws
  // std::runtime_error for anything else.
  explicit TTokenText(std::string Json);

  // The text as held, "" when it holds nothing.
  const std::string& Json() const { return FJson; }
  // A member's value: a string unescaped, a number as its text; "" when the member is missing.
  std::string Get(TMember Member) const;
  // Sets a member's value, in its place when present, appended otherwise; every other member stays
  // as it was. A text that held nothing starts as its table's members, all empty (the member set
  // and order of the files).
  void Set(TMember Member, const std::string& Value);
  // True when all the user tokens are set: the generation is authorized (the client's rule).
  bool Authorized() const;
  // Empties the user tokens (they belong to the application the keys named); gives true when one
  // was set.
  bool DropUserTokens();

 private:
  std::string FJson;
};

extern template class TTokenText<TTokenMember_v1>;
extern template class TTokenText<TTokenMember_v2>;
using TTokens_v1 = TTokenText<TTokenMember_v1>;
using TTokens_v2 = TTokenText<TTokenMember_v2>;

// When the OAuth 2.0 tokens were obtained, as a local date-time; 0 when the text tells no date
// the client can read.
TDateTime ObtainedAt(const TTokens_v2& V2);

// True when a post refreshes the OAuth 2.0 tokens first (the client's rule): no date, or obtained
// more than kTokenAgeLimitMs before NowLocal.
bool RefreshedBeforePost(const TTokens_v2& V2, TDateTime NowLocal);

// The credentials a post of the client makes with these texts, and the way its image goes up
// (the client's choice, PlanPost; the client's own UseApi11Upload left off).
TPostPlan PostPlan(const TTokens_v1& V1, const TTokens_v2& V2, bool HasImage);

}  // namespace quillot2::session
