// Writes any text into v2_Tokens, the date of "bearer_token_obtained_at" included. The write
// raises nothing but the invalid cast error, and the text read back is taken in whole by a second
// client, the date to the millisecond.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCommon.h"
#include "TQuillot2ClassUnit.h"

using namespace quillot2;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseZoneWithDaylightSaving();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static TQuillot2* const Client = new TQuillot2;
  static TQuillot2* const Echo = new TQuillot2;
  const std::string Text(reinterpret_cast<const char*>(Data), Size);
  try {
    Client->v2_Tokens(Text);
  } catch (const EInvalidCast&) {
  }
  const std::string Back = Client->v2_Tokens();
  if (Back.empty())
    fuzz::Broken("the v2 text could not be built");
  Echo->v2_Tokens(Back);
  if (Echo->v2_ClientID != Client->v2_ClientID ||
      Echo->v2_ClientSecret != Client->v2_ClientSecret || Echo->v2_Scopes != Client->v2_Scopes ||
      Echo->v2_RedirectURL != Client->v2_RedirectURL ||
      Echo->v2_ChallengeMethod != Client->v2_ChallengeMethod ||
      Echo->v2_RefreshToken != Client->v2_RefreshToken ||
      Echo->v2_BearerToken != Client->v2_BearerToken)
    fuzz::Broken("the v2 text did not carry the fields");
  if (Echo->v2_RefreshedAt != Client->v2_RefreshedAt)
    fuzz::Broken("the date did not come back to the millisecond");
  if (Echo->v2_Tokens() != Back)
    fuzz::Broken("the v2 text changed on its way back");
  return 0;
}
