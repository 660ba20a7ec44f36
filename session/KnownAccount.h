// The accounts the service last named for a folder's tokens (after a sign-in or a whoami), kept
// beside the token files so that what the folder holds can be shown without asking the service:
// a status that costs no request, and the list of accounts with their @names.
#pragma once

#include <string>

#include "TQuillot2ClassUnit.h"

namespace quillot2::session {

// The file in the folder of an account: {"api_1_1":{"username":..,"id":..},"api_2_0":{..}}. It
// holds no secret.
inline constexpr char kKnownAccountFile[] = "Account.json";

struct TKnownAccounts {
  TAccount Api11, Api20;
  const TAccount& Of(TAPIVersion Api) const { return Api == av11 ? Api11 : Api20; }
  // The account the folder posts as: API 2.0's when known, else API 1.1's.
  const TAccount& Posting() const { return Api20.Known() ? Api20 : Api11; }
};

// What Folder's file holds. A missing, unreadable or broken file, or a member that is no handle
// and id as the service gives them, reads as not known; never throws.
TKnownAccounts ReadKnownAccounts(const std::string& Folder);

// Keeps Account as the one Api's tokens in Folder belong to; an unknown one ({}) forgets it (after
// a sign-out, or new keys). Throws std::runtime_error when the file cannot be written.
void RememberAccount(const std::string& Folder, TAPIVersion Api, const TAccount& Account);

}  // namespace quillot2::session
