/*
 * Keeps a token text as a JSON string and parses it anew for each Get and Set, so no parsed
 * document can drift from the string. Set writes the whole object back in compact form. The tables
 * of TGeneration supply the member names and the list of user tokens, and the functions at the end
 * judge age and posting rights from what Get returns.
 */
#include "TokenText.h"

#include <stdexcept>
#include <vector>

#include "token/JsonText.h"

namespace quillot2::session {

namespace {

void ParseObject(const std::string& Json, rapidjson::Document& Doc) {
  if (!ParseJson(Json, Doc) || !Doc.IsObject())
    throw std::runtime_error("the token text is not a JSON object");
}

}  // namespace

template <class TMember>
TTokenText<TMember>::TTokenText(std::string Json) : FJson(std::move(Json)) {
  // An empty string is accepted unparsed and stands for a text without values; Get then gives ""
  // for each member.
  if (!FJson.empty()) {
    rapidjson::Document Doc;
    ParseObject(FJson, Doc);
  }
}

template <class TMember>
std::string TTokenText<TMember>::Get(TMember Member) const {
  rapidjson::Document Doc;
  std::string Value;
  if (FJson.empty() || !ParseJson(FJson, Doc) || !Doc.IsObject() ||
      !TryGetJsonString(Doc, std::string(TGeneration<TMember>::Members[Member].Name), Value))
    return {};
  return Value;
}

template <class TMember>
void TTokenText<TMember>::Set(TMember Member, const std::string& Value) {
  const auto Members = TGeneration<TMember>::Members;
  rapidjson::Document Doc;
  if (FJson.empty()) {
    // An empty text has no object to change, so one is built first with an empty value for each
    // member.
    const std::vector<std::string> Empty(Members.size());
    ParseObject(TokenJsonText(Members, Empty), Doc);
  } else {
    ParseObject(FJson, Doc);
  }
  auto& Alloc = Doc.GetAllocator();
  const std::string_view Name = Members[Member].Name;
  const auto Size = [](std::string_view Text) {
    return static_cast<rapidjson::SizeType>(Text.size());
  };
  const rapidjson::Value Wanted(rapidjson::StringRef(Name.data(), Size(Name)));
  if (Doc.HasMember(Wanted)) {
    // Passing the allocator makes the document copy the characters, while Wanted merely points at
    // the name for the lookup.
    Doc[Wanted].SetString(Value.data(), Size(Value), Alloc);
  } else {
    rapidjson::Value Key(Name.data(), Size(Name), Alloc);
    rapidjson::Value Val(Value.data(), Size(Value), Alloc);
    Doc.AddMember(Key, Val, Alloc);
  }
  FJson = JsonWriteCompact(Doc);
}

template <class TMember>
bool TTokenText<TMember>::Authorized() const {
  for (const TMember Token : TGeneration<TMember>::UserTokens)
    if (Get(Token).empty())
      return false;
  return true;
}

template <class TMember>
bool TTokenText<TMember>::DropUserTokens() {
  bool Dropped = false;
  for (const TMember Token : TGeneration<TMember>::UserTokens) {
    // Get must run before Set empties the token. The || skips only the Get once a value was found;
    // Set still runs for each token.
    Dropped = Dropped || !Get(Token).empty();
    Set(Token, "");
  }
  return Dropped;
}

// The template bodies are in this source file, so other files can link only to the instantiations
// made here.
template class TTokenText<TTokenMember_v1>;
template class TTokenText<TTokenMember_v2>;

TDateTime ObtainedAt(const TTokens_v2& V2) {
  const std::string Text = V2.Get(tm2BearerTokenObtainedAt);
  TDateTime At = 0;
  // 0 stands for a time that is missing or cannot be parsed.
  return !Text.empty() && TextToDateTime(Text, At) ? At : 0;
}

bool RefreshedBeforePost(const TTokens_v2& V2, TDateTime NowLocal) {
  const TDateTime At = ObtainedAt(V2);
  // An unknown time counts as too old. The comparison is strict: a token aged exactly
  // kTokenAgeLimitMs is not refreshed yet.
  return At == 0 || At + kTokenAgeLimitMs < NowLocal;
}

TPostPlan PostPlan(const TTokens_v1& V1, const TTokens_v2& V2, bool HasImage) {
  TCredentialsHeld Held;
  Held.Bearer = V2.Authorized();
  Held.MediaWrite = HasScope(V2.Get(tm2Scopes), "media.write");
  // The user tokens alone do not suffice: both application keys must be filled in too.
  Held.OAuth1 =
      V1.Authorized() && !V1.Get(tm1ConsumerKey).empty() && !V1.Get(tm1ConsumerKeySecret).empty();
  return PlanPost(Held, HasImage, false);
}

}  // namespace quillot2::session
