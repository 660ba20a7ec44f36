// The JSON reader and the three writers that other parts of the client build on. A text that
// reads is written compactly in a form that reads back to the same compact text; any text quoted
// by the token or the tweet writer reads back as itself whenever it is valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCommon.h"
#include "token/JsonText.h"

using namespace quillot2;

namespace {

// Reads Quoted as one JSON string; false when the reader refuses it (invalid UTF-8 only).
bool ReadsBackAs(const std::string& Quoted, const std::string& Text, bool& Refused) {
  rapidjson::Document Doc;
  Refused = !ParseJson(Quoted, Doc);
  if (Refused)
    return true;
  return Doc.IsString() && std::string(Doc.GetString(), Doc.GetStringLength()) == Text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string Text(reinterpret_cast<const char*>(Data), Size);

  rapidjson::Document Doc;
  if (ParseJson(Text, Doc)) {
    const std::string Compact = JsonWriteCompact(Doc);
    rapidjson::Document Again;
    if (!ParseJson(Compact, Again))
      fuzz::Broken("a compact text does not read");
    if (JsonWriteCompact(Again) != Compact)
      fuzz::Broken("a compact text is not stable");
  }

  bool TokenRefused = false, TweetRefused = false;
  if (!ReadsBackAs(JsonQuoteToken(Text), Text, TokenRefused))
    fuzz::Broken("a token string does not read back as itself");
  if (!ReadsBackAs(JsonQuoteTweet(Text), Text, TweetRefused))
    fuzz::Broken("a tweet string does not read back as itself");
  // Both are refused exactly when the text is not UTF-8.
  if (TokenRefused != TweetRefused)
    fuzz::Broken("the two writers disagree on a text");
  return 0;
}
