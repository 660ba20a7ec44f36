#include "AccountServer.h"

#include <algorithm>
#include <cstdint>
#include <map>

namespace quillot2::test {

namespace {

// Strict RFC 4648 Base64 decoding; false for anything else.
bool Base64Decode(const std::string& In, std::string& Out) {
  static const std::string Alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (In.size() % 4 != 0)
    return false;
  Out.clear();
  std::uint32_t Bits = 0;
  int Count = 0, Fill = 0;
  for (std::size_t I = 0; I < In.size(); ++I) {
    const char C = In[I];
    if (C == '=') {
      if (I + 2 < In.size())
        return false;
      ++Fill;
      Bits <<= 6;
    } else {
      if (Fill)
        return false;
      const std::size_t V = Alphabet.find(C);
      if (V == std::string::npos)
        return false;
      Bits = (Bits << 6) | static_cast<std::uint32_t>(V);
    }
    if (++Count == 4) {
      Out.push_back(static_cast<char>((Bits >> 16) & 0xFF));
      if (Fill < 2)
        Out.push_back(static_cast<char>((Bits >> 8) & 0xFF));
      if (Fill < 1)
        Out.push_back(static_cast<char>(Bits & 0xFF));
      Bits = 0;
      Count = 0;
    }
  }
  return true;
}

std::string FormMember(const std::string& Body, const std::string& Name, bool* Found = nullptr) {
  for (const auto& [K, V] : DecodeForm(Body))
    if (K == Name) {
      if (Found)
        *Found = true;
      return V;
    }
  if (Found)
    *Found = false;
  return {};
}

}  // namespace

std::string CheckClientAuthentication(const RawRequest& R, const std::string& ClientId,
                                      const std::string& ClientSecret) {
  const std::string Auth = R.Header("Authorization");
  if (ClientSecret.empty()) {
    // A public client names itself in the body; that is all it has.
    if (R.HasHeader("Authorization"))
      return "a public client sent an Authorization header";
    return FormMember(R.Body, "client_id") == ClientId ? "" : "client_id missing or unknown";
  }
  std::string Decoded;
  if (Auth.rfind("Basic ", 0) != 0 || !Base64Decode(Auth.substr(6), Decoded) ||
      Decoded != ClientId + ":" + ClientSecret)
    return "Basic authentication failed";
  return {};
}

AccountServer::AccountServer(FakeService& Fake, const OAuthServer& OAuth) : FOAuth(OAuth) {
  Fake.On("/2/users/me", [this](const RawRequest& R) { return Me(R); });
  Fake.On("/2/oauth2/revoke", [this](const RawRequest& R) { return Revoke(R); });
}

void AccountServer::AcceptBearer(const std::string& Bearer) {
  std::lock_guard<std::mutex> Lock(FMutex);
  FBearers.insert(Bearer);
}

void AccountServer::AcceptAccessToken_v1(const std::string& Token, const std::string& Secret) {
  std::lock_guard<std::mutex> Lock(FMutex);
  FPairs_v1.emplace_back(Token, Secret);
}

void AccountServer::FailRevocations(int Status) {
  std::lock_guard<std::mutex> Lock(FMutex);
  FFailRevocations = Status;
}

std::vector<std::pair<std::string, std::string>> AccountServer::Revoked() const {
  std::lock_guard<std::mutex> Lock(FMutex);
  return FRevoked;
}

std::vector<std::string> AccountServer::Refusals() const {
  std::lock_guard<std::mutex> Lock(FMutex);
  return FRefusals;
}

Answer AccountServer::Refuse(int Status, const std::string& Reason) {
  FRefusals.push_back(Reason);
  // The shapes of the service's answers: API 2.0 problems, the token endpoints' errors.
  return Answer::Json(Status == 401
                          ? R"({"title":"Unauthorized","type":"about:blank","status":401,)"
                            R"("detail":"Unauthorized"})"
                          : R"({"error":"invalid_request","error_description":")" + Reason + "\"}",
                      Status);
}

void AccountServer::SubscriptionType(const std::string& Type) {
  std::lock_guard<std::mutex> Lock(FMutex);
  FSubscription = Type;
}

Answer AccountServer::Me(const RawRequest& R) {
  std::lock_guard<std::mutex> Lock(FMutex);
  if (R.Method != "GET")
    return Refuse(405, "users/me: not a GET");
  const std::string Auth = R.Header("Authorization");
  if (Auth.rfind("Bearer ", 0) == 0) {
    const std::string Bearer = Auth.substr(7);
    const bool Known =
        !Bearer.empty() && (FBearers.count(Bearer) || Bearer == FOAuth.LastBearerToken());
    const bool Revoked = std::any_of(FRevoked.begin(), FRevoked.end(),
                                     [&](const auto& T) { return T.first == Bearer; });
    if (!Known || Revoked)
      return Refuse(401, Bearer.empty() ? "users/me: empty bearer" : "users/me: unknown bearer");
  } else {
    // OAuth 1.0a user context: the token names its secret, which must have signed the request.
    std::map<std::string, std::string> Params;
    VerifyOAuth1Signature(R, "", "", &Params);
    const std::string Token = Params["oauth_token"];
    if (Token.empty())
      return Refuse(401, "users/me: no credential");
    std::vector<std::pair<std::string, std::string>> Pairs = FPairs_v1;
    Pairs.emplace_back(FOAuth.LastAccessToken_v1(), FOAuth.LastAccessTokenSecret_v1());
    const auto Pair =
        std::find_if(Pairs.begin(), Pairs.end(), [&](const auto& P) { return P.first == Token; });
    if (Params["oauth_consumer_key"] != FOAuth.Settings().ConsumerKey || Pair == Pairs.end())
      return Refuse(401, "users/me: unknown consumer key or access token");
    const std::string Why =
        VerifyOAuth1Signature(R, FOAuth.Settings().ConsumerSecret, Pair->second);
    if (!Why.empty())
      return Refuse(401, "users/me: " + Why);
  }
  // user.fields: only the fields the description lists; the subscription type when asked.
  const std::size_t Query = R.Target.find('?');
  const std::string Fields =
      Query == std::string::npos ? std::string() : R.Target.substr(Query + 1);
  if (!Fields.empty() && Fields != "user.fields=subscription_type")
    return Refuse(400, "users/me: query " + Fields);
  return Answer::Json(
      std::string(R"({"data":{"id":")") + kUserId + R"(","name":"Quillot Tester","username":")" +
      kUsername + "\"" +
      (Fields.empty() ? std::string() : R"(,"subscription_type":")" + FSubscription + "\"") + "}}");
}

Answer AccountServer::Revoke(const RawRequest& R) {
  std::lock_guard<std::mutex> Lock(FMutex);
  if (R.Method != "POST" ||
      R.Header("Content-Type").rfind("application/x-www-form-urlencoded", 0) != 0)
    return Refuse(400, "revoke: not a form post");
  const auto& S = FOAuth.Settings();
  const std::string Why = CheckClientAuthentication(R, S.ClientId, S.ClientSecret);
  if (!Why.empty())
    return Refuse(401, "revoke: " + Why);
  const std::string Token = FormMember(R.Body, "token");
  const std::string Hint = FormMember(R.Body, "token_type_hint");
  if (Token.empty())
    return Refuse(400, "revoke: no token");
  if (Hint != "access_token" && Hint != "refresh_token")
    return Refuse(400, "revoke: unknown token_type_hint");
  if (FFailRevocations != 0)
    return Refuse(FFailRevocations, "revoke: the service failed");
  FRevoked.emplace_back(Token, Hint);
  return Answer::Json(R"({"revoked":true})");
}

}  // namespace quillot2::test
