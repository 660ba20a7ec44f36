// tquillot2 against the fake's tweets and media endpoints, which check the credentials as the
// service does (tests/fake/TweetServer.h): a user signed in with API 1.1 alone posts through API
// 2.0 with OAuth 1.0a; the service's reason reaches standard error; the granted scopes are what
// status shows; refreshed tokens are in the token file before the upload begins; a refused
// refresh fails the post.
#include <atomic>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "CliFixture.h"
#include "MediaServer.h"
#include "TweetServer.h"

namespace quillot2::test {
namespace {

const char* const kPng = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR0123456789";

class CliUserContextTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    Tweets = std::make_unique<TweetServer>(Fake, [this] { return Keys(); });
    Media = std::make_unique<MediaServer>(Fake, "");
    Media->CheckCredentials([this](const RawRequest& R) {
      // The token file as the upload reaches the service.
      if (!Server->LastRefreshToken().empty() &&
          Member(Tokens("v2_Tokens.json"), "refresh_token") == Server->LastRefreshToken())
        FileHeldNewTokensAtUpload = true;
      return CheckUserContext(R, Keys());
    });
  }
  UserContextKeys Keys() const {
    return {AcceptedBearer(), Server->Settings().ConsumerKey, Server->Settings().ConsumerSecret,
            kAccessToken, kAccessSecret};
  }
  std::string Image() const {
    const std::string Path = Root + "/chart.png";
    WriteAll(Path, std::string(kPng, 26));
    return Path;
  }

  std::unique_ptr<TweetServer> Tweets;
  std::unique_ptr<MediaServer> Media;
  std::atomic<bool> FileHeldNewTokensAtUpload{false};
};

TEST_F(CliUserContextTest, Api11AloneSignsItsImagePostThroughApi20WithOAuth1) {
  WindowWrites_v1(true);

  const CliRun R = Tq({"post", "from API 1.1", "--image", Image()});

  ASSERT_TRUE(R.Ok(0)) << R;
  ASSERT_EQ(Tweets->Tweets().size(), 1u) << R;
  EXPECT_EQ(R.End.Out, Tweets->Tweets()[0].Id + "\n");
  EXPECT_EQ(Tweets->Tweets()[0].SignedWith, "OAuth 1.0a");
  ASSERT_EQ(Media->Uploads().size(), 1u);
  EXPECT_EQ(Tweets->Tweets()[0].MediaIds, std::vector<std::string>{Media->Uploads()[0].Id});
  EXPECT_EQ(Media->Refusals(), std::vector<std::string>{});
  EXPECT_EQ(RequestsTo("/1.1/media/upload.json"), 0u);
  EXPECT_EQ(RequestsTo("/2/oauth2/token"), 0u);
}

TEST_F(CliUserContextTest, TheServicesReasonForADuplicateReachesStandardError) {
  WindowWrites_v2(true);
  ASSERT_TRUE(Tq({"post", "same words"}).Ok(0));

  const CliRun R = Tq({"post", "same words"});

  EXPECT_TRUE(R.Ok(1)) << R;
  EXPECT_NE(R.End.Err.find("(HTTP 403 Forbidden: " + std::string(kDuplicateDetail) + ")"),
            std::string::npos)
      << R;
  EXPECT_NE(File("HttpError.log")
                .find("TQuillot2.DoPostTweet_v2: HTTP/1.1 403 Forbidden: " +
                      std::string(kDuplicateDetail) + "\r\n"),
            std::string::npos);
}

TEST_F(CliUserContextTest, StatusShowsTheScopesTheServiceGranted) {
  OAuthServer::Config C = Server->Settings();
  C.Withheld = "media.write";
  Server = std::make_unique<OAuthServer>(Fake, C);
  Server->ServeAuthorizePages(Fake);
  WindowWrites_v2(false);
  ASSERT_TRUE(Tq({"login", "v2", "--redirect", Redirect(), "--scopes",
                  "tweet.read tweet.write users.read media.write offline.access"})
                  .Ok(0));

  const CliRun R = Tq({"status"});

  ASSERT_TRUE(R.Ok(0)) << R;
  EXPECT_NE(R.End.Out.find("scopes            tweet.read tweet.write users.read offline.access\n"),
            std::string::npos)
      << R;
  EXPECT_EQ(Member(Tokens("v2_Tokens.json"), "scopes"),
            "tweet.read tweet.write users.read offline.access");
}

TEST_F(CliUserContextTest, RefreshedTokensAreInTheFileBeforeTheUploadBegins) {
  WindowWrites_v2(false);
  ASSERT_TRUE(Tq({"login", "v2", "--redirect", Redirect(), "--scopes",
                  "tweet.read tweet.write users.read offline.access media.write"})
                  .Ok(0));
  const std::string Issued = Server->LastRefreshToken();
  WindowWrites_v2(true, 2 * 3600 * 1000, Issued,
                  "tweet.read tweet.write users.read offline.access media.write");

  const CliRun R = Tq({"post", "after a while", "--image", Image()});

  ASSERT_TRUE(R.Ok(0)) << R;
  EXPECT_NE(Server->LastRefreshToken(), Issued);
  EXPECT_TRUE(FileHeldNewTokensAtUpload.load());
  EXPECT_EQ(Tweets->Tweets().size(), 1u);
}

TEST_F(CliUserContextTest, ARefusedRefreshFailsThePostAndNeedsASignIn) {
  WindowWrites_v2(true, 2 * 3600 * 1000, "refresh-the-service-forgot");

  const CliRun R = Tq({"post", "too late"});

  EXPECT_TRUE(R.Ok(1)) << R;
  EXPECT_EQ(R.End.Out, "");
  EXPECT_NE(R.End.Err.find("Value passed for the token was invalid."), std::string::npos) << R;
  EXPECT_NE(R.End.Err.find("sign in again: tquillot2 login v2"), std::string::npos) << R;
  EXPECT_EQ(RequestsTo("/2/tweets"), 0u);
  // The dead tokens are gone from the file, the keys kept: status no longer says authorized.
  EXPECT_EQ(Member(Tokens("v2_Tokens.json"), "refresh_token"), "");
  EXPECT_EQ(Member(Tokens("v2_Tokens.json"), "client_id"), Server->Settings().ClientId);
  const CliRun S = Tq({"status"});
  EXPECT_NE(S.End.Out.find("API 2.0 (OAuth 2.0; tweets, images with media.write): not authorized"),
            std::string::npos)
      << S;
}

}  // namespace
}  // namespace quillot2::test
