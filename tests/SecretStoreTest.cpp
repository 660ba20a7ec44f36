// The per-user key and the protection of secret values: the cipher's text form and its failures,
// the key file fallback, and the key's place in a real Secret Service keyring.
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Keyring.h"
#include "SecretStore.h"
#include "TempFiles.h"

namespace fs = std::filesystem;
using namespace quillot2::session;
using quillot2::test::MakeTempDir;
using quillot2::test::ReadAll;
using quillot2::test::WriteAll;

namespace {

unsigned ModeOf(const std::string& Path) {
  struct stat St {};
  EXPECT_EQ(::stat(Path.c_str(), &St), 0) << Path;
  return St.st_mode & 07777;
}

SecretKey KeyFromByte(unsigned char B) {
  SecretKey K{};
  for (std::size_t I = 0; I < K.size(); ++I)
    K[I] = static_cast<unsigned char>(B + I);
  return K;
}

std::string Hex(const SecretKey& K) {
  static const char D[] = "0123456789abcdef";
  std::string H;
  for (unsigned char B : K) {
    H += D[B >> 4];
    H += D[B & 15];
  }
  return H;
}

// Sets (or with nullptr removes) an environment variable for one test and puts it back after.
class ScopedEnv {
 public:
  ScopedEnv(const char* Name, const char* Value) : Name_(Name) {
    if (const char* Old = std::getenv(Name))
      Old_ = Old;
    if (Value)
      ::setenv(Name, Value, 1);
    else
      ::unsetenv(Name);
  }
  ~ScopedEnv() {
    if (Old_)
      ::setenv(Name_.c_str(), Old_->c_str(), 1);
    else
      ::unsetenv(Name_.c_str());
  }

 private:
  std::string Name_;
  std::optional<std::string> Old_;
};

// Every case gets its own configuration folder and never asks a keyring unless it says so.
class SecretStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = MakeTempDir("qsecret");
    KeyStoreSettings S;
    S.ConfigDir = Dir + "/config";
    S.UseKeyring = false;
    SetKeyStoreSettings(S);
  }
  void TearDown() override {
    KeyStoreSettings S;
    S.ConfigDir = Dir + "/gone";
    S.UseKeyring = false;
    SetKeyStoreSettings(S);
    fs::remove_all(Dir);
  }
  std::string Dir;
};

// --- the protected text form ---

class ProtectRoundTrip : public ::testing::TestWithParam<std::string> {};

TEST_P(ProtectRoundTrip, ComesBackUnderTheSameKeyAndContext) {
  const SecretKey K = KeyFromByte(7);
  const std::string Plain = GetParam();
  const std::string P = ProtectWithKey(K, Plain, "access_token");
  EXPECT_TRUE(IsProtectedValue(P));
  EXPECT_EQ(P.rfind(kProtectedMarker, 0), 0u);
  // base64url without padding: nothing the token JSON text would escape.
  EXPECT_EQ(P.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_",
                                std::string(kProtectedMarker).size()),
            std::string::npos);
  if (Plain.size() >= 4) {
    EXPECT_EQ(P.find(Plain), std::string::npos);
  }
  EXPECT_EQ(UnprotectWithKey(K, P, "access_token"), Plain);
  // A fresh IV each time: the same value never looks the same twice.
  EXPECT_NE(ProtectWithKey(K, Plain, "access_token"), P);
}

INSTANTIATE_TEST_SUITE_P(Values, ProtectRoundTrip,
                         ::testing::Values(std::string(), "a", "1234567890-AbCdEfGhIjKlMn",
                                           std::string("nul\0inside", 10),
                                           "quote\" back\\ slash/ \xC3\xA9 \xE6\xBC\xA2",
                                           std::string(3000, 'x')));

struct BadCase {
  const char* Name;
  std::string Value;
  SecretKey Key;
  const char* Context;
};

class UnprotectRefuses : public ::testing::TestWithParam<BadCase> {};

TEST_P(UnprotectRefuses, GivesNothing) {
  const BadCase& C = GetParam();
  EXPECT_EQ(UnprotectWithKey(C.Key, C.Value, C.Context), std::nullopt) << C.Value;
}

std::vector<BadCase> BadCases() {
  const SecretKey K = KeyFromByte(7);
  const std::string Good = ProtectWithKey(K, "secret-value", "access_token");
  std::string Flipped = Good;
  Flipped[Flipped.size() / 2] = Flipped[Flipped.size() / 2] == 'A' ? 'B' : 'A';
  return {
      {"OtherKey", Good, KeyFromByte(9), "access_token"},
      {"OtherMember", Good, K, "access_token_secret"},
      {"Flipped", Flipped, K, "access_token"},
      {"Truncated", Good.substr(0, Good.size() - 4), K, "access_token"},
      {"OneCharTooMany", Good + "A", K, "access_token"},
      {"Padding", Good + "=", K, "access_token"},
      {"NotBase64", std::string(kProtectedMarker) + "ab/cd+ef", K, "access_token"},
      {"TooShort", std::string(kProtectedMarker) + "AAAA", K, "access_token"},
      {"MarkerOnly", kProtectedMarker, K, "access_token"},
      {"Plain", "secret-value", K, "access_token"},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, UnprotectRefuses, ::testing::ValuesIn(BadCases()),
                         [](const auto& I) { return std::string(I.param.Name); });

// --- the key file ---

TEST_F(SecretStoreTest, KeyFileIsMadeOncePrivateAndReused) {
  const std::string KeyFile = Dir + "/config/TQuillot2/token.key";
  EXPECT_EQ(KeyFilePath(), KeyFile);
  EXPECT_FALSE(fs::exists(KeyFile));
  const std::string P = ProtectValue("the-secret", "refresh_token");
  EXPECT_EQ(EnsureKey(), KeySource::KeyFile);
  ASSERT_TRUE(fs::exists(KeyFile));
  EXPECT_EQ(ModeOf(Dir + "/config/TQuillot2"), 0700u);
  EXPECT_EQ(ModeOf(KeyFile), 0600u);
  const std::string Bytes = ReadAll(KeyFile);
  ASSERT_EQ(Bytes.size(), 65u);
  EXPECT_EQ(Bytes.find_first_not_of("0123456789abcdef"), 64u);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir + "/config/TQuillot2"), {}), 1);

  // A later run (the key forgotten) finds the same key and leaves the file alone.
  KeyStoreSettings S = GetKeyStoreSettings();
  SetKeyStoreSettings(S);
  EXPECT_EQ(UnprotectValue(P, "refresh_token"), "the-secret");
  EXPECT_EQ(ReadAll(KeyFile), Bytes);
}

TEST_F(SecretStoreTest, ExistingKeyFileIsUsedAndNeverReplaced) {
  const SecretKey K = KeyFromByte(42);
  fs::create_directories(Dir + "/config/TQuillot2");
  const std::string KeyFile = Dir + "/config/TQuillot2/token.key";
  WriteAll(KeyFile, Hex(K) + "\n");
  const std::string P = ProtectValue("v", "bearer_token");
  EXPECT_EQ(UnprotectWithKey(K, P, "bearer_token"), "v");
  EXPECT_EQ(UnprotectValue(ProtectWithKey(K, "w", "bearer_token"), "bearer_token"), "w");
  EXPECT_EQ(ReadAll(KeyFile), Hex(K) + "\n");
}

// A key file that others can read, or whose folder they can enter, is the user's alone once read
// (a damaged one too); narrower modes stay as they are.
TEST_F(SecretStoreTest, KeyFileFoundOpenToOthersIsNarrowedOnRead) {
  const std::string Folder = Dir + "/config/TQuillot2";
  const std::string KeyFile = Folder + "/token.key";
  struct ModeCase {
    unsigned Folder, File, FolderAfter, FileAfter;
    std::string Content;
  };
  const std::string Key = Hex(KeyFromByte(3)) + "\n";
  for (const ModeCase& C :
       {ModeCase{0755, 0644, 0700, 0600, Key}, ModeCase{0777, 0666, 0700, 0600, Key},
        ModeCase{0710, 0640, 0700, 0600, Key}, ModeCase{0700, 0700, 0700, 0600, Key},
        ModeCase{0500, 0400, 0500, 0400, Key}, ModeCase{0755, 0644, 0700, 0600, "damaged\n"}}) {
    fs::create_directories(Folder);
    WriteAll(KeyFile, C.Content);
    ASSERT_EQ(::chmod(KeyFile.c_str(), C.File), 0);
    ASSERT_EQ(::chmod(Folder.c_str(), C.Folder), 0);
    SetKeyStoreSettings(GetKeyStoreSettings());  // a new run: the key is looked up again
    if (C.Content == Key)
      EXPECT_EQ(EnsureKey(), KeySource::KeyFile);
    else
      EXPECT_THROW(EnsureKey(), std::runtime_error);
    EXPECT_EQ(ModeOf(Folder), C.FolderAfter) << std::oct << C.Folder;
    EXPECT_EQ(ModeOf(KeyFile), C.FileAfter) << std::oct << C.File;
    EXPECT_EQ(ReadAll(KeyFile), C.Content);
    ::chmod(Folder.c_str(), 0700);
    fs::remove_all(Folder);
  }
}

TEST_F(SecretStoreTest, DamagedKeyFileIsReportedAndLeftAlone) {
  fs::create_directories(Dir + "/config/TQuillot2");
  const std::string KeyFile = Dir + "/config/TQuillot2/token.key";
  WriteAll(KeyFile, "not a key\n");
  EXPECT_THROW(ProtectValue("v", "bearer_token"), std::runtime_error);
  EXPECT_THROW(EnsureKey(), std::runtime_error);
  EXPECT_EQ(UnprotectValue(ProtectWithKey(KeyFromByte(1), "w", "bearer_token"), "bearer_token"),
            std::nullopt);
  EXPECT_EQ(ReadAll(KeyFile), "not a key\n");
}

TEST_F(SecretStoreTest, ConfigFolderFollowsXdgConfigHome) {
  ScopedEnv Home("HOME", (Dir + "/home").c_str());
  KeyStoreSettings S;
  S.UseKeyring = false;
  SetKeyStoreSettings(S);
  {
    ScopedEnv Xdg("XDG_CONFIG_HOME", (Dir + "/xdg").c_str());
    EXPECT_EQ(KeyFilePath(), Dir + "/xdg/TQuillot2/token.key");
    EXPECT_EQ(EnsureKey(), KeySource::KeyFile);
    EXPECT_TRUE(fs::exists(Dir + "/xdg/TQuillot2/token.key"));
  }
  // A relative XDG_CONFIG_HOME is not valid; unset or relative means ~/.config.
  for (const char* V : {static_cast<const char*>(nullptr), "relative/dir"}) {
    ScopedEnv Xdg("XDG_CONFIG_HOME", V);
    EXPECT_EQ(KeyFilePath(), Dir + "/home/.config/TQuillot2/token.key");
  }
}

// Without a configured session bus the keyring is not asked at all and the key file serves.
TEST_F(SecretStoreTest, NoSessionBusUsesTheKeyFile) {
  ScopedEnv Bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
  ScopedEnv Run("XDG_RUNTIME_DIR", Dir.c_str());
  EXPECT_FALSE(SessionBusConfigured());
  KeyStoreSettings S = GetKeyStoreSettings();
  S.UseKeyring = true;
  SetKeyStoreSettings(S);
  EXPECT_EQ(EnsureKey(), KeySource::KeyFile);
  EXPECT_TRUE(fs::exists(KeyFilePath()));
}

// A bus that takes the connection but never answers costs the time-out, then the key file serves.
TEST_F(SecretStoreTest, SilentSessionBusFallsBackToTheKeyFile) {
  const std::string Sock = Dir + "/silent-bus";
  int L = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(L, 0);
  sockaddr_un A{};
  A.sun_family = AF_UNIX;
  ASSERT_LT(Sock.size(), sizeof A.sun_path);
  std::copy(Sock.begin(), Sock.end(), A.sun_path);
  ASSERT_EQ(::bind(L, reinterpret_cast<sockaddr*>(&A), sizeof A), 0);
  ASSERT_EQ(::listen(L, 4), 0);
  {
    ScopedEnv Bus("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + Sock).c_str());
    KeyStoreSettings S = GetKeyStoreSettings();
    S.UseKeyring = true;
    S.KeyringTimeout = std::chrono::milliseconds(300);
    SetKeyStoreSettings(S);
    EXPECT_EQ(EnsureKey(), KeySource::KeyFile);
    EXPECT_TRUE(fs::exists(KeyFilePath()));
  }
  ::close(L);
}

// --- the keyring (run by the session_keyring.* tests on a private bus and daemon) ---

const SecretSchema* TestSchema() {
  static const SecretSchema S = [] {
    SecretSchema X{};
    X.name = kKeyringSchemaName;
    X.flags = SECRET_SCHEMA_NONE;
    X.attributes[0].name = kKeyringAttribute;
    X.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    return X;
  }();
  return &S;
}

class KeyringTest : public SecretStoreTest {
 protected:
  void SetUp() override {
    const char* On = std::getenv("QUILLOT2_TEST_KEYRING");
    if (!On || std::string(On) != "1")
      GTEST_SKIP() << "runs only as the session_keyring.* tests, against a private "
                      "gnome-keyring daemon";
    SecretStoreTest::SetUp();
    WaitForKeyring();
    KeyStoreSettings S = GetKeyStoreSettings();
    S.UseKeyring = true;
    S.KeyringTimeout = std::chrono::seconds(20);  // a slow sanitizer build still answers
    SetKeyStoreSettings(S);
  }

  // The daemon may still be taking its bus name when the test starts.
  static void WaitForKeyring() {
    GError* Err = nullptr;
    GDBusConnection* C = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &Err);
    ASSERT_NE(C, nullptr) << (Err ? Err->message : "");
    for (int I = 0; I < 100; ++I) {
      GVariant* R = g_dbus_connection_call_sync(
          C, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"),
          G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      gboolean Has = FALSE;
      if (R) {
        g_variant_get(R, "(b)", &Has);
        g_variant_unref(R);
      }
      if (Has)
        break;
      g_usleep(50000);
    }
    g_object_unref(C);
  }

  static std::optional<std::string> StoredKey() {
    GError* Err = nullptr;
    gchar* P = secret_password_lookup_sync(TestSchema(), nullptr, &Err, kKeyringAttribute,
                                           kKeyringAttributeValue, nullptr);
    EXPECT_EQ(Err, nullptr) << Err->message;
    if (!P)
      return std::nullopt;
    std::string S = P;
    secret_password_free(P);
    return S;
  }

  static void StoreKey(const SecretKey& K) {
    GError* Err = nullptr;
    ASSERT_TRUE(secret_password_store_sync(TestSchema(), SECRET_COLLECTION_DEFAULT, "test key",
                                           Hex(K).c_str(), nullptr, &Err, kKeyringAttribute,
                                           kKeyringAttributeValue, nullptr))
        << Err->message;
  }

  void WriteKeyFile(const SecretKey& K) {
    fs::create_directories(fs::path(KeyFilePath()).parent_path());
    WriteAll(KeyFilePath(), Hex(K) + "\n");
  }

  // A new run of the program: the key found so far is forgotten.
  static void Restart() { SetKeyStoreSettings(GetKeyStoreSettings()); }
};

TEST_F(KeyringTest, FreshKeyringGetsTheKey) {
  EXPECT_EQ(StoredKey(), std::nullopt);
  const std::string P = ProtectValue("the-secret", "access_token");
  EXPECT_EQ(EnsureKey(), KeySource::Keyring);
  // The key lives in the keyring only.
  EXPECT_FALSE(fs::exists(KeyFilePath()));
  auto Stored = StoredKey();
  ASSERT_TRUE(Stored);
  ASSERT_EQ(Stored->size(), 64u);
  SecretKey K{};
  for (std::size_t I = 0; I < 32; ++I)
    K[I] = static_cast<unsigned char>(std::stoi(Stored->substr(2 * I, 2), nullptr, 16));
  EXPECT_EQ(UnprotectWithKey(K, P, "access_token"), "the-secret");

  Restart();
  EXPECT_EQ(UnprotectValue(P, "access_token"), "the-secret");
  EXPECT_EQ(EnsureKey(), KeySource::Keyring);
  EXPECT_EQ(StoredKey(), Stored);
}

TEST_F(KeyringTest, KeyFileKeyMovesIntoKeyring) {
  const SecretKey FileKey = KeyFromByte(3);
  WriteKeyFile(FileKey);
  const std::string Old = ProtectWithKey(FileKey, "old-secret", "refresh_token");
  EXPECT_EQ(EnsureKey(), KeySource::Keyring);
  EXPECT_EQ(StoredKey(), Hex(FileKey));
  EXPECT_EQ(UnprotectValue(Old, "refresh_token"), "old-secret");
  // Both places agree: without the key file the keyring alone turns the value back.
  fs::remove(KeyFilePath());
  Restart();
  EXPECT_EQ(UnprotectValue(Old, "refresh_token"), "old-secret");
  EXPECT_FALSE(fs::exists(KeyFilePath()));
}

// A key file made while the keyring did not answer, beside a different keyring key.
TEST_F(KeyringTest, KeyFileKeyStillReadable) {
  const SecretKey RingKey = KeyFromByte(10), FileKey = KeyFromByte(20);
  StoreKey(RingKey);
  WriteKeyFile(FileKey);
  EXPECT_EQ(EnsureKey(), KeySource::Keyring);
  EXPECT_EQ(UnprotectValue(ProtectWithKey(FileKey, "a", "bearer_token"), "bearer_token"), "a");
  EXPECT_EQ(UnprotectValue(ProtectWithKey(RingKey, "b", "bearer_token"), "bearer_token"), "b");
  // New values are made under the keyring's key.
  EXPECT_EQ(UnprotectWithKey(RingKey, ProtectValue("c", "bearer_token"), "bearer_token"), "c");
  EXPECT_EQ(StoredKey(), Hex(RingKey));
  EXPECT_EQ(ReadAll(KeyFilePath()), Hex(FileKey) + "\n");
}

TEST_F(KeyringTest, LockedKeyringFallsBackToKeyFile) {
  GError* Err = nullptr;
  SecretService* Svc = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &Err);
  ASSERT_NE(Svc, nullptr) << Err->message;
  SecretCollection* Coll = secret_collection_for_alias_sync(Svc, SECRET_COLLECTION_DEFAULT,
                                                            SECRET_COLLECTION_NONE, nullptr, &Err);
  ASSERT_NE(Coll, nullptr);
  GList* Objects = g_list_append(nullptr, Coll);
  gint Locked = secret_service_lock_sync(Svc, Objects, nullptr, nullptr, &Err);
  g_list_free(Objects);
  g_object_unref(Coll);
  g_object_unref(Svc);
  ASSERT_EQ(Locked, 1) << (Err ? Err->message : "");

  EXPECT_EQ(EnsureKey(), KeySource::KeyFile);
  EXPECT_TRUE(fs::exists(KeyFilePath()));
  const std::string P = ProtectValue("s", "client_id_secret");
  Restart();
  EXPECT_EQ(UnprotectValue(P, "client_id_secret"), "s");
}

}  // namespace
