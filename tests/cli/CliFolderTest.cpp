// tquillot2 end to end (CliFixture.h): the folder it works in (--dir, TQUILLOT2_DIR, the per-user
// folder under XDG_CONFIG_HOME, "--dir ."), messages that name it, a folder another program holds
// (waited for up to --wait, then exit 5) and one that cannot be written.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliFixture.h"
#include "FolderLock.h"

namespace quillot2::test {
namespace {

using namespace std::chrono_literals;

// --- Which folder -------------------------------------------------------------------------------

struct FolderCase {
  const char* Name;
  bool WithDir;           // --dir <the test's folder>
  const char* DirOption;  // another --dir value ("" for none); "." with Cwd
  const char* Variable;   // TQUILLOT2_DIR below the test's root ("" for unset)
  const char* XdgConfig;  // XDG_CONFIG_HOME: "" the fixture's; else below the root, or as given
                          // when it does not begin with "/"
  const char* Cwd;        // the folder the program starts in, below the root ("" the test's)
  const char* Expected;   // the folder used, below the root
  bool Made;              // made by the program, with mode 0700
};

void PrintTo(const FolderCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class CliFolderChoice : public CliTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(CliFolderChoice, StoresInTheChosenFolder) {
  const FolderCase& C = GetParam();
  std::vector<std::string> Extra;
  if (*C.Variable)
    Extra.push_back(std::string("TQUILLOT2_DIR=") + Root + C.Variable);
  if (*C.XdgConfig)
    Extra.push_back(std::string("XDG_CONFIG_HOME=") +
                    (C.XdgConfig[0] == '/' ? Root + C.XdgConfig : std::string(C.XdgConfig)));
  Extra.push_back("HOME=" + Root + "/home");
  std::vector<std::string> Command = {"set", "client-id"};
  if (C.WithDir)
    Command.insert(Command.begin(), {"--dir", Dir});
  if (*C.DirOption)
    Command.insert(Command.begin(), {"--dir", C.DirOption});
  const CliRun R = TqWithoutDir(Command, Extra, "the-client-id\n", *C.Cwd ? Root + C.Cwd : "");
  ASSERT_TRUE(R.Ok(0)) << R;

  const std::string Folder = Root + C.Expected;
  ASSERT_TRUE(fs::exists(Folder + "/v2_Tokens.json")) << R;
  EXPECT_NE(R.End.Err.find("client ID stored in " + Named(Folder) + "/v2_Tokens.json\n"),
            std::string::npos)
      << R;
  if (C.Made) {
    EXPECT_EQ(fs::status(Folder).permissions() & fs::perms::all, fs::perms::owner_all);
  }
  if (*C.Variable && std::string(C.Expected) != C.Variable) {
    EXPECT_FALSE(fs::exists(Root + C.Variable)) << "the variable's folder was made";
  }
  // Nothing else got a token file.
  for (const auto& E : fs::recursive_directory_iterator(Root)) {
    if (E.path().filename() == "v2_Tokens.json") {
      EXPECT_EQ(E.path().parent_path(), fs::path(Folder)) << E.path();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliFolderChoice,
    ::testing::Values(FolderCase{"PerUserFolder", false, "", "", "", "", "/config/tquillot2", true},
                      FolderCase{"PerUserFolderAndItsParents", false, "", "", "/xdg/deeper", "",
                                 "/xdg/deeper/tquillot2", true},
                      FolderCase{"RelativeXdgConfigHomeIsIgnored", false, "", "", "relative", "",
                                 "/home/.config/tquillot2", true},
                      FolderCase{"Variable", false, "", "/chosen/by/variable", "", "",
                                 "/chosen/by/variable", true},
                      FolderCase{"DirWinsOverTheVariable", true, "", "/chosen/by/variable", "", "",
                                 "/work", false},
                      FolderCase{"DirDotIsTheCurrentFolder", false, ".", "/chosen/by/variable", "",
                                 "/work", "/work", false}),
    [](const ::testing::TestParamInfo<FolderCase>& I) { return std::string(I.param.Name); });

TEST_F(CliTest, AFolderTheCommandLineNamesMustExist) {
  const CliRun R = Tq({"--dir", Root + "/nowhere", "set", "client-id"}, "id\n");
  EXPECT_TRUE(R.Ok(2)) << R;
  EXPECT_NE(R.End.Err.find("--dir: cannot enter " + Root + "/nowhere"), std::string::npos) << R;
  EXPECT_FALSE(fs::exists(Root + "/nowhere"));
}

TEST_F(CliTest, MissingSignInsNameTheFolderTheyLookedIn) {
  const std::string Folder = ConfigDir + "/tquillot2";
  const CliRun Post = TqWithoutDir({"post", "hello"});
  EXPECT_TRUE(Post.Ok(4)) << Post;
  EXPECT_NE(Post.End.Err.find("neither API 2.0 nor API 1.1 is signed in: " + Named(Folder) +
                              " holds no tokens; nothing posted: sign in with tquillot2 login v2"),
            std::string::npos)
      << Post;
  const CliRun Login = TqWithoutDir({"login", "v1"});
  EXPECT_TRUE(Login.Ok(2)) << Login;
  EXPECT_NE(Login.End.Err.find(Named(Folder) + "/v1_Tokens.json does not hold"), std::string::npos)
      << Login;
  const CliRun Status = TqWithoutDir({"status"});
  EXPECT_TRUE(Status.Ok(4)) << Status;
  EXPECT_NE(Status.End.Out.find("folder: " + Named(Folder) + "\n"), std::string::npos) << Status;
  EXPECT_EQ(Fake.RequestCount(), 0u);
}

// A sign-in in one folder holds for a run started anywhere else.
TEST_F(CliTest, TheSignInHoldsWhereverTheProgramStarts) {
  ASSERT_TRUE(TqWithoutDir({"set", "client-id"}, {}, Server->Settings().ClientId + "\n").Ok(0));
  ASSERT_TRUE(
      TqWithoutDir({"set", "client-secret"}, {}, Server->Settings().ClientSecret + "\n").Ok(0));
  ASSERT_TRUE(TqWithoutDir({"login", "v2", "--redirect", Redirect()}, {}, "", Dir).Ok(0));
  const CliRun R = TqWithoutDir({"post", "from elsewhere"}, {}, "", Root + "/run");
  ASSERT_TRUE(R.Ok(0)) << R;
  EXPECT_EQ(R.End.Out, std::string(kTweetId) + "\n");
  EXPECT_TRUE(fs::exists(ConfigDir + "/tquillot2/Twitter.log"));
  EXPECT_TRUE(fs::is_empty(Dir));
}

// --- A folder another program holds --------------------------------------------------------------

TEST_F(CliTest, ABusyFolderEndsWithStatusFiveOnceTheWaitIsOver) {
  ASSERT_TRUE(Tq({"set", "consumer-key"}, "the-key").Ok(0));
  const std::string Before = File("v1_Tokens.json");
  // What a running TQuillot2Demo holds on its folder.
  const auto Held = session::TFolderLock::TryTake(Dir);
  ASSERT_TRUE(Held);
  for (const char* Wait : {"0", "1"}) {
    const CliRun R = Tq({"--wait", Wait, "set", "consumer-key"}, "another-key");
    EXPECT_TRUE(R.Ok(5)) << R;
    EXPECT_NE(R.End.Err.find("in use by TQuillot2Demo or another tquillot2 and did not come free "
                             "within " +
                             std::string(Wait) + " s; nothing was changed"),
              std::string::npos)
        << R;
    EXPECT_EQ(File("v1_Tokens.json"), Before);
  }
  // Reading is no harm: status neither waits nor fails for it.
  const CliRun Status = Tq({"--wait", "0", "status"});
  EXPECT_TRUE(Status.Ok(4)) << Status;
  EXPECT_EQ(Status.End.Err.find("in use"), std::string::npos) << Status;
}

TEST_F(CliTest, ACommandWaitsForTheFolderToComeFree) {
  auto Held = session::TFolderLock::TryTake(Dir);
  ASSERT_TRUE(Held);
  ChildProcess P(Argv({"set", "consumer-key"}), Env());
  P.Write("the-key\n");
  ASSERT_TRUE(P.WaitForErr("waiting up to 10 s for them (--wait)", 30s));
  Held.reset();
  const CliRun R{P.Finish()};
  ASSERT_TRUE(R.Ok(0)) << R;
  EXPECT_EQ(Member(Tokens("v1_Tokens.json"), "consumer_key"), "the-key");
}

// Ctrl-C, SIGTERM and SIGHUP (the terminal closed) while waiting: the run ends by that signal
// (a shell sees 130, 143, 129), having changed nothing.
class CliInterruptedWait : public CliTest, public ::testing::WithParamInterface<int> {};

TEST_P(CliInterruptedWait, EndsByTheSignalAndChangesNothing) {
  const auto Held = session::TFolderLock::TryTake(Dir);
  ASSERT_TRUE(Held);
  const CliRun R = Interrupted({"--wait", "60", "set", "consumer-key"}, "the-key\n",
                               "waiting up to 60 s", GetParam());
  EXPECT_FALSE(R.End.Exited) << R;
  EXPECT_EQ(R.End.Signal, GetParam()) << R;
  EXPECT_NE(R.End.Err.find("interrupted; nothing was changed"), std::string::npos) << R;
  EXPECT_FALSE(fs::exists(Dir + "/v1_Tokens.json"));
}

INSTANTIATE_TEST_SUITE_P(Signals, CliInterruptedWait, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& I) {
                           return std::string(sigabbrev_np(I.param));
                         });

// The folder's rights are checked before the browser opens: a sign-in the program could not keep
// is not started. (root may write anywhere, so the case needs another user.)
TEST_F(CliTest, AFolderThatCannotBeWrittenStopsASignInBeforeTheBrowser) {
  if (::geteuid() == 0)
    GTEST_SKIP() << "root writes into any folder";
  WindowWrites_v2(false);
  fs::permissions(Dir, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
  const CliRun R = Tq({"login", "v2", "--redirect", Redirect()});
  fs::permissions(Dir, fs::perms::owner_all, fs::perm_options::replace);
  EXPECT_TRUE(R.Ok(1)) << R;
  EXPECT_NE(R.End.Err.find("cannot write in the folder " + Named(Dir)), std::string::npos) << R;
  EXPECT_FALSE(fs::exists(Root + "/browser.args")) << "the browser was sent";
  EXPECT_EQ(Fake.RequestCount(), 0u);
}

}  // namespace
}  // namespace quillot2::test
