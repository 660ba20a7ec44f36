// The client object itself: creation and destruction, the token properties v1_Tokens and
// v2_Tokens with their JSON texts, and the clock.
#include <chrono>
#include <iterator>

#include "TQuillot2ClassUnit.h"
#include "http/HttpClient.h"
#include "log/TrafficLog.h"
#include "post/PostState.h"
#include "token/ApiCredentials.h"
#include "token/JsonText.h"
#include "token/TokenMembers.h"
#include "util/DateText.h"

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

// Refuses a token text that holds a protected value (a token file read as it lies): sent, such a
// value would only be refused by the service. Checked before any field changes.
template <std::size_t N>
void RefuseProtectedValues(const rapidjson::Document& Doc, const TTokenMember (&Members)[N]) {
  std::string Value;
  for (const TTokenMember& M : Members)
    if (TryGetJsonString(Doc, std::string(M.Name), Value) && Value.rfind(kProtectedMarker, 0) == 0)
      throw EProtectedTokenText();
}

// The fields behind the members of the token texts, in the order of their tables. The date of
// "bearer_token_obtained_at" is no text field: it has none.
constexpr std::string TQuillot2::*kFields_v1[] = {
    &TQuillot2::v1_ConsumerKey, &TQuillot2::v1_ConsumerKeySecret, &TQuillot2::v1_RefreshToken,
    &TQuillot2::v1_AccessToken, &TQuillot2::v1_AccessTokenSecret};
static_assert(std::size(kFields_v1) == std::size(kTokenMembers_v1));
constexpr std::string TQuillot2::*kFields_v2[] = {
    &TQuillot2::v2_ClientID,        &TQuillot2::v2_ClientSecret,
    &TQuillot2::v2_Scopes,          &TQuillot2::v2_RedirectURL,
    &TQuillot2::v2_ChallengeMethod, &TQuillot2::v2_RefreshToken,
    &TQuillot2::v2_BearerToken,     nullptr};
static_assert(std::size(kFields_v2) == std::size(kTokenMembers_v2));

// True when the fields of all the user tokens of a generation are set: it is authorized.
template <std::size_t N, class TMember, std::size_t M>
bool HoldsUserTokens(const TQuillot2& Client, std::string TQuillot2::*const (&Fields)[N],
                     const TMember (&UserTokens)[M]) {
  for (const TMember Member : UserTokens)
    if ((Client.*Fields[Member]).empty())
      return false;
  return true;
}

}  // namespace

TQuillot2::TQuillot2() : FMediaCredentials(acBearer), FPost(std::make_unique<TPostState>()) {
  // The fields and events start empty, both states osNoneAuthorized, v2_RefreshedAt zero,
  // FHttpFirstAccess true and FHTTPProc hpNone (member initialisers); then the HTTP client, its TLS
  // handler and the traffic log are made. No file is opened: the first request opens the traffic
  // log, in the LogFolder the host has set by then.
  InitHttp();
}

TQuillot2::~TQuillot2() {
  // A running post uses the HTTP client and the fields: it is stopped and its worker joined first.
  StopPosting();
  // A connection still held closes while the traffic log can note it.
  if (IdHTTP)
    IdHTTP->Disconnect();
  if (Log)
    Log->Deactivate();
  // The HTTP client keeps pointers to its TLS settings and to the traffic log, so it goes first.
  IdHTTP.reset();
  SSLIO.reset();
  Log.reset();
}

std::string TQuillot2::v1_Tokens() const {
  try {
    std::string Values[std::size(kFields_v1)];
    for (std::size_t I = 0; I < std::size(kFields_v1); ++I)
      Values[I] = this->*kFields_v1[I];
    return TokenJsonText(kTokenMembers_v1, Values);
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
  RefuseProtectedValues(Doc, kTokenMembers_v1);
  try {
    std::string Value;
    for (std::size_t I = 0; I < std::size(kFields_v1); ++I) {
      if (!TryGetJsonString(Doc, std::string(kTokenMembers_v1[I].Name), Value))
        continue;
      this->*kFields_v1[I] = Value;
      // The access token pair is also the pair that signs the requests.
      if (I == tm1AccessToken)
        v1_OAuthtoken = Value;
      else if (I == tm1AccessTokenSecret)
        v1_OAuthtokenSecret = Value;
    }
    v1_AuthState =
        HoldsUserTokens(*this, kFields_v1, kUserTokens_v1) ? osAuthorized : osNoneAuthorized;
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
    std::string Values[std::size(kFields_v2)];
    for (std::size_t I = 0; I < std::size(kFields_v2); ++I)
      Values[I] = I == tm2BearerTokenObtainedAt ? ObtainedAt : this->*kFields_v2[I];
    return TokenJsonText(kTokenMembers_v2, Values);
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
  RefuseProtectedValues(Doc, kTokenMembers_v2);
  try {
    std::string Value;
    for (std::size_t I = 0; I < std::size(kFields_v2); ++I)
      if (kFields_v2[I] && TryGetJsonString(Doc, std::string(kTokenMembers_v2[I].Name), Value))
        this->*kFields_v2[I] = Value;
    v2_RefreshedAt = 0;
    if (TryGetJsonString(Doc, std::string(kTokenMembers_v2[tm2BearerTokenObtainedAt].Name),
                         Value) &&
        !Value.empty()) {
      TDateTime ObtainedAt = 0;
      // A text that is no date ends the write here: the state stays and no event fires.
      if (!TextToDateTime(Value, ObtainedAt))
        return;
      v2_RefreshedAt = ObtainedAt;
    }
    v2_AuthState =
        HoldsUserTokens(*this, kFields_v2, kUserTokens_v2) ? osAuthorized : osNoneAuthorized;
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
