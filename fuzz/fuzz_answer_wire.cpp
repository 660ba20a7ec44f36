// The OAuth 1.0a token answer over the wire: the fuzz input is the body of the request-token
// answer from the loopback fake (first octet: which charset the answer declares). It is slow (a
// TLS exchange per input) and kept for what the in-process targets cannot reach: the path from the
// socket through libcurl (its own cutting of the answer into records), the charset decoding of the
// form post and the traffic log's file records with their spelled line breaks, all checked as one.
// The request token is taken only when both values are there, each without a separator in it, and
// the flow moves on then and only then; a value taken in that occurs once in the answer is not in
// HttpLog.txt unless the log holds it also when the answer carries other octets in its place.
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

TQuillot2* Client = nullptr;

std::string ReadAll(const std::string& Name) {
  std::ifstream In(Name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

// One request-token exchange with Body as the answer; gives the traffic log it left.
std::string Exchange(const char* Type, const std::string& Body) {
  ::unlink("HttpLog.txt");
  TQuillot2TestAccess::ResetHttp(*Client);  // opens the log anew
  fuzz::AnswerNext("/oauth/request_token", Type, Body);
  Client->v1_AuthState = osNoneAuthorized;
  Client->Authorize_v1();
  fuzz::Fake().ClearRequests();
  return ReadAll("HttpLog.txt");
}

// True when V could stand in the log's own framing (time stamps, counts, notes).
bool LooksLikeFraming(const std::string& V) {
  return V.find_first_not_of("0123456789-: .") == std::string::npos;
}

}  // namespace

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
  Exchange("text/plain", "oauth_token=a&oauth_token_secret=b");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size == 0)
    return 0;
  static const char* const kTypes[] = {"application/x-www-form-urlencoded",
                                       "text/plain; charset=utf-8", "text/html; charset=UTF8",
                                       "application/x-www-form-urlencoded; charset=iso-8859-1"};
  const char* Type = kTypes[Data[0] % 4];
  const std::string Body(reinterpret_cast<const char*>(Data) + 1, Size - 1);

  const std::string Log = Exchange(Type, Body);
  const std::string T = Client->v1_OAuthtoken;
  const std::string S = Client->v1_OAuthtokenSecret;
  if (T.empty() != S.empty())
    fuzz::Broken("one value of the pair was kept without the other");
  if ((Client->AuthState_v1() == osInProcess) != !T.empty())
    fuzz::Broken("the state does not follow the pair");
  for (const std::string* V : {&T, &S})
    if (V->find_first_of("&\r\n") != std::string::npos)
      fuzz::Broken("a value holds a separator");
  if (Client->FHttpError)
    fuzz::Broken("a 200 answer was taken for a failed request");

  for (const std::string* V : {&T, &S}) {
    const std::size_t At = Body.find(*V);
    if (V->empty() || V->find('*') != std::string::npos || LooksLikeFraming(*V) ||
        At == std::string::npos || Body.find(*V, At + 1) != std::string::npos ||
        Log.find(*V) == std::string::npos)
      continue;
    std::string Other = Body;
    for (std::size_t I = At; I < At + V->size(); ++I)
      Other[I] = Other[I] == 'A' ? 'B' : 'A';
    if (Exchange(Type, Other).find(*V) == std::string::npos)
      fuzz::Broken("a token taken in over the wire reached HttpLog.txt");
  }
  return 0;
}
