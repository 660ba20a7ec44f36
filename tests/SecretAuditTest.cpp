// The secret audit: a whole scripted session through the client against the loopback fake (the PIN
// flow, the PKCE flow, a refresh, a post with an image that refreshes first, and failures on the
// way), with the token files written as the program writes them; then every file the session wrote
// and everything it printed is searched for every secret that the fake issued or the test gave,
// in the clear and in the encoded forms a request carries it in. None may be found.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <openssl/evp.h>

#include "FlowHarness.h"
#include "OAuthServer.h"
#include "TestAccess.h"
#ifdef QUILLOT2_HAVE_SESSION
#include "SecretStore.h"
#include "TokenFiles.h"
#endif

namespace quillot2::test {
namespace {

namespace fs = std::filesystem;
using Access = TQuillot2TestAccess;

std::string Base64(const std::string& Text) {
  std::string Out(4 * ((Text.size() + 2) / 3) + 1, '\0');
  const int N = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(Out.data()),
                                reinterpret_cast<const unsigned char*>(Text.data()),
                                static_cast<int>(Text.size()));
  Out.resize(static_cast<std::size_t>(N));
  return Out;
}

std::string ReadAll(const fs::path& P) {
  std::ifstream In(P, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

// Sends this process's stdout and stderr to files while it lives: what the session printed.
class CapturedOutput {
 public:
  explicit CapturedOutput(const std::string& Dir)
      : FOutFile(Dir + "/printed.stdout"), FErrFile(Dir + "/printed.stderr") {
    std::fflush(stdout);
    std::fflush(stderr);
    FOldOut = dup(1);
    FOldErr = dup(2);
    std::freopen(FOutFile.c_str(), "wb", stdout);
    std::freopen(FErrFile.c_str(), "wb", stderr);
  }
  ~CapturedOutput() {
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(FOldOut, 1);
    dup2(FOldErr, 2);
    close(FOldOut);
    close(FOldErr);
  }
  std::string Printed() const {
    std::fflush(stdout);
    std::fflush(stderr);
    return ReadAll(FOutFile) + ReadAll(FErrFile);
  }

 private:
  std::string FOutFile, FErrFile;
  int FOldOut = -1, FOldErr = -1;
};

// Waits for the result of a post delivered on its worker (a host without an event loop).
struct PostWaiter {
  std::mutex M;
  std::condition_variable Cv;
  bool Done = false;
  std::string Result;
  TResultEvent Callback() {
    return [this](const std::string& R) {
      std::lock_guard<std::mutex> L(M);
      Result = R;
      Done = true;
      Cv.notify_all();
    };
  }
  // Until the callback ran and the post has ended (Busy() ends just after the callback, so the
  // next post would otherwise be refused).
  bool Wait(const TQuillot2& C) {
    std::unique_lock<std::mutex> L(M);
    if (!Cv.wait_for(L, std::chrono::seconds(60), [this] { return Done; }))
      return false;
    L.unlock();
    for (int I = 0; I < 60000 && C.Busy(); ++I)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !C.Busy();
  }
};

TEST(SecretAudit, NoSecretOfAWholeSessionIsWrittenOrPrintedInTheClear) {
  FlowHarness H;
  const std::string WorkDir = H.Dir.Path();
  std::vector<std::string> Supplied;  // secrets the test itself gives (or makes up)
  std::set<std::string> Written;      // every file name that was checked

  {
    CapturedOutput Output(WorkDir);
    TQuillot2& C = *H.C;
    const auto& S = H.Server.Settings();
    C.v1_ConsumerKey = S.ConsumerKey;
    C.v1_ConsumerKeySecret = S.ConsumerSecret;
    C.v2_ClientID = S.ClientId;
    C.v2_ClientSecret = S.ClientSecret;
    C.v2_RedirectURL = S.RedirectUri;
    C.v2_Scopes = "tweet.read tweet.write users.read offline.access";
    C.v2_ChallengeMethod = "S256";
    Supplied.push_back(S.ConsumerSecret);
    Supplied.push_back(S.ClientSecret);

    // 1. The PIN flow, first with a wrong PIN (refused by the service), then with the right one.
    C.Authorize_v1();
    ASSERT_EQ(C.AuthState_v1(), osInProcess);
    const std::string Pin = H.Server.ApprovePin(H.ShownUrl);
    ASSERT_FALSE(Pin.empty());
    C.GetAccessToken_v1("0000000");
    C.Authorize_v1();
    C.GetAccessToken_v1(H.Server.ApprovePin(H.ShownUrl));
    ASSERT_EQ(C.AuthState_v1(), osAuthorized) << testing::PrintToString(H.Server.Refusals());

    // 2. The PKCE flow: a redirect with a forged state (refused quietly), then the real one.
    C.Authorize_v2();
    const std::string Redirect = H.Server.ApproveCode(H.ShownUrl);
    ASSERT_FALSE(Redirect.empty());
    std::string Forged = Redirect;
    const std::size_t StateAt = Forged.find("state=") + 6;
    ASSERT_EQ(Forged.compare(StateAt, C.v2_State.size(), C.v2_State), 0) << Forged;
    Forged.replace(StateAt, C.v2_State.size(), "forged0000000000");
    EXPECT_EQ(C.GetAccessToken_v2(Forged), "");
    C.GetAccessToken_v2(Redirect);
    ASSERT_EQ(C.AuthState_v2(), osAuthorized);
    const std::string FirstRefresh = C.v2_RefreshToken;
    // The code may not be used twice: the service refuses, the client logs.
    C.GetAccessToken_v2(Redirect);

    // 3. A refresh, then one with the refresh token it replaced (refused: rotated away).
    Access::DoRefreshTokens_v2(C);
    ASSERT_NE(C.v2_RefreshToken, FirstRefresh);
    const std::string Current = C.v2_RefreshToken;
    C.v2_RefreshToken = FirstRefresh;
    Access::DoRefreshTokens_v2(C);
    C.v2_RefreshToken = Current;

    // 4. A post with an image whose tokens are old: refresh, upload, tweet.
    const std::string Pixels = "\x89PNG\r\n\x1a\n" + std::string(4096, '\x5a');
    std::ofstream("photo.png", std::ios::binary) << Pixels;
    H.Fake.On("/1.1/media/upload.json", [](const RawRequest&) {
      return Answer::Json(
          "{\"media_id\":710511363345354753,\"media_id_string\":"
          "\"710511363345354753\",\"size\":4104,\"expires_after_secs\":86400}");
    });
    H.Fake.On("/2/tweets", [](const RawRequest&) {
      return Answer::Json("{\"data\":{\"id\":\"1445880548472328192\",\"text\":\"audit\"}}", 201);
    });
    C.v2_RefreshedAt = 0;
    C.UseApi11Upload = true;  // the OAuth 1.0a-signed upload, with its multipart body
    PostWaiter Post;
    C.PostTweet("audit", "photo.png", Post.Callback());
    ASSERT_TRUE(Post.Wait(C));
    EXPECT_NE(Post.Result.find("1445880548472328192"), std::string::npos);
    EXPECT_FALSE(C.Busy());

    // 5. A post the service refuses, and one that finds no service at all.
    H.Fake.On("/2/tweets", [](const RawRequest&) {
      return Answer::Json("{\"title\":\"Unauthorized\",\"status\":401}", 401);
    });
    PostWaiter Refused;
    C.PostTweet("refused", "", Refused.Callback());
    ASSERT_TRUE(Refused.Wait(C));
    EXPECT_EQ(Refused.Result, "");
    const std::string Api = C.ApiHost;
    C.ApiHost = "127.0.0.1:" + std::to_string(UnusedPort());
    C.Authorize_v1();
    C.ApiHost = Api;

#ifdef QUILLOT2_HAVE_SESSION
    // 6. The token files, as the program writes them at its end (key file in the work folder).
    session::KeyStoreSettings K;
    K.ConfigDir = WorkDir + "/config";
    K.UseKeyring = false;
    session::SetKeyStoreSettings(K);
    session::SaveTokenFile("v1_Tokens.json", C.v1_Tokens());
    session::SaveTokenFile("v2_Tokens.json", C.v2_Tokens());
    for (const char* Name : {"v1_Tokens.json", "v2_Tokens.json"}) {
      struct stat St {};
      ASSERT_EQ(stat(Name, &St), 0) << Name;
      EXPECT_EQ(St.st_mode & 0777, 0600u) << Name;
    }
    // Protected, not lost: the files give the tokens back.
    EXPECT_EQ(session::LoadTokenFile("v1_Tokens.json").value_or(""), C.v1_Tokens());
    EXPECT_EQ(session::LoadTokenFile("v2_Tokens.json").value_or(""), C.v2_Tokens());
#endif
    // The test's own: where the session's secrets end up when they leave the client.
    Supplied.push_back(C.v1_AccessTokenSecret);
    Supplied.push_back(C.v2_BearerToken);
    Supplied.push_back(C.v2_RefreshToken);
    Supplied.push_back(C.v2_CodeVerifier);

    // What the session left: the logs of every kind, and the failures among them.
    EXPECT_TRUE(H.Dir.Exists("HttpLog.txt"));
    EXPECT_TRUE(H.Dir.Exists("Tokens_v2.txt"));
    EXPECT_TRUE(H.Dir.Exists("Twitter.log"));
    const std::string Errors = H.Dir.Read("HttpError.log");
    for (const char* Prefix : {"TQuillot2.GetAccessToken_v1: ", "TQuillot2.DoGetAccessToken_v2: ",
                               "TQuillot2.DoRefreshTokens_v2: ", "TQuillot2.DoPostTweet_v2: ",
                               "TQuillot2.Authorize_v1: "})
      EXPECT_NE(Errors.find(Prefix), std::string::npos) << Prefix << " in\n" << Errors;
    H.C.reset();  // the client's files are closed before they are read
  }
  // What a failure above printed went into the captured output: show it (the secrets are the
  // fake's, made for this run).
  if (HasFailure())
    std::fprintf(stderr, "%s\n", ReadAll(WorkDir + "/printed.stdout").c_str());

  // Every secret, with the forms a request carries it in: percent-encoded, and the Basic
  // credentials of the token endpoint.
  std::set<std::string> Needles;
  auto Add = [&](const std::string& Secret) {
    if (Secret.size() < 6)
      return;
    Needles.insert(Secret);
    Needles.insert(OAuthPercentEncode(Secret));
  };
  for (const std::string& Secret : H.Server.Credentials())
    Add(Secret);
  for (const std::string& Secret : Supplied)
    Add(Secret);
  const auto& S = H.Server.Settings();
  Needles.insert(Base64(S.ClientId + ":" + S.ClientSecret));
  ASSERT_GE(Needles.size(), 20u) << "the session issued the secrets it should have";

  std::size_t Files = 0, Octets = 0;
  std::vector<std::string> Hits;
  for (const auto& Entry : fs::recursive_directory_iterator(WorkDir)) {
    if (!Entry.is_regular_file())
      continue;
    const std::string Text = ReadAll(Entry.path());
    ++Files;
    Octets += Text.size();
    for (const std::string& Needle : Needles)
      if (Text.find(Needle) != std::string::npos)
        Hits.push_back(Entry.path().filename().string() + ": " + Needle);
  }
  EXPECT_TRUE(Hits.empty()) << testing::PrintToString(Hits);
  EXPECT_GE(Files, 6u);  // HttpLog.txt, HttpError.log, Tokens_v2.txt, Twitter.log, outputs, image
  std::printf("secret audit: %zu secrets (%zu search texts) in %zu files, %zu octets: %zu hits\n",
              H.Server.Credentials().size() + Supplied.size(), Needles.size(), Files, Octets,
              Hits.size());
}

}  // namespace
}  // namespace quillot2::test
