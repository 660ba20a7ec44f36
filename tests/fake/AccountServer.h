// The account side of the loopback fake: "which account" (GET /2/users/me) and the revocation
// of OAuth 2.0 tokens (POST /2/oauth2/revoke), each checking what the service checks: a users/me
// request carries a bearer the service issued and did not revoke, or a valid OAuth 1.0a signature
// of an access token pair it issued, never an empty credential; a revocation carries the client
// authentication of its client type (CheckClientAuthentication) and a token with its hint.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "FakeService.h"
#include "OAuthServer.h"

namespace quillot2::test {

class AccountServer {
 public:
  // The account the fake's tokens belong to.
  static constexpr const char* kUsername = "quillot_tester";
  static constexpr const char* kUserId = "1449263912399126528";

  // Installs the two handlers on Fake. OAuth: the server whose keys and issued tokens count (the
  // last bearer and the last access token pair it issued are taken, besides those accepted
  // below). Both must outlive this object's use by Fake.
  AccountServer(FakeService& Fake, const OAuthServer& OAuth);
  // Takes the lock that the fake's threads held when they last changed what it keeps, so that
  // a test that ends after its requests were answered sees their last changes.
  ~AccountServer() { const std::lock_guard<std::mutex> L(FMutex); }
  AccountServer(const AccountServer&) = delete;
  AccountServer& operator=(const AccountServer&) = delete;

  // Tokens the service knows without the fake having issued them (the tests' token files).
  void AcceptBearer(const std::string& Bearer);
  void AcceptAccessToken_v1(const std::string& Token, const std::string& Secret);
  // From now on every revocation is answered with this status and an error body (0: none).
  void FailRevocations(int Status);
  // The subscription_type answered when user.fields asks for it ("None" unless set).
  void SubscriptionType(const std::string& Type);

  // The revocations the service took, as (token, token_type_hint), in order.
  std::vector<std::pair<std::string, std::string>> Revoked() const;
  // Why requests were refused, in order.
  std::vector<std::string> Refusals() const;

 private:
  Answer Me(const RawRequest& R);
  Answer Revoke(const RawRequest& R);
  Answer Refuse(int Status, const std::string& Reason);

  const OAuthServer& FOAuth;
  mutable std::mutex FMutex;
  std::set<std::string> FBearers;
  std::vector<std::pair<std::string, std::string>> FPairs_v1;
  std::vector<std::pair<std::string, std::string>> FRevoked;
  std::vector<std::string> FRefusals;
  int FFailRevocations = 0;
  std::string FSubscription = "None";
};

}  // namespace quillot2::test
