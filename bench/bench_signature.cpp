// Target 1: Signature_v1 with its Authorization header costs at most 2x one bare OpenSSL
// HMAC-SHA1 of the same base string. The base string is built here by the rules of RFC 5849
// section 3.4.1 from the very parameters the client signs (its fields after a signature), so
// both sides digest the same octets.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <string>

#include "TQuillot2ClassUnit.h"
#include "TestAccess.h"

using namespace quillot2;
using Access = TQuillot2TestAccess;

namespace {

const std::string kUrl = "https://api.twitter.com/oauth/access_token";

TQuillot2& Client() {
  static TQuillot2* const C = [] {
    auto* X = new TQuillot2;
    X->v1_ConsumerKey = "xvz1evFS4wEEPTGEFPHBog";
    X->v1_ConsumerKeySecret = "kAcSOqF21Fu85e7zjz7ZN2U4ZRhfV3WpwPAoE3Z7kBw";
    X->v1_OAuthtoken = "370773112-GmHxMAgYyLbNEtIKZeRNFsMKPR9EyMZeS9weJAEb";
    X->v1_OAuthtokenSecret = "LswwdoUaIvS8ltyTt5jkRh4J50vUPVVHtR2YPi5kE";
    X->v1_Verifier = "1234567";
    return X;
  }();
  return *C;
}

std::string Base() {
  TQuillot2& C = Client();
  Access::Signature_v1(C, 1, kUrl);  // leaves this signature's nonce and time stamp in the fields
  std::string Params = "oauth_consumer_key=" + UrlEncode(C.v1_ConsumerKey) +
                       "&oauth_nonce=" + UrlEncode(C.v1_Nonce) +
                       "&oauth_signature_method=HMAC-SHA1&oauth_timestamp=" + C.v1_TimeStamp +
                       "&oauth_token=" + UrlEncode(C.v1_OAuthtoken) +
                       "&oauth_verifier=" + C.v1_Verifier + "&oauth_version=1.0";
  return "POST&" + UrlEncode(kUrl) + "&" + UrlEncode(Params);
}

void BM_Signature_v1WithHeader(benchmark::State& State) {
  TQuillot2& C = Client();
  for (auto _ : State) {
    const std::string Sig = Access::Signature_v1(C, 1, kUrl);
    std::string Header = Access::AccessTokenHeader(C, Sig);
    benchmark::DoNotOptimize(Header);
  }
}
BENCHMARK(BM_Signature_v1WithHeader);

void BM_BareHmacSha1(benchmark::State& State) {
  const std::string B = Base();
  const std::string Key =
      UrlEncode(Client().v1_ConsumerKeySecret) + "&" + UrlEncode(Client().v1_OAuthtokenSecret);
  unsigned char Md[EVP_MAX_MD_SIZE];
  unsigned int Len = 0;
  for (auto _ : State) {
    HMAC(EVP_sha1(), Key.data(), static_cast<int>(Key.size()),
         reinterpret_cast<const unsigned char*>(B.data()), B.size(), Md, &Len);
    benchmark::DoNotOptimize(Md);
  }
  State.counters["base_octets"] = static_cast<double>(B.size());
}
BENCHMARK(BM_BareHmacSha1);

}  // namespace

BENCHMARK_MAIN();
