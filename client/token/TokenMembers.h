// The members of the token JSON texts and the credentials of the service's requests and answers:
// one table per API generation. The token properties and the window write and read the texts by
// it, the token files protect its secrets, the traffic log and the kept OAuth 2.0 token answer
// mask by it. A new member is one row; making a member secret is one flag.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace quillot2 {

// Where a credential travels under its wire name: form pairs ("name=value" in a query or a form
// body) or JSON members. The traffic log masks it there.
enum TWirePlaces : std::uint8_t { wpNone = 0, wpForm = 1, wpJson = 2, wpFormAndJson = 3 };

struct TTokenMember {
  // The member of the token JSON text; empty for a credential that only travels on the wire.
  std::string_view Name;
  // Never in the clear in a token file, the traffic log or the kept token answer.
  bool Secret = false;
  // Its name in the service's requests and answers; empty when it is never sent.
  std::string_view WireName = {};
  TWirePlaces Wire = wpNone;
};

// Starts every value the session layer protects in a token file (quillot2::session, SecretStore.h).
// Plain tokens and secrets of the service never hold a colon, so no plain value is taken for a
// protected one; the client refuses a token text holding one (EProtectedTokenText).
inline constexpr char kProtectedMarker[] = "qp1:";

// --- API 1.1 -------------------------------------------------------------------------------

// The members of v1_Tokens and "v1_Tokens.json", in the order they are written.
enum TTokenMember_v1 : std::uint8_t {
  tm1ConsumerKey,
  tm1ConsumerKeySecret,
  tm1BearerToken,
  tm1AccessToken,
  tm1AccessTokenSecret,
};
inline constexpr TTokenMember kTokenMembers_v1[] = {
    {"consumer_key", false},
    {"consumer_key_secret", true},
    {"bearer_token", true},
    {"access_token", true, "oauth_token", wpFormAndJson},
    {"access_token_secret", true, "oauth_token_secret", wpFormAndJson},
};
// Credentials of the sign-in that no token text keeps.
inline constexpr TTokenMember kWireCredentials_v1[] = {
    {"", true, "oauth_verifier", wpFormAndJson},
};

// --- API 2.0 -------------------------------------------------------------------------------

// The members of v2_Tokens and "v2_Tokens.json", in the order they are written.
enum TTokenMember_v2 : std::uint8_t {
  tm2ClientId,
  tm2ClientIdSecret,
  tm2Scopes,
  tm2RedirectUrl,
  tm2ChallengeMethod,
  tm2RefreshToken,
  tm2BearerToken,
  tm2BearerTokenObtainedAt,
};
inline constexpr TTokenMember kTokenMembers_v2[] = {
    {"client_id", false},
    {"client_id_secret", true},
    {"scopes", false},
    {"redirect_url", false},
    {"challenge_method", false},
    {"refresh_token", true, "refresh_token", wpFormAndJson},
    {"bearer_token", true, "access_token", wpFormAndJson},
    {"bearer_token_obtained_at", false},
};
// Credentials of the sign-in that no token text keeps. An authorization code is masked in forms
// only: "code" members of JSON answers are the service's error numbers.
inline constexpr TTokenMember kWireCredentials_v2[] = {
    {"", true, "code_verifier", wpFormAndJson},
    {"", true, "code", wpForm},
    // The token a sign-out revokes (RFC 7009): a refresh token or a bearer.
    {"", true, "token", wpForm},
};

// --- The wire syntax the answer readers, the form writer and the traffic log share ----------
//
// What a reader can take in as a credential, the traffic log must recognise as one: so both read
// names and separators by these definitions. Names compare without regard to ASCII letter case
// (the OAuth 1.0a answer reader ignores it; the log then masks every spelling).

// Where a form pair may begin: after one of these (or at the start of the text). The OAuth 1.0a
// answer reader splits pairs at "&" and at every line break, a lone CR included; the log also
// begins one after the "?" of a query.
inline constexpr char kFormPairStarts[] = "&?\r\n";
inline constexpr char kFormPairSeparators[] = "&\r\n";
// Where the log ends a form value: a pair or line separator, a blank (a query in a request line
// ends there), '#' (a fragment) or '"' (a quoted context). A form-encoded value never holds one of
// these raw: an answer whose credential holds one is not taken in, and a value the client sends
// has them percent-encoded (FormValue).
inline constexpr char kFormValueEnds[] = "& \r\n#\"";

// True when Octet ends a form value in the log (kFormValueEnds) or is a control character (C0 or
// DEL): the octets that FormValue percent-encodes.
constexpr bool IsFormValueStop(unsigned char Octet) {
  if (Octet < 0x20 || Octet == 0x7F)
    return true;
  for (const char* P = kFormValueEnds; *P != 0; ++P)
    if (static_cast<unsigned char>(*P) == Octet)
      return true;
  return false;
}

// --- Questions the readers of the table ask ------------------------------------------------

// True when Name is a secret member of a token text of either generation.
bool IsSecretTokenMember(std::string_view Name);

// The wire names of every secret credential that travels in Place (wpForm or wpJson).
std::span<const std::string_view> SecretWireNames(TWirePlaces Place);

// True when Name is a member of an OAuth 2.0 token answer that carries a secret of v2_Tokens
// ("access_token", "refresh_token").
bool IsSecretTokenAnswerMember_v2(std::string_view Name);

// --- Rules the client applies to the token texts -------------------------------------------
//
// The session layer of the front ends reads the texts by the same rows, so that neither front end
// states a rule of the client again.

// A generation is authorized when all its user tokens are set; the token properties derive the
// authorization states by these rows.
inline constexpr TTokenMember_v1 kUserTokens_v1[] = {tm1AccessToken, tm1AccessTokenSecret};
inline constexpr TTokenMember_v2 kUserTokens_v2[] = {tm2RefreshToken, tm2BearerToken};

// OAuth 2.0 tokens obtained longer ago than this (milliseconds, "bearer_token_obtained_at") are
// refreshed before a post.
inline constexpr std::int64_t kTokenAgeLimitMs = 7000000;

}  // namespace quillot2
