#include "TweetServer.h"

#include <map>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "OAuthServer.h"

namespace quillot2::test {

namespace {

std::string Quoted(const std::string& Text) {
  rapidjson::StringBuffer Buffer;
  rapidjson::Writer<rapidjson::StringBuffer> W(Buffer);
  W.String(Text.c_str(), static_cast<rapidjson::SizeType>(Text.size()));
  return Buffer.GetString();
}

bool Digits(const std::string& S) {
  if (S.empty() || S.size() > 19)
    return false;
  for (char C : S)
    if (C < '0' || C > '9')
      return false;
  return true;
}

}  // namespace

std::string CheckUserContext(const RawRequest& R, const UserContextKeys& Keys,
                             std::string* SignedWith) {
  if (R.HeaderCount("Authorization") != 1)
    return "Authorization headers: " + std::to_string(R.HeaderCount("Authorization"));
  const std::string Auth = R.Header("Authorization");
  if (Auth.rfind("Bearer", 0) == 0) {
    if (SignedWith)
      *SignedWith = "OAuth 2.0";
    const std::string Token = Auth.size() > 7 ? Auth.substr(7) : std::string();
    if (Token.empty())
      return "empty bearer token";
    if (Keys.Bearer.empty() || Token != Keys.Bearer)
      return "unknown bearer token";
    return {};
  }
  if (Auth.rfind("OAuth ", 0) == 0) {
    if (SignedWith)
      *SignedWith = "OAuth 1.0a";
    if (Keys.Token.empty() || Keys.ConsumerKey.empty())
      return "no OAuth 1.0a user is known";
    std::map<std::string, std::string> P;
    const std::string Why = VerifyOAuth1Signature(R, Keys.ConsumerSecret, Keys.TokenSecret, &P);
    if (!Why.empty())
      return "OAuth 1.0a: " + Why;
    if (P["oauth_consumer_key"] != Keys.ConsumerKey)
      return "OAuth 1.0a: unknown consumer key";
    if (P["oauth_token"] != Keys.Token)
      return "OAuth 1.0a: unknown access token";
    if (P["oauth_nonce"].empty() || P["oauth_timestamp"].empty())
      return "OAuth 1.0a: no nonce or timestamp";
    return {};
  }
  return "no credentials: " + Auth.substr(0, 16);
}

Answer Problem(int Status, const std::string& Title, const std::string& Detail) {
  return Answer::Json("{\"detail\":" + Quoted(Detail) + ",\"type\":\"about:blank\",\"title\":" +
                          Quoted(Title) + ",\"status\":" + std::to_string(Status) + "}",
                      Status);
}

Answer DuplicateTweet() {
  return Problem(403, "Forbidden", kDuplicateDetail);
}

TweetServer::TweetServer(FakeService& Fake, std::function<UserContextKeys()> Keys)
    : FKeys(std::move(Keys)) {
  Fake.On("/2/tweets", [this](const RawRequest& R) { return Post(R); });
}

std::vector<TweetServer::Tweet> TweetServer::Tweets() const {
  std::lock_guard<std::mutex> L(FMutex);
  return FTweets;
}

std::vector<std::string> TweetServer::Refusals() const {
  std::lock_guard<std::mutex> L(FMutex);
  return FRefusals;
}

Answer TweetServer::Refuse(const std::string& Why, Answer A) {
  FRefusals.push_back(Why);
  return A;
}

Answer TweetServer::Post(const RawRequest& R) {
  std::lock_guard<std::mutex> L(FMutex);
  if (R.Method != "POST")
    return Refuse("method " + R.Method, Problem(405, "Method Not Allowed", "POST only"));
  Tweet T;
  if (const std::string Why = CheckUserContext(R, FKeys(), &T.SignedWith); !Why.empty())
    return Refuse(Why, Problem(401, "Unauthorized", "Unauthorized"));
  // CreatePostsRequest: "text", and "media" with one to four "media_ids" of digits.
  static const char* kInvalid = "One or more parameters to your request was invalid.";
  rapidjson::Document Doc;
  Doc.Parse(R.Body.c_str(), R.Body.size());
  if (R.Header("Content-Type").rfind("application/json", 0) != 0 || Doc.HasParseError() ||
      !Doc.IsObject() || !Doc.HasMember("text") || !Doc["text"].IsString())
    return Refuse("tweet body " + R.Body, Problem(400, "Invalid Request", kInvalid));
  T.Text = Doc["text"].GetString();
  if (Doc.HasMember("media")) {
    const auto& Media = Doc["media"];
    if (!Media.IsObject() || !Media.HasMember("media_ids") || !Media["media_ids"].IsArray() ||
        Media["media_ids"].Empty() || Media["media_ids"].Size() > 4)
      return Refuse("media " + R.Body, Problem(400, "Invalid Request", kInvalid));
    for (const auto& Id : Media["media_ids"].GetArray()) {
      if (!Id.IsString() || !Digits(Id.GetString()))
        return Refuse("media id " + R.Body, Problem(400, "Invalid Request", kInvalid));
      T.MediaIds.push_back(Id.GetString());
    }
  }
  for (const Tweet& Earlier : FTweets)
    if (Earlier.Text == T.Text)
      return Refuse("duplicate " + T.Text, DuplicateTweet());
  T.Id = std::to_string(FNextId++);
  FTweets.push_back(T);
  return Answer::Json("{\"data\":{\"id\":\"" + T.Id + "\",\"text\":" + Quoted(T.Text) + "}}", 201);
}

}  // namespace quillot2::test
