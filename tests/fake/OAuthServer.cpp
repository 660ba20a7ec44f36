/*
 * Plays the authorization side of the service for tests: the three-legged OAuth 1.0a flow with a
 * PIN, and the OAuth 2.0 code flow with PKCE and refresh tokens. Handlers registered on the fake
 * check each request and hand out generated secrets, and the Approve methods stand in for the user
 * between the two halves of a flow. A request token, code or refresh token issued in one step is
 * kept in a map, where the next step looks it up. One mutex guards this state; the public entry
 * points and handlers take it, while Refuse, NewSecret, CheckNonceAndTime and IssueV2Tokens expect
 * it to be held.
 */
#include "OAuthServer.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <sstream>

namespace quillot2::test {

namespace {

// Takes an unsigned char so that octets above 127 compare as such and fall outside the ranges.
// Used for encoding and for checking a verifier, which allow the same set.
bool Unreserved(unsigned char C) {
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '-' ||
         C == '.' || C == '_' || C == '~';
}

// Gives -1 for anything but a hex digit, which lets the decoder tell a real escape from a stray
// percent sign.
int HexValue(char C) {
  if (C >= '0' && C <= '9')
    return C - '0';
  if (C >= 'a' && C <= 'f')
    return C - 'a' + 10;
  if (C >= 'A' && C <= 'F')
    return C - 'A' + 10;
  return -1;
}

std::string Lower(std::string S) {
  for (char& C : S)
    if (C >= 'A' && C <= 'Z')
      C = static_cast<char>(C - 'A' + 'a');
  return S;
}

std::string Trim(const std::string& S) {
  std::size_t B = 0, E = S.size();
  while (B < E && (S[B] == ' ' || S[B] == '\t'))
    ++B;
  while (E > B && (S[E - 1] == ' ' || S[E - 1] == '\t'))
    --E;
  return S.substr(B, E - B);
}

std::string Base64(const unsigned char* Data, std::size_t Size) {
  // Four characters for each started group of three octets, plus one for the NUL that
  // EVP_EncodeBlock writes. A 20-octet HMAC-SHA1 takes 4 * 7 + 1 = 29; the call returns 28, and
  // the resize drops the NUL.
  std::string Out(4 * ((Size + 2) / 3) + 1, '\0');
  const int N =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(Out.data()), Data, static_cast<int>(Size));
  Out.resize(static_cast<std::size_t>(N));
  return Out;
}

std::string HmacSha1B64(const std::string& Key, const std::string& Data) {
  unsigned char Mac[EVP_MAX_MD_SIZE];
  unsigned int Len = 0;
  HMAC(EVP_sha1(), Key.data(), static_cast<int>(Key.size()),
       reinterpret_cast<const unsigned char*>(Data.data()), Data.size(), Mac, &Len);
  return Base64(Mac, Len);
}

// The base64url form without padding that PKCE compares: 32 digest octets give 44 Base64
// characters, one of them '=', so 43 remain.
std::string S256(const std::string& Verifier) {
  unsigned char Digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(Verifier.data()), Verifier.size(), Digest);
  std::string B = Base64(Digest, sizeof Digest);
  while (!B.empty() && B.back() == '=')
    B.pop_back();
  for (char& C : B) {
    if (C == '+')
      C = '-';
    if (C == '/')
      C = '_';
  }
  return B;
}

// Parameters of an "OAuth" Authorization header: name="value" entries split at commas.
bool ParseOAuthHeader(const std::string& Header,
                      std::vector<std::pair<std::string, std::string>>& Out) {
  if (Lower(Header.substr(0, 6)) != "oauth ")
    return false;
  // Six is the length of "oauth " with its space. Splitting at plain commas works because a comma
  // inside a value has to arrive as %2C.
  std::size_t Pos = 6;
  while (Pos < Header.size()) {
    std::size_t Comma = Header.find(',', Pos);
    if (Comma == std::string::npos)
      Comma = Header.size();
    const std::string Entry = Trim(Header.substr(Pos, Comma - Pos));
    Pos = Comma + 1;
    // Blank entries, as after a trailing comma, are skipped; an entry without '=' or without
    // quotes fails the whole header, though Out keeps what was parsed before it.
    if (Entry.empty())
      continue;
    const std::size_t Eq = Entry.find('=');
    if (Eq == std::string::npos)
      return false;
    std::string Value = Trim(Entry.substr(Eq + 1));
    // The size test comes first: a lone quote is both front and back, and size() - 2 would wrap
    // around below.
    if (Value.size() < 2 || Value.front() != '"' || Value.back() != '"')
      return false;
    Value = Value.substr(1, Value.size() - 2);
    // Decoding comes after splitting, so that an escaped comma, quote or '=' cannot be taken for a
    // separator. In this header '+' stands for itself, hence false.
    Out.emplace_back(OAuthPercentDecode(Trim(Entry.substr(0, Eq)), false),
                     OAuthPercentDecode(Value, false));
  }
  return true;
}

bool IsForm(const RawRequest& R) {
  // Matches only the start, so that a charset parameter after the media type does not matter.
  return Lower(R.Header("Content-Type")).rfind("application/x-www-form-urlencoded", 0) == 0;
}

// The first entry of a name wins. An absent name and an empty value both give "", so callers that
// must tell them apart pass Found.
std::string Get(const std::vector<std::pair<std::string, std::string>>& Members,
                const std::string& Name, bool* Found = nullptr) {
  for (const auto& [K, V] : Members) {
    if (K == Name) {
      if (Found)
        *Found = true;
      return V;
    }
  }
  if (Found)
    *Found = false;
  return {};
}

std::string QueryOf(const std::string& Url) {
  const std::size_t Q = Url.find('?');
  if (Q == std::string::npos)
    return {};
  std::size_t End = Url.find('#', Q);
  if (End == std::string::npos)
    End = Url.size();
  return Url.substr(Q + 1, End - Q - 1);
}

std::string PathOf(const std::string& Url) {
  std::size_t Start = Url.find("://");
  Start = Start == std::string::npos ? 0 : Url.find('/', Start + 3);
  if (Start == std::string::npos)
    return "/";
  const std::size_t End = Url.find_first_of("?#", Start);
  return Url.substr(Start, End == std::string::npos ? std::string::npos : End - Start);
}

bool ValidVerifier(const std::string& V) {
  // RFC 7636 section 4.1: 43 to 128 unreserved characters.
  if (V.size() < 43 || V.size() > 128)
    return false;
  return std::all_of(V.begin(), V.end(),
                     [](char C) { return Unreserved(static_cast<unsigned char>(C)); });
}

}  // namespace

// Opens the file-local transform to other files, so that they get the same challenge that the
// token endpoint computes.
std::string PkceS256(const std::string& Verifier) {
  return S256(Verifier);
}

std::string OAuthPercentEncode(const std::string& Text) {
  static const char* Hex = "0123456789ABCDEF";
  std::string Out;
  // Unsigned on purpose: the high half is used as an index, and a negative char would reach
  // outside Hex. Octet 0xE9 gives Hex[14] and Hex[9], thus "%E9".
  for (unsigned char C : Text) {
    if (Unreserved(C)) {
      Out.push_back(static_cast<char>(C));
    } else {
      Out.push_back('%');
      Out.push_back(Hex[C >> 4]);
      Out.push_back(Hex[C & 15]);
    }
  }
  return Out;
}

std::string OAuthPercentDecode(const std::string& Text, bool PlusIsSpace) {
  std::string Out;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    const char C = Text[I];
    // Two hex digits must follow, else the percent sign is copied as it stands: "%2B" gives 2 * 16
    // + 11 = 43, a '+', while "%4" and "%zz" stay unchanged.
    if (C == '%' && I + 2 < Text.size() + 0 && HexValue(Text[I + 1]) >= 0 &&
        HexValue(Text[I + 2]) >= 0) {
      Out.push_back(static_cast<char>(HexValue(Text[I + 1]) * 16 + HexValue(Text[I + 2])));
      I += 2;
    } else if (C == '+' && PlusIsSpace) {
      Out.push_back(' ');
    } else {
      Out.push_back(C);
    }
  }
  return Out;
}

std::vector<std::pair<std::string, std::string>> DecodeForm(const std::string& Text) {
  std::vector<std::pair<std::string, std::string>> Out;
  std::size_t Pos = 0;
  // Pos may equal the size after a trailing '&', where substr still gives an empty member; the
  // step past the last member then ends the loop. "a=1&&b" gives (a, 1) and (b, "").
  while (Pos <= Text.size() && !Text.empty()) {
    std::size_t Amp = Text.find('&', Pos);
    if (Amp == std::string::npos)
      Amp = Text.size();
    const std::string Member = Text.substr(Pos, Amp - Pos);
    if (!Member.empty()) {
      // Only the first '=' separates, so "a=b=c" is the name a with the value "b=c".
      const std::size_t Eq = Member.find('=');
      if (Eq == std::string::npos)
        Out.emplace_back(OAuthPercentDecode(Member, true), "");
      else
        Out.emplace_back(OAuthPercentDecode(Member.substr(0, Eq), true),
                         OAuthPercentDecode(Member.substr(Eq + 1), true));
    }
    Pos = Amp + 1;
  }
  return Out;
}

// Rebuilds the signature from the request as received and compares it with the one sent. Gives ""
// on a match, else the reason. Params receives the header's parameters before the comparison, so
// callers must look at the result before they rely on them.
std::string VerifyOAuth1Signature(const RawRequest& Request, const std::string& ConsumerSecret,
                                  const std::string& TokenSecret,
                                  std::map<std::string, std::string>* Params) {
  std::vector<std::pair<std::string, std::string>> HeaderParams;
  if (!ParseOAuthHeader(Request.Header("Authorization"), HeaderParams))
    return "no OAuth Authorization header";
  bool HasSignature = false;
  const std::string Signature = Get(HeaderParams, "oauth_signature", &HasSignature);
  if (!HasSignature)
    return "no oauth_signature";
  if (Get(HeaderParams, "oauth_signature_method") != "HMAC-SHA1")
    return "signature method is not HMAC-SHA1";
  bool HasVersion = false;
  // The version may be left out, but if it is there it has to be "1.0"; hence the presence flag.
  const std::string Version = Get(HeaderParams, "oauth_version", &HasVersion);
  if (HasVersion && Version != "1.0")
    return "oauth_version is not 1.0";

  // RFC 5849 section 3.4.1.3: every parameter but realm and oauth_signature, from the header,
  // the query and a form body, encoded and sorted by name, then by value.
  std::vector<std::pair<std::string, std::string>> All;
  for (const auto& P : HeaderParams) {
    if (P.first != "realm" && P.first != "oauth_signature")
      All.push_back(P);
    if (Params)
      (*Params)[P.first] = P.second;
  }
  // Query and form members are decoded here and encoded again below, so that different spellings
  // of one value, such as '+' and %20 for a space, sign alike.
  const std::size_t Q = Request.Target.find('?');
  if (Q != std::string::npos)
    for (const auto& P : DecodeForm(Request.Target.substr(Q + 1)))
      All.push_back(P);
  if (IsForm(Request))
    for (const auto& P : DecodeForm(Request.Body))
      All.push_back(P);
  std::vector<std::pair<std::string, std::string>> Encoded;
  for (const auto& [K, V] : All)
    Encoded.emplace_back(OAuthPercentEncode(K), OAuthPercentEncode(V));
  // Sorted after encoding, since the order is that of the encoded octets; comparing pairs puts
  // equal names in order of their values.
  std::sort(Encoded.begin(), Encoded.end());
  std::string Normalized;
  for (const auto& [K, V] : Encoded) {
    if (!Normalized.empty())
      Normalized += '&';
    Normalized += K + "=" + V;
  }

  // RFC 5849 section 3.4.1.2: scheme and host in lower case, the default port left out.
  std::string Host = Lower(Request.Header("Host"));
  // Only a final ":443" is cut: "localhost:443" becomes "localhost", while "localhost:8443" ends
  // in "8443" and keeps its port. The client has to sign the same host text.
  if (Host.size() > 4 && Host.compare(Host.size() - 4, 4, ":443") == 0)
    Host.resize(Host.size() - 4);
  std::string Method = Request.Method;
  for (char& C : Method)
    if (C >= 'a' && C <= 'z')
      C = static_cast<char>(C - 'a' + 'A');
  // The parameters are encoded a second time as one piece: b = "x y" is normalized to "b=x%20y"
  // and enters the base string as "b%3Dx%2520y". The scheme is fixed as https, whatever carries
  // the request.
  const std::string BaseString = Method + "&" +
                                 OAuthPercentEncode("https://" + Host + Request.Path) + "&" +
                                 OAuthPercentEncode(Normalized);
  // The '&' stays even when there is no token secret yet, as for a request token.
  const std::string Key =
      OAuthPercentEncode(ConsumerSecret) + "&" + OAuthPercentEncode(TokenSecret);
  if (HmacSha1B64(Key, BaseString) != Signature)
    return "signature does not match";
  return {};
}

// The handlers keep this object's address, so it must outlive any request that the fake still
// passes to them. The two configured secrets open the list of credentials, which grows with those
// handed out or accepted later.
OAuthServer::OAuthServer(FakeService& Fake, Config C) : FConfig(std::move(C)) {
  FCredentials = {FConfig.ConsumerSecret, FConfig.ClientSecret};
  Fake.On("/oauth/request_token", [this](const RawRequest& R) { return RequestToken(R); });
  Fake.On("/oauth/access_token", [this](const RawRequest& R) { return AccessToken(R); });
  Fake.On("/2/oauth2/token", [this](const RawRequest& R) { return Token_v2(R); });
}

// Builds prefix, running number and random filler up to Length: the first "rq" of 27 is "rq1" and
// 24 random characters. Length is a minimum, as a longer start is not cut. The result is listed in
// FCredentials at once, so callers need not add it.
std::string OAuthServer::NewSecret(const std::string& Prefix, int Length) {
  static const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 Rng{std::random_device{}()};
  // Both ends are included: 0 to 61 covers the 26 + 26 + 10 characters and leaves out the closing
  // NUL.
  std::uniform_int_distribution<int> Pick(0, 61);
  std::string S = Prefix + std::to_string(++FCounter);
  while (static_cast<int>(S.size()) < Length)
    S.push_back(Alphabet[Pick(Rng)]);
  FCredentials.push_back(S);
  return S;
}

// Keeps the exact reason for the test in FRefusals, while the client sees only Status and Body. A
// status other than 400 and 401 is labelled "Forbidden".
Answer OAuthServer::Refuse(int Status, const std::string& Reason, const std::string& Body) {
  FRefusals.push_back(Reason);
  Answer A = Answer::Json(Body, Status);
  A.Reason = Status == 401 ? "Unauthorized" : Status == 400 ? "Bad Request" : "Forbidden";
  return A;
}

std::string OAuthServer::CheckNonceAndTime(const std::map<std::string, std::string>& P) {
  const auto Nonce = P.find("oauth_nonce");
  if (Nonce == P.end() || Nonce->second.empty())
    return "no nonce";
  if (std::find(FNonces.begin(), FNonces.end(), Nonce->second) != FNonces.end())
    return "nonce used before";
  // The nonce is spent before the timestamp is looked at, so a request refused for its time cannot
  // be repeated with the same nonce. Callers check the signature first, and a badly signed request
  // spends none.
  FNonces.push_back(Nonce->second);
  const auto Stamp = P.find("oauth_timestamp");
  if (Stamp == P.end() || Stamp->second.empty() ||
      Stamp->second.find_first_not_of("0123456789") != std::string::npos)
    return "no timestamp";
  const std::int64_t Now = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  // Both directions count: with a window of 300, a stamp 300 seconds off passes and one 301
  // seconds off, early or late, is refused.
  const std::int64_t Diff = std::stoll(Stamp->second) - Now;
  if (Diff > FConfig.TimestampWindowS || -Diff > FConfig.TimestampWindowS)
    return "timestamp out of window";
  return {};
}

// Shared by the OAuth 1.0a handlers, so that the body does not tell the client which check failed.
static const char* kBadAuth1 =
    R"({"errors":[{"code":32,"message":"Could not authenticate you."}]})";

Answer OAuthServer::RequestToken(const RawRequest& R) {
  std::lock_guard<std::mutex> Lock(FMutex);
  std::map<std::string, std::string> P;
  // There is no token at this step, so the signing key has an empty token secret. Each later check
  // runs only while Why is empty, which keeps the first reason and leaves the nonce to the last.
  std::string Why = VerifyOAuth1Signature(R, FConfig.ConsumerSecret, "", &P);
  if (Why.empty() && P["oauth_consumer_key"] != FConfig.ConsumerKey)
    Why = "unknown consumer key";
  if (Why.empty() && P.count("oauth_token"))
    Why = "request token asked with a token";
  if (Why.empty() && P["oauth_callback"] != "oob")
    Why = "callback is not oob";
  if (Why.empty())
    Why = CheckNonceAndTime(P);
  if (!Why.empty())
    return Refuse(401, "request_token: " + Why, kBadAuth1);
  const std::string Token = NewSecret("rq", 27);
  const std::string Secret = NewSecret("rs", 32);
  // The empty PIN marks the token as not yet approved; AccessToken refuses it until ApprovePin
  // fills it in.
  FRequestTokens[Token] = {Secret, ""};
  return Answer::Form("oauth_token=" + Token + "&oauth_token_secret=" + Secret +
                      "&oauth_callback_confirmed=true");
}

// Stands for the user who approves the page. Gives the PIN, or "" for another page or an unknown
// token; only the unknown token is noted as a refusal. Approving again replaces the earlier PIN.
std::string OAuthServer::ApprovePin(const std::string& AuthorizeUrl) {
  std::lock_guard<std::mutex> Lock(FMutex);
  if (PathOf(AuthorizeUrl) != "/oauth/authorize")
    return {};
  const std::string Token = Get(DecodeForm(QueryOf(AuthorizeUrl)), "oauth_token");
  auto It = FRequestTokens.find(Token);
  if (It == FRequestTokens.end()) {
    FRefusals.push_back("authorize: unknown request token");
    return {};
  }
  // The PIN shown to the user: seven digits, new for every approval.
  thread_local std::mt19937 Rng{std::random_device{}()};
  std::uniform_int_distribution<int> Digit(0, 9);
  std::string Pin;
  for (int I = 0; I < 7; ++I)
    Pin.push_back(static_cast<char>('0' + Digit(Rng)));
  It->second.Pin = Pin;
  FCredentials.push_back(Pin);
  return Pin;
}

Answer OAuthServer::AccessToken(const RawRequest& R) {
  std::lock_guard<std::mutex> Lock(FMutex);
  std::vector<std::pair<std::string, std::string>> HeaderParams;
  // The token is read before the signature is checked because its secret is part of the signing
  // key. A malformed header is caught either by the failed lookup or by the verification, which
  // parses it again.
  ParseOAuthHeader(R.Header("Authorization"), HeaderParams);
  const std::string Token = Get(HeaderParams, "oauth_token");
  const auto It = FRequestTokens.find(Token);
  if (It == FRequestTokens.end())
    return Refuse(401, "access_token: unknown request token", kBadAuth1);
  std::map<std::string, std::string> P;
  std::string Why = VerifyOAuth1Signature(R, FConfig.ConsumerSecret, It->second.Secret, &P);
  if (Why.empty() && P["oauth_consumer_key"] != FConfig.ConsumerKey)
    Why = "unknown consumer key";
  if (Why.empty())
    Why = CheckNonceAndTime(P);
  if (!Why.empty())
    return Refuse(401, "access_token: " + Why, kBadAuth1);
  // The verifier may come in the form body or in the header; the body goes first. Both are covered
  // by the signature.
  std::string Verifier = IsForm(R) ? Get(DecodeForm(R.Body), "oauth_verifier") : "";
  if (Verifier.empty())
    Verifier = P["oauth_verifier"];
  // Without the test for an empty PIN, a missing verifier would match a token that nobody
  // approved. A wrong PIN leaves the request token in place for another try with a new nonce.
  if (It->second.Pin.empty() || Verifier != It->second.Pin)
    return Refuse(401, "access_token: wrong PIN",
                  "Error processing your OAuth request: Invalid oauth_verifier parameter");
  FRequestTokens.erase(It);  // a request token is good for one exchange
  // NewSecret has listed only the part after the dash, so the whole token is added to the
  // credentials as well.
  FLastAccess1 = "1234567-" + NewSecret("at", 32);
  FCredentials.push_back(FLastAccess1);
  FLastAccessSecret1 = NewSecret("as", 45);
  return Answer::Form("oauth_token=" + FLastAccess1 + "&oauth_token_secret=" + FLastAccessSecret1 +
                      "&user_id=1234567&screen_name=quillot_test");
}

// Stands for the user's consent in the OAuth 2.0 flow. Gives the redirect address with state and
// code, or "" after noting why it was refused.
std::string OAuthServer::ApproveCode(const std::string& AuthorizeUrl) {
  std::lock_guard<std::mutex> Lock(FMutex);
  const auto Q = DecodeForm(QueryOf(AuthorizeUrl));
  // Filled before the checks, so that a test can look at the query of a refused request too. The
  // first of repeated names is kept, as Get does.
  FLastAuthorizeQuery.clear();
  for (const auto& [K, V] : Q)
    if (!FLastAuthorizeQuery.count(K))
      FLastAuthorizeQuery[K] = V;
  auto Refused = [this](const std::string& Why) {
    FRefusals.push_back("authorize: " + Why);
    return std::string();
  };
  if (PathOf(AuthorizeUrl) != "/i/oauth2/authorize")
    return Refused("wrong page");
  if (Get(Q, "response_type") != "code")
    return Refused("response_type is not code");
  if (Get(Q, "client_id") != FConfig.ClientId)
    return Refused("unknown client_id");
  const std::string Redirect = Get(Q, "redirect_uri");
  if (Redirect != FConfig.RedirectUri)
    return Refused("redirect_uri is not the registered one");
  bool HasState = false, HasChallenge = false, HasMethod = false;
  const std::string State = Get(Q, "state", &HasState);
  const std::string Challenge = Get(Q, "code_challenge", &HasChallenge);
  std::string Method = Get(Q, "code_challenge_method", &HasMethod);
  if (!HasState || State.empty())
    return Refused("no state");
  if (!HasChallenge || Challenge.empty())
    return Refused("no code_challenge");
  if (!HasMethod)
    Method = "plain";  // RFC 7636 section 4.3
  if (Method != "plain" && Method != "S256")
    return Refused("unknown code_challenge_method");
  const std::string Code = NewSecret("cd", 40);
  // The challenge, its method, the redirect address and the scope are bound to the code, because
  // the token request is later judged against them. The last member says that the code is unused.
  FCodes[Code] = {Challenge, Method, Redirect, Get(Q, "scope"), false};
  // The redirect address may already have a query, in which case '&' continues it. The state goes
  // back encoded, so that decoding gives the client its own value.
  return Redirect + (Redirect.find('?') == std::string::npos ? "?" : "&") +
         "state=" + OAuthPercentEncode(State) + "&code=" + OAuthPercentEncode(Code);
}

// Issues a bearer token and, if the scope allows it, a refresh token. Json receives the answer
// body; the return value is the refresh token or "".
std::string OAuthServer::IssueV2Tokens(const std::string& Asked, std::string& Json) {
  // Asked as it stands, unless some of it is withheld.
  std::string Scope = Asked;
  if (!FConfig.Withheld.empty()) {
    std::istringstream In(Asked);
    Scope.clear();
    for (std::string Word; In >> Word;)
      if ((" " + FConfig.Withheld + " ").find(" " + Word + " ") == std::string::npos)
        Scope += (Scope.empty() ? "" : " ") + Word;
  }
  FLastBearer = NewSecret("bt", 48);
  Json = R"({"token_type":"bearer","expires_in":7200,"access_token":")" + FLastBearer +
         R"(","scope":")" + Scope + "\"";
  // Only an authorization with offline.access is given a refresh token.
  std::string Refresh;
  if (Scope.find("offline.access") != std::string::npos) {
    Refresh = NewSecret("rt", 48);
    // The narrowed scope is stored, not the one asked for, so a refresh cannot bring back what was
    // withheld.
    FRefreshTokens[Refresh] = Scope;
    FLastRefresh = Refresh;
    Json += R"(,"refresh_token":")" + Refresh + "\"";
  }
  Json += "}";
  ++FTokensIssued;
  return Refresh;
}

Answer OAuthServer::Token_v2(const RawRequest& R) {
  std::lock_guard<std::mutex> Lock(FMutex);
  static const char* kBadClient =
      R"({"error":"unauthorized_client","error_description":"Missing valid authorization header"})";
  static const char* kBadRequest =
      R"({"error":"invalid_request","error_description":"Value passed for the token was invalid."})";
  if (!IsForm(R))
    return Refuse(400, "token: body is not a form", kBadRequest);
  // The client is authenticated before the grant is looked at, so a request refused here uses up
  // no code and no refresh token.
  const std::string Why = CheckClientAuthentication(R, FConfig.ClientId, FConfig.ClientSecret);
  if (!Why.empty())
    return Refuse(401, "token: " + Why, kBadClient);
  const auto Body = DecodeForm(R.Body);
  if (Get(Body, "client_id") != FConfig.ClientId)
    return Refuse(400, "token: client_id differs", kBadRequest);
  const std::string Grant = Get(Body, "grant_type");
  std::string Json;
  if (Grant == "authorization_code") {
    const std::string Verifier = Get(Body, "code_verifier");
    // Listed before the code is checked, so the verifier of a refused exchange is among the
    // credentials too.
    FCredentials.push_back(Verifier);
    auto It = FCodes.find(Get(Body, "code"));
    if (It == FCodes.end() || It->second.Used)
      return Refuse(400, "token: unknown or used code", kBadRequest);
    // Set before the remaining checks: a wrong redirect_uri or verifier spends the code, and the
    // client has to start a new authorization. The entry stays in the map and is refused by its
    // flag.
    It->second.Used = true;  // a code is good for one attempt
    if (Get(Body, "redirect_uri") != It->second.RedirectUri)
      return Refuse(400, "token: redirect_uri differs", kBadRequest);
    if (!ValidVerifier(Verifier))
      return Refuse(400, "token: malformed code_verifier", kBadRequest);
    // With "plain" the verifier itself is the challenge; with "S256" its transformed digest is.
    const std::string Expected = It->second.Method == "S256" ? S256(Verifier) : Verifier;
    if (Expected != It->second.Challenge)
      return Refuse(400, "token: code_verifier does not match the challenge", kBadRequest);
    IssueV2Tokens(It->second.Scope, Json);
  } else if (Grant == "refresh_token") {
    auto It = FRefreshTokens.find(Get(Body, "refresh_token"));
    if (It == FRefreshTokens.end())
      return Refuse(400, "token: unknown refresh token", kBadRequest);
    // Copied because the erase below ends the life of the map entry. The old token is gone before
    // the new one is made, so using it twice is refused.
    const std::string Scope = It->second;
    FRefreshTokens.erase(It);  // refresh tokens rotate
    IssueV2Tokens(Scope, Json);
  } else {
    return Refuse(400, "token: unsupported grant_type", kBadRequest);
  }
  return Answer::Json(Json);
}

// Lets a browser or HTTP client do the approving over the fake instead of a direct call. The
// handlers must not hold FMutex, since ApprovePin, ApproveCode and Refusals lock it themselves.
void OAuthServer::ServeAuthorizePages(FakeService& Fake) {
  auto Page = [](int Status, const std::string& Text) {
    Answer A;
    A.Status = Status;
    A.Reason = Status == 200 ? "OK" : "Bad Request";
    A.Headers.emplace_back("Content-Type", "text/html; charset=utf-8");
    A.Body = "<!DOCTYPE html><html><body><p>" + Text + "</p></body></html>\n";
    return A;
  };
  Fake.On("/oauth/authorize", [this, Page](const RawRequest& R) {
    const std::string Pin = R.Method == "GET" ? ApprovePin(R.Target) : std::string();
    return Pin.empty() ? Page(400, "Unknown request token") : Page(200, "PIN: " + Pin);
  });
  Fake.On("/i/oauth2/authorize", [this, Page](const RawRequest& R) {
    if (R.Method != "GET")
      return Page(400, "Only GET");
    const std::string Location = ApproveCode(R.Target);
    // An empty result means that ApproveCode has just noted a reason, so the list has a last
    // element to show.
    return Location.empty() ? Page(400, "Refused: " + Refusals().back())
                            : Answer::Redirect(Location);
  });
}

// Seeds a refresh token that this server did not issue, such as one a client has stored. It is
// good for one refresh, and a successor follows only if Scope has offline.access and that is not
// withheld.
void OAuthServer::AcceptRefreshToken(const std::string& Token, const std::string& Scope) {
  std::lock_guard<std::mutex> Lock(FMutex);
  FRefreshTokens[Token] = Scope;
  FCredentials.push_back(Token);
}

// This and the getters below return copies made under the lock, so a test can read them while the
// fake's threads go on serving.
std::vector<std::string> OAuthServer::Refusals() const {
  std::lock_guard<std::mutex> Lock(FMutex);
  return FRefusals;
}
std::vector<std::string> OAuthServer::Credentials() const {
  std::lock_guard<std::mutex> Lock(FMutex);
  return FCredentials;
}
std::map<std::string, std::string> OAuthServer::LastAuthorizeQuery() const {
  std::lock_guard<std::mutex> Lock(FMutex);
  return FLastAuthorizeQuery;
}
std::string OAuthServer::LastBearerToken() const {
  std::lock_guard<std::mutex> Lock(FMutex);
  return FLastBearer;
}
// Keeps the last refresh token issued, even if a later grant gave none or the token has since been
// used. Tokens seeded through AcceptRefreshToken do not appear here.
std::string OAuthServer::LastRefreshToken() const {
  std::lock_guard<std::mutex> Lock(FMutex);
  return FLastRefresh;
}
// Stays empty until an exchange with the right PIN succeeds; the secret below is set in the same
// step.
std::string OAuthServer::LastAccessToken_v1() const {
  std::lock_guard<std::mutex> Lock(FMutex);
  return FLastAccess1;
}
std::string OAuthServer::LastAccessTokenSecret_v1() const {
  std::lock_guard<std::mutex> Lock(FMutex);
  return FLastAccessSecret1;
}
// Counts the OAuth 2.0 grants, by code or by refresh; the OAuth 1.0a exchange does not add to it.
int OAuthServer::TokensIssued() const {
  std::lock_guard<std::mutex> Lock(FMutex);
  return FTokensIssued;
}

}  // namespace quillot2::test
