// The fixture of the end-to-end tests of tquillot2: the built program runs as a child process
// against the loopback fake (its hosts and test CA given on the command line), in a folder of its
// own, with a key file of its own (no keyring) and a script in BROWSER that plays the browser with
// curl: it opens the fake's authorization pages, which approve at once and send it on to the
// loopback listener.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "FakeService.h"
#include "OAuthServer.h"
#include "SecretStore.h"
#include "TQuillot2ClassUnit.h"
#include "TempFiles.h"
#include "TokenFiles.h"
#include "util/DateText.h"

namespace quillot2::test {

namespace fs = std::filesystem;

inline constexpr const char* kTweetId = "1445880548472328192";
inline constexpr const char* kMediaId = "710511363345354753";

// Plays the user's browser. It records how it was called, then acts as QUILLOT2_TEST_BROWSER says:
// "" opens the address and follows the redirect to the listener; "wrongstate" first sends the
// listener a redirect with another state; "replay" sends the taken redirect once more afterwards;
// "refuse" sends the listener the service's refusal (error=access_denied) with the right state.
inline constexpr const char* kBrowserScript = R"SH(#!/bin/sh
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

inline std::ostream& operator<<(std::ostream& Os, const CliRun& R) {
  return Os << "exit " << R.End.Code << " signal " << R.End.Signal << "\nstdout: " << R.End.Out
            << "\nstderr: " << R.End.Err;
}

class CliTest : public ::testing::Test {
 protected:
  CliTest() = default;
  explicit CliTest(FakeOptions Options) : Fake(Options) {}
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
    // The servers of the fixtures (this one's and those of the tests built on it) answer on the
    // fake's threads: these end first.
    Fake.Stop();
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

  // The program with the fake's hosts and test CA, in the test's folder unless WithDir is false
  // (the folder then comes from the environment or the per-user default).
  std::vector<std::string> Argv(const std::vector<std::string>& Command,
                                bool WithDir = true) const {
    std::vector<std::string> A = {QUILLOT2_TQUILLOT2, "--api-host", Fake.Host(),
                                  "--upload-host",    Fake.Host(),  "--web-host",
                                  Fake.Host(),        "--ca-file",  TestPki::Get().CaFile};
    if (WithDir)
      A.insert(A.begin() + 1, {"--dir", Dir});
    A.insert(A.end(), Command.begin(), Command.end());
    return A;
  }

  // The child's environment: XDG_CONFIG_HOME in the test's root (the per-user folder and key file
  // go there), no desktop session, no proxy, the browser script's settings, and Extra
  // ("NAME=value"), which wins over those.
  std::vector<std::string> Env(const std::string& Browser = "", const std::string& BrowserMode = "",
                               const std::vector<std::string>& Extra = {}) const {
    std::vector<std::string> Set = {"XDG_CONFIG_HOME=" + ConfigDir,
                                    "XDG_RUNTIME_DIR=" + Root + "/run",
                                    "QUILLOT2_TEST_DIR=" + Root,
                                    "QUILLOT2_TEST_CA=" + TestPki::Get().CaFile,
                                    "QUILLOT2_TEST_REDIRECT=" + Redirect(),
                                    "QUILLOT2_TEST_BROWSER=" + BrowserMode};
    if (!Browser.empty())
      Set.push_back("BROWSER=" + Browser);
    for (const std::string& E : Extra) {
      const std::string Name = E.substr(0, E.find('=') + 1);
      std::erase_if(Set, [&](const std::string& S) { return S.rfind(Name, 0) == 0; });
      Set.push_back(E);
    }
    return EnvironmentWith(
        {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "BROWSER", "TQUILLOT2_DIR",
         "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"},
        Set);
  }

  CliRun Tq(const std::vector<std::string>& Command, const std::string& Input = "",
            const std::string& BrowserMode = "") {
    ChildProcess P(Argv(Command), Env(Root + "/browser.sh", BrowserMode));
    P.Write(Input);
    return CliRun{P.Finish()};
  }

  // A run without --dir, with Extra in the environment, started in the folder Cwd ("" for the
  // test's own).
  CliRun TqWithoutDir(const std::vector<std::string>& Command,
                      const std::vector<std::string>& Extra = {}, const std::string& Input = "",
                      const std::string& Cwd = "") {
    ChildProcess P(Argv(Command, false), Env(Root + "/browser.sh", "", Extra), Cwd);
    P.Write(Input);
    return CliRun{P.Finish()};
  }

  // A run of Command (--dir the test's folder, Input on its standard input) that gets Signal once
  // its standard error holds Awaited.
  CliRun Interrupted(const std::vector<std::string>& Command, const std::string& Input,
                     const std::string& Awaited, int Signal) {
    ChildProcess P(Argv(Command), Env("true"));
    P.Write(Input);
    if (!P.WaitForErr(Awaited, std::chrono::seconds(30)))
      ADD_FAILURE() << "no '" << Awaited << "'";
    P.Signal(Signal);
    return CliRun{P.Finish(std::chrono::seconds(10))};
  }

  // The folder's path as the program names it (symbolic links resolved).
  static std::string Named(const std::string& Folder) { return fs::canonical(Folder).string(); }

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

}  // namespace quillot2::test
