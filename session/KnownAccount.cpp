/*
 * Keeps one account per API version in a small JSON file. Reading checks each version's member by
 * itself, so a bad entry for one leaves the other usable. Writing reads the file first, because it
 * is replaced whole and the other version's entry must be carried over.
 */
#include "KnownAccount.h"

#include "FileUtil.h"
#include "oauth/Account.h"
#include "token/JsonText.h"

namespace quillot2::session {

namespace {

// The file is a few dozen octets; anything far larger is not ours.
constexpr std::size_t kMaxFileSize = 4096;

const char* MemberOf(TAPIVersion Api) {
  return Api == av11 ? "api_1_1" : "api_2_0";
}

TAccount ReadOne(const rapidjson::Document& Doc, TAPIVersion Api) {
  const auto M = Doc.FindMember(MemberOf(Api));
  TAccount A;
  // Name and id stand or fall together: if either is missing or malformed, the result is an empty
  // account, not the half-filled A.
  if (M == Doc.MemberEnd() || !M->value.IsObject() ||
      !TryGetJsonString(M->value, "username", A.Username) ||
      !TryGetJsonString(M->value, "id", A.Id) || !IsAccountHandle(A.Username) || !IsAccountId(A.Id))
    return {};
  return A;
}

std::string Member(TAPIVersion Api, const TAccount& A) {
  if (!A.Known())
    return {};
  return std::string("\"") + MemberOf(Api) + "\":{\"username\":" + JsonQuoteToken(A.Username) +
         ",\"id\":" + JsonQuoteToken(A.Id) + "}";
}

}  // namespace

TKnownAccounts ReadKnownAccounts(const std::string& Folder) {
  TKnownAccounts Known;
  try {
    const auto Text = fileutil::ReadSmallFile(Folder + "/" + kKnownAccountFile, kMaxFileSize);
    rapidjson::Document Doc;
    if (!Text || !ParseJson(*Text, Doc) || !Doc.IsObject())
      return Known;
    Known.Api11 = ReadOne(Doc, av11);
    Known.Api20 = ReadOne(Doc, av20);
  } catch (const std::exception&) {
    // Only a note of what the service said: not knowing it is no failure.
  }
  return Known;
}

void RememberAccount(const std::string& Folder, TAPIVersion Api, const TAccount& Account) {
  TKnownAccounts Known = ReadKnownAccounts(Folder);
  TAccount& Slot = Api == av11 ? Known.Api11 : Known.Api20;
  // Nothing is written when nothing changes, so forgetting an account where there is no file does
  // not create one.
  if (Slot.Username == Account.Username && Slot.Id == Account.Id)
    return;
  Slot = Account.Known() ? Account : TAccount{};
  const std::string V1 = Member(av11, Known.Api11), V2 = Member(av20, Known.Api20);
  // With neither account known this writes an empty object; the file itself stays.
  fileutil::ReplaceFile(Folder + "/" + kKnownAccountFile,
                        "{" + V1 + (V1.empty() || V2.empty() ? "" : ",") + V2 + "}\n");
}

}  // namespace quillot2::session
