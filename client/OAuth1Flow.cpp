// The OAuth 1.0a PIN flow of API 1.1: a signed request-token request that opens the user
// authorization page, and a signed access-token request that trades the PIN for the user's
// access token pair.
#include <exception>
#include <string>
#include <vector>

#include "HttpClient.h"
#include "TQuillot2ClassUnit.h"

namespace quillot2 {

namespace {

constexpr const char* kFormContentType = "application/x-www-form-urlencoded";
constexpr const char* kAuthorizeHint = "Login and authorize a app";

bool SameNameIgnoringCase(const std::string& A, const std::string& B) {
  if (A.size() != B.size())
    return false;
  for (std::size_t I = 0; I < A.size(); ++I) {
    char X = A[I], Y = B[I];
    if (X >= 'A' && X <= 'Z')
      X = static_cast<char>(X - 'A' + 'a');
    if (Y >= 'A' && Y <= 'Z')
      Y = static_cast<char>(Y - 'A' + 'a');
    if (X != Y)
      return false;
  }
  return true;
}

// Reads one value of a token answer of the form name=value&name=value. The answer is taken as
// lines split at "&" and at every line break; the first line whose part before its first "="
// equals Name (letter case ignored) gives everything after that "=", unchanged and not decoded.
// Lines without "=" name nothing. No such line: the empty text.
std::string TokenAnswerValue(const std::string& Answer, const std::string& Name) {
  std::size_t Start = 0;
  while (Start <= Answer.size()) {
    std::size_t End = Answer.find_first_of("&\r\n", Start);
    if (End == std::string::npos)
      End = Answer.size();
    const std::string Line = Answer.substr(Start, End - Start);
    const std::size_t Eq = Line.find('=');
    if (Eq != std::string::npos && SameNameIgnoringCase(Line.substr(0, Eq), Name))
      return Line.substr(Eq + 1);
    Start = End + 1;
  }
  return {};
}

}  // namespace

void TQuillot2::Authorize_v1() {
  // A post's worker owns the HTTP client until its delivery ran.
  if (Busy())
    return;
  ClearLastError();

  FHttpError = false;
  FHTTPProc = hpAUth_v1;
  v1_OAuthtoken.clear();
  v1_OAuthtokenSecret.clear();
  v1_AccessToken.clear();
  v1_AccessTokenSecret.clear();
  v1_CallBack = "oob";
  v1_Status.clear();
  v1_Verifier.clear();

  const std::string Url = "https://" + ApiHost + "/oauth/request_token";
  std::exception_ptr LogFailure;
  try {
    const std::string Signature = Signature_v1(1, Url);
    const std::string Header = AuthorizationHeader_v1(orRequestToken, Signature);
    if (!IdHTTP)
      throw EHttpError("The HTTP client could not be made");
    IdHTTP->Request.CustomHeaders.clear();
    IdHTTP->Request.CustomHeaders.emplace_back("Authorization", Header);
    IdHTTP->Request.BasicAuthentication = false;
    IdHTTP->Request.ContentType = kFormContentType;

    const std::string Answer = IdHTTP->PostFormText(Url, {});
    v1_OAuthtoken = TokenAnswerValue(Answer, "oauth_token");
    v1_OAuthtokenSecret = TokenAnswerValue(Answer, "oauth_token_secret");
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
  } catch (const std::exception& E) {
    FailRequest("TQuillot2.Authorize_v1: ", E, LogFailure);
  }
  EndRequest(LogFailure);
}

void TQuillot2::GetAccessToken_v1(const std::string& Verifier) {
  if (Busy())
    return;
  ClearLastError();

  FHttpError = false;
  v1_AccessToken.clear();
  v1_AccessTokenSecret.clear();
  v1_CallBack.clear();
  v1_Status.clear();
  v1_Verifier = Verifier;

  const std::string Url = "https://" + ApiHost + "/oauth/access_token";
  std::exception_ptr LogFailure;
  try {
    const std::string Signature = Signature_v1(1, Url);
    const std::string Header = AuthorizationHeader_v1(orAccessToken, Signature);
    if (!IdHTTP)
      throw EHttpError("The HTTP client could not be made");
    IdHTTP->Request.CustomHeaders.clear();
    IdHTTP->Request.CustomHeaders.emplace_back("Authorization", Header);
    IdHTTP->Request.BasicAuthentication = false;
    IdHTTP->Request.ContentType = kFormContentType;

    // The PIN goes into the body as typed; the service compares it octet for octet.
    const std::string Answer = IdHTTP->PostFormText(Url, {"oauth_verifier=" + v1_Verifier});
    // The answer replaces the request token pair even when a value is missing.
    v1_OAuthtoken = TokenAnswerValue(Answer, "oauth_token");
    v1_OAuthtokenSecret = TokenAnswerValue(Answer, "oauth_token_secret");
    if (!v1_OAuthtoken.empty() && !v1_OAuthtokenSecret.empty()) {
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
  } catch (const std::exception& E) {
    FailRequest("TQuillot2.GetAccessToken_v1: ", E, LogFailure);
  }
  EndRequest(LogFailure);
}

}  // namespace quillot2
