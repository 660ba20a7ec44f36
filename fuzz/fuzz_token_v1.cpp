// Writes any text into v1_Tokens. Whatever it is, the write raises nothing but the invalid cast
// error, and the text read back afterwards is a token text that a second client takes in whole.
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
  // One client for the whole run: making one per input would spend the time on the HTTP client.
  static TQuillot2* const Client = new TQuillot2;
  static TQuillot2* const Echo = new TQuillot2;
  const std::string Text(reinterpret_cast<const char*>(Data), Size);
  try {
    Client->v1_Tokens(Text);
  } catch (const EInvalidCast&) {
  }
  const std::string Back = Client->v1_Tokens();
  if (Back.empty())
    fuzz::Broken("the v1 text could not be built");
  Echo->v1_Tokens(Back);
  if (Echo->v1_ConsumerKey != Client->v1_ConsumerKey ||
      Echo->v1_ConsumerKeySecret != Client->v1_ConsumerKeySecret ||
      Echo->v1_RefreshToken != Client->v1_RefreshToken ||
      Echo->v1_AccessToken != Client->v1_AccessToken ||
      Echo->v1_AccessTokenSecret != Client->v1_AccessTokenSecret)
    fuzz::Broken("the v1 text did not carry the fields");
  if (Echo->v1_Tokens() != Back)
    fuzz::Broken("the v1 text changed on its way back");
  return 0;
}
