// The token files of a command-line run: the intake policy the window program applies at its start
// (a file that cannot be taken in is put aside, the run is told and goes on), values of a file put
// aside kept in a fresh file under the folder's lock, the lock's second look at the files, and the
// application keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "SecretStore.h"
#include "TempFiles.h"
#include "TokenFiles.h"
#include "TokenFolder.h"

namespace quillot2::session {
namespace {

namespace fs = std::filesystem;
using test::ReadAll;
using test::WriteAll;

// A v2 file whose refresh token only another account's key turns back.
std::string ForeignV2() {
  SecretKey Other{};
  Other.fill(0x5A);
  return R"({"client_id":"cid","scopes":"tweet.read","refresh_token":")" +
         ProtectWithKey(Other, "refresh-of-another-account", "refresh_token") + R"("})";
}

class TokenFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Root = test::MakeTempDir("qfolder");
    Dir = Root + "/tokens";
    fs::create_directory(Dir);
    SetKeyStoreSettings({Root + "/config", false, std::chrono::milliseconds(3000)});
  }
  void TearDown() override {
    SetKeyStoreSettings({Root + "/gone", false, std::chrono::milliseconds(3000)});
    fs::remove_all(Root);
  }
  TTokenFolder::TNotice Recorder() {
    return [this](const std::string& File, const TTokenFileIntake& In) {
      Notices.push_back(File + ": " + In.Problem + " -> " + In.KeptAs + (In.Json ? " +" : ""));
    };
  }
  std::vector<std::string> PutAside() const {
    std::vector<std::string> Names;
    for (const auto& E : fs::directory_iterator(Dir))
      if (E.path().filename().string().find(".unreadable-") != std::string::npos)
        Names.push_back(E.path().filename().string());
    std::sort(Names.begin(), Names.end());
    return Names;
  }
  std::string File(const char* Name) const { return Dir + "/" + Name; }

  std::string Root, Dir;
  std::vector<std::string> Notices;
};

struct BrokenCase {
  const char* Name;
  std::string (*Content)();
  const char* Problem;
  const char* ClientId;  // what the run goes on with
};

void PrintTo(const BrokenCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class BrokenFile : public TokenFolderTest, public ::testing::WithParamInterface<BrokenCase> {};

// The file is put aside whole, the run told once; it goes on without the file, or with the values
// that could be read, which a fresh file then holds.
TEST_P(BrokenFile, IsPutAsideAndTheRunGoesOn) {
  const BrokenCase& C = GetParam();
  const std::string Content = C.Content();
  WriteAll(File(kV2File), Content);
  {
    TTokenFolder Folder(Recorder(), Dir);
    ASSERT_NO_THROW(Folder.V2());
    EXPECT_EQ(Folder.V2().Get(tm2ClientId), C.ClientId);
    EXPECT_EQ(Folder.V2().Get(tm2RefreshToken), "");
    Folder.V2();
    const auto Kept = PutAside();
    ASSERT_EQ(Kept.size(), 1u);
    EXPECT_EQ(ReadAll(Dir + "/" + Kept[0]), Content);
    ASSERT_EQ(Notices.size(), 1u);
    EXPECT_EQ(Notices[0].rfind(File(kV2File) + ": " + C.Problem, 0), 0u) << Notices[0];
    EXPECT_NE(Notices[0].find(" -> " + Dir + "/" + Kept[0]), std::string::npos) << Notices[0];
  }
  if (*C.ClientId) {
    EXPECT_EQ(LoadTokenFile(File(kV2File)).value_or(""), R"({"client_id":"cid",)"
                                                         R"("scopes":"tweet.read",)"
                                                         R"("refresh_token":""})");
  } else {
    EXPECT_FALSE(fs::exists(File(kV2File)));
  }
  // The next run has nothing to tell.
  TTokenFolder Next(Recorder(), Dir);
  EXPECT_EQ(Next.V2().Get(tm2ClientId), C.ClientId);
  EXPECT_EQ(Notices.size(), 1u);
  EXPECT_EQ(PutAside().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, BrokenFile,
    ::testing::Values(BrokenCase{"NotJson", [] { return std::string("{\"client_id\":"); },
                                 "it is not valid JSON", ""},
                      BrokenCase{"TooLarge",
                                 [] {
                                   return R"({"client_id":"cid","scopes":")" +
                                          std::string(kMaxTokenFileSize, 's') + "\"}";
                                 },
                                 "it is larger than 1 MiB", ""},
                      BrokenCase{"AnotherAccountsSecrets", ForeignV2,
                                 "its protected values cannot be turned back", "cid"}),
    [](const ::testing::TestParamInfo<BrokenCase>& I) { return std::string(I.param.Name); });

// A file that can be neither taken in nor put aside stops the run with its name first.
TEST_F(TokenFolderTest, AFileThatCannotBePutAsideStopsTheRun) {
  WriteAll(File(kV1File), "[1,2]");
  fs::create_directory(File(kV2File));
  TTokenFolder Folder(Recorder(), Dir);
  try {
    Folder.V1();
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& E) {
    EXPECT_EQ(std::string(E.what()), File(kV1File) + ": not a JSON object");
  }
  try {
    Folder.V2();
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& E) {
    EXPECT_EQ(std::string(E.what()).rfind(File(kV2File) + ": ", 0), 0u) << E.what();
  }
  EXPECT_TRUE(PutAside().empty());
  EXPECT_TRUE(Notices.empty());
}

// While another program holds the folder, the values of a file put aside stay the run's only; the
// run's own lock, once it gets it, writes them.
TEST_F(TokenFolderTest, ValuesOfAFilePutAsideWaitForTheLock) {
  WriteAll(File(kV2File), ForeignV2());
  TTokenFolder Folder(Recorder(), Dir);
  {
    const auto Other = TFolderLock::TryTake(Dir);
    ASSERT_TRUE(Other);
    EXPECT_EQ(Folder.V2().Get(tm2ClientId), "cid");
    EXPECT_FALSE(fs::exists(File(kV2File)));
    EXPECT_FALSE(Folder.Lock());
  }
  ASSERT_TRUE(Folder.Lock());
  EXPECT_EQ(TTokens_v2(LoadTokenFile(File(kV2File)).value_or("")).Get(tm2ClientId), "cid");
  EXPECT_EQ(Folder.V2().Get(tm2ClientId), "cid");
  EXPECT_EQ(Notices.size(), 1u);
}

// What another program wrote before the run took the lock is what the run goes on with.
TEST_F(TokenFolderTest, TheLockTakesTheFilesInAgain) {
  SaveTokenFile(File(kV1File), R"({"consumer_key":"before"})");
  TTokenFolder Folder(Recorder(), Dir);
  EXPECT_EQ(Folder.V1().Get(tm1ConsumerKey), "before");
  SaveTokenFile(File(kV1File), R"({"consumer_key":"meanwhile"})");
  EXPECT_EQ(Folder.V1().Get(tm1ConsumerKey), "before");
  ASSERT_TRUE(Folder.Lock());
  EXPECT_EQ(Folder.V1().Get(tm1ConsumerKey), "meanwhile");
  // Read under the lock, a text is not read again.
  ASSERT_TRUE(Folder.Lock());
  EXPECT_TRUE(fs::exists(Dir + "/" + kFolderLockName));
}

TEST_F(TokenFolderTest, ANewApplicationKeyDropsTheUserTokensOfItsGeneration) {
  SaveTokenFile(File(kV1File), R"({"consumer_key":"ck","consumer_key_secret":"cs",)"
                               R"("access_token":"at","access_token_secret":"ats"})");
  SaveTokenFile(File(kV2File), R"({"client_id":"cid","refresh_token":"rt","bearer_token":"bt"})");
  TTokenFolder Folder(Recorder(), Dir);
  ASSERT_TRUE(Folder.Lock());
  EXPECT_EQ(Folder.AppKey(akConsumerKey), "ck");
  EXPECT_EQ(Folder.AppKey(akClientId), "cid");

  // A new secret of the same application keeps the tokens.
  EXPECT_FALSE(Folder.StoreAppKey(akConsumerSecret, "cs2"));
  EXPECT_TRUE(Folder.V1().Authorized());
  EXPECT_TRUE(Folder.StoreAppKey(akConsumerKey, "ck2"));
  EXPECT_FALSE(Folder.StoreAppKey(akConsumerKey, "ck3"));  // none left to drop
  const TTokens_v1 V1(LoadTokenFile(File(kV1File)).value_or(""));
  EXPECT_EQ(V1.Get(tm1ConsumerKey), "ck3");
  EXPECT_EQ(V1.Get(tm1ConsumerKeySecret), "cs2");
  EXPECT_FALSE(V1.Authorized());
  EXPECT_EQ(Folder.V1().Json(), V1.Json());
  // The other generation is not touched.
  EXPECT_TRUE(TTokens_v2(LoadTokenFile(File(kV2File)).value_or("")).Authorized());
  EXPECT_TRUE(Folder.StoreAppKey(akClientId, "cid2"));
  EXPECT_FALSE(TTokens_v2(LoadTokenFile(File(kV2File)).value_or("")).Authorized());
  EXPECT_EQ(ApiOf(akClientSecret), av20);
  EXPECT_EQ(ApiOf(akConsumerSecret), av11);
}

TEST_F(TokenFolderTest, AKeyIntoAnEmptyFolderMakesAFileOfTheWholeMemberSet) {
  TTokenFolder Folder(Recorder(), Dir);
  ASSERT_TRUE(Folder.Lock());
  EXPECT_EQ(Folder.AppKey(akClientSecret), "");
  EXPECT_FALSE(Folder.StoreAppKey(akClientSecret, "cs"));
  EXPECT_EQ(LoadTokenFile(File(kV2File)).value_or(""),
            R"({"client_id":"","client_id_secret":"cs","scopes":"","redirect_url":"",)"
            R"("challenge_method":"","refresh_token":"","bearer_token":"",)"
            R"("bearer_token_obtained_at":""})");
  EXPECT_FALSE(fs::exists(File(kV1File)));
}

// Keep: each token text the client hands over (here a sign-out of API 1.1 and a sign-in's text) is
// in its file at once, protected and 0600; with the folder held by another program nothing is
// written and the host is told.
TEST_F(TokenFolderTest, KeepWritesEveryNewTokenTextAtOnceUnderTheLock) {
  SaveTokenFile(File(kV1File), R"({"consumer_key":"ck","consumer_key_secret":"cs",)"
                               R"("access_token":"at","access_token_secret":"as"})");
  TTokenFolder Folder(Recorder(), Dir);
  TQuillot2 Client;
  Client.LogFolder = Root;
  Folder.GiveTo(Client);
  std::vector<std::string> Failures;
  Folder.Keep(Client, [&](const std::string& F, const std::string& Why) {
    Failures.push_back(F + ": " + Why);
  });
  ASSERT_EQ(Client.AuthState_v1(), osAuthorized);

  Client.SignOut_v1();
  EXPECT_TRUE(Failures.empty());
  EXPECT_EQ(TTokens_v1(*LoadTokenFile(File(kV1File))).Get(tm1AccessToken), "");
  EXPECT_EQ(TTokens_v1(*LoadTokenFile(File(kV1File))).Get(tm1ConsumerKey), "ck");

  const std::string V2 = R"({"client_id":"cid","refresh_token":"rt-new","bearer_token":"bt-new"})";
  Client.FSetJsonEvent_v2(V2);
  EXPECT_EQ(TTokens_v2(*LoadTokenFile(File(kV2File))).Get(tm2RefreshToken), "rt-new");
  EXPECT_EQ(ReadAll(File(kV2File)).find("rt-new"), std::string::npos);  // protected
  EXPECT_EQ(fs::status(File(kV2File)).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Folder.V2().Get(tm2BearerToken), "bt-new");

  // Another program's lock: the folder it holds is not written beneath it.
  TTokenFolder Late(Recorder(), Dir);
  TQuillot2 Other;
  Other.LogFolder = Root;
  Late.Keep(Other, [&](const std::string& F, const std::string& Why) {
    Failures.push_back(F + ": " + Why);
  });
  Other.FSetJsonEvent_v2(R"({"client_id":"cid","refresh_token":"rt-late","bearer_token":"b"})");
  ASSERT_EQ(Failures.size(), 1u);
  EXPECT_NE(Failures[0].find(kV2File), std::string::npos);
  EXPECT_EQ(TTokens_v2(*LoadTokenFile(File(kV2File))).Get(tm2RefreshToken), "rt-new");
}

// A token text read as it lies in the file (its secrets protected) is refused by the client,
// which changes no field; read through the folder it signs in.
TEST_F(TokenFolderTest, ProtectedTokenTextIsRefusedByTheClient) {
  SaveTokenFile(File(kV2File), R"({"client_id":"cid","refresh_token":"rt","bearer_token":"bt"})");
  // As it lies, without its byte-order mark (with it, the text is no JSON to the client at all).
  std::string AsItLies = ReadAll(File(kV2File));
  if (AsItLies.rfind("\xEF\xBB\xBF", 0) == 0)
    AsItLies.erase(0, 3);
  ASSERT_NE(AsItLies.find(kProtectedMarker), std::string::npos);
  TQuillot2 Client;
  Client.LogFolder = Root;
  for (const bool V1 : {false, true}) {
    try {
      if (V1)
        Client.v1_Tokens(R"({"consumer_key":"ck","access_token":"qp1:x"})");
      else
        Client.v2_Tokens(AsItLies);
      ADD_FAILURE() << "taken";
    } catch (const EProtectedTokenText& E) {
      EXPECT_STREQ(E.what(),
                   "protected token text: read it through quillot2::session::TTokenFolder");
    }
  }
  EXPECT_EQ(Client.v2_ClientID, "");
  EXPECT_EQ(Client.v1_ConsumerKey, "");
  EXPECT_EQ(Client.AuthState_v2(), osNoneAuthorized);

  TTokenFolder Folder(Recorder(), Dir);
  Folder.GiveTo(Client);
  EXPECT_EQ(Client.v2_BearerToken, "bt");
  EXPECT_EQ(Client.AuthState_v2(), osAuthorized);
}

}  // namespace
}  // namespace quillot2::session
