/*
 * Chooses the credentials for a post's requests and puts them on an HTTP client. PlanPost is a
 * pure decision over flags, and the TApiCredentials values it yields are the kind AuthorizeApi20
 * takes. A bearer becomes a fixed header at once, while OAuth 1.0a installs a callback that
 * computes the header later, from the method and URL it is given. That callback captures the
 * TQuillot2 object, which must therefore outlive it, and reads the tokens held when it runs.
 * Missing credentials end in ESignInNeeded.
 */
#include "token/ApiCredentials.h"

#include <string_view>
#include <utility>
#include <vector>

#include "TQuillot2ClassUnit.h"
#include "http/FormBody.h"
#include "http/HttpClient.h"

namespace quillot2 {

const char* const kNoSignIn =
    "no sign-in that may post: sign in with API 2.0 (OAuth 2.0) or API 1.1 (OAuth 1.0a)";
const char* const kNoMediaWrite =
    "a bearer without media.write: the API 2.0 sign-in lacks the scope media.write, which "
    "uploads need, and API 1.1 is not signed in";
const char* const kImageNotUploaded =
    "image not uploaded: authorize API 2.0 with media.write, or API 1.1";

bool HasScope(const std::string& Scopes, std::string_view Scope) {
  std::size_t Pos = 0;
  while (Pos < Scopes.size()) {
    const std::size_t Start = Scopes.find_first_not_of(' ', Pos);
    if (Start == std::string::npos)
      break;
    std::size_t End = Scopes.find(' ', Start);
    if (End == std::string::npos)
      End = Scopes.size();
    // Whole words are compared, so "media.write" is not found in "media.write.all"; an empty Scope
    // never matches, because a word here has at least one character.
    if (std::string_view(Scopes).substr(Start, End - Start) == Scope)
      return true;
    Pos = End;
  }
  return false;
}

TPostPlan PlanPost(const TCredentialsHeld& Held, bool HasImage, bool UseApi11Upload) {
  TPostPlan Plan;
  Plan.Tweet = Held.Bearer ? acBearer : Held.OAuth1 ? acOAuth1 : acNone;
  if (!HasImage)
    return Plan;
  // Tweet and image are decided separately: with a bearer lacking media.write and OAuth 1.0a held,
  // the tweet keeps acBearer while the image gets acOAuth1. With neither usable, Upload stays
  // upNone.
  if (Held.Bearer && Held.MediaWrite) {
    Plan.Upload = upApi20;
    Plan.Media = acBearer;
  } else if (Held.OAuth1) {
    Plan.Upload = UseApi11Upload ? upApi11 : upApi20;
    Plan.Media = UseApi11Upload ? acNone : acOAuth1;
  }
  return Plan;
}

namespace {

// The query of Url as decoded name/value pairs; Url keeps what stands before the "?".
std::vector<std::pair<std::string, std::string>> SplitQuery(std::string& Url) {
  std::vector<std::pair<std::string, std::string>> Pairs;
  const std::size_t Q = Url.find('?');
  if (Q == std::string::npos)
    return Pairs;
  const std::string_view Query = std::string_view(Url).substr(Q + 1);
  std::size_t Start = 0;
  while (Start <= Query.size()) {
    std::size_t End = Query.find('&', Start);
    if (End == std::string_view::npos)
      End = Query.size();
    const std::string_view Member = Query.substr(Start, End - Start);
    if (!Member.empty()) {
      // For "a=1&&b&c=x=y" the pairs are a/"1", b/"" and c/"x=y": empty members are skipped, and
      // only the first "=" divides. Splitting comes before decoding, so an encoded "&" or "="
      // stays inside its value.
      const std::size_t Eq = Member.find('=');
      Pairs.emplace_back(PercentDecode(Member.substr(0, Eq), false),
                         Eq == std::string_view::npos
                             ? std::string()
                             : PercentDecode(Member.substr(Eq + 1), false));
    }
    Start = End + 1;
  }
  // Query is a view into Url, so the cut has to wait until the pairs are copied out.
  Url.resize(Q);
  return Pairs;
}

}  // namespace

void TQuillot2::AuthorizeApi20(THttpClient& Http, TApiCredentials Credentials) {
  TRequestSettings& R = Http.Request;
  switch (Credentials) {
    case acBearer:
      if (v2_BearerToken.empty())
        throw ESignInNeeded("API 2.0 holds no bearer token: sign in with API 2.0 again");
      // The header is appended, not replaced: authorizing the same request settings twice leaves
      // two entries.
      R.CustomHeaders.emplace_back("Authorization", "Bearer " + v2_BearerToken);
      return;
    case acOAuth1:
      if (!HoldsOAuth1())
        throw ESignInNeeded("API 1.1 holds no access token: sign in with API 1.1 again");
      // Each request is signed for its own method and URL, the query's parameters included; a
      // JSON or multipart body adds none.
      R.SignRequest = [this](const std::string& Method, const std::string& Url) {
        // SplitQuery shortens its argument, hence the copy of the const Url.
        std::string Base = Url;
        const auto Query = SplitQuery(Base);
        v1_CallBack.clear();
        v1_Verifier.clear();
        v1_Status.clear();
        const std::string Signature = Signature_v1(Method == "GET"      ? 0
                                                   : Method == "DELETE" ? 2
                                                                        : 1,
                                                   Base, Query);
        return AuthorizationHeader_v1(orUserContext, Signature);
      };
      return;
    case acNone:
      break;
  }
  // With a bearer held, the credential missing is the scope its media need, not a sign-in.
  if (HoldsBearer_v2() && !HasScope(v2_Scopes, "media.write"))
    throw ESignInNeeded(kNoMediaWrite);
  throw ESignInNeeded(kNoSignIn);
}

bool TQuillot2::HoldsBearer_v2() const {
  return v2_AuthState == osAuthorized && !v2_BearerToken.empty();
}

bool TQuillot2::HoldsOAuth1() const {
  return v1_AuthState == osAuthorized && !v1_ConsumerKey.empty() && !v1_ConsumerKeySecret.empty() &&
         !v1_OAuthtoken.empty() && !v1_OAuthtokenSecret.empty();
}

}  // namespace quillot2
