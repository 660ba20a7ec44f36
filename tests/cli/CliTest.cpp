// tquillot2 end to end (CliFixture.h): wrong usage, the help, the keys entered with set and shown
// by status, and token files the program cannot take in.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliFixture.h"
#include "SecretStore.h"

namespace quillot2::test {
namespace {

// --- Wrong usage: exit 2, a usage line, nothing written, nothing sent ---------------------------
//
// The command line's own rules are the argument parser's table (ArgumentsTest.cpp); these runs of
// the program show the way a wrong command line and a missing set-up end.

struct UsageCase {
  const char* Name;
  std::vector<std::string> Command;
  const char* Says;
};

void PrintTo(const UsageCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class CliUsageTest : public CliTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(CliUsageTest, ExitsTwoWithAUsageLineAndChangesNothing) {
  const CliRun R = Tq(GetParam().Command);
  EXPECT_TRUE(R.Ok(2)) << R;
  EXPECT_EQ(R.End.Out, "");
  EXPECT_NE(R.End.Err.find(GetParam().Says), std::string::npos) << R;
  EXPECT_NE(R.End.Err.find("usage: tquillot2"), std::string::npos) << R;
  EXPECT_TRUE(fs::is_empty(Dir)) << "files written";
  EXPECT_EQ(Fake.RequestCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliUsageTest,
    ::testing::Values(
        UsageCase{"UnknownOption", {"status", "--verbose"}, "unknown option"},
        UsageCase{"UnknownCommand", {"stauts"}, "unknown command 'stauts': did you mean status?"},
        UsageCase{"TextLikeAnOption", {"post", "-hello"}, "goes after '--'"},
        UsageCase{"PostTwoTexts", {"post", "a", "b"}, "one text"},
        UsageCase{"PostEmptyStandardInput", {"post", "-"}, "standard input holds no text"},
        UsageCase{"WaitNotSeconds", {"--wait", "soon", "status"}, "--wait takes whole seconds"},
        UsageCase{"ProxyOfAnotherKind",
                  {"--proxy", "ftp://u:s3cret@p:21", "status"},
                  "--proxy: the proxy address ftp://***@p:21 has the scheme ftp"},
        UsageCase{"LoginV1WithoutKeys", {"login", "v1"}, "set consumer-key"},
        UsageCase{"LoginV2WithoutClientId", {"login", "v2"}, "set client-id"}),
    [](const ::testing::TestParamInfo<UsageCase>& I) { return std::string(I.param.Name); });

TEST_F(CliTest, HelpGoesToStandardOutputForEveryCommand) {
  for (const std::vector<std::string>& Command :
       std::vector<std::vector<std::string>>{{"help"},
                                             {"--help"},
                                             {"help", "login"},
                                             {"status", "--help"},
                                             {"set", "--help"},
                                             {"login", "v2", "--help"},
                                             {"post", "--help"}}) {
    const CliRun R = Tq(Command);
    EXPECT_TRUE(R.Ok(0)) << R;
    EXPECT_NE(R.End.Out.find("usage: tquillot2"), std::string::npos)
        << Command.front() << ": " << R;
    EXPECT_EQ(R.End.Err, "");
  }
  EXPECT_TRUE(fs::is_empty(Dir));
}

TEST_F(CliTest, VersionTellsTheProjectsVersion) {
  for (const std::vector<std::string>& Command :
       std::vector<std::vector<std::string>>{{"--version"}, {"post", "hello", "--version"}}) {
    const CliRun R = Tq(Command);
    EXPECT_TRUE(R.Ok(0)) << R;
    EXPECT_EQ(R.End.Out, std::string("tquillot2 ") + QUILLOT2_PROJECT_VERSION + "\n");
    EXPECT_EQ(R.End.Err, "");
  }
  EXPECT_TRUE(fs::is_empty(Dir));
  EXPECT_EQ(Fake.RequestCount(), 0u);
}

// --- set and status ------------------------------------------------------------------------------

TEST_F(CliTest, SetStoresProtectedValuesAndStatusNeverShowsASecret) {
  const auto& S = Server->Settings();
  EXPECT_TRUE(Tq({"set", "consumer-key"}, S.ConsumerKey + "\n").Ok(0));
  EXPECT_TRUE(Tq({"set", "consumer-secret"}, S.ConsumerSecret).Ok(0));  // no line end
  EXPECT_TRUE(Tq({"set", "client-id"}, "  " + S.ClientId + " \r\n").Ok(0));
  EXPECT_TRUE(Tq({"set", "client-secret"}, S.ClientSecret + "\nignored").Ok(0));

  EXPECT_EQ(Member(Tokens("v1_Tokens.json"), "consumer_key"), S.ConsumerKey);
  EXPECT_EQ(Member(Tokens("v1_Tokens.json"), "consumer_key_secret"), S.ConsumerSecret);
  EXPECT_EQ(Member(Tokens("v2_Tokens.json"), "client_id"), S.ClientId);
  EXPECT_EQ(Member(Tokens("v2_Tokens.json"), "client_id_secret"), S.ClientSecret);
  // On disk the secrets are protected, the files private to the user.
  for (const char* F : {"v1_Tokens.json", "v2_Tokens.json"}) {
    EXPECT_EQ(File(F).find(S.ConsumerSecret), std::string::npos) << F;
    EXPECT_EQ(File(F).find(S.ClientSecret), std::string::npos) << F;
    EXPECT_EQ(fs::status(Dir + "/" + F).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }

  // Keys alone authorize nothing: status says so, and exits 4.
  const CliRun R = Tq({"status"});
  ASSERT_TRUE(R.Ok(4)) << R;
  EXPECT_NE(R.End.Err.find("nothing is signed in here: sign in with tquillot2 login v2"),
            std::string::npos)
      << R;
  EXPECT_NE(R.End.Out.find("consumer key      " + S.ConsumerKey.substr(0, 4) + "... (" +
                           std::to_string(S.ConsumerKey.size()) + " characters)"),
            std::string::npos)
      << R;
  EXPECT_NE(R.End.Out.find("client secret     set (" + std::to_string(S.ClientSecret.size()) +
                           " characters)"),
            std::string::npos)
      << R;
  for (const auto& Secret : {S.ConsumerKey, S.ConsumerSecret, S.ClientId, S.ClientSecret})
    EXPECT_EQ((R.End.Out + R.End.Err).find(Secret), std::string::npos) << Secret;
}

TEST_F(CliTest, SetRefusesAnEmptyValueAndANewApplicationDropsItsUserTokens) {
  WindowWrites_v1(true);
  const std::string Before = File("v1_Tokens.json");
  for (const std::string& Input : {std::string(), std::string("\n"), std::string("   \n")}) {
    const CliRun R = Tq({"set", "consumer-secret"}, Input);
    EXPECT_TRUE(R.Ok(2)) << R;
    EXPECT_EQ(File("v1_Tokens.json"), Before);
  }
  // A new secret of the same application keeps the tokens; a new key does not.
  ASSERT_TRUE(Tq({"set", "consumer-secret"}, "rotated-secret\n").Ok(0));
  EXPECT_EQ(Member(Tokens("v1_Tokens.json"), "access_token"), kAccessToken);
  const CliRun R = Tq({"set", "consumer-key"}, "another-application\n");
  ASSERT_TRUE(R.Ok(0)) << R;
  EXPECT_NE(R.End.Err.find("login v1"), std::string::npos) << R;
  const std::string Json = Tokens("v1_Tokens.json");
  EXPECT_EQ(Member(Json, "consumer_key"), "another-application");
  EXPECT_EQ(Member(Json, "consumer_key_secret"), "rotated-secret");
  EXPECT_EQ(Member(Json, "access_token"), "");
  EXPECT_EQ(Member(Json, "access_token_secret"), "");
}

TEST_F(CliTest, StatusReadsTheWindowProgramsFilesAndTellsTheTokensAge) {
  WindowWrites_v1(true);
  WindowWrites_v2(true, 3 * 3600 * 1000);
  const CliRun R = Tq({"status"});
  ASSERT_TRUE(R.Ok(0)) << R;
  EXPECT_EQ(R.End.Out.substr(0, R.End.Out.find('\n') + 1), "folder: " + Named(Dir) + "\n");
  EXPECT_NE(
      R.End.Out.find("API 1.1 (OAuth 1.0a; tweets and images when API 2.0 cannot): authorized"),
      std::string::npos);
  EXPECT_NE(R.End.Out.find("API 2.0 (OAuth 2.0; tweets, images with media.write): authorized"),
            std::string::npos);
  EXPECT_NE(R.End.Out.find("scopes            tweet.read tweet.write users.read offline.access"),
            std::string::npos);
  EXPECT_NE(R.End.Out.find("(3 h 0 min ago; refreshed before the next post)"), std::string::npos)
      << R;
  for (const auto& Secret :
       {std::string(kAccessToken), std::string(kAccessSecret), std::string(kBearer),
        std::string(kRefresh), Server->Settings().ConsumerSecret, Server->Settings().ClientSecret})
    EXPECT_EQ(R.End.Out.find(Secret), std::string::npos) << Secret;
  // It shows what the folder holds and asks the service nothing; --online asks which account
  // the tokens belong to, a question the traffic log keeps without a credential in the clear.
  EXPECT_EQ(Fake.RequestCount(), 0u);
  EXPECT_FALSE(fs::exists(Dir + "/HttpLog.txt"));
  ASSERT_TRUE(Tq({"status", "--online"}).Ok(0));
  const std::string Log = File("HttpLog.txt");
  EXPECT_NE(Log.find("GET /2/users/me"), std::string::npos);
  for (const char* Secret : {kAccessToken, kBearer})
    EXPECT_EQ(Log.find(Secret), std::string::npos) << Secret;
}

// --- Token files that cannot be taken in ---------------------------------------------------------

struct BrokenFileCase {
  const char* Name;
  const char* File;  // the token file that is broken
  std::vector<std::string> Command;
  const char* Input;
  int Exit;          // as without the file
  const char* Says;  // in what the command printed besides the note about the file; "{dir}"
                     // stands for the folder
};

void PrintTo(const BrokenFileCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class CliBrokenTokenFile : public CliTest, public ::testing::WithParamInterface<BrokenFileCase> {};

// Every command puts aside a token file it cannot take in, says so and goes on without it, as the
// window program does at its start.
TEST_P(CliBrokenTokenFile, IsPutAsideAndTheCommandGoesOn) {
  const BrokenFileCase& C = GetParam();
  const std::string Broken = R"({"client_id":"half)";
  WriteAll(Dir + "/" + C.File, Broken);
  const CliRun R = Tq(C.Command, C.Input);
  EXPECT_TRUE(R.Ok(C.Exit)) << R;
  const std::string Path = Named(Dir) + "/" + C.File;
  const std::string Note = "tquillot2: " + Path +
                           " could not be read in full: it is not valid JSON; it is kept as " +
                           Path + ".unreadable-";
  EXPECT_NE(R.End.Err.find(Note), std::string::npos) << R;
  EXPECT_NE(R.End.Err.find("; going on without it\n"), std::string::npos) << R;
  std::string Says = C.Says;
  if (const std::size_t At = Says.find("{dir}"); At != std::string::npos)
    Says.replace(At, 5, Named(Dir));
  EXPECT_NE((R.End.Out + R.End.Err).find(Says), std::string::npos) << R;
  std::vector<std::string> Kept;
  for (const auto& E : fs::directory_iterator(Dir))
    if (E.path().filename().string().rfind(std::string(C.File) + ".unreadable-", 0) == 0)
      Kept.push_back(E.path().string());
  ASSERT_EQ(Kept.size(), 1u);
  EXPECT_EQ(ReadAll(Kept[0]), Broken);
  EXPECT_EQ(Fake.RequestCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CliBrokenTokenFile,
    ::testing::Values(
        BrokenFileCase{"Status",
                       "v2_Tokens.json",
                       {"status"},
                       "",
                       4,
                       "API 2.0 (OAuth 2.0; tweets, images with media.write): not authorized"},
        BrokenFileCase{"Set",
                       "v2_Tokens.json",
                       {"set", "client-id"},
                       "new-id\n",
                       0,
                       "client ID stored in {dir}/v2_Tokens.json"},
        BrokenFileCase{"LoginV1", "v1_Tokens.json", {"login", "v1"}, "", 2, "set consumer-key"},
        BrokenFileCase{"LoginV2", "v2_Tokens.json", {"login", "v2"}, "", 2, "set client-id"},
        BrokenFileCase{"Post", "v2_Tokens.json", {"post", "hello"}, "", 4, "login v2"}),
    [](const ::testing::TestParamInfo<BrokenFileCase>& I) { return std::string(I.param.Name); });

// A file of another account: the values that can be read are shown and kept in a fresh file.
TEST_F(CliTest, AFileOfAnotherAccountIsPutAsideAndItsReadableValuesKept) {
  session::SecretKey Other{};
  Other.fill(0x5A);
  const std::string Foreign =
      R"({"client_id":"cid-of-the-app","refresh_token":")" +
      session::ProtectWithKey(Other, "refresh-of-another-account", "refresh_token") + R"("})";
  WriteAll(Dir + "/v2_Tokens.json", Foreign);
  const CliRun R = Tq({"status"});
  ASSERT_TRUE(R.Ok(4)) << R;
  EXPECT_NE(R.End.Err.find("v2_Tokens.json could not be read in full: its protected values cannot "
                           "be turned back"),
            std::string::npos)
      << R;
  EXPECT_NE(R.End.Err.find("; going on with the values that could be read"), std::string::npos)
      << R;
  EXPECT_NE(R.End.Out.find("client id         cid-..."), std::string::npos) << R;
  EXPECT_EQ(Member(Tokens("v2_Tokens.json"), "client_id"), "cid-of-the-app");
  // The next run has nothing to tell.
  const CliRun Again = Tq({"status"});
  EXPECT_TRUE(Again.Ok(4)) << Again;
  EXPECT_EQ(Again.End.Err.find("could not be read"), std::string::npos) << Again;
}

// A file that can be neither taken in nor put aside stops every command, with the file's name.
TEST_F(CliTest, ATokenFileThatCannotBePutAsideStopsTheCommand) {
  WriteAll(Dir + "/v2_Tokens.json", "[1,2]");
  for (const std::vector<std::string>& Command :
       std::vector<std::vector<std::string>>{{"status"}, {"login", "v2"}}) {
    const CliRun R = Tq(Command);
    EXPECT_TRUE(R.Ok(1)) << R;
    EXPECT_NE(R.End.Err.find("tquillot2: " + Named(Dir) + "/v2_Tokens.json: not a JSON object"),
              std::string::npos)
        << R;
  }
  fs::remove(Dir + "/v2_Tokens.json");
  fs::create_directory(Dir + "/v2_Tokens.json");
  const CliRun R = Tq({"set", "client-id"}, "id\n");
  EXPECT_TRUE(R.Ok(1)) << R;
  EXPECT_NE(R.End.Err.find("tquillot2: " + Named(Dir) + "/v2_Tokens.json: "), std::string::npos)
      << R;
  for (const auto& E : fs::directory_iterator(Dir))
    EXPECT_EQ(E.path().filename().string().find(".unreadable-"), std::string::npos) << E.path();
}

}  // namespace
}  // namespace quillot2::test
