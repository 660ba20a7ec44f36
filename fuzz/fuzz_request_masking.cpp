// The same property for what the client sends. The input's first octet holds the cut header's
// count of cuts (FuzzCuts.h) in its two low bits and, in the three above them, which of the
// client's six requests to build (modulo six): one request a run keeps each run short, and the
// fuzzer still reaches all six through that octet. After the cut header come the client's keys
// and credentials, each as one length octet (its low seven bits) and that many octets (consumer
// key and secret, token and secret, PIN, client id and secret, code verifier, code, refresh
// token, bearer token, redirect URL; missing ones are empty). The request is built with them as
// the operations build it (signed OAuth 1.0a header, Basic or Bearer header, form body) and masked
// cut into records; nothing of a credential may show through (tests/MaskProperty.h).
#include <algorithm>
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
  const auto Which = static_cast<test::TClientRequest>(Size == 0 ? 0 : (Data[0] >> 2 & 7u) % 6);
  const fuzz::TCutHeader Header(In);
  test::TRequestCredentials C;
  for (std::string* Field : {&C.ConsumerKey, &C.ConsumerSecret, &C.Token, &C.TokenSecret, &C.Pin,
                             &C.ClientId, &C.ClientSecret, &C.CodeVerifier, &C.Code,
                             &C.RefreshToken, &C.BearerToken, &C.RedirectUrl}) {
    if (In.empty())
      break;
    // At most 127 octets a value: longer ones find nothing new and slow every run down.
    const std::size_t N =
        std::min<std::size_t>(static_cast<unsigned char>(In[0]) & 0x7Fu, In.size() - 1);
    *Field = std::string(In.substr(1, N));
    In.remove_prefix(1 + N);
  }
  const std::string Broken = test::RequestMaskingBroken(C, Header.CutsFor(1200), Which);
  if (!Broken.empty())
    fuzz::Broken(Broken.c_str());
  return 0;
}
