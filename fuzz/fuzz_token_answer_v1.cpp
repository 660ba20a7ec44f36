// The OAuth 1.0a token answer reader, in-process: the fuzz input is the answer text as the PIN flow
// hands it over. A malformed answer gives no value; a value taken lies in the answer where the
// reader says, right after "=" and a name that is oauth_token or oauth_token_secret in some letter
// case at the start of a pair, and holds no octet that ends a form value in the traffic log.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCommon.h"
#include "http/AnswerReaders.h"
#include "token/TokenMembers.h"
#include "util/Ascii.h"

using namespace quillot2;

namespace {

void CheckValue(std::string_view Text, const std::string& Value, TTextSpan At,
                std::string_view Name) {
  if (At.At == std::string::npos) {
    if (!Value.empty())
      fuzz::Broken("a value without a place in the answer");
    return;
  }
  if (At.At + At.Size > Text.size() || Text.substr(At.At, At.Size) != Value)
    fuzz::Broken("the value is not where the reader says");
  if (At.At < Name.size() + 1 || Text[At.At - 1] != '=' ||
      !EqualsIgnoringAsciiCase(Text.substr(At.At - 1 - Name.size(), Name.size()), Name))
    fuzz::Broken("the value does not follow its name");
  const std::size_t Before = At.At - 1 - Name.size();
  if (Before > 0 &&
      std::string_view(kFormPairSeparators).find(Text[Before - 1]) == std::string_view::npos)
    fuzz::Broken("the name does not start a pair");
  for (char C : Value)
    if (IsFormValueStop(static_cast<unsigned char>(C)))
      fuzz::Broken("a value taken holds an octet that ends a form value");
  if (!IsTokenText(Value))
    fuzz::Broken("a value taken holds a control character");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string Text(reinterpret_cast<const char*>(Data), Size);
  const TTokenAnswer_v1 R = ReadTokenAnswer_v1(Text);
  if (R.Malformed && (!R.Token.empty() || !R.Secret.empty()))
    fuzz::Broken("a malformed answer gave a value");
  if (R.Malformed)
    return 0;
  CheckValue(Text, R.Token, R.TokenAt, "oauth_token");
  CheckValue(Text, R.Secret, R.SecretAt, "oauth_token_secret");
  return 0;
}
