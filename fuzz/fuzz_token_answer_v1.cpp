// The OAuth 1.0a token answer reader, fed over the wire: the fuzz input is the body of the
// request-token answer (first octet: which charset the answer declares). The request token is
// taken only when both values are there, each without a separator in it; the flow moves on then
// and only then.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCommon.h"
#include "FuzzWire.h"

using namespace quillot2;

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
    return C;
  }();
  fuzz::Fake();
  fuzz::AnswerNext("/oauth/request_token", "text/plain", "oauth_token=a&oauth_token_secret=b");
  Client->Authorize_v1();
  fuzz::Fake().ClearRequests();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size == 0)
    return 0;
  static const char* const kTypes[] = {"application/x-www-form-urlencoded",
                                       "text/plain; charset=utf-8", "text/html; charset=UTF8",
                                       "application/x-www-form-urlencoded; charset=iso-8859-1"};
  const std::string Body(reinterpret_cast<const char*>(Data) + 1, Size - 1);
  fuzz::AnswerNext("/oauth/request_token", kTypes[Data[0] % 4], Body);

  Client->v1_AuthState = osNoneAuthorized;
  Client->Authorize_v1();
  const std::string& T = Client->v1_OAuthtoken;
  const std::string& S = Client->v1_OAuthtokenSecret;
  if (T.empty() != S.empty())
    fuzz::Broken("one value of the pair was kept without the other");
  if ((Client->AuthState_v1() == osInProcess) != !T.empty())
    fuzz::Broken("the state does not follow the pair");
  for (const std::string* V : {&T, &S})
    if (V->find_first_of("&\r\n") != std::string::npos)
      fuzz::Broken("a value holds a separator");
  if (Client->FHttpError)
    fuzz::Broken("a 200 answer was taken for a failed request");
  test::FakeService& F = fuzz::Fake();
  F.ClearRequests();
  return 0;
}
