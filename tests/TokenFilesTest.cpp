// The token files: their stored form, the round trip, hand-written files, values protected under
// another account's key (never lost), and replacement that leaves the old file or the new one,
// also when the writer is killed midway.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SecretStore.h"
#include "TempFiles.h"
#include "TokenFiles.h"
#include "token/JsonText.h"

namespace fs = std::filesystem;
using namespace quillot2::session;
using quillot2::test::MakeTempDir;
using quillot2::test::ReadAll;
using quillot2::test::WriteAll;

namespace {

const std::string kBom = "\xEF\xBB\xBF";

const std::string kV1 =
    R"({"consumer_key":"ck-1","consumer_key_secret":"cks-SECRET1","bearer_token":)"
    R"("AAAA%2Fbearer-SECRET2","access_token":"123-at-SECRET3","access_token_secret":"ats-SECRET4"})";
const std::string kV2 =
    R"({"client_id":"cid-1","client_id_secret":"cs-SECRET5","scopes":"tweet.read users.read",)"
    R"("redirect_url":"http:\/\/127.0.0.1:8080\/cb?x=1&y=2","challenge_method":"S256",)"
    R"("refresh_token":"rt-SECRET6","bearer_token":"bt-SECRET7",)"
    R"("bearer_token_obtained_at":"2024-05-01T21:07:33.250+09:00"})";
// Escapes, non-ASCII and an empty secret, as the token JSON text writes them.
const std::string kOdd =
    R"({"consumer_key":"k\"ey\\ \/ )"
    "\x01\x1F"
    R"(","consumer_key_secret":"s\"e\\c\/r\n\r\t\b\f)"
    "\xC3\xA9\xE6\xBC\xA2"
    R"(-SECRET8","bearer_token":"","access_token":"at-SECRET9","access_token_secret":"ats-SECRET0"})";

// Member names and string values of a JSON object text, in order.
std::vector<std::pair<std::string, std::string>> Members(const std::string& Json) {
  rapidjson::Document D;
  EXPECT_TRUE(quillot2::ParseJson(Json, D)) << Json;
  std::vector<std::pair<std::string, std::string>> Out;
  if (!D.IsObject())
    return Out;
  for (auto M = D.MemberBegin(); M != D.MemberEnd(); ++M)
    Out.emplace_back(std::string(M->name.GetString(), M->name.GetStringLength()),
                     M->value.IsString()
                         ? std::string(M->value.GetString(), M->value.GetStringLength())
                         : std::string("<not a string>"));
  return Out;
}

std::vector<std::string> FilesIn(const std::string& Dir) {
  std::vector<std::string> Names;
  for (const auto& E : fs::directory_iterator(Dir))
    Names.push_back(E.path().filename().string());
  std::sort(Names.begin(), Names.end());
  return Names;
}

// Every case writes into its own folder under a key of its own; no keyring is asked.
class TokenFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = MakeTempDir("qtokens");
    Tokens = Dir + "/tokens";
    fs::create_directory(Tokens);
    File = Tokens + "/v1_Tokens.json";
    UseAccount("a");
  }
  void TearDown() override {
    KeyStoreSettings S;
    S.ConfigDir = Dir + "/gone";
    S.UseKeyring = false;
    SetKeyStoreSettings(S);
    fs::remove_all(Dir);
  }
  // Another account: another configuration folder, hence another key.
  void UseAccount(const std::string& Name) {
    KeyStoreSettings S;
    S.ConfigDir = Dir + "/config-" + Name;
    S.UseKeyring = false;
    SetKeyStoreSettings(S);
  }
  std::string Dir, Tokens, File;
};

class TokenFileForm : public TokenFilesTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(TokenFileForm, StoredFormAndRoundTrip) {
  const std::string Json = GetParam();
  SaveTokenFile(File, Json);
  const std::string Bytes = ReadAll(File);

  ASSERT_EQ(Bytes.compare(0, 3, kBom), 0);
  EXPECT_EQ(Bytes.find_first_of("\r\n"), std::string::npos);
  struct stat St {};
  ASSERT_EQ(::stat(File.c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 0777, 0600u);
  EXPECT_EQ(FilesIn(Tokens), std::vector<std::string>{"v1_Tokens.json"});

  const auto In = Members(Json);
  const auto Stored = Members(Bytes.substr(3));
  ASSERT_EQ(Stored.size(), In.size());
  for (std::size_t I = 0; I < In.size(); ++I) {
    const auto& [Name, Value] = In[I];
    EXPECT_EQ(Stored[I].first, Name);  // same members, same order
    if (IsSecretTokenMember(Name) && !Value.empty()) {
      EXPECT_TRUE(IsProtectedValue(Stored[I].second)) << Name;
      EXPECT_EQ(Bytes.find(Value), std::string::npos) << Name << " stored in the clear";
      EXPECT_EQ(Bytes.find("SECRET"), std::string::npos);
    } else {
      EXPECT_EQ(Stored[I].second, Value) << Name;  // plain members stay plain
    }
  }
  // The text read back is the token JSON text written, to the byte.
  EXPECT_EQ(LoadTokenFile(File), Json);
  // Writing it again replaces the file: no copy, no temporary left behind.
  SaveTokenFile(File, Json);
  EXPECT_EQ(FilesIn(Tokens), std::vector<std::string>{"v1_Tokens.json"});
  EXPECT_EQ(LoadTokenFile(File), Json);
}

INSTANTIATE_TEST_SUITE_P(Texts, TokenFileForm, ::testing::Values(kV1, kV2, kOdd));

struct HandWritten {
  const char* Name;
  std::string Bytes;
  std::string Expected;
};

class HandWrittenFile : public TokenFilesTest, public ::testing::WithParamInterface<HandWritten> {};

TEST_P(HandWrittenFile, IsRead) {
  WriteAll(File, GetParam().Bytes);
  EXPECT_EQ(LoadTokenFile(File), GetParam().Expected);
}

const std::string kPretty = "{\n  \"consumer_key\": \"ck\",\n  \"access_token\": \"plain-at\"\n}\n";

INSTANTIATE_TEST_SUITE_P(
    Files, HandWrittenFile,
    ::testing::Values(HandWritten{"NoBomPlainSecrets", kV1, kV1},
                      HandWritten{"BomPlainSecrets", kBom + kV2, kV2},
                      HandWritten{"PrettyPrinted", kBom + kPretty, kPretty},
                      HandWritten{"Empty", "", ""}, HandWritten{"BomOnly", kBom, ""},
                      HandWritten{"NotJson", kBom + "{\"consumer_key\":", "{\"consumer_key\":"},
                      HandWritten{"Array", "[\"a\"]", "[\"a\"]"}),
    [](const auto& I) { return std::string(I.param.Name); });

// Values that cannot be turned back leave their members empty; the rest of the text is kept.
TEST_F(TokenFilesTest, ValueThatCannotBeTurnedBackBecomesEmpty) {
  const std::string Moved = ProtectValue("at", "access_token");  // bound to "access_token"
  const std::string Good = ProtectValue("ats", "access_token_secret");
  const std::string Foreign = ProtectWithKey(SecretKey{}, "x", "bearer_token");
  WriteAll(File, kBom + R"({"consumer_key":"qp1:not-protected","access_token_secret":")" + Good +
                     R"(","access_token":"qp1:@@","bearer_token":")" + Foreign +
                     R"(","consumer_key_secret":")" + Moved + R"(","refresh_token":"qp1:"})");
  EXPECT_EQ(LoadTokenFile(File),
            R"({"consumer_key":"qp1:not-protected","access_token_secret":"ats","access_token":"",)"
            R"("bearer_token":"","consumer_key_secret":"","refresh_token":""})");
}

// A file copied from another account: its secrets cannot be read here, and the next save keeps the
// old file beside the new one, so the other account can still read its tokens.
TEST_F(TokenFilesTest, FileOfAnotherAccountIsNeverLost) {
  SaveTokenFile(File, kV1);
  const std::string Old = ReadAll(File);

  UseAccount("b");
  const std::string Seen =
      R"({"consumer_key":"ck-1","consumer_key_secret":"","bearer_token":"","access_token":"",)"
      R"("access_token_secret":""})";
  ASSERT_EQ(LoadTokenFile(File), Seen);
  SaveTokenFile(File, Seen);

  const auto Names = FilesIn(Tokens);
  ASSERT_EQ(Names.size(), 2u);
  EXPECT_EQ(Names[0], "v1_Tokens.json");
  const std::string Prefix = "v1_Tokens.json.unreadable-";
  EXPECT_EQ(Names[1].compare(0, Prefix.size(), Prefix), 0) << Names[1];
  EXPECT_EQ(Names[1].size(), Prefix.size() + 14) << Names[1];
  EXPECT_EQ(Names[1].find_first_not_of("0123456789", Prefix.size()), std::string::npos) << Names[1];
  const std::string Copy = Tokens + "/" + Names[1];
  EXPECT_EQ(ReadAll(Copy), Old);
  EXPECT_EQ(LoadTokenFile(File), Seen);

  // The new file is readable here, so saving again keeps no further copy.
  SaveTokenFile(File, kV1);
  EXPECT_EQ(FilesIn(Tokens).size(), 2u);

  // The first account still has everything.
  UseAccount("a");
  EXPECT_EQ(LoadTokenFile(Copy), kV1);
}

// An old file that cannot even be read might hold anything: it is kept too.
TEST_F(TokenFilesTest, OldFileThatCannotBeReadIsKept) {
  const std::string Huge(2 << 20, ' ');
  WriteAll(File, Huge);
  SaveTokenFile(File, kV1);
  const auto Names = FilesIn(Tokens);
  ASSERT_EQ(Names.size(), 2u);
  EXPECT_EQ(ReadAll(Tokens + "/" + Names[1]), Huge);
  EXPECT_EQ(LoadTokenFile(File), kV1);
}

TEST_F(TokenFilesTest, MissingFileIsNoText) {
  EXPECT_EQ(LoadTokenFile(File), std::nullopt);
  EXPECT_EQ(LoadTokenFile(Tokens + "/dangling"), std::nullopt);
}

struct Unreadable {
  const char* Name;
  std::function<void(const std::string&)> Make;
};

class UnreadableFile : public TokenFilesTest, public ::testing::WithParamInterface<Unreadable> {};

TEST_P(UnreadableFile, Throws) {
  GetParam().Make(File);
  EXPECT_THROW(LoadTokenFile(File), std::runtime_error);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UnreadableFile,
    ::testing::Values(
        Unreadable{"Folder", [](const std::string& F) { fs::create_directory(F); }},
        Unreadable{"Fifo", [](const std::string& F) { ASSERT_EQ(::mkfifo(F.c_str(), 0600), 0); }},
        Unreadable{"NotAFolderOnTheWay",
                   [](const std::string& F) {
                     fs::remove(fs::path(F).parent_path());
                     WriteAll(fs::path(F).parent_path().string(), "x");
                   }},
        Unreadable{"Huge", [](const std::string& F) { WriteAll(F, std::string(2 << 20, ' ')); }}),
    [](const auto& I) { return std::string(I.param.Name); });

// A replacement that fails at any point leaves the old file whole and no temporary behind.
TEST_F(TokenFilesTest, FailedSaveLeavesTheOldFile) {
  SaveTokenFile(File, kV2);
  const std::string Old = ReadAll(File);
  auto ExpectOldKept = [&](const char* Why) {
    EXPECT_EQ(ReadAll(File), Old) << Why;
    EXPECT_EQ(FilesIn(Tokens), std::vector<std::string>{"v1_Tokens.json"}) << Why;
  };

  // The disk fills up midway through the write (a file size limit makes the write fail).
  {
    rlimit Before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &Before), 0);
    auto OldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit Small = Before;
    Small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &Small), 0);
    const std::string Big = R"({"consumer_key":")" + std::string(5000, 'k') + R"("})";
    EXPECT_THROW(SaveTokenFile(File, Big), std::runtime_error);
    ::setrlimit(RLIMIT_FSIZE, &Before);
    ::signal(SIGXFSZ, OldHandler);
    ExpectOldKept("write failed");
  }
  // Not a token JSON object: refused before anything is written.
  for (const char* Bad : {"", "not json", "[1]", "\"text\""}) {
    EXPECT_THROW(SaveTokenFile(File, Bad), std::runtime_error) << Bad;
    ExpectOldKept(Bad);
  }
  // No key to protect the secrets with: nothing is written in the clear instead.
  fs::create_directories(Dir + "/config-broken/TQuillot2");
  WriteAll(Dir + "/config-broken/TQuillot2/token.key", "damaged");
  UseAccount("broken");
  EXPECT_THROW(SaveTokenFile(File, kV2), std::runtime_error);
  ExpectOldKept("no key");
}

TEST_F(TokenFilesTest, SaveIntoAFolderThatCannotTakeTheFileThrows) {
  EXPECT_THROW(SaveTokenFile(Dir + "/no-such-folder/v1_Tokens.json", kV1), std::runtime_error);
  // The name is taken by a folder: the rename fails and the temporary file goes away.
  fs::create_directories(File + "/inside");
  EXPECT_THROW(SaveTokenFile(File, kV1), std::runtime_error);
  EXPECT_EQ(FilesIn(Tokens), std::vector<std::string>{"v1_Tokens.json"});
  EXPECT_TRUE(fs::is_directory(File + "/inside"));
}

// A save killed midway leaves its temporary file; the next start (the load of the token files)
// removes the stale ones of that token file, and nothing else.
TEST_F(TokenFilesTest, LoadRemovesStaleTemporariesOfThatFileOnly) {
  SaveTokenFile(File, kV1);
  const std::string Target = Dir + "/target";
  WriteAll(Target, "keep");
  auto Plant = [](const std::string& Path, bool Old) {
    if (!fs::is_symlink(Path) && !fs::exists(Path))
      WriteAll(Path, "half-written");
    if (Old) {
      const timespec Times[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, Path.c_str(), Times, AT_SYMLINK_NOFOLLOW), 0) << Path;
    }
  };
  const std::string Stale1 = Tokens + "/v1_Tokens.json.tmp-Ab3dE9";
  const std::string Stale2 = Tokens + "/v1_Tokens.json.tmp-000000";
  Plant(Stale1, true);
  Plant(Stale2, true);
  // Kept: a save that may be running now, other names, other folders, other kinds of file.
  Plant(Tokens + "/v1_Tokens.json.tmp-Fresh0", false);
  Plant(Tokens + "/v2_Tokens.json.tmp-Ab3dE9", true);
  Plant(Tokens + "/v1_Tokens.json.tmp-Ab3dE", true);
  Plant(Tokens + "/v1_Tokens.json.tmp-Ab3dE99", true);
  Plant(Tokens + "/v1_Tokens.json.tmp-Ab.dE9", true);
  Plant(Tokens + "/v1_Tokens.json.unreadable-20240101000000", true);
  Plant(Dir + "/v1_Tokens.json.tmp-Ab3dE9", true);
  fs::create_symlink(Target, Tokens + "/v1_Tokens.json.tmp-Link00");
  Plant(Tokens + "/v1_Tokens.json.tmp-Link00", true);
  fs::create_directory(Tokens + "/v1_Tokens.json.tmp-Folder");
  Plant(Tokens + "/v1_Tokens.json.tmp-Folder", true);
  ASSERT_EQ(::mkfifo((Tokens + "/v1_Tokens.json.tmp-Fifo00").c_str(), 0600), 0);
  Plant(Tokens + "/v1_Tokens.json.tmp-Fifo00", true);
  // Only root can plant a file of another user.
  if (::geteuid() == 0) {
    Plant(Tokens + "/v1_Tokens.json.tmp-Other0", true);
    ASSERT_EQ(::lchown((Tokens + "/v1_Tokens.json.tmp-Other0").c_str(), 65534, 65534), 0);
  }
  std::vector<std::string> Before = FilesIn(Tokens);

  auto Loaded = LoadTokenFile(File);
  ASSERT_TRUE(Loaded);
  EXPECT_EQ(Members(*Loaded), Members(kV1));
  std::vector<std::string> Expected;
  for (const std::string& Name : Before)
    if (Name != "v1_Tokens.json.tmp-Ab3dE9" && Name != "v1_Tokens.json.tmp-000000")
      Expected.push_back(Name);
  EXPECT_EQ(FilesIn(Tokens), Expected);
  EXPECT_EQ(Expected.size(), Before.size() - 2);
  EXPECT_EQ(ReadAll(Target), "keep");
  EXPECT_TRUE(fs::exists(Dir + "/v1_Tokens.json.tmp-Ab3dE9"));
}

// --- kill -9 while a token file is written ---------------------------------------------------

constexpr const char* kWriterFlag = "--token-file-writer";

// Two token texts of clearly different lengths, so that a file cut anywhere matches neither.
std::string KillText(char Which) {
  const std::string Secret(Which == 'a' ? 40 : 4000, Which);
  return "{\"client_id\":\"id-" + std::string(1, Which) + "\",\"client_id_secret\":\"" + Secret +
         "\",\"scopes\":\"" + std::string(Which == 'a' ? 9000 : 30, 's') +
         "\",\"refresh_token\":\"rt-" + Secret + "\"}";
}

// The child: with the key file under ConfigDir, writes File over and over, the two texts in turn,
// until it is killed.
[[noreturn]] void RunTokenFileWriter(const std::string& File, const std::string& ConfigDir) {
  SetKeyStoreSettings({ConfigDir, false, std::chrono::milliseconds(3000)});
  for (unsigned long I = 0;; ++I)
    SaveTokenFile(File, KillText(I % 2 ? 'b' : 'a'));
}

using KillWhileWriting = TokenFilesTest;

TEST_F(KillWhileWriting, LeavesTheOldOrTheNewFileWhole) {
  EnsureKey();  // made once here, so that the child never races us for it
  const std::string Config = GetKeyStoreSettings().ConfigDir;
  const std::string Target = Tokens + "/v2_Tokens.json";
  std::mt19937 Rng(20261216);
  int Whole = 0;
  for (int Round = 0; Round < 25; ++Round) {
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
      execl("/proc/self/exe", "session_tests", kWriterFlag, Target.c_str(), Config.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    // Let it write for a while (the first file appears whole, by rename), then kill it at a
    // moment of its loop that differs from round to round.
    for (int Wait = 0; Wait < 2000 && !fs::exists(Target); ++Wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, 40000)(Rng)));
    ASSERT_EQ(kill(Child, SIGKILL), 0);
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFSIGNALED(Status)) << "the writer ended on its own: " << Status;

    const std::optional<std::string> Text = LoadTokenFile(Target);
    ASSERT_TRUE(Text.has_value()) << "round " << Round;
    EXPECT_TRUE(*Text == KillText('a') || *Text == KillText('b'))
        << "round " << Round << ": a broken file of " << Text->size() << " octets";
    struct stat St {};
    ASSERT_EQ(stat(Target.c_str(), &St), 0);
    EXPECT_EQ(St.st_mode & 0777, 0600u);
    ++Whole;
  }
  EXPECT_EQ(Whole, 25);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == kWriterFlag)
    RunTokenFileWriter(argv[2], argv[3]);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
