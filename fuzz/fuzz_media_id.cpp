// The media id reader, in-process: the fuzz input is the body of the upload endpoint's answer, as
// UploadImage hands it over. Only the invalid cast error may leave it (a JSON value that is no
// object; UploadImage logs it as a failed upload); a media id comes only from an answer that names
// "media_id_string" (written plainly or with escapes), and reading is deterministic.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCommon.h"
#include "TQuillot2ClassUnit.h"
#include "http/AnswerReaders.h"

using namespace quillot2;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string Body(reinterpret_cast<const char*>(Data), Size);
  std::string Id;
  try {
    Id = ReadMediaId(Body);
  } catch (const EInvalidCast&) {
    return 0;
  }
  if (!Id.empty() && Body.find("media_id_string") == std::string::npos &&
      Body.find("\\u") == std::string::npos)
    fuzz::Broken("a media id came from an answer without media_id_string");
  if (ReadMediaId(Body) != Id)
    fuzz::Broken("the same answer gave another media id");
  return 0;
}
