// The authorization side of the loopback fake: it checks what the service checks, on its own.
// OAuth 1.0a requests are verified by an HMAC-SHA1 over a base string built here from the raw
// request (RFC 5849 section 3.4); the OAuth 2.0 token endpoint checks HTTP Basic client
// authentication, the code and its redirect URI, and the PKCE verifier against the challenge seen
// in the authorization address (RFC 7636), and rotates refresh tokens. None of this calls the
// component's own encoding or signing routines.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "FakeService.h"

namespace quillot2::test {

// RFC 3986 percent-encoding of every octet but the unreserved ones (upper-case hex).
std::string OAuthPercentEncode(const std::string& Text);
// Percent-decoding; PlusIsSpace for form-encoded text. A malformed escape stays as it is.
std::string OAuthPercentDecode(const std::string& Text, bool PlusIsSpace);
// BASE64URL(SHA-256(Verifier)) without fill: the S256 challenge of RFC 7636 section 4.2.
std::string PkceS256(const std::string& Verifier);
// name=value members of a query or form body, decoded; split at "&" only.
std::vector<std::pair<std::string, std::string>> DecodeForm(const std::string& Text);

// Checks the OAuth 1.0a HMAC-SHA1 signature of a request as a service does: the base string from
// the method, "https://" + Host header + path, and every parameter of the Authorization header
// (but realm and oauth_signature), the query and a form-encoded body, each decoded, re-encoded
// and sorted. Gives "" when the signature matches, else the reason. Params receives the decoded
// header parameters.
std::string VerifyOAuth1Signature(const RawRequest& Request, const std::string& ConsumerSecret,
                                  const std::string& TokenSecret,
                                  std::map<std::string, std::string>* Params = nullptr);

// The OAuth 2.0 client authentication a request to the token or revocation endpoint carries, as
// the service checks it: a confidential client (ClientSecret set) HTTP Basic with ID and secret
// (RFC 6749 section 2.3.1); a public client no Authorization header at all ("Basic" with an empty
// secret is refused) and its "client_id" in the form body. "" when it passes, else the reason.
// (AccountServer.cpp, beside the revocation endpoint that checks it too.)
std::string CheckClientAuthentication(const RawRequest& R, const std::string& ClientId,
                                      const std::string& ClientSecret);

// The authorization server behind ApiHost and WebHost. Installs handlers for
// "/oauth/request_token", "/oauth/access_token" and "/2/oauth2/token" on the fake.
class OAuthServer {
 public:
  struct Config {
    std::string ConsumerKey = "cKey7mQ2xVn4pL9sT1wR";
    std::string ConsumerSecret = "cSecret-Hq8ZkD3vN6bY2fJ5tW9rM1xC4gP7sL0aE";
    std::string ClientId = "Y2xpZW50LWlkLWZvci1xdWlsbG90";
    // Empty: a public client, which authenticates with its client_id alone.
    std::string ClientSecret = "cs_Vw3Ry8Tq1Zp6Lk9Hn2Bm5Jx7Gd4Fs0Ac";
    std::string RedirectUri = "https://127.0.0.1/callback";
    // Seconds an oauth_timestamp may differ from the fake's clock.
    std::int64_t TimestampWindowS = 300;
    // Scopes (blank-separated) the service does not grant though asked for: the token answers'
    // "scope" leaves them out, as for an application whose settings do not allow them.
    std::string Withheld;
  };

  OAuthServer(FakeService& Fake, Config C);
  explicit OAuthServer(FakeService& Fake) : OAuthServer(Fake, Config()) {}
  // Takes the lock that the fake's threads held when they last changed what it keeps, so that
  // a test that ends after its requests were answered sees their last changes.
  ~OAuthServer() { const std::lock_guard<std::mutex> L(FMutex); }
  OAuthServer(const OAuthServer&) = delete;
  OAuthServer& operator=(const OAuthServer&) = delete;

  const Config& Settings() const { return FConfig; }

  // The user signs in on the OAuth 1.0a authorization page and approves: gives the PIN shown,
  // or "" when the address names no request token of ours.
  std::string ApprovePin(const std::string& AuthorizeUrl);
  // The user approves on the OAuth 2.0 authorization page: checks the address as the service does
  // and gives the address the browser is sent to (redirect URI with state and code), or "" (see
  // Refusals()).
  std::string ApproveCode(const std::string& AuthorizeUrl);

  // Serves the two authorization pages to a browser (or a program that plays one), approving at
  // once: GET "/oauth/authorize?oauth_token=..." answers a page that shows the PIN as
  // "PIN: <digits>"; GET "/i/oauth2/authorize?..." sends the browser to the redirect address with
  // state and code (302). An address that is refused gets 400 with the reason.
  void ServeAuthorizePages(FakeService& Fake);

  // A refresh token the service knows without the fake having issued it (a test's token file),
  // good for one refresh that grants Scope.
  void AcceptRefreshToken(const std::string& Token, const std::string& Scope);

  // Why requests or approvals were refused, in order.
  std::vector<std::string> Refusals() const;
  // Every credential that crossed the wire or was issued: request tokens and secrets, PINs,
  // access tokens and secrets, codes, verifiers, bearer and refresh tokens, and the secrets of
  // the configuration. None of them may appear in a log.
  std::vector<std::string> Credentials() const;
  // The members of the last OAuth 2.0 authorization address, decoded.
  std::map<std::string, std::string> LastAuthorizeQuery() const;
  std::string LastBearerToken() const;
  std::string LastRefreshToken() const;
  std::string LastAccessToken_v1() const;
  std::string LastAccessTokenSecret_v1() const;
  int TokensIssued() const;

 private:
  Answer RequestToken(const RawRequest& R);
  Answer AccessToken(const RawRequest& R);
  Answer Token_v2(const RawRequest& R);
  Answer Refuse(int Status, const std::string& Reason, const std::string& Body);
  std::string IssueV2Tokens(const std::string& Scope, std::string& Json);
  std::string CheckNonceAndTime(const std::map<std::string, std::string>& P);
  std::string NewSecret(const std::string& Prefix, int Length);

  struct TRequestToken {
    std::string Secret;
    std::string Pin;  // empty until approved
  };
  struct TCode {
    std::string Challenge;
    std::string Method;
    std::string RedirectUri;
    std::string Scope;
    bool Used = false;
  };

  Config FConfig;
  mutable std::mutex FMutex;
  std::map<std::string, TRequestToken> FRequestTokens;
  std::map<std::string, TCode> FCodes;
  std::map<std::string, std::string> FRefreshTokens;  // refresh token -> scope (active only)
  std::vector<std::string> FNonces;
  std::vector<std::string> FRefusals;
  std::vector<std::string> FCredentials;
  std::map<std::string, std::string> FLastAuthorizeQuery;
  std::string FLastBearer, FLastRefresh, FLastAccess1, FLastAccessSecret1;
  int FTokensIssued = 0;
  std::uint64_t FCounter = 0;
};

}  // namespace quillot2::test
