// The OAuth 2.0 authorization-code flow with PKCE of API 2.0 (RFC 6749, RFC 7636): the
// authorization address shown in the browser window, the navigation reports of that window, the
// code exchange at the token endpoint and the refresh of the tokens it gave.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TQuillot2ClassUnit.h"
#include "http/AnswerReaders.h"
#include "http/FormBody.h"
#include "http/HttpClient.h"
#include "log/FileLog.h"
#include "log/TrafficLog.h"
#include "oauth/ClientAuthentication.h"
#include "token/ApiCredentials.h"
#include "token/JsonText.h"
#include "token/TokenMembers.h"
#include "util/TextDecoding.h"

namespace quillot2 {

namespace {

constexpr const char* kFormContentType = "application/x-www-form-urlencoded";
constexpr const char* kAuthorizeHint = "Login and authorize a app";

using TQueryMembers = std::vector<std::pair<std::string, std::string>>;

bool IsAsciiLetter(char C) {
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
}

// Reads the query of a redirected address. The address must begin with a scheme (a letter, then
// letters, digits, "+", "-" or ".", then ":"); otherwise EUriError. The first "#" starts the
// fragment, whatever follows it, so a "?" behind it starts no query. The query (between the first
// "?" before the fragment and the fragment) is split into members at "&" and ";", each member at
// its first "="; names and values stay in their URL form, nothing is decoded. A member without
// "=" has an empty value.
// The error texts never repeat the address: it may carry a code.
TQueryMembers ReadRedirectQuery(const std::string& Url) {
  std::size_t Colon = Url.find(':');
  bool HasScheme = Colon != std::string::npos && Colon > 0 && IsAsciiLetter(Url[0]);
  for (std::size_t I = 1; HasScheme && I < Colon; ++I) {
    const char C = Url[I];
    HasScheme = IsAsciiLetter(C) || (C >= '0' && C <= '9') || C == '+' || C == '-' || C == '.';
  }
  if (!HasScheme)
    throw EUriError("Invalid URI: the redirected address has no scheme");

  TQueryMembers Members;
  const std::size_t End = std::min(Url.find('#', Colon), Url.size());
  const std::size_t Question = Url.find('?', Colon);
  if (Question >= End)
    return Members;
  std::size_t Start = Question + 1;
  while (Start < End) {
    std::size_t Stop = Url.find_first_of("&;", Start);
    if (Stop == std::string::npos || Stop > End)
      Stop = End;
    if (Stop > Start) {
      const std::string Member = Url.substr(Start, Stop - Start);
      const std::size_t Eq = Member.find('=');
      if (Eq == std::string::npos)
        Members.emplace_back(Member, std::string());
      else
        Members.emplace_back(Member.substr(0, Eq), Member.substr(Eq + 1));
    }
    Start = Stop + 1;
  }
  return Members;
}

// The first member named Name exactly (letter case counts).
bool QueryValue(const TQueryMembers& Members, const std::string& Name, std::string& Value) {
  for (const auto& [Key, Val] : Members) {
    if (Key == Name) {
      Value = Val;
      return true;
    }
  }
  return false;
}

bool Contains(const std::string& Text, const char* Word) {
  return Text.find(Word) != std::string::npos;
}

// Replaces the value of every member that carries a secret of v2_Tokens (access_token,
// refresh_token), at any depth.
void MaskTokenMembers(rapidjson::Value& Value) {
  if (Value.IsObject()) {
    for (auto& Member : Value.GetObject()) {
      const std::string_view Name(Member.name.GetString(), Member.name.GetStringLength());
      if (IsSecretTokenAnswerMember_v2(Name))
        Member.value.SetString(rapidjson::StringRef(TTrafficLog::kMask));
      else
        MaskTokenMembers(Member.value);
    }
  } else if (Value.IsArray()) {
    for (auto& Element : Value.GetArray())
      MaskTokenMembers(Element);
  }
}

// The text kept in "Tokens_v2.txt": a token response with both tokens masked, so that the file
// shows what the service answered without holding a credential.
std::string MaskedTokenText(const std::string& Text) {
  rapidjson::Document Doc;
  if (!ParseJson(Text, Doc))
    throw ERefusedAnswer("The token response cannot be masked");
  MaskTokenMembers(Doc);
  return JsonWriteCompact(Doc);
}

// One form post to the token endpoint of ApiHost, with the client's own authentication
// (AuthenticateClient_v2; the request frame re-makes the HTTP client afterwards so that a secret
// reaches no other request); gives the answer as text.
std::string PostTokenRequest(THttpClient& Http, const std::string& ApiHost,
                             const std::string& ClientId, const std::string& ClientSecret,
                             std::vector<std::string> Lines) {
  TRequestSettings& R = Http.Request;
  AuthenticateClient_v2(R, ClientId, ClientSecret, Lines);
  R.ContentType = kFormContentType;
  std::string Buffer;
  Http.PostForm("https://" + ApiHost + "/2/oauth2/token", Lines, Buffer);
  return ResponseText(&Buffer);
}

}  // namespace

void TQuillot2::Authorize_v2() {
  if (Busy())
    return;
  ClearLastError();

  v2_State = RandomString(16);
  v2_CodeVerifier = RandomString(64);
  // Only the exact text "plain" asks for a plain challenge; anything else gets S256.
  v2_Challenge =
      v2_ChallengeMethod == "plain" ? v2_CodeVerifier : CodeChallengeS256(v2_CodeVerifier);
  FHTTPProc = hpAuth_v2;

  const std::string Url = AuthorizeUrl_v2();
  if (Url.empty())
    return;
  if (FBrowserFormShow)
    FBrowserFormShow(Url, kAuthorizeHint);
  v2_AuthState = osInProcess;
  if (FAuthStateChanged)
    FAuthStateChanged(osInProcess, av20);
}

std::string TQuillot2::AuthorizeUrl_v2() {
  try {
    // Every value is percent-encoded, so that a redirect URL holding "&", "#" or "?" reaches the
    // service whole instead of splitting the query.
    std::string Query;
    AddQueryParam(Query, "response_type", UrlEncode("code"));
    AddQueryParam(Query, "client_id", UrlEncode(v2_ClientID));
    AddQueryParam(Query, "redirect_uri", UrlEncode(v2_RedirectURL));
    AddQueryParam(Query, "scope", UrlEncode(v2_Scopes));
    AddQueryParam(Query, "state", UrlEncode(v2_State));
    AddQueryParam(Query, "code_challenge", UrlEncode(v2_Challenge));
    AddQueryParam(Query, "code_challenge_method", UrlEncode(v2_ChallengeMethod));
    return "https://" + WebHost + "/i/oauth2/authorize?" + Query;
  } catch (...) {
    return {};
  }
}

void TQuillot2::BrowserUrlChanged(const std::string& NewUrl, bool& DoCloseWebForm) {
  DoCloseWebForm = false;
  // During the PIN flow the pages the user walks through are none of our business.
  if (FHTTPProc == hpAUth_v1)
    return;
  if (FUrlChanged)
    FUrlChanged(NewUrl, DoCloseWebForm);
  if (v2_AuthState == osInProcess && NewUrl.find("code=") != std::string::npos)
    FWebBrowserURL = NewUrl;
  else
    DoCloseWebForm = false;
}

void TQuillot2::BrowserNavigate(const std::string& URL) {
  // A post's worker may be reporting its own error meanwhile.
  if (!Busy())
    ClearLastError();
  if (FBrowserFormShow)
    FBrowserFormShow(URL, "");
}

std::string TQuillot2::GetAccessToken_v2(const std::string& Url) {
  if (Busy())
    return {};
  ClearLastError();

  std::string Result;
  if (FBrowserFormShow)
    FBrowserFormShow("", "");

  // The address is read first (no scheme: the caller gets the error); then the state is checked,
  // so that an answer we did not ask for never reaches the service; only then is the code looked
  // for, whose absence is again the caller's error. Nothing has touched the HTTP client so far.
  const TQueryMembers Query = ReadRedirectQuery(Url);
  std::string State;
  if (!QueryValue(Query, "state", State) || v2_State.empty() || State != v2_State)
    return {};
  std::string Code;
  if (!QueryValue(Query, "code", Code))
    throw EUriError("Invalid URI: the redirected address has no member \"code\"");
  // The service wrote the code into the address encoded; the token request encodes it anew.
  Code = PercentDecode(Code, true);

  // Basic authentication and the client secret must not reach any later request: the frame makes
  // the HTTP client anew, also after success.
  RunRequest(rkGetAccessToken_v2, [&](THttpClient& Http) {
    Result = PostTokenRequest(Http, ApiHost, v2_ClientID, v2_ClientSecret,
                              {
                                  "grant_type=authorization_code",
                                  "redirect_uri=" + UrlEncode(v2_RedirectURL),
                                  "code_verifier=" + FormValue(v2_CodeVerifier),
                                  "client_id=" + FormValue(v2_ClientID),
                                  "code=" + FormValue(Code),
                              });

    if (Contains(Result, "refresh_token") && Contains(Result, "access_token") &&
        ParseTokens_v2(Result)) {
      v2_AuthState = osAuthorized;
      if (FAuthStateChanged)
        FAuthStateChanged(osAuthorized, av20);
      if (FSetJsonEvent_v2)
        FSetJsonEvent_v2(v2_Tokens());
      WriteFileWithBomAtomic(FileInFolder(LogFolder, kTokenAnswerFile), MaskedTokenText(Result));
    }
  });
  return Result;
}

bool TQuillot2::ParseTokens_v2(std::string& Text) {
  const TTokenAnswer_v2 Read = ReadTokenAnswer_v2(Text);
  if (!Read.Taken)
    return false;
  if (Read.HasAccess)
    v2_BearerToken = Read.Access;
  if (Read.HasRefresh)
    v2_RefreshToken = Read.Refresh;
  // What was granted decides what the tokens may do (the upload path reads media.write here).
  if (Read.HasScope)
    v2_Scopes = Read.Scope;
  // Only the presence of "expires_in" counts: the age at which tokens are refreshed is our own.
  if (Read.HasExpiresIn)
    v2_RefreshedAt = NowLocal();
  Text = Read.Compact;
  return true;
}

std::string TQuillot2::DoRefreshTokens_v2(TRefreshOutcome* Outcome) {
  // Runs on a post's worker: it leaves FHttpError to the operations of the main thread. As after
  // the code exchange, the client secret must not reach the tweet (the frame renews the client).
  std::string Result;
  TRefreshOutcome How = rfNotTaken;
  const bool Done = RunRequest(rkRefreshTokens_v2, [&](THttpClient& Http) {
    // A refresh without a refresh token would only be refused: it is never sent.
    if (v2_RefreshToken.empty())
      throw ESignInNeeded("API 2.0 holds no refresh token: sign in with API 2.0 again");
    try {
      Result = PostTokenRequest(Http, ApiHost, v2_ClientID, v2_ClientSecret,
                                {
                                    "refresh_token=" + FormValue(v2_RefreshToken),
                                    "grant_type=refresh_token",
                                    "client_id=" + FormValue(v2_ClientID),
                                });
    } catch (const EHttpError& E) {
      // 400 with "invalid_grant" (RFC 6749) or "invalid_request" (what the service answers for
      // a refresh token it no longer knows) names the token itself; 401 and the other codes
      // name the client's keys or the request, and leave the tokens as they may still serve.
      if (E.Status == 400 && (E.OAuthError == "invalid_grant" || E.OAuthError == "invalid_request"))
        How = rfTokenRefused;
      else if (E.Status == 400 || E.Status == 401)
        How = rfRefused;
      throw;
    }
    if (Contains(Result, "refresh_token") && Contains(Result, "access_token") &&
        ParseTokens_v2(Result))
      How = rfTaken;
  });
  if (!Done) {
    Result.clear();
    if (How != rfRefused && How != rfTokenRefused)
      How = rfFailed;
  }
  if (Outcome)
    *Outcome = How;
  return Result;
}

}  // namespace quillot2
