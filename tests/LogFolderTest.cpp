// LogFolder: where the client writes its four files ("HttpLog.txt", "HttpError.log",
// "Tokens_v2.txt", "Twitter.log"). A client that sends nothing writes nothing, a folder set after
// construction takes every file, and a change between requests moves them from the next request
// on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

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
  for (const char* Line : {"POST /2/oauth2/token HTTP/1.0", "POST /oauth/request_token HTTP/1.0",
                           "POST /2/tweets HTTP/1.0"})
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

}  // namespace
}  // namespace quillot2::test
