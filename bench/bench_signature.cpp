// Target 1: Signature_v1 with its Authorization header takes at most 0.3x the time of a peer that
// does the same job, liboauth's oauth_sign_url2: both sign the OAuth 1.0a access-token request
// (POST, consumer key and secret, request token and secret, verifier; HMAC-SHA1) with a fresh
// nonce and time stamp, and write the signed oauth_* entries out (we as the header, liboauth as
// the form body). Before timing, both sign with the same nonce and time stamp and must agree on
// the signature, so that they are known to sign the same base string.
#include <benchmark/benchmark.h>

#include <oauth.h>
#include <cstddef>  // before oauth.h, which uses size_t without including it

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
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

struct TFree {
  void operator()(char* P) const { std::free(P); }
};
using TCString = std::unique_ptr<char, TFree>;

// liboauth signing Url (with its query) as a POST; returns the form body it made.
std::string PeerSign(const std::string& Url) {
  TQuillot2& C = Client();
  char* Post = nullptr;
  TCString Address(oauth_sign_url2(Url.c_str(), &Post, OA_HMAC, "POST", C.v1_ConsumerKey.c_str(),
                                   C.v1_ConsumerKeySecret.c_str(), C.v1_OAuthtoken.c_str(),
                                   C.v1_OAuthtokenSecret.c_str()));
  TCString Body(Post);
  return Body ? std::string(Body.get()) : std::string();
}

// The value of Name in a form body, as it stands there (percent-encoded).
std::string FormValue(const std::string& Body, const std::string& Name) {
  const std::string Key = Name + "=";
  std::size_t At = 0;
  while (At < Body.size()) {
    const std::size_t End = std::min(Body.find('&', At), Body.size());
    if (Body.compare(At, Key.size(), Key) == 0)
      return Body.substr(At + Key.size(), End - At - Key.size());
    At = End + 1;
  }
  return {};
}

// Both sign with one nonce and time stamp: the signatures must be the same.
bool SameSignature() {
  TQuillot2& C = Client();
  const std::string Ours = Access::Signature_v1(C, 1, kUrl);
  const std::string Body =
      PeerSign(kUrl + "?oauth_verifier=" + C.v1_Verifier + "&oauth_nonce=" + C.v1_Nonce +
               "&oauth_timestamp=" + C.v1_TimeStamp);
  const std::string Theirs = FormValue(Body, "oauth_signature");
  if (Ours.empty() || Ours != Theirs) {
    std::fprintf(stderr, "the two sign different requests: ours %s, liboauth's %s (%s)\n",
                 Ours.c_str(), Theirs.c_str(), Body.c_str());
    return false;
  }
  return true;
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

void BM_LibOAuthSignUrl2(benchmark::State& State) {
  const std::string Url = kUrl + "?oauth_verifier=" + Client().v1_Verifier;
  for (auto _ : State) {
    std::string Body = PeerSign(Url);
    benchmark::DoNotOptimize(Body);
  }
}
BENCHMARK(BM_LibOAuthSignUrl2);

}  // namespace

int main(int argc, char** argv) {
  if (!SameSignature())
    return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
