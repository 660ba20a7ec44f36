// Gives any text to ParseTokens_v2, as the token endpoint's answer. It raises nothing but the
// invalid cast error (a JSON value that is no object); when it takes the text in, the compact text
// it leaves is taken in again unchanged and gives the same tokens.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCommon.h"
#include "TQuillot2ClassUnit.h"
#include "TestAccess.h"

using namespace quillot2;
using Access = TQuillot2TestAccess;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseZoneWithDaylightSaving();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static TQuillot2* const Client = new TQuillot2;
  static TQuillot2* const Again = new TQuillot2;
  std::string Text(reinterpret_cast<const char*>(Data), Size);
  const std::string Before = Text;
  Client->v2_BearerToken = Client->v2_RefreshToken = "kept";
  bool Taken = false;
  try {
    Taken = Access::ParseTokens_v2(*Client, Text);
  } catch (const EInvalidCast&) {
    if (Client->v2_BearerToken != "kept" || Client->v2_RefreshToken != "kept")
      fuzz::Broken("a refused answer changed the tokens");
    return 0;
  }
  if (!Taken) {
    if (Text != Before || Client->v2_BearerToken != "kept" || Client->v2_RefreshToken != "kept")
      fuzz::Broken("an answer that was not taken changed something");
    return 0;
  }
  if (Before.find("refresh_token") == std::string::npos)
    fuzz::Broken("an answer without the word refresh_token was taken");
  std::string Compact = Text;
  Again->v2_BearerToken = Again->v2_RefreshToken = "kept";
  if (!Access::ParseTokens_v2(*Again, Compact))
    fuzz::Broken("the compact text was not taken in again");
  if (Compact != Text)
    fuzz::Broken("the compact text changed on a second reading");
  if (Again->v2_BearerToken != Client->v2_BearerToken ||
      Again->v2_RefreshToken != Client->v2_RefreshToken)
    fuzz::Broken("the compact text gave other tokens");
  return 0;
}
