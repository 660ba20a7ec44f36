// tquillot2 end to end: the built program runs as a child process against the loopback fake
// (its hosts and test CA given on the command line), in a folder of its own, with a key file of
// its own (no keyring) and a script in BROWSER that plays the browser with curl: it opens the
// fake's authorization pages, which approve at once and send it on to the loopback listener.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "DateText.h"
#include "FakeService.h"
#include "FolderLock.h"
#include "MediaServer.h"
#include "OAuthServer.h"
#include "SecretStore.h"
#include "TQuillot2ClassUnit.h"
#include "TempFiles.h"
#include "TokenFiles.h"

namespace quillot2::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const kTweetId = "1445880548472328192";
const char* const kMediaId = "710511363345354753";

// Plays the user's browser. It records how it was called, then acts as QUILLOT2_TEST_BROWSER says:
// "" opens the address and follows the redirect to the listener; "wrongstate" first sends the
// listener a redirect with another state; "replay" sends the taken redirect once more afterwards;
// "refuse" sends the listener the service's refusal (error=access_denied) with the right state.
const char* const kBrowserScript = R"SH(#!/bin/sh
D="$QUILLOT2_TEST_DIR"
printf '%s\n' "$#" "$1" > "$D/browser.args"
get() { curl -sS --noproxy '*' --cacert "$QUILLOT2_TEST_CA" -L --max-redirs 2 \
          -o "$D/browser.page" -w '%{http_code} %{url_effective}\n' "$1" >> "$D/browser.codes"; }
case "$QUILLOT2_TEST_BROWSER" in
  wrongstate) get "$QUILLOT2_TEST_REDIRECT?state=not-this-one&code=forged" ;;
  refuse)
    state=$(printf '%s' "$1" | sed -n 's/.*[?&]state=\([^&]*\).*/\1/p')
    get "$QUILLOT2_TEST_REDIRECT?error=access_denied&error_description=The+user+said+no&state=$state"
    touch "$D/browser.done"; exit 0 ;;
esac
get "$1"
if [ "$QUILLOT2_TEST_BROWSER" = replay ]; then
  get "$(tail -n 1 "$D/browser.codes" | cut -d' ' -f2)"
fi
touch "$D/browser.done"
)SH";

struct CliRun {
  ChildEnd End;
  bool Ok(int Code) const { return End.Exited && End.Code == Code && !End.TimedOut; }
};

std::ostream& operator<<(std::ostream& Os, const CliRun& R) {
  return Os << "exit " << R.End.Code << " signal " << R.End.Signal << "\nstdout: " << R.End.Out
            << "\nstderr: " << R.End.Err;
}

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::signal(SIGPIPE, SIG_IGN);
    Root = MakeTempDir("quillot2-cli-");
    Dir = Root + "/work";
    ConfigDir = Root + "/config";
    for (const auto& D : {Dir, ConfigDir, Root + "/run"})
      fs::create_directory(D);
    fs::permissions(Root + "/run", fs::perms::owner_all, fs::perm_options::replace);
    WriteAll(Root + "/browser.sh", kBrowserScript);
    fs::permissions(Root + "/browser.sh", fs::perms::owner_all, fs::perm_options::replace);

    RedirectPort = UnusedPort();
    OAuthServer::Config C;
    C.RedirectUri = Redirect();
    Server = std::make_unique<OAuthServer>(Fake, C);
    Server->ServeAuthorizePages(Fake);
    // The window program's token-file code in this process uses the same key file as the child.
    session::SetKeyStoreSettings({ConfigDir, false, std::chrono::milliseconds(3000)});

    Fake.On("/2/tweets", [this](const RawRequest& R) {
      if (R.Header("Authorization") != "Bearer " + AcceptedBearer())
        return Answer::Json(R"({"title":"Unauthorized","status":401})", 401);
      return Answer::Json(std::string(R"({"data":{"id":")") + kTweetId + R"(","text":"posted"}})",
                          201);
    });
    Fake.On("/1.1/media/upload.json", [this](const RawRequest& R) {
      if (!VerifyOAuth1Signature(R, Server->Settings().ConsumerSecret, kAccessSecret).empty())
        return Answer::Json(R"({"errors":[{"code":32}]})", 401);
      return Answer::Json(std::string(R"({"media_id_string":")") + kMediaId + "\"}");
    });
  }

  void TearDown() override {
    std::error_code Ec;
    fs::remove_all(Root, Ec);
  }

  std::string Redirect() const {
    return "http://127.0.0.1:" + std::to_string(RedirectPort) + "/callback";
  }

  // The bearer token the tweets endpoint takes: the last one the fake issued, else the fixed one
  // of the token files written by the tests.
  std::string AcceptedBearer() const {
    const std::string Issued = Server->LastBearerToken();
    return Issued.empty() ? kBearer : Issued;
  }

  std::vector<std::string> Argv(const std::vector<std::string>& Command) const {
    std::vector<std::string> A = {
        QUILLOT2_TQUILLOT2,   "--dir",     Dir,          "--api-host", Fake.Host(),
        "--upload-host",      Fake.Host(), "--web-host", Fake.Host(),  "--ca-file",
        TestPki::Get().CaFile};
    A.insert(A.end(), Command.begin(), Command.end());
    return A;
  }

  std::vector<std::string> Env(const std::string& Browser = "",
                               const std::string& BrowserMode = "") const {
    std::vector<std::string> Extra = {"XDG_CONFIG_HOME=" + ConfigDir,
                                      "XDG_RUNTIME_DIR=" + Root + "/run",
                                      "QUILLOT2_TEST_DIR=" + Root,
                                      "QUILLOT2_TEST_CA=" + TestPki::Get().CaFile,
                                      "QUILLOT2_TEST_REDIRECT=" + Redirect(),
                                      "QUILLOT2_TEST_BROWSER=" + BrowserMode};
    if (!Browser.empty())
      Extra.push_back("BROWSER=" + Browser);
    return EnvironmentWith({"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "BROWSER"},
                           Extra);
  }

  CliRun Tq(const std::vector<std::string>& Command, const std::string& Input = "",
            const std::string& BrowserMode = "") {
    ChildProcess P(Argv(Command), Env(Root + "/browser.sh", BrowserMode));
    P.Write(Input);
    return CliRun{P.Finish()};
  }

  std::string File(const std::string& Name) const { return ReadAll(Dir + "/" + Name); }
  std::string Tokens(const char* Name) const {
    return session::LoadTokenFile(Dir + "/" + Name).value_or("");
  }
  static std::string Member(const std::string& Json, const char* Name) {
    rapidjson::Document D;
    D.Parse(Json.c_str());
    std::string V;
    if (D.IsObject())
      TryGetJsonString(D, Name, V);
    return V;
  }

  // Token files as the window program writes them (its member sets and order).
  void WindowWrites_v1(bool Authorized) {
    const auto& S = Server->Settings();
    session::SaveTokenFile(Dir + "/v1_Tokens.json",
                           R"({"consumer_key":")" + S.ConsumerKey + R"(","consumer_key_secret":")" +
                               S.ConsumerSecret + R"(","bearer_token":"","access_token":")" +
                               (Authorized ? kAccessToken : "") + R"(","access_token_secret":")" +
                               (Authorized ? kAccessSecret : "") + R"("})");
  }
  void WindowWrites_v2(
      bool Authorized, std::int64_t AgeMs = 60000, const std::string& Refresh = kRefresh,
      const std::string& Scopes = "tweet.read tweet.write users.read offline.access") {
    const auto& S = Server->Settings();
    const auto Now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    session::SaveTokenFile(Dir + "/v2_Tokens.json",
                           R"({"client_id":")" + S.ClientId + R"(","client_id_secret":")" +
                               S.ClientSecret + R"(","scopes":")" + Scopes +
                               R"(","redirect_url":")" + S.RedirectUri +
                               R"(","challenge_method":"S256","refresh_token":")" +
                               (Authorized ? Refresh : "") + R"(","bearer_token":")" +
                               (Authorized ? kBearer : "") + R"(","bearer_token_obtained_at":")" +
                               DateTimeToText(UtcMsToLocal(Now - AgeMs)) + R"("})");
  }

  std::size_t RequestsTo(const std::string& Path) const {
    std::size_t N = 0;
    for (const auto& R : Fake.Requests())
      N += R.Path == Path;
    return N;
  }

  static constexpr const char* kAccessToken = "1234567-winAccessToken0123456789";
  static constexpr const char* kAccessSecret = "winAccessSecret-0123456789abcdefghijklmnop";
  static constexpr const char* kBearer = "winBearer-abcdefghijklmnopqrstuvwxyz0123456789";
  static constexpr const char* kRefresh = "winRefresh-abcdefghijklmnopqrstuvwxyz012345678";

  std::string Root, Dir, ConfigDir;
  int RedirectPort = 0;
  FakeService Fake;
  std::unique_ptr<OAuthServer> Server;
};

// --- Wrong usage: exit 2, a usage line, nothing written, nothing sent ---------------------------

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
    ::testing::Values(UsageCase{"NoCommand", {}, "no command"},
                      UsageCase{"UnknownCommand", {"tweet", "hi"}, "unknown command 'tweet'"},
                      UsageCase{"UnknownOption", {"status", "--verbose"}, "unknown option"},
                      UsageCase{"OptionWithoutValue", {"post", "hi", "--image"}, "needs a value"},
                      UsageCase{"StatusWithArgument", {"status", "now"}, "no arguments"},
                      UsageCase{"SetWithoutName", {"set"}, "set takes one name"},
                      UsageCase{"SetUnknownName", {"set", "password"}, "unknown name"},
                      UsageCase{"LoginWithoutGeneration", {"login"}, "v1 or v2"},
                      UsageCase{"LoginV3", {"login", "v3"}, "v1 or v2"},
                      UsageCase{"PostWithoutText", {"post"}, "needs the text"},
                      UsageCase{"PostEmptyText", {"post", ""}, "empty"},
                      UsageCase{"PostTwoTexts", {"post", "a", "b"}, "one text"},
                      UsageCase{"ImageOnStatus", {"status", "--image", "x.png"}, "--image"},
                      UsageCase{"ScopesOnLoginV1", {"login", "v1", "--scopes", "a"}, "login v2"},
                      UsageCase{"PostNotAuthorized", {"post", "hello"}, "login v2"},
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

  const CliRun R = Tq({"status"});
  ASSERT_TRUE(R.Ok(0)) << R;
  EXPECT_NE(R.End.Out.find("consumer key      " + S.ConsumerKey.substr(0, 4) + "... (" +
                           std::to_string(S.ConsumerKey.size()) + " characters)"),
            std::string::npos)
      << R;
  EXPECT_NE(R.End.Out.find("client secret     set (" + std::to_string(S.ClientSecret.size()) +
                           " characters)"),
            std::string::npos)
      << R;
  for (const auto& Secret : {S.ConsumerKey, S.ConsumerSecret, S.ClientId, S.ClientSecret})
    EXPECT_EQ(R.End.Out.find(Secret), std::string::npos) << Secret;
  EXPECT_EQ(R.End.Err, "");
}

TEST_F(CliTest, WritingCommandsLeaveAFolderTheWindowProgramHoldsAlone) {
  const auto& S = Server->Settings();
  ASSERT_TRUE(Tq({"set", "consumer-key"}, S.ConsumerKey).Ok(0));
  const std::string Before = File("v1_Tokens.json");
  {
    // What a running TQuillot2Demo holds on its folder.
    const auto Held = session::TFolderLock::TryTake(Dir);
    ASSERT_TRUE(Held);
    const CliRun R = Tq({"set", "consumer-key"}, "another-key");
    EXPECT_TRUE(R.Ok(1)) << R;
    EXPECT_NE(R.End.Err.find("in use by TQuillot2Demo"), std::string::npos) << R;
    EXPECT_EQ(File("v1_Tokens.json"), Before);
    EXPECT_TRUE(Tq({"status"}).Ok(0));  // reading is no harm
  }
  EXPECT_TRUE(Tq({"set", "consumer-key"}, "another-key").Ok(0));
  EXPECT_EQ(Member(Tokens("v1_Tokens.json"), "consumer_key"), "another-key");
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

// --- login v1 ------------------------------------------------------------------------------------

TEST_F(CliTest, LoginV1OpensTheBrowserReadsThePinAndStoresTheTokens) {
  WindowWrites_v1(false);
  ChildProcess P(Argv({"login", "v1"}), Env(Root + "/browser.sh"));
  // The browser shows the PIN; the user types it.
  const auto Deadline = std::chrono::steady_clock::now() + 30s;
  while (!fs::exists(Root + "/browser.done") && std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(10ms);
  const std::string Page = ReadAll(Root + "/browser.page");
  const std::size_t At = Page.find("PIN: ");
  ASSERT_NE(At, std::string::npos) << Page;
  P.Write(Page.substr(At + 5, 7) + "\n");
  const CliRun R{P.Finish()};

  ASSERT_TRUE(R.Ok(0)) << R;
  EXPECT_EQ(R.End.Out, "");
  EXPECT_TRUE(Server->Refusals().empty()) << Server->Refusals().front();
  const std::string Json = Tokens("v1_Tokens.json");
  EXPECT_EQ(Member(Json, "access_token"), Server->LastAccessToken_v1());
  EXPECT_EQ(Member(Json, "access_token_secret"), Server->LastAccessTokenSecret_v1());
  EXPECT_EQ(File("v1_Tokens.json").find(Server->LastAccessTokenSecret_v1()), std::string::npos);
  // The address reached the browser as one argument, and was printed for the user.
  const std::string Args = ReadAll(Root + "/browser.args");
  EXPECT_EQ(Args.substr(0, 2), "1\n") << Args;
  EXPECT_NE(Args.find("/oauth/authorize?oauth_token="), std::string::npos) << Args;
  EXPECT_NE(R.End.Err.find(Args.substr(2, Args.size() - 3)), std::string::npos) << R;
}

TEST_F(CliTest, LoginV1WithAWrongPinExitsOneAndKeepsTheFile) {
  WindowWrites_v1(true);
  const std::string Before = File("v1_Tokens.json");
  const CliRun R = Tq({"login", "v1"}, "0000000\n");
  EXPECT_TRUE(R.Ok(1)) << R;
  EXPECT_NE(R.End.Err.find("TQuillot2.GetAccessToken_v1: HTTP/1.1 401"), std::string::npos) << R;
  EXPECT_EQ(R.End.Out, "");
  EXPECT_EQ(File("v1_Tokens.json"), Before);
  EXPECT_NE(File("HttpError.log").find("TQuillot2.GetAccessToken_v1: "), std::string::npos);
}

TEST_F(CliTest, UnreachableServiceExitsOneWithTheLogLinesMessage) {
  WindowWrites_v1(false);
  std::vector<std::string> A = Argv({"login", "v1"});
  A[4] = "127.0.0.1:" + std::to_string(UnusedPort());  // --api-host
  ChildProcess P(A, Env("true"));
  const CliRun R{P.Finish()};
  EXPECT_TRUE(R.Ok(1)) << R;
  EXPECT_NE(R.End.Err.find("tquillot2: TQuillot2.Authorize_v1: "), std::string::npos) << R;
}

// --- login v2 ------------------------------------------------------------------------------------

TEST_F(CliTest, LoginV2CatchesTheRedirectOnLoopbackAndStoresTheTokens) {
  WindowWrites_v2(false);
  const CliRun R = Tq({"login", "v2", "--redirect", Redirect()});
  ASSERT_TRUE(R.Ok(0)) << R;
  EXPECT_EQ(R.End.Out, "");
  EXPECT_TRUE(Server->Refusals().empty()) << Server->Refusals().front();

  const std::string Json = Tokens("v2_Tokens.json");
  EXPECT_EQ(Member(Json, "bearer_token"), Server->LastBearerToken());
  EXPECT_EQ(Member(Json, "refresh_token"), Server->LastRefreshToken());
  EXPECT_EQ(Member(Json, "redirect_url"), Redirect());
  EXPECT_EQ(Member(Json, "challenge_method"), "S256");
  EXPECT_EQ(File("v2_Tokens.json").find(Server->LastRefreshToken()), std::string::npos);
  const auto Query = Server->LastAuthorizeQuery();
  EXPECT_EQ(Query.at("code_challenge_method"), "S256");
  EXPECT_EQ(Query.at("redirect_uri"), Redirect());
  EXPECT_EQ(Query.at("scope"), "tweet.read tweet.write users.read offline.access");
  // The browser landed on the listener's page.
  EXPECT_EQ(ReadAll(Root + "/browser.codes").substr(0, 4), "200 ");
  EXPECT_NE(ReadAll(Root + "/browser.page").find("You may close this tab"), std::string::npos);
}

TEST_F(CliTest, LoginV2TurnsAwayAWrongStateAndTakesNoSecondRedirect) {
  WindowWrites_v2(false);
  const CliRun Wrong = Tq({"login", "v2", "--redirect", Redirect()}, "", "wrongstate");
  ASSERT_TRUE(Wrong.Ok(0)) << Wrong;
  EXPECT_NE(Wrong.End.Err.find("does not match"), std::string::npos) << Wrong;
  const std::string Codes = ReadAll(Root + "/browser.codes");
  EXPECT_EQ(Codes.substr(0, 4), "400 ") << Codes;
  EXPECT_NE(Codes.find("\n200 "), std::string::npos) << Codes;

  fs::remove(Root + "/browser.codes");
  const std::string Stored = Tokens("v2_Tokens.json");
  const CliRun Replay = Tq({"login", "v2"}, "", "replay");
  ASSERT_TRUE(Replay.Ok(0)) << Replay;
  const std::string Replayed = ReadAll(Root + "/browser.codes");
  // The first redirect was taken; the same one again found nobody listening.
  EXPECT_EQ(Replayed.substr(0, 4), "200 ") << Replayed;
  EXPECT_NE(Replayed.find("\n000 "), std::string::npos) << Replayed;
  EXPECT_NE(Member(Tokens("v2_Tokens.json"), "bearer_token"), Member(Stored, "bearer_token"));
  EXPECT_EQ(Server->TokensIssued(), 2);
}

TEST_F(CliTest, LoginV2RefusedByTheUserExitsOneAndStoresNothing) {
  WindowWrites_v2(false);
  const std::string Before = File("v2_Tokens.json");
  const CliRun R = Tq({"login", "v2", "--redirect", Redirect()}, "", "refuse");
  EXPECT_TRUE(R.Ok(1)) << R;
  EXPECT_NE(R.End.Err.find("access_denied (The user said no)"), std::string::npos) << R;
  EXPECT_EQ(File("v2_Tokens.json"), Before);
  EXPECT_EQ(RequestsTo("/2/oauth2/token"), 0u);
  EXPECT_NE(ReadAll(Root + "/browser.page").find("close this tab"), std::string::npos);
}

TEST_F(CliTest, CtrlCWhileWaitingClosesTheListenerAndStoresNothing) {
  WindowWrites_v2(false);
  const std::string Before = File("v2_Tokens.json");
  ChildProcess P(Argv({"login", "v2", "--redirect", Redirect()}), Env("true"));
  ASSERT_TRUE(P.WaitForErr("Waiting for the browser", 30s));
  P.Signal(SIGINT);
  const CliRun R{P.Finish(10s)};
  EXPECT_FALSE(R.End.Exited) << R;
  EXPECT_EQ(R.End.Signal, SIGINT) << R;
  EXPECT_NE(R.End.Err.find("interrupted"), std::string::npos) << R;
  EXPECT_EQ(File("v2_Tokens.json"), Before);
  // The port is free again.
  const int Fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  A.sin_port = htons(static_cast<std::uint16_t>(RedirectPort));
  const int One = 1;
  ::setsockopt(Fd, SOL_SOCKET, SO_REUSEADDR, &One, sizeof One);
  EXPECT_EQ(::bind(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A), 0);
  ::close(Fd);
}

TEST_F(CliTest, LoginV2RefusesScopesWithoutOfflineAccessAndABusyPort) {
  WindowWrites_v2(false);
  const CliRun Scopes = Tq({"login", "v2", "--redirect", Redirect(), "--scopes", "tweet.read"});
  EXPECT_TRUE(Scopes.Ok(2)) << Scopes;
  EXPECT_NE(Scopes.End.Err.find("offline.access"), std::string::npos);
  const CliRun BadRedirect = Tq({"login", "v2", "--redirect", "https://example.com/cb"});
  EXPECT_TRUE(BadRedirect.Ok(2)) << BadRedirect;

  const int Fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  A.sin_port = htons(static_cast<std::uint16_t>(RedirectPort));
  ASSERT_EQ(::bind(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A), 0);
  ASSERT_EQ(::listen(Fd, 1), 0);
  const CliRun Busy = Tq({"login", "v2", "--redirect", Redirect()});
  ::close(Fd);
  EXPECT_TRUE(Busy.Ok(1)) << Busy;
  EXPECT_NE(Busy.End.Err.find("cannot listen on 127.0.0.1:"), std::string::npos) << Busy;
  EXPECT_FALSE(fs::exists(Root + "/browser.args")) << "the browser was sent before the port";
  EXPECT_EQ(Fake.RequestCount(), 0u);
}

// --- post ----------------------------------------------------------------------------------------

TEST_F(CliTest, PostPrintsOnlyTheTweetIdAndUsesTheWindowProgramsTokens) {
  WindowWrites_v1(false);
  WindowWrites_v2(true);
  const CliRun R = Tq({"post", "--", "-hello \"world\""});
  ASSERT_TRUE(R.Ok(0)) << R;
  EXPECT_EQ(R.End.Out, std::string(kTweetId) + "\n");
  EXPECT_EQ(R.End.Err, "");
  const auto Requests = Fake.Requests();
  ASSERT_EQ(Requests.size(), 1u);  // fresh tokens: no refresh, no image: no upload
  EXPECT_EQ(Requests[0].Body, R"({"text":"-hello \"world\""})");
  EXPECT_NE(File("Twitter.log").find("-hello \"world\" - "), std::string::npos);
}

TEST_F(CliTest, PostWithAnImageUploadsItThroughApi11First) {
  WindowWrites_v1(true);
  WindowWrites_v2(true);
  WriteAll(Root + "/picture.png", "\x89PNG\r\n\x1a\nnot really a picture");
  const CliRun R = Tq({"post", "with a picture", "--image", Root + "/picture.png"});
  ASSERT_TRUE(R.Ok(0)) << R;
  EXPECT_EQ(R.End.Out, std::string(kTweetId) + "\n");
  ASSERT_EQ(RequestsTo("/1.1/media/upload.json"), 1u);
  const auto Requests = Fake.Requests();
  EXPECT_NE(Requests[0].Body.find("not really a picture"), std::string::npos);
  EXPECT_EQ(
      Requests.back().Body,
      std::string(R"({"text":"with a picture","media":{"media_ids":[")") + kMediaId + "\"]}}");
}

TEST_F(CliTest, PostWithAnImageAndMediaWriteUploadsItThroughApi20WithoutApi11) {
  MediaServer Media(Fake, kBearer);
  WindowWrites_v1(false);
  WindowWrites_v2(true, 60000, kRefresh, "tweet.read tweet.write offline.access media.write");
  const std::string Octets = "\x89PNG\r\n\x1a\na small picture";
  WriteAll(Root + "/picture.png", Octets);
  const CliRun R = Tq({"post", "with a picture", "--image", Root + "/picture.png"});
  ASSERT_TRUE(R.Ok(0)) << R;
  EXPECT_EQ(R.End.Out, std::string(kTweetId) + "\n");
  EXPECT_TRUE(Media.Refusals().empty());
  ASSERT_EQ(Media.Uploads().size(), 1u);
  EXPECT_EQ(Media.Uploads()[0].Octets(), Octets);
  EXPECT_EQ(RequestsTo("/1.1/media/upload.json"), 0u);
  EXPECT_EQ(Fake.Requests().back().Body, R"({"text":"with a picture","media":{"media_ids":[")" +
                                             Media.Uploads()[0].Id + "\"]}}");
}

TEST_F(CliTest, PostRefusesAnImageItCannotUseAndSendsNothing) {
  WindowWrites_v2(true);
  WindowWrites_v1(true);
  fs::create_directory(Root + "/folder.png");
  WriteAll(Root + "/empty.png", "");
  for (const std::string& Image :
       {Root + "/missing.png", Root + "/folder.png", Root + "/empty.png"}) {
    const CliRun R = Tq({"post", "hello", "--image", Image});
    EXPECT_TRUE(R.Ok(2)) << R;
    EXPECT_NE(R.End.Err.find("cannot read " + Image), std::string::npos) << R;
  }
  WindowWrites_v1(false);
  WriteAll(Root + "/picture.png", "octets");
  const CliRun NoV1 = Tq({"post", "hello", "--image", Root + "/picture.png"});
  EXPECT_TRUE(NoV1.Ok(2)) << NoV1;
  EXPECT_NE(NoV1.End.Err.find("login v1"), std::string::npos) << NoV1;
  EXPECT_NE(NoV1.End.Err.find("media.write"), std::string::npos) << NoV1;
  EXPECT_EQ(Fake.RequestCount(), 0u);
}

TEST_F(CliTest, PostRefusedExitsOneWithTheMessageAndNothingOnStandardOutput) {
  WindowWrites_v2(true);
  Fake.On("/2/tweets", [](const RawRequest&) {
    return Answer::Json(R"({"title":"Forbidden","status":403})", 403);
  });
  const CliRun R = Tq({"post", "hello"});
  EXPECT_TRUE(R.Ok(1)) << R;
  EXPECT_EQ(R.End.Out, "");
  EXPECT_NE(R.End.Err.find("tquillot2: TQuillot2.DoPostTweet_v2: HTTP/1.1 403 Forbidden"),
            std::string::npos)
      << R;
}

TEST_F(CliTest, OldTokensAreRefreshedAndStoredBeforeThePostAndTheWindowProgramReadsThem) {
  // Tokens issued by the service, then aged past the limit.
  WindowWrites_v2(false);
  ASSERT_TRUE(Tq({"login", "v2", "--redirect", Redirect()}).Ok(0));
  const std::string Issued = Server->LastRefreshToken();
  WindowWrites_v2(true, 2 * 3600 * 1000, Issued);

  const CliRun R = Tq({"post", "after a while"});
  ASSERT_TRUE(R.Ok(0)) << R;
  EXPECT_EQ(R.End.Out, std::string(kTweetId) + "\n");
  EXPECT_EQ(Server->TokensIssued(), 2);
  EXPECT_NE(Server->LastRefreshToken(), Issued);

  // The window program's own loading gives its client the rotated tokens.
  const std::optional<std::string> Json = session::LoadTokenFile(Dir + "/v2_Tokens.json");
  ASSERT_TRUE(Json);
  TQuillot2 Window;
  Window.v2_Tokens(*Json);
  EXPECT_EQ(Window.AuthState_v2(), osAuthorized);
  EXPECT_EQ(Window.v2_RefreshToken, Server->LastRefreshToken());
  EXPECT_EQ(Window.v2_BearerToken, Server->LastBearerToken());
  EXPECT_NE(Window.v2_RefreshedAt, 0);
}

TEST_F(CliTest, StatusReadsTheWindowProgramsFilesAndTellsTheTokensAge) {
  WindowWrites_v1(true);
  WindowWrites_v2(true, 3 * 3600 * 1000);
  const CliRun R = Tq({"status"});
  ASSERT_TRUE(R.Ok(0)) << R;
  EXPECT_NE(R.End.Out.find("API 1.1 (OAuth 1.0a; images): authorized"), std::string::npos);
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
  // A read-only command leaves no files behind.
  EXPECT_FALSE(fs::exists(Dir + "/HttpLog.txt"));
}

}  // namespace
}  // namespace quillot2::test
