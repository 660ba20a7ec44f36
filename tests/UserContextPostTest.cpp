// Which credentials a post's requests carry, against the loopback fake's tweets and media
// endpoints, which check them as the service does (tests/fake/TweetServer.h): the bearer token,
// or OAuth 1.0a user context on API 2.0 for a user signed in with API 1.1; never an empty one.
// Also the refresh before a post: new tokens reach the host before the upload starts, and a
// refused refresh fails the post and never hands back emptied keys.
#include <atomic>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeService.h"
#include "MediaServer.h"
#include "OAuthServer.h"
#include "PostChecks.h"
#include "TestAccess.h"
#include "TweetServer.h"

namespace quillot2::test {
namespace {

using namespace std::string_literals;

const char* const kBase = "/2/media/upload";
const char* const kTokenPath = "/2/oauth2/token";
const char* const kApi11Upload = "/1.1/media/upload.json";
const char* const kNoMediaWrite = "tweet.read tweet.write users.read offline.access";
const char* const kWithMediaWrite = "tweet.read tweet.write users.read offline.access media.write";

std::string ImageOctets(const std::string& Magic, std::size_t Size) {
  std::string O = Magic;
  for (std::size_t I = O.size(); I < Size; ++I)
    O += static_cast<char>((I * 2654435761u) >> 11);
  return O;
}

class UserContextTest : public PostFixture {
 protected:
  void SetUp() override {
    PostFixture::SetUp();
    Client->v2_Scopes = kNoMediaWrite;
    Client->SetJsonEvent_v2([this](const std::string& Json) {
      Events.push_back("json:" + Json);
      JsonHanded = true;
    });
    Client->AuthStateChanged([this](TAuthState S, TAPIVersion V) {
      Events.push_back("state:" + std::to_string(int(S)) + "," + std::to_string(int(V)));
    });
    Media.CheckCredentials([this](const RawRequest& R) {
      // What the host had been handed when the upload reached the service.
      if (JsonHanded.load())
        JsonBeforeUpload = true;
      return CheckUserContext(R, Keys());
    });
    Fake.On(kApi11Upload, [this](const RawRequest& R) {
      if (!VerifyOAuth1Signature(R, kConsumerSecret, kTokenSecret).empty())
        return Problem(401, "Unauthorized", "Unauthorized");
      return Answer::Json(R"({"media_id_string":"710511363345354753"})");
    });
  }

  UserContextKeys Keys() const {
    return {Bearer, kConsumerKey, kConsumerSecret, kToken, kTokenSecret};
  }

  std::string WriteFile(const std::string& Name, const std::string& Octets) {
    const std::string Path = Work.Path() + "/" + Name;
    std::ofstream(Path, std::ios::binary) << Octets;
    return Path;
  }

  // Posts and waits for the result; gives it.
  std::string Post(const std::string& Text, const std::string& FileName) {
    bool Delivered = false;
    std::string Result;
    Client->PostTweet(Text, FileName, [&](const std::string& R) {
      Result = R;
      Delivered = true;
      Events.push_back("result");
    });
    EXPECT_TRUE(Main.PumpUntil([&] { return Delivered && !Client->Busy(); }));
    return Result;
  }

  // "POST /2/media/upload/initialize OAuth" for each request: method, path and the scheme of
  // its Authorization header.
  std::vector<std::string> Wire() {
    std::vector<std::string> W;
    for (const auto& R : Fake.Requests()) {
      const std::string A = R.Header("Authorization");
      W.push_back(R.Method + " " + R.Path + " " + A.substr(0, A.find(' ')));
    }
    return W;
  }

  std::string Bearer = kBearer;
  std::vector<std::string> Events;  // on the main thread only
  std::atomic<bool> JsonHanded{false};
  std::atomic<bool> JsonBeforeUpload{false};
  TweetServer Tweets{Fake, [this] { return Keys(); }};
  MediaServer Media{Fake, kBearer};
};

// --- which credentials -------------------------------------------------------------------------

struct CredentialCase {
  std::string Label;
  bool V1, V2;
  const char* Scopes;
  enum { NoImage, Png, LargeGif } Image;
  bool UseApi11Upload;
  std::vector<std::string> Wire;
};
void PrintTo(const CredentialCase& C, std::ostream* Os) {
  *Os << C.Label;
}

class CredentialTest : public UserContextTest,
                       public ::testing::WithParamInterface<CredentialCase> {};

TEST_P(CredentialTest, EachRequestCarriesTheCredentialsThePostMayUse) {
  const CredentialCase& C = GetParam();
  Client->v1_AuthState = C.V1 ? osAuthorized : osNoneAuthorized;
  Client->v2_AuthState = C.V2 ? osAuthorized : osNoneAuthorized;
  Client->v2_Scopes = C.Scopes;
  Client->UseApi11Upload = C.UseApi11Upload;
  std::string File;
  if (C.Image == CredentialCase::Png)
    File = WriteFile("p.png", ImageOctets("\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, 900));
  else if (C.Image == CredentialCase::LargeGif)
    File = WriteFile("a.gif", ImageOctets("GIF89a\x01\0\x01\0\x80\0\0"s, (5u << 20) + 10));

  const std::string Result = Post("hello " + C.Label, File);

  EXPECT_EQ(Wire(), C.Wire);
  EXPECT_EQ(Tweets.Refusals(), std::vector<std::string>{});
  EXPECT_EQ(Media.Refusals(), std::vector<std::string>{});
  ASSERT_EQ(Tweets.Tweets().size(), 1u);
  EXPECT_EQ(Tweets.Tweets()[0].MediaIds.size(), File.empty() ? 0u : 1u);
  EXPECT_NE(Result.find(Tweets.Tweets()[0].Id), std::string::npos) << Result;
  EXPECT_FALSE(Work.Exists("HttpError.log")) << Work.Read("HttpError.log");
}

const std::vector<std::string> kOneShot11 = {"POST /2/media/upload OAuth", "POST /2/tweets OAuth"};

INSTANTIATE_TEST_SUITE_P(
    Table, CredentialTest,
    ::testing::Values(
        CredentialCase{"Api11OnlyText",
                       true,
                       false,
                       "",
                       CredentialCase::NoImage,
                       false,
                       {"POST /2/tweets OAuth"}},
        CredentialCase{"Api11OnlyImage", true, false, "", CredentialCase::Png, false, kOneShot11},
        CredentialCase{
            "Api11OnlyChunked",
            true,
            false,
            "",
            CredentialCase::LargeGif,
            false,
            {"POST /2/media/upload/initialize OAuth",
             "POST /2/media/upload/1880028106020515840/append OAuth",
             "POST /2/media/upload/1880028106020515840/append OAuth",
             "POST /2/media/upload/1880028106020515840/finalize OAuth", "POST /2/tweets OAuth"}},
        CredentialCase{"BearerWithoutMediaWriteAndApi11",
                       true,
                       true,
                       kNoMediaWrite,
                       CredentialCase::Png,
                       false,
                       {"POST /2/media/upload OAuth", "POST /2/tweets Bearer"}},
        CredentialCase{"BearerWithMediaWrite",
                       true,
                       true,
                       kWithMediaWrite,
                       CredentialCase::Png,
                       false,
                       {"POST /2/media/upload Bearer", "POST /2/tweets Bearer"}},
        CredentialCase{"BearerText",
                       false,
                       true,
                       kNoMediaWrite,
                       CredentialCase::NoImage,
                       false,
                       {"POST /2/tweets Bearer"}},
        CredentialCase{"Api11UploadAskedFor",
                       true,
                       false,
                       "",
                       CredentialCase::Png,
                       true,
                       {"POST /1.1/media/upload.json OAuth", "POST /2/tweets OAuth"}},
        CredentialCase{"Api11UploadAskedForWithBearer",
                       true,
                       true,
                       kNoMediaWrite,
                       CredentialCase::Png,
                       true,
                       {"POST /1.1/media/upload.json OAuth", "POST /2/tweets Bearer"}}),
    [](const auto& Info) { return Info.param.Label; });

TEST_F(UserContextTest, StatusQueryParametersAreSigned) {
  Client->v2_AuthState = osNoneAuthorized;
  Media.ProcessingStates({"pending", "succeeded"});

  Post("processed", WriteFile("p.png", ImageOctets("\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, 900)));

  EXPECT_EQ(Wire(),
            (std::vector<std::string>{"POST /2/media/upload OAuth", "GET /2/media/upload OAuth",
                                      "POST /2/tweets OAuth"}));
  EXPECT_EQ(Media.StatusRequests(), 1);
  EXPECT_EQ(Media.Refusals(), std::vector<std::string>{});
  EXPECT_EQ(Tweets.Tweets().size(), 1u);
}

// --- what the fake refuses, as the service does --------------------------------------------------

struct RefusedCredentialCase {
  std::string Label;
  std::vector<std::pair<std::string, std::string>> Headers;
  std::string Why;
};
void PrintTo(const RefusedCredentialCase& C, std::ostream* Os) {
  *Os << C.Label;
}

class FakeRefusesTest : public ::testing::TestWithParam<RefusedCredentialCase> {};

TEST_P(FakeRefusesTest, EmptyWrongOrUnsignedCredentials) {
  RawRequest R;
  R.Method = "POST";
  R.Path = R.Target = "/2/tweets";
  R.Headers = GetParam().Headers;
  R.Headers.emplace_back("Host", "127.0.0.1:443");
  const UserContextKeys Keys{"bearer-ok", "ck", "cs", "tok", "ts"};
  EXPECT_EQ(CheckUserContext(R, Keys), GetParam().Why);
}

const char* const kForgedOAuth =
    R"(OAuth oauth_consumer_key="ck",oauth_nonce="n",oauth_signature="AAAA",)"
    R"(oauth_signature_method="HMAC-SHA1",oauth_timestamp="1",oauth_token="tok",oauth_version="1.0")";

INSTANTIATE_TEST_SUITE_P(
    Table, FakeRefusesTest,
    ::testing::Values(
        RefusedCredentialCase{"EmptyBearer", {{"Authorization", "Bearer "}}, "empty bearer token"},
        RefusedCredentialCase{
            "OtherBearer", {{"Authorization", "Bearer bearer-no"}}, "unknown bearer token"},
        RefusedCredentialCase{"None", {}, "Authorization headers: 0"},
        RefusedCredentialCase{
            "Two",
            {{"Authorization", "Bearer bearer-ok"}, {"Authorization", "Bearer bearer-ok"}},
            "Authorization headers: 2"},
        RefusedCredentialCase{"ForgedSignature",
                              {{"Authorization", kForgedOAuth}},
                              "OAuth 1.0a: signature does not match"}),
    [](const auto& Info) { return Info.param.Label; });

// --- no usable credential -----------------------------------------------------------------------

struct NoSignInCase {
  std::string Label;
  void (*Arrange)(TQuillot2&);
};
void PrintTo(const NoSignInCase& C, std::ostream* Os) {
  *Os << C.Label;
}

class NoSignInTest : public UserContextTest, public ::testing::WithParamInterface<NoSignInCase> {};

TEST_P(NoSignInTest, SendsNothingAndNamesTheMissingSignIn) {
  GetParam().Arrange(*Client);
  const std::string KeysBefore = Client->v2_Tokens();

  const std::string Result =
      Post("nobody", WriteFile("p.png", ImageOctets("\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, 900)));

  EXPECT_EQ(Result, "");
  EXPECT_EQ(Fake.RequestCount(), 0u);
  EXPECT_EQ(Events, std::vector<std::string>{"result"});
  EXPECT_EQ(Client->LastErrorCode(), (TErrorCode{eoPostTweet, ekSignInNeeded, 0}));
  EXPECT_NE(Client->LastError().find("sign in with API 2.0 (OAuth 2.0) or API 1.1 (OAuth 1.0a)"),
            std::string::npos)
      << Client->LastError();
  // Nothing the host holds was touched: the keys stay where they were.
  EXPECT_EQ(Client->v2_Tokens(), KeysBefore);
  EXPECT_EQ(CountLines(Work.Read("HttpError.log")), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NoSignInTest,
    ::testing::Values(
        // Keys entered, no sign-in, tokens never obtained (the zero date asks for a refresh).
        NoSignInCase{"KeysOnly",
                     [](TQuillot2& C) {
                       C.v1_AuthState = C.v2_AuthState = osNoneAuthorized;
                       C.v1_AccessToken = C.v1_OAuthtoken = C.v1_OAuthtokenSecret = "";
                       C.v2_BearerToken = C.v2_RefreshToken = "";
                       C.v2_RefreshedAt = 0;
                     }},
        NoSignInCase{"AuthorizedButEmptyBearer",
                     [](TQuillot2& C) {
                       C.v1_AuthState = osNoneAuthorized;
                       C.v2_BearerToken = "";
                     }},
        NoSignInCase{"Api11WithoutConsumerSecret",
                     [](TQuillot2& C) {
                       C.v2_AuthState = osNoneAuthorized;
                       C.v1_ConsumerKeySecret = "";
                     }}),
    [](const auto& Info) { return Info.param.Label; });

// --- the refresh before a post -----------------------------------------------------------------

struct RefreshCase {
  std::string Label;
  Answer TokenAnswer;
  bool Posted;         // the image and the tweet went out
  const char* Handed;  // what the host was handed before the result: "new", "forgotten", ""
  TErrorCode Code;     // LastErrorCode afterwards
  const char* Reason;  // in LastError()
  TAuthState StateAfter;
};
void PrintTo(const RefreshCase& C, std::ostream* Os) {
  *Os << C.Label;
}

class RefreshBeforePostTest : public UserContextTest,
                              public ::testing::WithParamInterface<RefreshCase> {};

TEST_P(RefreshBeforePostTest, HandsNewTokensOverFirstAndStopsWhenRefused) {
  const RefreshCase& C = GetParam();
  Client->v1_AuthState = osNoneAuthorized;
  Client->v2_Scopes = kWithMediaWrite;
  Client->v2_RefreshedAt = 0;
  Fake.On(kTokenPath, [&C, this](const RawRequest&) {
    if (C.TokenAnswer.Status == 200)
      Bearer = "bearer-new";
    return C.TokenAnswer;
  });

  const std::string Result =
      Post("refreshed", WriteFile("p.png", ImageOctets("\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, 900)));

  EXPECT_EQ(Tweets.Tweets().size(), C.Posted ? 1u : 0u);
  EXPECT_EQ(Media.Uploads().size(), C.Posted ? 1u : 0u);
  EXPECT_EQ(Result.empty(), !C.Posted);
  EXPECT_EQ(Client->LastErrorCode(), C.Code);
  EXPECT_NE(Client->LastError().find(C.Reason), std::string::npos) << Client->LastError();
  EXPECT_EQ(Client->AuthState_v2(), C.StateAfter);
  ASSERT_FALSE(Events.empty());
  EXPECT_EQ(Events.back(), "result");
  const std::string Handed = C.Handed;
  if (Handed.empty()) {
    EXPECT_EQ(Events, std::vector<std::string>{"result"});
    return;
  }
  // The keys always come back as they were; the tokens as renewed, or emptied when dead.
  const std::string& Json = Events[Events.size() - 2];
  EXPECT_NE(Json.find(R"("client_id":"client-id","client_id_secret":"client-secret")"),
            std::string::npos)
      << Json;
  if (Handed == "new") {
    EXPECT_EQ(Events.size(), 2u);
    EXPECT_NE(Json.find(R"("refresh_token":"refresh-new","bearer_token":"bearer-new")"),
              std::string::npos)
        << Json;
    EXPECT_TRUE(JsonBeforeUpload.load());
  } else {
    EXPECT_EQ(Events, (std::vector<std::string>{"state:0,1", Json, "result"}));
    EXPECT_NE(Json.find(R"("refresh_token":"","bearer_token":"")"), std::string::npos) << Json;
  }
}

const char* const kNewTokens =
    R"({"token_type":"bearer","expires_in":7200,"access_token":"bearer-new",)"
    R"("scope":"tweet.read tweet.write media.write offline.access","refresh_token":"refresh-new"})";
const char* const kInvalidToken =
    R"({"error":"invalid_request","error_description":"Value passed for the token was invalid."})";

INSTANTIATE_TEST_SUITE_P(
    Table, RefreshBeforePostTest,
    ::testing::Values(
        RefreshCase{"Taken", Answer::Json(kNewTokens), true, "new", {}, "", osAuthorized},
        RefreshCase{"TokenRefused",
                    Answer::Json(kInvalidToken, 400),
                    false,
                    "forgotten",
                    {eoRefreshTokens_v2, ekHttpStatus, 400},
                    "400 Bad Request: Value passed for the token was invalid.",
                    osNoneAuthorized},
        RefreshCase{"InvalidGrant",
                    Answer::Json(R"({"error":"invalid_grant","error_description":"revoked"})", 400),
                    false,
                    "forgotten",
                    {eoRefreshTokens_v2, ekHttpStatus, 400},
                    ": revoked",
                    osNoneAuthorized},
        RefreshCase{"ClientRefused",
                    Answer::Json(R"({"error":"unauthorized_client",)"
                                 R"("error_description":"Missing valid authorization header"})",
                                 401),
                    false,
                    "",
                    {eoRefreshTokens_v2, ekHttpStatus, 401},
                    "401 Unauthorized: Missing valid authorization header",
                    osAuthorized},
        // The service unwell: the bearer held may still serve.
        RefreshCase{"ServiceDown",
                    Answer::Json(R"({"title":"Service Unavailable"})", 503),
                    true,
                    "",
                    {eoRefreshTokens_v2, ekHttpStatus, 503},
                    "503",
                    osAuthorized}),
    [](const auto& Info) { return Info.param.Label; });

TEST_F(UserContextTest, NoRefreshWithoutARefreshToken) {
  Client->v1_AuthState = osNoneAuthorized;
  Client->v2_RefreshToken = "";
  Client->v2_RefreshedAt = 0;

  Post("no refresh", "");

  EXPECT_EQ(Wire(), std::vector<std::string>{"POST /2/tweets Bearer"});
  EXPECT_EQ(Events, std::vector<std::string>{"result"});
}

}  // namespace
}  // namespace quillot2::test
