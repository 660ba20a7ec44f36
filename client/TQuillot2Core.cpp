// The client object itself: creation and destruction, the token properties v1_Tokens and
// v2_Tokens with their JSON texts, and the clock.
#include <chrono>

#include "DateText.h"
#include "HttpClient.h"
#include "JsonText.h"
#include "PostState.h"
#include "TQuillot2ClassUnit.h"
#include "TrafficLog.h"

namespace quillot2 {

namespace {

// Parses a token text for a property write. False: the text is empty or not JSON, and the write
// does nothing. A JSON value other than an object is the writer's error.
bool ParseTokenText(const std::string& Json, rapidjson::Document& Doc) {
  if (Json.empty() || !ParseJson(Json, Doc))
    return false;
  if (!Doc.IsObject())
    throw EInvalidCast();
  return true;
}

void AppendMember(std::string& Out, const char* Name, const std::string& Value) {
  if (Out.size() > 1)
    Out.push_back(',');
  Out += JsonQuoteToken(Name);
  Out.push_back(':');
  Out += JsonQuoteToken(Value);
}

}  // namespace

TQuillot2::TQuillot2() : FPost(std::make_unique<TPostState>()) {
  // The fields and events start empty, both states osNoneAuthorized, v2_RefreshedAt zero,
  // FHttpFirstAccess true and FHTTPProc hpNone (member initialisers); then the HTTP client, its TLS
  // handler and the traffic log are made.
  InitHttp();
}

TQuillot2::~TQuillot2() {
  // A running post uses the HTTP client and the fields: it is stopped and its worker joined first.
  StopPosting();
  if (Log)
    Log->Deactivate();
  // The HTTP client keeps pointers to its TLS settings and to the traffic log, so it goes first.
  IdHTTP.reset();
  SSLIO.reset();
  Log.reset();
}

std::string TQuillot2::v1_Tokens() const {
  try {
    std::string Out = "{";
    AppendMember(Out, "consumer_key", v1_ConsumerKey);
    AppendMember(Out, "consumer_key_secret", v1_ConsumerKeySecret);
    AppendMember(Out, "bearer_token", v1_RefreshToken);
    AppendMember(Out, "access_token", v1_AccessToken);
    AppendMember(Out, "access_token_secret", v1_AccessTokenSecret);
    Out.push_back('}');
    return Out;
  } catch (...) {
    return {};
  }
}

void TQuillot2::v1_Tokens(const std::string& Json) {
  // A post's worker reads these fields meanwhile.
  if (Busy())
    return;
  rapidjson::Document Doc;
  if (!ParseTokenText(Json, Doc))
    return;
  try {
    std::string Value;
    if (TryGetJsonString(Doc, "consumer_key", Value))
      v1_ConsumerKey = Value;
    if (TryGetJsonString(Doc, "consumer_key_secret", Value))
      v1_ConsumerKeySecret = Value;
    if (TryGetJsonString(Doc, "bearer_token", Value))
      v1_RefreshToken = Value;
    if (TryGetJsonString(Doc, "access_token", Value)) {
      v1_AccessToken = Value;
      v1_OAuthtoken = Value;
    }
    if (TryGetJsonString(Doc, "access_token_secret", Value)) {
      v1_AccessTokenSecret = Value;
      v1_OAuthtokenSecret = Value;
    }
    v1_AuthState =
        !v1_AccessToken.empty() && !v1_AccessTokenSecret.empty() ? osAuthorized : osNoneAuthorized;
    if (FAuthStateChanged)
      FAuthStateChanged(v1_AuthState, av11);
  } catch (...) {
    // Whatever goes wrong after parsing, the handler's errors included, ends the write quietly.
  }
}

std::string TQuillot2::v2_Tokens() const {
  try {
    const std::string ObtainedAt = DateTimeToText(v2_RefreshedAt);
    if (ObtainedAt.empty())
      return {};  // a date-time without a date text
    std::string Out = "{";
    AppendMember(Out, "client_id", v2_ClientID);
    AppendMember(Out, "client_id_secret", v2_ClientSecret);
    AppendMember(Out, "scopes", v2_Scopes);
    AppendMember(Out, "redirect_url", v2_RedirectURL);
    AppendMember(Out, "challenge_method", v2_ChallengeMethod);
    AppendMember(Out, "refresh_token", v2_RefreshToken);
    AppendMember(Out, "bearer_token", v2_BearerToken);
    AppendMember(Out, "bearer_token_obtained_at", ObtainedAt);
    Out.push_back('}');
    return Out;
  } catch (...) {
    return {};
  }
}

void TQuillot2::v2_Tokens(const std::string& Json) {
  if (Busy())
    return;
  rapidjson::Document Doc;
  if (!ParseTokenText(Json, Doc))
    return;
  try {
    std::string Value;
    if (TryGetJsonString(Doc, "client_id", Value))
      v2_ClientID = Value;
    if (TryGetJsonString(Doc, "client_id_secret", Value))
      v2_ClientSecret = Value;
    if (TryGetJsonString(Doc, "scopes", Value))
      v2_Scopes = Value;
    if (TryGetJsonString(Doc, "redirect_url", Value))
      v2_RedirectURL = Value;
    if (TryGetJsonString(Doc, "challenge_method", Value))
      v2_ChallengeMethod = Value;
    if (TryGetJsonString(Doc, "refresh_token", Value))
      v2_RefreshToken = Value;
    if (TryGetJsonString(Doc, "bearer_token", Value))
      v2_BearerToken = Value;
    v2_RefreshedAt = 0;
    if (TryGetJsonString(Doc, "bearer_token_obtained_at", Value) && !Value.empty()) {
      TDateTime ObtainedAt = 0;
      // A text that is no date ends the write here: the state stays and no event fires.
      if (!TextToDateTime(Value, ObtainedAt))
        return;
      v2_RefreshedAt = ObtainedAt;
    }
    v2_AuthState =
        !v2_RefreshToken.empty() && !v2_BearerToken.empty() ? osAuthorized : osNoneAuthorized;
    if (FAuthStateChanged)
      FAuthStateChanged(v2_AuthState, av20);
  } catch (...) {
  }
}

std::int64_t TQuillot2::NowUtcMs() const {
  if (ClockUtcMs)
    return ClockUtcMs();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

TDateTime TQuillot2::NowLocal() const {
  return UtcMsToLocal(NowUtcMs());
}

}  // namespace quillot2
