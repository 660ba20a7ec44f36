// The OAuth 2.0 client authentication of the token, refresh and revocation requests.
#include "oauth/ClientAuthentication.h"

#include <algorithm>

#include "http/FormBody.h"
#include "http/HttpClient.h"

namespace quillot2 {

// Fills the Basic fields of R and completes the form lines, so it must run before the caller posts
// Lines.
void AuthenticateClient_v2(TRequestSettings& R, const std::string& ClientId,
                           const std::string& ClientSecret, std::vector<std::string>& Lines) {
  const bool Confidential = !ClientSecret.empty();
  R.BasicAuthentication = Confidential;
  // Assigned in both cases, so a public client also clears a name left in R.
  R.Username = Confidential ? ClientId : std::string();
  R.Password = ClientSecret;
  const std::string Line = "client_id=" + FormValue(ClientId);
  // Compares whole encoded lines; a client_id line with another value would stay beside this one.
  if (std::find(Lines.begin(), Lines.end(), Line) == Lines.end())
    Lines.push_back(Line);
}

}  // namespace quillot2
