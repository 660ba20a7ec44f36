// Which account the tokens belong to (GET /2/users/me) and the sign-out of both generations: the
// revocation of the OAuth 2.0 tokens (RFC 7009) and the forgetting of the user tokens.
#include <string>
#include <utility>
#include <vector>

#include "TQuillot2ClassUnit.h"
#include "http/AnswerReaders.h"
#include "http/FormBody.h"
#include "http/HttpClient.h"
#include "oauth/Account.h"
#include "oauth/ClientAuthentication.h"
#include "token/ApiCredentials.h"
#include "token/JsonText.h"

namespace quillot2 {

// A handle the service gives: letters, digits and "_"; the length bounded so that an answer
// cannot fill a window's line.
bool IsAccountHandle(const std::string& Text) {
  if (Text.empty() || Text.size() > 50)
    return false;
  for (unsigned char C : Text)
    if (!((C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '_'))
      return false;
  return true;
}

bool IsAccountId(const std::string& Text) {
  if (Text.empty() || Text.size() > 20)
    return false;
  for (unsigned char C : Text)
    if (C < '0' || C > '9')
      return false;
  return true;
}

// Nothing but a handle and digits reaches a window or a terminal.
TAccount ReadAccountAnswer(const std::string& Body) {
  rapidjson::Document Doc;
  if (!ParseAnswerJson(Body, Doc) || !Doc.IsObject())
    throw ERefusedAnswer("The answer names no account: it is no JSON object");
  const auto Data = Doc.FindMember("data");
  if (Data == Doc.MemberEnd() || !Data->value.IsObject())
    throw ERefusedAnswer("The answer names no account: it has no \"data\" object");
  TAccount Account;
  if (!TryGetJsonString(Data->value, "username", Account.Username) ||
      !TryGetJsonString(Data->value, "id", Account.Id) || !IsAccountHandle(Account.Username) ||
      !IsAccountId(Account.Id))
    throw ERefusedAnswer("The answer names no account: no valid \"username\" and \"id\"");
  // Only a word the service uses reaches a host; anything else counts as none.
  std::string Type;
  if (TryGetJsonString(Data->value, "subscription_type", Type) && IsAccountHandle(Type))
    Account.SubscriptionType = Type;
  return Account;
}

TAccount TQuillot2::GetAccount(TAPIVersion Api) {
  if (Busy())
    return {};
  ClearLastError();
  // Never a request with an empty credential: a generation without its user tokens is not asked.
  if (!(Api == av20 ? HoldsBearer_v2() : HoldsOAuth1()))
    return {};

  const std::string Url = "https://" + ApiHost + "/2/users/me?user.fields=subscription_type";
  TAccount Result;
  const bool Done = RunRequest(rkGetAccount, [&](THttpClient& Http) {
    AuthorizeApi20(Http, Api == av20 ? acBearer : acOAuth1);
    std::string Answer;
    Http.Get(Url, Answer);
    Result = ReadAccountAnswer(Answer);
  });
  return Done ? Result : TAccount();
}

bool TQuillot2::SignOut_v2() {
  if (Busy())
    return false;
  ClearLastError();
  // The refresh token first: revoked, it can mint no new bearer even when the second request
  // fails. A failure is kept in LastError while the next revocation still goes out.
  const std::pair<const std::string*, const char*> Tokens[] = {
      {&v2_RefreshToken, "refresh_token"},
      {&v2_BearerToken, "access_token"},
  };
  bool Revoked = true;
  for (const auto& Entry : Tokens) {
    // Named variables, not a structured binding: the lambda below captures them, which clang
    // before 16 refuses for bindings.
    const std::string* const Token = Entry.first;
    const char* const Hint = Entry.second;
    if (Token->empty())
      continue;
    Revoked =
        RunRequest(rkRevokeToken_v2,
                   [&](THttpClient& Http) {
                     std::vector<std::string> Lines = {"token=" + FormValue(*Token),
                                                       std::string("token_type_hint=") + Hint};
                     AuthenticateClient_v2(Http.Request, v2_ClientID, v2_ClientSecret, Lines);
                     Http.Request.ContentType = "application/x-www-form-urlencoded";
                     const std::string Answer =
                         Http.PostFormText("https://" + ApiHost + "/2/oauth2/revoke", Lines);
                     // {"revoked":true}; an answer that says otherwise is a refusal.
                     rapidjson::Document Doc;
                     std::string Value;
                     if (ParseAnswerJson(Answer, Doc) && Doc.IsObject() &&
                         TryGetJsonString(Doc, "revoked", Value) && Value == "false")
                       throw ERefusedAnswer("The service did not revoke the token");
                   }) &&
        Revoked;
  }
  v2_RefreshToken.clear();
  v2_BearerToken.clear();
  v2_AuthState = osNoneAuthorized;
  if (FAuthStateChanged)
    FAuthStateChanged(osNoneAuthorized, av20);
  if (FSetJsonEvent_v2)
    FSetJsonEvent_v2(v2_Tokens());
  return Revoked;
}

void TQuillot2::SignOut_v1() {
  if (Busy())
    return;
  ClearLastError();
  v1_AccessToken.clear();
  v1_AccessTokenSecret.clear();
  v1_OAuthtoken.clear();
  v1_OAuthtokenSecret.clear();
  v1_AuthState = osNoneAuthorized;
  if (FAuthStateChanged)
    FAuthStateChanged(osNoneAuthorized, av11);
  if (FSetJsonEvent_v1)
    FSetJsonEvent_v1(v1_Tokens());
}

}  // namespace quillot2
