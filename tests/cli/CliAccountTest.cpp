// tquillot2 end to end (CliFixture.h): which account the tokens belong to (whoami, status, login)
// and the sign-out of either generation (logout), against the fake's account server.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "AccountServer.h"
#include "CliFixture.h"

namespace quillot2::test {
namespace {

// Adds the account server to the fake and tells it the bearer and the API 1.1 token that the tests
// expect the service to know. A test can take that knowledge away by building Accounts anew.
class CliAccountTest : public CliTest {
 protected:
  // Declaring the constructor with options suppresses the implicit default one, which the fixtures
  // without options need.
  CliAccountTest() = default;
  explicit CliAccountTest(FakeOptions Options) : CliTest(Options) {}
  void SetUp() override {
    CliTest::SetUp();
    // The base SetUp has to run first, as Server is dereferenced here.
    Accounts.emplace(Fake, *Server);
    Accounts->AcceptBearer(kBearer);
    Accounts->AcceptAccessToken_v1(kAccessToken, kAccessSecret);
  }
  // The users/me requests and how each was authorized: "Bearer" or "OAuth".
  std::vector<std::string> AccountQuestions() const {
    // Requests come out in the order the fake recorded them, each cut at the first space: "Bearer
    // abc" gives "Bearer". Comparing the whole vector therefore checks the number, the order and
    // the kind of the questions at once.
    std::vector<std::string> Out;
    for (const auto& R : Fake.Requests())
      if (R.Path == "/2/users/me")
        Out.push_back(R.Header("Authorization").substr(0, R.Header("Authorization").find(' ')));
    return Out;
  }
  // Optional because it needs Server, which is not there yet when the fixture is constructed, and
  // because emplace can replace it in the middle of a test.
  std::optional<AccountServer> Accounts;
};

const std::string kHandle = std::string("@") + AccountServer::kUsername;

// --- whoami
// ----------------------------------------------------------------------------------------

// A service whose servers speak TLS 1.3 alone is reached.
class CliWhoAmITls13 : public CliAccountTest {
 protected:
  // Tls13 is static because it is called for the base's argument, before any part of this object
  // exists.
  CliWhoAmITls13() : CliAccountTest(Tls13()) {}
  static FakeOptions Tls13() {
    FakeOptions O;
    O.Tls13Only = true;
    return O;
  }
};

TEST_F(CliWhoAmITls13, NamesTheAccount) {
  // With the API 2.0 file alone signed in, the request looked at below is one made with the
  // bearer.
  WindowWrites_v1(false);
  WindowWrites_v2(true);
  const CliRun R = Tq({"whoami"});
  EXPECT_TRUE(R.Ok(0)) << R;
  EXPECT_EQ(R.End.Out, kHandle + "\n") << R;
  const std::vector<RawRequest> Requests = Fake.Requests();
  // An ASSERT, since back() on an empty vector is undefined.
  ASSERT_FALSE(Requests.empty());
  EXPECT_EQ(Requests.back().TlsVersion, "TLSv1.3");
}

// One run of whoami: the state before it, then what it must print, return and ask. Asked holds the
// authorization schemes as AccountQuestions gives them; empty means the service must not be asked
// about the account.
struct WhoAmICase {
  const char* Name;
  bool V1, V2;       // what the token files hold
  bool BearerKnown;  // the service still takes the stored bearer
  bool Json;
  int Exit;
  std::string Out;
  std::string Err;  // a part of standard error ("" for none at all)
  std::vector<std::string> Asked;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WhoAmICase. Without it a failing case would be printed as raw bytes.
void PrintTo(const WhoAmICase& C, std::ostream* Os) {
  *Os << C.Name;
}

class CliWhoAmI : public CliAccountTest, public ::testing::WithParamInterface<WhoAmICase> {};

TEST_P(CliWhoAmI, PrintsTheHandleOrSaysWhyNot) {
  const WhoAmICase& C = GetParam();
  WindowWrites_v1(C.V1);
  WindowWrites_v2(C.V2);
  if (!C.BearerKnown) {
    // A service that has never heard of the stored bearer (revoked elsewhere, or expired).
    Accounts.emplace(Fake, *Server);
    // The fresh AccountServer is told the API 1.1 token again but not the bearer, so the bearer
    // alone becomes unknown.
    Accounts->AcceptAccessToken_v1(kAccessToken, kAccessSecret);
  }
  std::vector<std::string> Command = {"whoami"};
  if (C.Json)
    Command.push_back("--json");
  const CliRun R = Tq(Command);
  EXPECT_TRUE(R.Ok(C.Exit)) << R;
  EXPECT_EQ(R.End.Out, C.Out) << R;
  // An empty Err demands silence. Searching for "" would succeed in any text, so that case needs
  // its own comparison.
  if (C.Err.empty())
    EXPECT_EQ(R.End.Err, "") << R;
  else
    EXPECT_NE(R.End.Err.find(C.Err), std::string::npos) << R;
  EXPECT_EQ(AccountQuestions(), C.Asked);
  // Never a secret on either stream.
  for (const char* Secret : {kBearer, kRefresh, kAccessSecret})
    EXPECT_EQ((R.End.Out + R.End.Err).find(Secret), std::string::npos) << R;
}

// Api20 has both generations signed in and expects one "Bearer" question, so API 2.0 goes first
// and API 1.1 is not asked as well; Api11Only expects "OAuth". NothingAuthorized ends with 4 and
// no question, while BearerRefused did ask and ends with 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliWhoAmI,
    ::testing::Values(
        WhoAmICase{"Api20", true, true, true, false, 0, kHandle + "\n", "", {"Bearer"}},
        WhoAmICase{"Api11Only", true, false, true, false, 0, kHandle + "\n", "", {"OAuth"}},
        WhoAmICase{"Json",
                   false,
                   true,
                   true,
                   true,
                   0,
                   std::string(R"({"username":")") + AccountServer::kUsername + R"(","id":")" +
                       AccountServer::kUserId + "\"}\n",
                   "",
                   {"Bearer"}},
        WhoAmICase{"NothingAuthorized",
                   false,
                   false,
                   true,
                   false,
                   4,
                   "",
                   "tquillot2: nothing is signed in here",
                   {}},
        WhoAmICase{"BearerRefused",
                   false,
                   true,
                   false,
                   false,
                   1,
                   "",
                   "tquillot2: the service did not accept the stored sign-in (HTTP 401",
                   {"Bearer"}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// --- status and login name the account
// --------------------------------------------------------------

TEST_F(CliAccountTest, StatusOnlineNamesTheAccountOfEachAuthorizedGeneration) {
  WindowWrites_v1(true);
  WindowWrites_v2(true);
  const CliRun R = Tq({"status", "--online"});
  ASSERT_TRUE(R.Ok(0)) << R;
  const std::string Line =
      "  account           " + kHandle + " (id " + AccountServer::kUserId + ")\n";
  // Both generations belong to the same account, so the same line must stand there twice. The
  // second search starts one character after the first hit, or it would find that one again.
  const std::size_t First = R.End.Out.find(Line);
  ASSERT_NE(First, std::string::npos) << R;
  EXPECT_NE(R.End.Out.find(Line, First + 1), std::string::npos) << R;
  // Checked before the next run, which asks again and would lengthen the list.
  EXPECT_EQ(AccountQuestions(), (std::vector<std::string>{"OAuth", "Bearer"}));

  const CliRun J = Tq({"status", "--json", "--online"});
  ASSERT_TRUE(J.Ok(0)) << J;
  const std::string Account = std::string(R"("account":{"username":")") + AccountServer::kUsername +
                              R"(","id":")" + AccountServer::kUserId + "\"}";
  EXPECT_NE(J.End.Out.find(Account), std::string::npos) << J;
}

TEST_F(CliAccountTest, StatusGoesOnWhenTheAccountCannotBeTold) {
  WindowWrites_v2(true);
  // One queued failure is enough: only the API 2.0 file has been written, so there is one
  // generation to ask about.
  Fake.Queue("/2/users/me", Answer::Json(R"({"title":"Service Unavailable"})", 503));
  // The option stands before the command here and after it in the test above; both orders must be
  // understood.
  const CliRun R = Tq({"--online", "status"});
  ASSERT_TRUE(R.Ok(0)) << R;
  EXPECT_NE(R.End.Out.find("  account           unknown: the service failed (HTTP 503"),
            std::string::npos)
      << R;
  // The rest of the status is there.
  EXPECT_NE(R.End.Out.find("  tokens obtained   "), std::string::npos) << R;
  EXPECT_NE(R.End.Out.find("  scopes            "), std::string::npos) << R;
}

TEST_F(CliAccountTest, LoginV2SaysWhoSignedIn) {
  // The file is written without tokens, so the handle can only come from the sign-in made here.
  WindowWrites_v2(false);
  const CliRun R = Tq({"login", "v2", "--redirect", Redirect()});
  ASSERT_TRUE(R.Ok(0)) << R;
  EXPECT_NE(R.End.Err.find("API 2.0 authorized; tokens stored in "), std::string::npos) << R;
  // The line feed in front requires the sentence to begin a line of its own.
  EXPECT_NE(R.End.Err.find("\nsigned in as " + kHandle + "\n"), std::string::npos) << R;
  EXPECT_EQ(AccountQuestions(), std::vector<std::string>{"Bearer"});
}

// --- logout
// ----------------------------------------------------------------------------------------

struct LogoutCase {
  // Which is the argument given to logout. DropsV1 and DropsV2 say whose tokens must be gone
  // afterwards, which holds for a failed revocation too; Err is a part of standard error.
  const char* Name;
  const char* Which;
  int FailRevocations;  // the status the service answers revocations with; 0: it revokes
  int Exit;
  bool DropsV1, DropsV2;
  const char* Err;
};
void PrintTo(const LogoutCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class CliLogout : public CliAccountTest, public ::testing::WithParamInterface<LogoutCase> {};

// Tokens are forgotten locally whether or not the service confirms: with 503 the exit code is 1,
// yet the files must have lost them. The application's keys survive in each case, so that a later
// login needs no new setup.
TEST_P(CliLogout, RevokesAndForgetsTheUserTokensAndKeepsTheKeys) {
  const LogoutCase& C = GetParam();
  WindowWrites_v1(true);
  WindowWrites_v2(true);
  // Must be set before the run, as the revocations are sent during it.
  Accounts->FailRevocations(C.FailRevocations);
  const CliRun R = Tq({"logout", C.Which});
  EXPECT_TRUE(R.Ok(C.Exit)) << R;
  EXPECT_EQ(R.End.Out, "");
  EXPECT_NE(R.End.Err.find(C.Err), std::string::npos) << R;

  const std::string V1 = Tokens("v1_Tokens.json"), V2 = Tokens("v2_Tokens.json");
  // A dropped token is expected to read as "" and a kept one must be unchanged, so signing out of
  // one generation is also shown to leave the other alone.
  EXPECT_EQ(Member(V1, "access_token"), C.DropsV1 ? "" : kAccessToken);
  EXPECT_EQ(Member(V1, "access_token_secret"), C.DropsV1 ? "" : kAccessSecret);
  EXPECT_EQ(Member(V2, "refresh_token"), C.DropsV2 ? "" : kRefresh);
  EXPECT_EQ(Member(V2, "bearer_token"), C.DropsV2 ? "" : kBearer);
  // The keys stay.
  EXPECT_EQ(Member(V1, "consumer_key_secret"), Server->Settings().ConsumerSecret);
  EXPECT_EQ(Member(V2, "client_id"), Server->Settings().ClientId);
  EXPECT_EQ(Member(V2, "client_id_secret"), Server->Settings().ClientSecret);

  // API 2.0 revokes both tokens, the refresh token first; API 1.1 sends nothing.
  EXPECT_EQ(RequestsTo("/2/oauth2/revoke"), C.DropsV2 ? 2u : 0u);
  // With a failing service only the number of requests above is checked: still two, so a refused
  // first revocation does not stop the second.
  if (C.DropsV2 && C.FailRevocations == 0) {
    EXPECT_EQ(Accounts->Revoked(), (std::vector<std::pair<std::string, std::string>>{
                                       {kRefresh, "refresh_token"}, {kBearer, "access_token"}}));
  }
  // The total equals the count of revocations, so logout sends no other request; for "v1" both are
  // 0.
  EXPECT_EQ(Fake.RequestCount(), C.DropsV2 ? 2u : 0u);
  // The text after << is evaluated only when the check fails, and then Refusals is not empty, so
  // front() has something to give.
  EXPECT_TRUE(Accounts->Refusals().empty() || C.FailRevocations != 0)
      << Accounts->Refusals().front();
  for (const char* Secret : {kBearer, kRefresh, kAccessSecret})
    EXPECT_EQ(R.End.Err.find(Secret), std::string::npos) << R;

  // Signed out means signed out: whoami finds nothing to ask with.
  if (C.DropsV1 && C.DropsV2) {
    // Exit code 4 is the one the NothingAuthorized case of whoami expects.
    EXPECT_TRUE(Tq({"whoami"}).Ok(4));
  }
}

// The two failing cases look at different parts of the message: the first at the HTTP status, the
// second at the warning that the tokens may stay valid.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliLogout,
    ::testing::Values(LogoutCase{"V2", "v2", 0, 0, false, true,
                                 "API 2.0 signed out: the refresh token and the "
                                 "bearer are revoked at the service and forgotten"},
                      LogoutCase{"V1", "v1", 0, 0, true, false,
                                 "The service offers no revocation for it"},
                      LogoutCase{"All", "all", 0, 0, true, true, "API 1.1 signed out"},
                      LogoutCase{"RevocationFails", "v2", 503, 1, false, true,
                                 "but the service did not confirm their revocation (HTTP 503"},
                      LogoutCase{"RevocationFailsAll", "all", 503, 1, true, true,
                                 "): they may stay valid until they expire\n"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Having nothing to sign out of counts as success: exit code 0, a line for each generation and no
// request.
TEST_F(CliAccountTest, LogoutOfWhatIsNotSignedInChangesNothing) {
  WindowWrites_v1(false);
  WindowWrites_v2(false);
  // Taken after the files are written and compared as whole texts, so that even a rewrite with
  // other spacing or order would show.
  const std::string Before1 = File("v1_Tokens.json"), Before2 = File("v2_Tokens.json");
  const CliRun R = Tq({"logout", "all"});
  ASSERT_TRUE(R.Ok(0)) << R;
  EXPECT_NE(R.End.Err.find("API 2.0: not signed in; nothing to do"), std::string::npos) << R;
  EXPECT_NE(R.End.Err.find("API 1.1: not signed in; nothing to do"), std::string::npos) << R;
  EXPECT_EQ(Fake.RequestCount(), 0u);
  EXPECT_EQ(File("v1_Tokens.json"), Before1);
  EXPECT_EQ(File("v2_Tokens.json"), Before2);
}

}  // namespace
}  // namespace quillot2::test
