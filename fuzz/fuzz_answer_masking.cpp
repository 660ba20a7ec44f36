// The property that ties the answer readers to the traffic log: one answer text (after a cut
// header, FuzzCuts.h) goes to every reader that can take in a credential (the OAuth 1.0a token
// answer, the OAuth 2.0 token answer; the media answer has no secret member) and to the log's
// masking, whole and cut into records; nothing of a credential a reader takes in may show through
// the masked output (tests/MaskProperty.h states the property exactly).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCommon.h"
#include "FuzzCuts.h"
#include "MaskProperty.h"

using namespace quillot2;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  std::string_view In(reinterpret_cast<const char*>(Data), Size);
  const fuzz::TCutHeader Header(In);
  const std::string Text(In);
  const std::string Broken = test::AnswerMaskingBroken(Text, Header.CutsFor(Text.size()));
  if (!Broken.empty())
    fuzz::Broken(Broken.c_str());
  return 0;
}
