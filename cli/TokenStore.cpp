/*
 * Carries token JSON as text between the files, the client and edited copies. ReadTokenText and
 * WriteTokenText leave the file work to the session functions, and LoadTokens hands both texts to
 * the client. TokenMember and WithTokenMembers parse afresh on each call and keep no state, so an
 * edit reaches a file only when the caller writes the returned text.
 */
#include "TokenStore.h"

#include <optional>
#include <stdexcept>

#include "JsonText.h"
#include "TokenFiles.h"

namespace quillot2::cli {

namespace {

void ParseObject(const std::string& Json, const char* What, rapidjson::Document& Doc) {
  if (!ParseJson(Json, Doc) || !Doc.IsObject())
    throw std::runtime_error(std::string(What) + " does not hold a token JSON object");
}

}  // namespace

std::string ReadTokenText(const char* FileName) {
  const std::optional<std::string> Text = session::LoadTokenFile(FileName);
  if (!Text)
    return {};
  rapidjson::Document Doc;
  // The parse serves only as a check; the caller gets the text as loaded, not a rewritten form.
  ParseObject(*Text, FileName, Doc);
  return *Text;
}

void LoadTokens(TQuillot2& Client) {
  // Both files are read before the client is touched, so an error in the second leaves its tokens
  // unchanged.
  const std::string V1 = ReadTokenText(kV1File);
  const std::string V2 = ReadTokenText(kV2File);
  Client.v1_Tokens(V1);
  Client.v2_Tokens(V2);
}

void WriteTokenText(const char* FileName, const std::string& Json) {
  session::SaveTokenFile(FileName, Json);
}

// Unreadable JSON gives "" as well, so the caller cannot tell it from a missing member or an empty
// value.
std::string TokenMember(const std::string& Json, const char* Name) {
  rapidjson::Document Doc;
  std::string Value;
  if (Json.empty() || !ParseJson(Json, Doc) || !Doc.IsObject() ||
      !TryGetJsonString(Doc, Name, Value))
    return {};
  return Value;
}

std::string WithTokenMembers(const std::string& Json, const std::string& Template,
                             const std::vector<std::pair<std::string, std::string>>& Changes) {
  rapidjson::Document Doc;
  // Only an empty Json falls back to Template; text that is not an object throws instead of being
  // replaced.
  ParseObject(Json.empty() ? Template : Json, "the token text", Doc);
  auto& Alloc = Doc.GetAllocator();
  for (const auto& [Name, Value] : Changes) {
    // Refers to Name's characters without copying them, which holds because Changes outlives the
    // loop.
    const rapidjson::Value Wanted(rapidjson::StringRef(Name.data(), Name.size()));
    if (Doc.HasMember(Wanted)) {
      // Passing Alloc copies the value into Doc. If a name occurs twice in Changes, the later
      // value wins.
      Doc[Wanted].SetString(Value.data(), static_cast<rapidjson::SizeType>(Value.size()), Alloc);
    } else {
      rapidjson::Value Key(Name.data(), static_cast<rapidjson::SizeType>(Name.size()), Alloc);
      rapidjson::Value Val(Value.data(), static_cast<rapidjson::SizeType>(Value.size()), Alloc);
      Doc.AddMember(Key, Val, Alloc);
    }
  }
  return JsonWriteCompact(Doc);
}

// The members and their order are those the client's token properties give; no client is made
// for them, since making one opens the traffic log.
std::string EmptyTokenText_v1() {
  return R"({"consumer_key":"","consumer_key_secret":"","bearer_token":"","access_token":"",)"
         R"("access_token_secret":""})";
}

std::string EmptyTokenText_v2() {
  return R"({"client_id":"","client_id_secret":"","scopes":"","redirect_url":"",)"
         R"("challenge_method":"","refresh_token":"","bearer_token":"",)"
         R"("bearer_token_obtained_at":""})";
}

}  // namespace quillot2::cli
