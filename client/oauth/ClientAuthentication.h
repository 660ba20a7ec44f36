// How the client authenticates itself to the OAuth 2.0 endpoints of API 2.0 (token, refresh and
// revocation): one rule for all three requests.
#pragma once

#include <string>
#include <vector>

namespace quillot2 {

struct TRequestSettings;

// A confidential client (one with a secret) sends HTTP Basic with its ID and secret (RFC 6749
// section 2.3.1); a public client (no secret) sends no Authorization header at all, since
// "Basic base64(id:)" is refused by the service. Both name themselves by "client_id" in the form
// body: Lines receives "client_id=" + ClientId unless it holds that line already.
void AuthenticateClient_v2(TRequestSettings& R, const std::string& ClientId,
                           const std::string& ClientSecret, std::vector<std::string>& Lines);

}  // namespace quillot2
