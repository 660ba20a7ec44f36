// The media id reader, fed over the wire: the fuzz input is the body of the upload endpoint's
// answer. A media id comes only from a JSON object's "media_id_string"; a JSON value that is no
// object is a failed upload (one error-log line), anything else no media id and no line.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "FuzzCommon.h"
#include "FuzzWire.h"

using namespace quillot2;

namespace {
std::string ReadAll(const std::string& Name) {
  std::ifstream In(Name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
}
}  // namespace

namespace {
TQuillot2* Client = nullptr;
}

// The fake, the client and a first exchange are made before the first input, so that what
// they keep for the whole run is not taken for a leak of an input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Client = [] {
    TQuillot2* C = fuzz::NewWiredClient();
    C->v1_ConsumerKey = "ck";
    C->v1_ConsumerKeySecret = "cs";
    C->v1_OAuthtoken = "1-at";
    C->v1_OAuthtokenSecret = "as";
    std::ofstream("fuzz_image.bin", std::ios::binary) << "\x89PNG";
    return C;
  }();
  fuzz::Fake();
  fuzz::AnswerNext("/1.1/media/upload.json", "application/json", "{\"media_id_string\":\"1\"}");
  TQuillot2TestAccess::UploadImage(*Client, "fuzz_image.bin");
  fuzz::Fake().ClearRequests();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string Body(reinterpret_cast<const char*>(Data), Size);
  fuzz::AnswerNext("/1.1/media/upload.json", "application/json", Body);
  ::unlink("HttpError.log");

  const std::string Id = TQuillot2TestAccess::UploadImage(*Client, "fuzz_image.bin");
  const std::string Errors = ReadAll("HttpError.log");
  if (!Id.empty() && Body.find("media_id_string") == std::string::npos &&
      Body.find("\\u") == std::string::npos)
    fuzz::Broken("a media id came from an answer without media_id_string");
  if (!Id.empty() && !Errors.empty())
    fuzz::Broken("a failed upload gave a media id");
  if (!Errors.empty() && Errors.find("TQuillot2.UploadImage: ") == std::string::npos)
    fuzz::Broken("the error line lacks its prefix");
  if (Errors.size() > 0 && Errors.find("\r\n") != Errors.size() - 2)
    fuzz::Broken("more than one error line for one upload");
  fuzz::Fake().ClearRequests();
  return 0;
}
