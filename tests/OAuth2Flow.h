// What the OAuth 2.0 flow tests share: the loopback authorization server's settings, the keys a
// client needs for the PKCE flow, and the user's approval at the fake.
#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdint>
#include <string>

#include "FlowHarness.h"
#include "OAuthServer.h"
#include "TestAccess.h"
#include "log/TrafficLog.h"

namespace quillot2::test {

using Access = TQuillot2TestAccess;

inline const std::string kTokenPath = "/2/oauth2/token";
inline const std::string kMask = TTrafficLog::kMask;
constexpr std::int64_t kT1 = 1765843200123;  // 2025-12-16 00:00:00.123 UTC

// A redirect URL whose "?" and "&" must survive the trip through the authorization address.
inline OAuthServer::Config ServerConfig() {
  OAuthServer::Config Config;
  Config.RedirectUri = "https://127.0.0.1/cb?app=quillot&v=2";
  return Config;
}

inline void GiveKeys(
    FlowHarness& H, const std::string& Method = "S256",
    const std::string& Scopes = "tweet.read tweet.write users.read offline.access") {
  H.C->v2_ClientID = H.Server.Settings().ClientId;
  H.C->v2_ClientSecret = H.Server.Settings().ClientSecret;
  H.C->v2_RedirectURL = H.Server.Settings().RedirectUri;
  H.C->v2_Scopes = Scopes;
  H.C->v2_ChallengeMethod = Method;
  H.C->ClockUtcMs = [] { return kT1; };
}

inline std::string Base64(const std::string& Text) {
  std::string Out(4 * ((Text.size() + 2) / 3) + 1, '\0');
  const int N = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(Out.data()),
                                reinterpret_cast<const unsigned char*>(Text.data()),
                                static_cast<int>(Text.size()));
  Out.resize(static_cast<std::size_t>(N));
  return Out;
}

// Starts the authorization and lets the user approve it at the fake: gives the redirect.
inline std::string StartAndApprove(FlowHarness& H) {
  H.C->Authorize_v2();
  const std::string Redirect = H.Server.ApproveCode(H.ShownUrl);
  EXPECT_FALSE(Redirect.empty()) << (H.Server.Refusals().empty() ? "" : H.Server.Refusals().back());
  return Redirect;
}

}  // namespace quillot2::test
