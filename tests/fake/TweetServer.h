// The tweets endpoint of the loopback fake, and the user-context check it shares with the media
// endpoints: a request to API 2.0 on a user's behalf carries either the OAuth 2.0 bearer token or
// an OAuth 1.0a signature of the access token pair (HMAC-SHA1 over the method, the URL and the
// query's parameters; a JSON or multipart body adds none), never an empty credential. Refusals
// come in the service's problem shapes.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "FakeService.h"

namespace quillot2::test {

// The credentials the fake takes; an empty one is taken from nobody.
struct UserContextKeys {
  std::string Bearer;
  std::string ConsumerKey, ConsumerSecret;
  std::string Token, TokenSecret;
};

// "" when R carries one of the accepted credentials, else why not. SignedWith receives "OAuth 2.0"
// or "OAuth 1.0a" for what the request carried.
std::string CheckUserContext(const RawRequest& R, const UserContextKeys& Keys,
                             std::string* SignedWith = nullptr);

// An API 2.0 problem answer: {"detail":...,"type":"about:blank","title":...,"status":...}.
Answer Problem(int Status, const std::string& Title, const std::string& Detail);
// The service's answer to a tweet whose text repeats a recent one.
Answer DuplicateTweet();
inline constexpr const char* kDuplicateDetail =
    "You are not allowed to create a Tweet with duplicate content.";

class TweetServer {
 public:
  // Keys is asked at each request (a test's tokens may rotate meanwhile).
  TweetServer(FakeService& Fake, std::function<UserContextKeys()> Keys);
  // Takes the lock that the fake's threads held when they last changed what it keeps, so that
  // a test that ends after its requests were answered sees their last changes.
  ~TweetServer() { const std::lock_guard<std::mutex> L(FMutex); }
  TweetServer(const TweetServer&) = delete;
  TweetServer& operator=(const TweetServer&) = delete;

  struct Tweet {
    std::string Id;
    std::string Text;
    std::vector<std::string> MediaIds;
    std::string SignedWith;
  };
  std::vector<Tweet> Tweets() const;
  std::vector<std::string> Refusals() const;

 private:
  Answer Post(const RawRequest& R);
  Answer Refuse(const std::string& Why, Answer A);

  std::function<UserContextKeys()> FKeys;
  mutable std::mutex FMutex;
  std::vector<Tweet> FTweets;
  std::vector<std::string> FRefusals;
  unsigned long long FNextId = 1445880548472328192ull;
};

}  // namespace quillot2::test
