// LogFolder: where the client writes its four files ("HttpLog.txt", "HttpError.log",
// "Tokens_v2.txt", "Twitter.log"). A client that sends nothing writes nothing, a folder set after
// construction takes every file, and a change between requests moves them from the next request
// on. A log that cannot be written is named by LogFailures() while the requests go on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "FlowHarness.h"
#include "LogLines.h"

namespace quillot2::test {
namespace {

namespace fs = std::filesystem;
using Access = TQuillot2TestAccess;

const std::set<std::string> kAllFour = {"HttpLog.txt", "HttpError.log", "Tokens_v2.txt",
                                        "Twitter.log"};

// The names of the regular files in Folder.
std::set<std::string> FilesIn(const std::string& Folder) {
  std::set<std::string> Names;
  for (const auto& E : fs::directory_iterator(Folder))
    if (E.is_regular_file())
      Names.insert(E.path().filename().string());
  return Names;
}

std::string ReadIn(const std::string& Folder, const std::string& Name) {
  std::ifstream In(Folder + "/" + Name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

std::string MakeFolder(const ScopedWorkDir& Dir, const std::string& Name) {
  const std::string Path = Dir.Path() + "/" + Name;
  fs::create_directory(Path);
  return Path;
}

// A request token refused by the fake: one error-log line, one request in the traffic log.
void RefusedRequestToken(FlowHarness& H) {
  H.C->v1_ConsumerKey = H.Server.Settings().ConsumerKey;
  H.C->v1_ConsumerKeySecret = "not-the-secret";
  H.C->Authorize_v1();
}

TEST(LogFolder, AClientThatSendsNothingWritesNothing) {
  ScopedWorkDir Dir;
  const std::string Elsewhere = MakeFolder(Dir, "logs");
  for (const std::string& Folder : {std::string("."), Elsewhere}) {
    {
      TQuillot2 C;
      C.LogFolder = Folder;
      // Everything a host does before its first request: tokens in and out, the OAuth 2.0 start
      // (which only shows an address), the browser's reports.
      C.v1_Tokens(R"({"consumer_key":"ck","access_token":"at","access_token_secret":"as"})");
      C.v2_Tokens(R"({"client_id":"id","refresh_token":"rt","bearer_token":"bt"})");
      C.Authorize_v2();
      bool Close = false;
      C.BrowserUrlChanged("https://127.0.0.1/cb?state=x&code=y", Close);
      C.BrowserNavigate("https://127.0.0.1/home");
      Access::ResetHttp(C);
      EXPECT_EQ(C.LastError(), "");
    }
    EXPECT_EQ(FilesIn(Dir.Path()), std::set<std::string>{}) << Folder;
    EXPECT_EQ(FilesIn(Elsewhere), std::set<std::string>{}) << Folder;
  }
}

TEST(LogFolder, SetAfterConstructionTakesAllFourFiles) {
  FlowHarness H;
  const std::string Logs = MakeFolder(H.Dir, "logs");
  H.C->LogFolder = Logs + "/";  // a final "/" is taken as it stands

  H.C->v2_ClientID = H.Server.Settings().ClientId;
  H.C->v2_ClientSecret = H.Server.Settings().ClientSecret;
  H.C->v2_RedirectURL = H.Server.Settings().RedirectUri;
  H.C->v2_Scopes = "tweet.read tweet.write offline.access";
  H.C->v2_ChallengeMethod = "S256";
  H.C->Authorize_v2();
  H.C->GetAccessToken_v2(H.Server.ApproveCode(H.ShownUrl));
  ASSERT_EQ(H.C->AuthState_v2(), osAuthorized) << H.C->LastError();
  RefusedRequestToken(H);
  H.Fake.On("/2/tweets", [](const RawRequest&) { return Answer::Json(R"({"data":{"id":"7"}})"); });
  EXPECT_NE(Access::DoPostTweet_v2(*H.C, "hello", ""), "");
  H.C.reset();  // closes the traffic log

  EXPECT_EQ(FilesIn(Logs), kAllFour);
  EXPECT_EQ(FilesIn(H.Dir.Path()), std::set<std::string>{});
  const std::string Traffic = ReadIn(Logs, "HttpLog.txt");
  for (const char* Line : {"POST /2/oauth2/token HTTP/1.1", "POST /oauth/request_token HTTP/1.1",
                           "POST /2/tweets HTTP/1.1"})
    EXPECT_NE(Traffic.find(Line), std::string::npos) << Line;
  EXPECT_NE(ReadIn(Logs, "HttpError.log").find(" - TQuillot2.Authorize_v1: HTTP/1.1 401"),
            std::string::npos);
  EXPECT_EQ(ReadIn(Logs, "Twitter.log").rfind("hello - ", 0), 0u);
}

TEST(LogFolder, AChangeBetweenRequestsTakesEffectAtTheNextRequest) {
  FlowHarness H;
  const std::string First = MakeFolder(H.Dir, "first");
  const std::string Second = MakeFolder(H.Dir, "second");
  H.C->LogFolder = First;
  RefusedRequestToken(H);
  H.C->LogFolder = Second;
  // A post's refresh, on the same HTTP client that the failure above made anew.
  H.C->v2_RefreshToken = "never-issued";
  Access::DoRefreshTokens_v2(*H.C);
  H.C.reset();

  EXPECT_EQ(FilesIn(First), (std::set<std::string>{"HttpLog.txt", "HttpError.log"}));
  EXPECT_EQ(FilesIn(Second), (std::set<std::string>{"HttpLog.txt", "HttpError.log"}));
  EXPECT_EQ(FilesIn(H.Dir.Path()), std::set<std::string>{});
  const std::string Traffic1 = ReadIn(First, "HttpLog.txt");
  const std::string Traffic2 = ReadIn(Second, "HttpLog.txt");
  EXPECT_NE(Traffic1.find("POST /oauth/request_token"), std::string::npos);
  EXPECT_EQ(Traffic1.find("POST /2/oauth2/token"), std::string::npos);
  EXPECT_NE(Traffic2.find("POST /2/oauth2/token"), std::string::npos);
  EXPECT_EQ(Traffic2.find("POST /oauth/request_token"), std::string::npos);
  EXPECT_EQ(OpenConnections(Traffic1), 0);
  EXPECT_NE(ReadIn(First, "HttpError.log").find("TQuillot2.Authorize_v1: "), std::string::npos);
  EXPECT_NE(ReadIn(Second, "HttpError.log").find("TQuillot2.DoRefreshTokens_v2: "),
            std::string::npos);
}

// The logs kept for diagnosis that cannot be written: every request still goes out, and
// LogFailures() names each file once, with its first failure, for the host to tell the user.
struct LogFailureCase {
  const char* Name;
  std::vector<std::string> Folders;  // made where these files of the working folder should be
  std::vector<std::string> Fifos;    // the same with FIFOs
  bool HeldByAnother;                // another writer holds the traffic log's lock
  std::vector<TLogFailure> Expected;
};
void PrintTo(const LogFailureCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class LogNotWritable : public ::testing::TestWithParam<LogFailureCase> {};

TEST_P(LogNotWritable, TheRequestsRunAndTheFileIsNamedOnce) {
  const LogFailureCase& C = GetParam();
  FlowHarness H;
  for (const std::string& Name : C.Folders)
    fs::create_directory(Name);
  for (const std::string& Name : C.Fifos)
    ASSERT_EQ(::mkfifo(Name.c_str(), 0600), 0);
  int Holder = -1;
  if (C.HeldByAnother) {
    Holder = ::open("HttpLog.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(Holder, 0);
    ASSERT_EQ(::flock(Holder, LOCK_EX | LOCK_NB), 0);
  }
  for (int I = 0; I < 2; ++I) {
    try {
      RefusedRequestToken(H);
    } catch (const std::exception&) {
      // An error line that cannot be written is raised to the caller, as before.
    }
  }
  std::size_t Sent = 0;
  for (const RawRequest& R : H.Fake.Requests())
    Sent += R.Path == "/oauth/request_token";
  EXPECT_EQ(Sent, 2u);
  EXPECT_EQ(H.C->LogFailures(), C.Expected);
  if (Holder >= 0)
    ::close(Holder);
}

const TLogFailure kTrafficLogFolder{"HttpLog.txt",
                                    "Cannot open file \"HttpLog.txt\": Is a directory"};
const TLogFailure kErrorLogFolder{"HttpError.log",
                                  "Cannot open file \"HttpError.log\": Is a directory"};

INSTANTIATE_TEST_SUITE_P(
    Places, LogNotWritable,
    ::testing::Values(
        LogFailureCase{"NothingInTheWay", {}, {}, false, {}},
        LogFailureCase{"TrafficLogIsAFolder", {"HttpLog.txt"}, {}, false, {kTrafficLogFolder}},
        LogFailureCase{"ErrorLogIsAFolder", {"HttpError.log"}, {}, false, {kErrorLogFolder}},
        LogFailureCase{"BothAreFolders",
                       {"HttpLog.txt", "HttpError.log"},
                       {},
                       false,
                       {kTrafficLogFolder, kErrorLogFolder}},
        LogFailureCase{"TrafficLogIsAFifo",
                       {},
                       {"HttpLog.txt"},
                       false,
                       {{"HttpLog.txt", "Cannot open file \"HttpLog.txt\": not a regular file"}}},
        LogFailureCase{
            "ErrorLogIsAFifo",
            {},
            {"HttpError.log"},
            false,
            {{"HttpError.log", "Cannot open file \"HttpError.log\": not a regular file"}}},
        // Another instance logs there: no failure of this one.
        LogFailureCase{"TrafficLogHeldByAnotherWriter", {}, {}, true, {}}),
    [](const auto& I) { return std::string(I.param.Name); });

}  // namespace
}  // namespace quillot2::test
