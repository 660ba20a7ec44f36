// tquillot2 end to end (CliFixture.h): named accounts kept apart, the first run (no command at
// all, init), the sign-in without a browser (--paste) and through a localhost redirect, a callback
// page that tells the truth, the completion script, and a status that asks the service nothing.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "AccountServer.h"
#include "CliFixture.h"

namespace quillot2::test {
namespace {

const std::string kHandle = std::string("@") + AccountServer::kUsername;

// Like the fixture of the account tests, but with runs that choose the account by the environment.
// The stored tokens are made known to the account server here, so whoami and status can name the
// account.
class CliAccountsTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    Accounts.emplace(Fake, *Server);
    Accounts->AcceptBearer(kBearer);
    Accounts->AcceptAccessToken_v1(kAccessToken, kAccessSecret);
  }
  // A run with Extra in the environment ("NAME=value").
  CliRun TqEnv(const std::vector<std::string>& Command, const std::vector<std::string>& Extra,
               const std::string& Input = "") {
    // Input is written before anything is known of the child's progress; the pipe keeps it until
    // the child reads. Finish then closes the pipe, which ends the input.
    ChildProcess P(Argv(Command), Env(Root + "/browser.sh", "", Extra));
    P.Write(Input);
    return CliRun{P.Finish()};
  }
  // Named accounts live below the folder of the tests; the account "default" has no such subfolder
  // but uses Dir itself.
  std::string AccountDir(const std::string& Name) const { return Dir + "/accounts/" + Name; }
  std::size_t AccountQuestions() const { return RequestsTo("/2/users/me"); }

  std::optional<AccountServer> Accounts;
};

// --- named accounts ------------------------------------------------------------------------------

TEST_F(CliAccountsTest, NamedAccountsKeepTheirKeysApartAndAreListed) {
  // "work" by the option, "home" by the environment.
  ASSERT_TRUE(Tq({"--account", "work", "set", "client-id"}, Server->Settings().ClientId).Ok(0));
  // Here the option follows the command and is joined by '='; above it came first as two
  // arguments. Both must reach the same account, or the login below would lack its secret.
  ASSERT_TRUE(
      Tq({"set", "client-secret", "--account=work"}, Server->Settings().ClientSecret).Ok(0));
  ASSERT_TRUE(TqEnv({"set", "client-id"}, {"TQUILLOT2_ACCOUNT=home"}, "home-client-id").Ok(0));
  // A missing file becomes "" through value_or, so the comparison fails with a readable message
  // instead of an exception.
  EXPECT_EQ(Member(session::LoadTokenFile(AccountDir("work") + "/v2_Tokens.json").value_or(""),
                   "client_id"),
            Server->Settings().ClientId);
  EXPECT_EQ(Member(session::LoadTokenFile(AccountDir("home") + "/v2_Tokens.json").value_or(""),
                   "client_id"),
            "home-client-id");
  // The folder's own account is untouched, and the accounts' folders are the user's alone.
  EXPECT_FALSE(fs::exists(Dir + "/v2_Tokens.json"));
  // The mask leaves the nine permission bits. They must be exactly 0700: a folder with 0750 would
  // fail.
  EXPECT_EQ(fs::status(AccountDir("work")).permissions() & fs::perms::all, fs::perms::owner_all);

  const CliRun Login = Tq({"--account", "work", "login", "v2", "--redirect", Redirect()});
  ASSERT_TRUE(Login.Ok(0)) << Login;
  EXPECT_NE(Login.End.Err.find("signed in as " + kHandle), std::string::npos) << Login;
  // The new bearer must land in "work" and, by the next check, not in "home", although both were
  // set up in the same folder.
  EXPECT_EQ(Member(session::LoadTokenFile(AccountDir("work") + "/v2_Tokens.json").value_or(""),
                   "bearer_token"),
            Server->LastBearerToken());
  EXPECT_EQ(Member(session::LoadTokenFile(AccountDir("home") + "/v2_Tokens.json").value_or(""),
                   "bearer_token"),
            "");

  // The number of requests so far, kept to show below that listing the accounts adds none: the
  // handle of "work" must come from what the login stored.
  const std::size_t Asked = Fake.RequestCount();
  // The star marks the account in use, here chosen by the environment. "home" has not been signed
  // in, so its handle is not known.
  const CliRun List = TqEnv({"accounts"}, {"TQUILLOT2_ACCOUNT=work"});
  ASSERT_TRUE(List.Ok(0)) << List;
  EXPECT_EQ(List.End.Out,
            "  home  (@name not known yet: whoami asks)\n"
            "* work  " +
                kHandle + "\n")
      << List;
  // Run without the variable, so "work" is listed with "current":false this time.
  const CliRun Json = Tq({"accounts", "--json"});
  ASSERT_TRUE(Json.Ok(0)) << Json;
  EXPECT_NE(Json.End.Out.find(R"({"name":"work","folder":")" + Named(Dir) +
                              R"(/accounts/work","current":false,"username":")" +
                              AccountServer::kUsername + "\""),
            std::string::npos)
      << Json;
  EXPECT_EQ(Fake.RequestCount(), Asked) << "the list asked the service";

  // The folder's own files are the account "default", as before there were accounts.
  WindowWrites_v2(true);
  // Writing a token file into Dir itself makes "default" appear, first and in use since no account
  // is chosen. The 20 characters compared are the mark, the name, two spaces and the beginning of
  // "(@name not known yet".
  const CliRun WithDefault = Tq({"accounts"});
  EXPECT_EQ(WithDefault.End.Out.substr(0, 20), "* default  (@name no") << WithDefault;
  // Naming "default" must lead to Dir, not to accounts/default.
  const CliRun Status = Tq({"--account", "default", "status"});
  EXPECT_NE(Status.End.Out.find("folder: " + Named(Dir) + "\n"), std::string::npos) << Status;
}

// Command and Env are the two ways a name can come in, and Says is a part of the message expected
// on standard error.
struct BadNameCase {
  const char* Name;
  std::vector<std::string> Command;
  std::vector<std::string> Env;
  const char* Says;
};
void PrintTo(const BadNameCase& C, std::ostream* Os) {
  *Os << C.Name;
}
class CliBadAccountName : public CliAccountsTest,
                          public ::testing::WithParamInterface<BadNameCase> {};

// The key on standard input gives "set" something to store, so the empty folders afterwards show
// that the name was refused before any write. The exit code is 2 in each case.
TEST_P(CliBadAccountName, IsRefusedBeforeAnythingIsMade) {
  const CliRun R = TqEnv(GetParam().Command, GetParam().Env, "some-key");
  EXPECT_TRUE(R.Ok(2)) << R;
  EXPECT_NE(R.End.Err.find(GetParam().Says), std::string::npos) << R;
  EXPECT_TRUE(fs::is_empty(Dir)) << "made something";
  EXPECT_TRUE(fs::is_empty(Root + "/config")) << "made something";
  EXPECT_EQ(Fake.RequestCount(), 0u);
}

// "../up" breaks two rules but must be told of its beginning, while "a/b" begins well and fails on
// the slash. 65 letters are one more than the 64 allowed. "nothere" is a well-formed name; it
// fails because status does not create an account, whereas set does.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliBadAccountName,
    ::testing::Values(
        BadNameCase{"Parent", {"--account", "..", "set", "client-id"}, {}, "must begin with"},
        BadNameCase{"Climbs", {"--account", "../up", "set", "client-id"}, {}, "must begin with"},
        BadNameCase{"Slash", {"--account", "a/b", "set", "client-id"}, {}, "only letters"},
        BadNameCase{"Hidden", {"--account", ".x", "set", "client-id"}, {}, "must begin with"},
        BadNameCase{"Dash", {"--account", "-x", "set", "client-id"}, {}, "must begin with"},
        BadNameCase{"Blank", {"--account", "my work", "set", "client-id"}, {}, "only letters"},
        BadNameCase{"TooLong",
                    {"--account", std::string(65, 'a'), "set", "client-id"},
                    {},
                    "longer than 64"},
        BadNameCase{"FromTheEnvironment",
                    {"set", "client-id"},
                    {"TQUILLOT2_ACCOUNT=../../etc"},
                    "TQUILLOT2_ACCOUNT: the account name"},
        BadNameCase{
            "NotThere", {"--account", "nothere", "status"}, {}, "there is no account 'nothere'"}),
    [](const ::testing::TestParamInfo<BadNameCase>& I) { return std::string(I.param.Name); });

// --- the first run -------------------------------------------------------------------------------

TEST_F(CliAccountsTest, AloneItListsTheCommandsAndTheFirstStep) {
  // An empty command stands for the program's name typed alone. It must succeed, and the list
  // belongs on standard output.
  const CliRun R = Tq({});
  ASSERT_TRUE(R.Ok(0)) << R;
  for (const char* Command : {"init", "status", "set", "login", "post", "thread", "whoami",
                              "logout", "accounts", "completion", "help"})
    EXPECT_NE(R.End.Out.find(std::string("\n  ") + Command + " "), std::string::npos) << Command;
  // The first step is offered while no account exists; the run itself must not create one.
  EXPECT_NE(R.End.Out.find("First step: tquillot2 init\n"), std::string::npos) << R;
  EXPECT_EQ(R.End.Err, "");
  EXPECT_TRUE(fs::is_empty(Dir));
  EXPECT_EQ(Fake.RequestCount(), 0u);
}

TEST_F(CliAccountsTest, InitWalksThroughTheKeysTheCallbackTheSignInAndTheCheck) {
  // The run below is fed its answers in one piece, one line for each question. The first line feed
  // after the secret ends the secret, so three empty lines follow before the "y". A question added
  // to init or taken out shifts the answers after it.
  const auto& S = Server->Settings();
  // The callback address this application registered, stored before (init keeps it).
  fs::create_directories(AccountDir("work"));
  // Stored first so that the sign-in uses the address of this test; the check for Redirect() below
  // shows that init kept and displayed it.
  session::SaveTokenFile(AccountDir("work") + "/v2_Tokens.json",
                         R"({"redirect_url":")" + Redirect() + "\"}");
  // The client ID, its secret, no API 1.1 keys, Enter once the callback is registered, a browser.
  const CliRun R =
      Tq({"--account", "work", "init"}, S.ClientId + "\n" + S.ClientSecret + "\n\n\n\ny\n");
  ASSERT_TRUE(R.Ok(0)) << R;
  // A part of the text from each stage. The last one carries "--account work", so the advice given
  // at the end must fit the account that was set up.
  for (const std::string& Step :
       {std::string("developer.x.com/en/portal/"), std::string("Step 2 of 4: the callback"),
        std::string("    " + Redirect() + "\n"), std::string("signed in as " + kHandle),
        std::string("tquillot2 whoami"), std::string("tquillot2 --account work post")})
    EXPECT_NE(R.End.Err.find(Step), std::string::npos) << Step << "\n" << R;
  // The keys were never shown.
  EXPECT_EQ(R.End.Err.find(S.ClientSecret), std::string::npos) << R;
  // The whole dialogue goes to standard error, leaving standard output empty.
  EXPECT_EQ(R.End.Out, "");
  // value() throws when the file is missing, which fails the test here.
  const std::string Json = session::LoadTokenFile(AccountDir("work") + "/v2_Tokens.json").value();
  EXPECT_EQ(Member(Json, "client_id"), S.ClientId);
  EXPECT_EQ(Member(Json, "bearer_token"), Server->LastBearerToken());
}

// --- status asks nothing -------------------------------------------------------------------------

TEST_F(CliAccountsTest, StatusAsksTheServiceNothingAndShowsTheAccountLastNamed) {
  // Both generations are signed in, which matters for the counts: whoami asks once, status
  // --online twice.
  WindowWrites_v1(true);
  WindowWrites_v2(true);
  const CliRun Before = Tq({"status"});
  ASSERT_TRUE(Before.Ok(0)) << Before;
  EXPECT_EQ(Fake.RequestCount(), 0u);
  EXPECT_NE(Before.End.Out.find("  account           not known yet (tquillot2 whoami asks"),
            std::string::npos)
      << Before;

  ASSERT_TRUE(Tq({"whoami"}).Ok(0));
  EXPECT_EQ(AccountQuestions(), 1u);
  const CliRun After = Tq({"status"});
  const CliRun Json = Tq({"status", "--json"});
  // Still the one request of whoami, after two more status runs. What they show must therefore
  // have been stored by whoami.
  EXPECT_EQ(Fake.RequestCount(), 1u) << "status asked the service";
  EXPECT_NE(After.End.Out.find("  account           " + kHandle + " (id " + AccountServer::kUserId +
                               ", as last told by the service)"),
            std::string::npos)
      << After;
  EXPECT_NE(Json.End.Out.find(std::string(R"("account":{"username":")") + AccountServer::kUsername +
                              "\""),
            std::string::npos)
      << Json;

  // --online asks for each authorized generation.
  ASSERT_TRUE(Tq({"status", "--online"}).Ok(0));
  // The one question of whoami plus one for each of the two generations: 1 + 2 = 3.
  EXPECT_EQ(AccountQuestions(), 3u);
  // A sign-out forgets the account with the tokens.
  ASSERT_TRUE(Tq({"logout", "v1"}).Ok(0));
  // Only API 1.1 was signed out, so only its entry in the file is required to be gone.
  EXPECT_EQ(File("Account.json").find("api_1_1"), std::string::npos) << File("Account.json");
}

// --- sign-in without a browser, localhost, the page --------------------------------------------

// Whether anything listens at Port on 127.0.0.1.
bool Listening(int Port) {
  // Tries to connect and closes again; on the loopback address a port without a listener refuses
  // at once, so this does not wait.
  const int Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  // Address and port have to be in network byte order.
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  A.sin_port = htons(static_cast<std::uint16_t>(Port));
  const bool Connected = ::connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) == 0;
  ::close(Fd);
  return Connected;
}

// SameState false stands for an address from another sign-in: the code is genuine but the state
// does not match.
struct PasteCase {
  const char* Name;
  bool SameState;  // the pasted address belongs to this sign-in
  int Exit;
  const char* Says;
};
void PrintTo(const PasteCase& C, std::ostream* Os) {
  *Os << C.Name;
}
class CliPaste : public CliAccountsTest, public ::testing::WithParamInterface<PasteCase> {};

// The reply depends on the address the child prints, so the run cannot be given its input in
// advance: the test waits for the prompt, reads the address, approves it and only then writes.
TEST_P(CliPaste, ReadsTheRedirectedAddressFromStandardInput) {
  WindowWrites_v2(false);
  ChildProcess P(Argv({"login", "v2", "--paste"}), Env(Root + "/browser.sh"));
  // The address must be printed before this prompt, because standard error is read once, right
  // after the prompt is seen.
  ASSERT_TRUE(P.WaitForErr("paste it here", std::chrono::seconds(30))) << P.ErrSoFar();
  const std::string Err = P.ErrSoFar();
  const std::size_t At = Err.find("  https://");
  ASSERT_NE(At, std::string::npos) << Err;
  // At points to the two blanks before the address, so both the start and the length allow for
  // them: with At 10 and the line feed at 60 it takes 48 characters, from 12 to 59.
  const std::string AuthorizeUrl = Err.substr(At + 2, Err.find('\n', At) - At - 2);
  // Another machine's browser signs in; this one runs no listener and starts no browser.
  std::string Sent = Server->ApproveCode(AuthorizeUrl);
  ASSERT_FALSE(Sent.empty()) << Server->Refusals().back();
  // Asked while the child still waits for its input; once it has ended, a closed port would prove
  // nothing.
  EXPECT_FALSE(Listening(RedirectPort));
  if (!GetParam().SameState)
    Sent.replace(Sent.find("state=") + 6, 4, "XXXX");
  // The line feed completes the answer, as Enter would at a terminal.
  P.Write(Sent + "\n");
  const CliRun R{P.Finish()};
  EXPECT_TRUE(R.Ok(GetParam().Exit)) << R;
  EXPECT_NE(R.End.Err.find(GetParam().Says), std::string::npos) << R;
  EXPECT_FALSE(fs::exists(Root + "/browser.args")) << "a browser was started";
  // With a foreign state no bearer may be stored, and by the next check the code is not even sent
  // to the token address: 0 requests instead of 1.
  EXPECT_EQ(Member(Tokens("v2_Tokens.json"), "bearer_token"),
            GetParam().SameState ? Server->LastBearerToken() : "");
  EXPECT_EQ(RequestsTo("/2/oauth2/token"), GetParam().SameState ? 1u : 0u);
}

// Both cases go the same way up to the paste; only the state in the address decides between them.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliPaste,
    ::testing::Values(PasteCase{"SignsIn", true, 0, "API 2.0 authorized; tokens stored in "},
                      PasteCase{"AnotherSignIn", false, 1,
                                "the pasted address does not belong to this sign-in"}),
    [](const ::testing::TestParamInfo<PasteCase>& I) { return std::string(I.param.Name); });

TEST_F(CliAccountsTest, ALocalhostRedirectSignsIn) {
  // The application registered a localhost address; the service compares it as registered.
  const std::string Localhost = "http://localhost:" + std::to_string(RedirectPort) + "/callback";
  // The other settings keep their defaults. The fake service has to know the localhost form as
  // registered, since the one from Redirect() would not match it.
  OAuthServer::Config C;
  C.RedirectUri = Localhost;
  Server = std::make_unique<OAuthServer>(Fake, C);
  Server->ServeAuthorizePages(Fake);
  // Accounts was built with the old Server, so it is built again with the new one. The bearer it
  // has to accept comes from the login below.
  Accounts.emplace(Fake, *Server);
  WindowWrites_v2(false);
  const CliRun R = Tq({"login", "v2", "--redirect", Localhost});
  ASSERT_TRUE(R.Ok(0)) << R;
  EXPECT_TRUE(Server->Refusals().empty()) << Server->Refusals().front();
  EXPECT_EQ(Server->LastAuthorizeQuery().at("redirect_uri"), Localhost);
  EXPECT_EQ(Member(Tokens("v2_Tokens.json"), "redirect_url"), Localhost);
  EXPECT_EQ(Member(Tokens("v2_Tokens.json"), "bearer_token"), Server->LastBearerToken());
  EXPECT_NE(ReadAll(Root + "/browser.page").find("<h1>Signed in</h1>"), std::string::npos);
}

// The browser comes back with a good code, but exchanging it fails on the secret. The page can
// report this only if it is answered after the exchange, not as soon as the code arrives.
TEST_F(CliAccountsTest, AWrongClientSecretLeavesAPageThatDoesNotSaySignedIn) {
  WindowWrites_v2(false);
  // Set after the token file is written, so that the wrong secret is the one in force.
  ASSERT_TRUE(Tq({"set", "client-secret"}, "cs_not-the-secret-of-this-application").Ok(0));
  const CliRun R = Tq({"login", "v2", "--redirect", Redirect()});
  EXPECT_TRUE(R.Ok(1)) << R;
  const std::string Page = ReadAll(Root + "/browser.page");
  // The search minds upper and lower case, so the "signed in" inside the heading "Not signed in"
  // does not count as a hit.
  EXPECT_EQ(Page.find("Signed in"), std::string::npos) << Page;
  EXPECT_NE(Page.find("<h1>Not signed in</h1>"), std::string::npos) << Page;
  // The reason and the next step, as the terminal tells them.
  const std::string Told = "check the client ID and secret (tquillot2 status)";
  EXPECT_NE(R.End.Err.find(Told), std::string::npos) << R;
  EXPECT_NE(Page.find(Told), std::string::npos) << Page;
  EXPECT_EQ(Member(Tokens("v2_Tokens.json"), "bearer_token"), "");
}

// --- completion ----------------------------------------------------------------------------------

TEST_F(CliAccountsTest, CompletionPrintsTheScriptThePackageInstalls) {
  // Each shell is paired with the name of its script in the documentation folder. The output must
  // equal that file octet for octet, so a change to one needs the same change to the other.
  for (const auto& [Shell, File] :
       {std::pair<std::string, std::string>{"bash", "tquillot2.bash"}, {"zsh", "_tquillot2"}}) {
    const CliRun R = Tq({"completion", Shell});
    ASSERT_TRUE(R.Ok(0)) << R;
    EXPECT_EQ(R.End.Out, ReadAll(std::string(QUILLOT2_CLI_DOCS_DIR) + "/" + File)) << Shell;
  }
  // bash takes it as it comes: the function is defined and bound to the program's name.
  ChildProcess Bash({"/bin/bash", "-c",
                     std::string("source <('") + QUILLOT2_TQUILLOT2 +
                         "' completion bash) && complete -p tquillot2 && type -t _tquillot2"},
                    Env());
  // The three commands are joined by &&, so the exit code is 0 only when sourcing, the binding and
  // the function lookup all succeed.
  const ChildEnd B = Bash.Finish();
  EXPECT_TRUE(B.Exited && B.Code == 0) << B.Err;
  // The first line is the binding as "complete -p" prints it, the second the answer of "type -t"
  // for the function.
  EXPECT_EQ(B.Out, "complete -F _tquillot2 tquillot2\nfunction\n") << B.Err;
  EXPECT_TRUE(fs::is_empty(Dir));
}

}  // namespace
}  // namespace quillot2::test
