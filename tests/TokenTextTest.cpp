// Typed access to the token texts: members by their rows, changes in place, and the client's rules
// (authorized, refresh before a post, the image's way up) as the session layer answers them. Where
// the client decides the same question itself, its own answer is the expected one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "Defaults.h"
#include "TQuillot2ClassUnit.h"
#include "TempFiles.h"
#include "TokenText.h"
#include "util/DateText.h"

namespace quillot2::session {
namespace {

namespace fs = std::filesystem;

// A text as a token file of the window program holds it, with members out of the table's order,
// a number, and a member the table does not know.
const std::string kV2 =
    R"({"scopes":"tweet.read media.write","client_id":"cid","refresh_token":"rt",)"
    R"("bearer_token":"bt","extra":7,"bearer_token_obtained_at":1714565253250})";

TEST(TokenText, GivesMembersByTheirRows) {
  const TTokens_v2 V2(kV2);
  EXPECT_EQ(V2.Get(tm2ClientId), "cid");
  EXPECT_EQ(V2.Get(tm2Scopes), "tweet.read media.write");
  EXPECT_EQ(V2.Get(tm2BearerToken), "bt");
  EXPECT_EQ(V2.Get(tm2BearerTokenObtainedAt), "1714565253250");  // a number as its text
  EXPECT_EQ(V2.Get(tm2ClientIdSecret), "");                      // missing
  EXPECT_EQ(TTokens_v2().Get(tm2ClientId), "");
  const TTokens_v1 V1(R"({"consumer_key":"ck","access_token_secret":"ats"})");
  EXPECT_EQ(V1.Get(tm1ConsumerKey), "ck");
  EXPECT_EQ(V1.Get(tm1AccessTokenSecret), "ats");
  EXPECT_EQ(V1.Get(tm1AccessToken), "");
}

TEST(TokenText, RefusesATextThatIsNoObject) {
  for (const char* Bad : {"not json", "[1]", "\"text\"", "{\"a\":"})
    EXPECT_THROW(TTokens_v1{Bad}, std::runtime_error) << Bad;
  EXPECT_NO_THROW(TTokens_v1{""});
}

TEST(TokenText, SetChangesOneMemberInItsPlaceOrAppendsIt) {
  TTokens_v2 V2(kV2);
  V2.Set(tm2ClientId, "new \"id\"");
  V2.Set(tm2RedirectUrl, "http://127.0.0.1:8080/cb");
  EXPECT_EQ(V2.Json(),
            R"({"scopes":"tweet.read media.write","client_id":"new \"id\"","refresh_token":"rt",)"
            R"("bearer_token":"bt","extra":7,"bearer_token_obtained_at":1714565253250,)"
            R"("redirect_url":"http:\/\/127.0.0.1:8080\/cb"})");
}

// A client that holds nothing and sends nothing; made in a folder of the test's own, since a
// client opens its traffic log in the working folder.
class WithClient : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = test::MakeTempDir("qtokentext");
    Old = fs::current_path();
    fs::current_path(Dir);
  }
  void TearDown() override {
    fs::current_path(Old);
    fs::remove_all(Dir);
  }
  std::string Dir;
  fs::path Old;
};

// A text that held nothing starts as the files' member set and order: the client's own.
TEST_F(WithClient, SetOnAnEmptyTextStartsFromTheClientsMemberSet) {
  TTokens_v1 V1;
  V1.Set(tm1ConsumerKey, "ck");
  TTokens_v2 V2;
  V2.Set(tm2ClientId, "cid");
  TQuillot2 Client;
  Client.v1_ConsumerKey = "ck";
  Client.v2_ClientID = "cid";
  EXPECT_EQ(V1.Json(), Client.v1_Tokens());
  // The client writes its zero date as a date text; the file of a client that never signed in has
  // no date to tell.
  TTokens_v2 Expected(Client.v2_Tokens());
  Expected.Set(tm2BearerTokenObtainedAt, "");
  EXPECT_EQ(V2.Json(), Expected.Json());
}

struct AuthCase {
  const char* Name;
  std::string V1, V2;
};

void PrintTo(const AuthCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class Authorized : public WithClient, public ::testing::WithParamInterface<AuthCase> {};

// Whatever the text, the session layer's answer is the state the client's token properties set.
TEST_P(Authorized, IsTheStateTheClientDerives) {
  const AuthCase& C = GetParam();
  TQuillot2 Client;
  Client.v1_Tokens(C.V1);
  Client.v2_Tokens(C.V2);
  EXPECT_EQ(TTokens_v1(C.V1).Authorized(), Client.AuthState_v1() == osAuthorized);
  EXPECT_EQ(TTokens_v2(C.V2).Authorized(), Client.AuthState_v2() == osAuthorized);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Authorized,
    ::testing::Values(
        AuthCase{"Empty", "", ""},
        AuthCase{"BothTokens", R"({"access_token":"a","access_token_secret":"s"})",
                 R"({"refresh_token":"r","bearer_token":"b"})"},
        AuthCase{"OneTokenEach", R"({"access_token":"a"})", R"({"bearer_token":"b"})"},
        AuthCase{"OtherTokenEach", R"({"access_token_secret":"s"})", R"({"refresh_token":"r"})"},
        AuthCase{"OneEmpty", R"({"access_token":"","access_token_secret":"s"})",
                 R"({"refresh_token":"r","bearer_token":""})"},
        AuthCase{"KeysOnly", R"({"consumer_key":"k","consumer_key_secret":"s"})",
                 R"({"client_id":"c","client_id_secret":"s"})"},
        AuthCase{"Numbers", R"({"access_token":1,"access_token_secret":2})",
                 R"({"refresh_token":3,"bearer_token":4})"}),
    [](const ::testing::TestParamInfo<AuthCase>& I) { return std::string(I.param.Name); });

TEST(TokenText, DroppingTheUserTokensKeepsTheKeys) {
  TTokens_v1 V1(R"({"consumer_key":"ck","access_token":"a","access_token_secret":"s"})");
  EXPECT_TRUE(V1.DropUserTokens());
  EXPECT_EQ(V1.Json(), R"({"consumer_key":"ck","access_token":"","access_token_secret":""})");
  EXPECT_FALSE(V1.DropUserTokens());
  // Tokens that were missing are written empty, as the files have them.
  TTokens_v2 V2(R"({"client_id":"cid"})");
  EXPECT_FALSE(V2.DropUserTokens());
  EXPECT_EQ(V2.Json(), R"({"client_id":"cid","refresh_token":"","bearer_token":""})");
}

struct AgeCase {
  const char* Name;
  std::string ObtainedAt;  // "" for none; "<age>" replaced by the date that many ms ago
  std::int64_t AgeMs;
  bool Refreshed;
  bool Dated;
};

void PrintTo(const AgeCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class TokenAge : public ::testing::TestWithParam<AgeCase> {};

TEST_P(TokenAge, RefreshedBeforeThePostPastTheClientsLimit) {
  const AgeCase& C = GetParam();
  const TDateTime Now = UtcMsToLocal(1714565253250);
  TTokens_v2 V2;
  V2.Set(tm2BearerTokenObtainedAt,
         C.ObtainedAt == "<age>" ? DateTimeToText(Now - C.AgeMs) : C.ObtainedAt);
  EXPECT_EQ(ObtainedAt(V2) != 0, C.Dated);
  if (C.Dated) {
    EXPECT_EQ(ObtainedAt(V2), Now - C.AgeMs);
  }
  EXPECT_EQ(RefreshedBeforePost(V2, Now), C.Refreshed);
}

INSTANTIATE_TEST_SUITE_P(
    Ages, TokenAge,
    ::testing::Values(AgeCase{"NoDate", "", 0, true, false},
                      AgeCase{"NotADate", "soon", 0, true, false},
                      AgeCase{"OneMinute", "<age>", 60000, false, true},
                      AgeCase{"AtTheLimit", "<age>", kTokenAgeLimitMs, false, true},
                      AgeCase{"JustPastTheLimit", "<age>", kTokenAgeLimitMs + 1, true, true},
                      AgeCase{"InTheFuture", "<age>", -60000, false, true}),
    [](const ::testing::TestParamInfo<AgeCase>& I) { return std::string(I.param.Name); });

struct PlanCase {
  const char* Name;
  bool V1, V2;
  const char* Scopes;
  TApiCredentials Tweet;
  TUploadPath Path;
  TApiCredentials Media;
};

void PrintTo(const PlanCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class PostPlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PostPlanTest, IsTheClientsChoice) {
  const PlanCase& C = GetParam();
  TTokens_v1 V1;
  TTokens_v2 V2;
  V1.Set(tm1ConsumerKey, "ck");
  V1.Set(tm1ConsumerKeySecret, "cs");
  if (C.V1) {
    V1.Set(tm1AccessToken, "a");
    V1.Set(tm1AccessTokenSecret, "s");
  }
  if (C.V2) {
    V2.Set(tm2RefreshToken, "r");
    V2.Set(tm2BearerToken, "b");
  }
  V2.Set(tm2Scopes, C.Scopes);
  const TPostPlan Plan = PostPlan(V1, V2, true);
  EXPECT_EQ(Plan.Tweet, C.Tweet);
  EXPECT_EQ(Plan.Upload, C.Path);
  EXPECT_EQ(Plan.Media, C.Media);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PostPlanTest,
    ::testing::Values(
        PlanCase{"MediaWrite", false, true, "tweet.write media.write", acBearer, upApi20, acBearer},
        PlanCase{"MediaWriteBeforeApi11", true, true, "media.write", acBearer, upApi20, acBearer},
        PlanCase{"NoMediaWrite", true, true, "tweet.write", acBearer, upApi20, acOAuth1},
        PlanCase{"Api11Only", true, false, "media.write", acOAuth1, upApi20, acOAuth1},
        PlanCase{"BearerWithoutMediaWriteAlone", false, true, "tweet.write media.read", acBearer,
                 upNone, acNone},
        PlanCase{"Neither", false, false, "media.write", acNone, upNone, acNone},
        PlanCase{"DefaultScopes", false, true, kDefaultScopes, acBearer, upApi20, acBearer}),
    [](const ::testing::TestParamInfo<PlanCase>& I) { return std::string(I.param.Name); });

TEST(TokenText, ScopesAreWholeWords) {
  EXPECT_TRUE(HasScope("tweet.read offline.access", "offline.access"));
  EXPECT_TRUE(HasScope("  offline.access  ", "offline.access"));
  EXPECT_TRUE(HasScope(kDefaultScopes, "offline.access"));
  EXPECT_FALSE(HasScope("offline.accessory", "offline.access"));
  EXPECT_FALSE(HasScope("tweet.read,offline.access", "offline.access"));
  EXPECT_FALSE(HasScope("", "offline.access"));
}

}  // namespace
}  // namespace quillot2::session
