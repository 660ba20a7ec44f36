// The OAuth 1.0a PIN flow of API 1.1: a signed request-token request that opens the user
// authorization page, and a signed access-token request that trades the PIN for the user's
// access token pair.
#include <string>
#include <vector>

#include "TQuillot2ClassUnit.h"
#include "http/AnswerReaders.h"
#include "http/FormBody.h"
#include "http/HttpClient.h"

namespace quillot2 {

namespace {

constexpr const char* kFormContentType = "application/x-www-form-urlencoded";
constexpr const char* kAuthorizeHint = "Login and authorize a app";

// One form post of the PIN flow, signed by its Authorization header; gives the answer as text.
std::string PostSignedForm(THttpClient& Http, const std::string& Url, const std::string& Header,
                           const std::vector<std::string>& Lines) {
  TRequestSettings& R = Http.Request;
  R.CustomHeaders.emplace_back("Authorization", Header);
  R.ContentType = kFormContentType;
  return Http.PostFormText(Url, Lines);
}

}  // namespace

void TQuillot2::Authorize_v1() {
  // A post's worker owns the HTTP client until its delivery ran.
  if (Busy())
    return;
  ClearLastError();

  FHTTPProc = hpAUth_v1;
  v1_OAuthtoken.clear();
  v1_OAuthtokenSecret.clear();
  v1_AccessToken.clear();
  v1_AccessTokenSecret.clear();
  v1_CallBack = "oob";
  v1_Status.clear();
  v1_Verifier.clear();

  const std::string Url = "https://" + ApiHost + "/oauth/request_token";
  RunRequest(rkAuthorize_v1, [&](THttpClient& Http) {
    const std::string Signature = Signature_v1(1, Url);
    const std::string Header = AuthorizationHeader_v1(orRequestToken, Signature);
    const std::string Answer = PostSignedForm(Http, Url, Header, {});
    // A malformed answer gives no values: nothing is kept.
    const TTokenAnswer_v1 Read = ReadTokenAnswer_v1(Answer);
    v1_OAuthtoken = Read.Token;
    v1_OAuthtokenSecret = Read.Secret;
    if (v1_OAuthtoken.empty() || v1_OAuthtokenSecret.empty()) {
      // An incomplete answer is no error: nothing is kept and nothing is reported.
      v1_OAuthtoken.clear();
      v1_OAuthtokenSecret.clear();
    } else {
      if (FBrowserFormShow)
        FBrowserFormShow("https://" + WebHost + "/oauth/authorize?oauth_token=" + v1_OAuthtoken,
                         kAuthorizeHint);
      v1_AuthState = osInProcess;
      if (FAuthStateChanged)
        FAuthStateChanged(osInProcess, av11);
    }
  });
}

void TQuillot2::GetAccessToken_v1(const std::string& Verifier) {
  if (Busy())
    return;
  ClearLastError();

  v1_AccessToken.clear();
  v1_AccessTokenSecret.clear();
  v1_CallBack.clear();
  v1_Status.clear();
  v1_Verifier = Verifier;

  const std::string Url = "https://" + ApiHost + "/oauth/access_token";
  RunRequest(rkGetAccessToken_v1, [&](THttpClient& Http) {
    const std::string Signature = Signature_v1(1, Url);
    const std::string Header = AuthorizationHeader_v1(orAccessToken, Signature);
    // The PIN goes into the body as typed; the service compares it octet for octet.
    const std::string Answer =
        PostSignedForm(Http, Url, Header, {"oauth_verifier=" + FormValue(v1_Verifier)});
    // The answer replaces the request token pair even when a value is missing; a malformed one
    // is not taken in, and the request token stays for another try.
    const TTokenAnswer_v1 Read = ReadTokenAnswer_v1(Answer);
    if (!Read.Malformed) {
      v1_OAuthtoken = Read.Token;
      v1_OAuthtokenSecret = Read.Secret;
    }
    if (!Read.Malformed && !v1_OAuthtoken.empty() && !v1_OAuthtokenSecret.empty()) {
      v1_AccessToken = v1_OAuthtoken;
      v1_AccessTokenSecret = v1_OAuthtokenSecret;
      if (FBrowserFormShow)
        FBrowserFormShow("", "");
      v1_AuthState = osAuthorized;
      if (FAuthStateChanged)
        FAuthStateChanged(osAuthorized, av11);
      if (FSetJsonEvent_v1)
        FSetJsonEvent_v1(v1_Tokens());
    }
  });
}

}  // namespace quillot2
