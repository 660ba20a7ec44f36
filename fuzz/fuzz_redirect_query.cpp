// Gives any text to GetAccessToken_v2 as the address the browser was sent to: the URL query
// reader. Only the URI error may leave it (any other exception stops the fuzzer); an address
// without a scheme always raises it, and no request goes out unless the address carries the state
// the client drew.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzCommon.h"
#include "TQuillot2ClassUnit.h"

using namespace quillot2;

namespace {
const std::string kState = "st4teOfThisRun01";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static TQuillot2* const Client = [] {
    auto* C = new TQuillot2;
    // Nothing listens on port 1 of the loopback: an exchange that gets this far fails at once.
    C->ApiHost = "127.0.0.1:1";
    return C;
  }();
  Client->v2_State = kState;
  const std::string Url(reinterpret_cast<const char*>(Data), Size);
  const std::size_t Colon = Url.find(':');
  bool Raised = false;
  Client->FHttpError = false;
  try {
    Client->GetAccessToken_v2(Url);
  } catch (const EUriError&) {
    Raised = true;
  }
  if (Colon == std::string::npos && !Raised)
    fuzz::Broken("an address without a scheme was taken");
  if (Client->FHttpError && Url.find("state=" + kState) == std::string::npos)
    fuzz::Broken("a request went out without our state");
  return 0;
}
