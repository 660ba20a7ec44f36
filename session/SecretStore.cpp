#include "SecretStore.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "FileUtil.h"
#include "Keyring.h"
#include "UserFolder.h"
#include "util/Encoding.h"
#include "util/FileWrite.h"
#include "util/Hex.h"

namespace quillot2::session {

namespace {

constexpr std::size_t kIvSize = 12;
constexpr std::size_t kTagSize = 16;
constexpr std::size_t kMarkerSize = sizeof(kProtectedMarker) - 1;

// The key found under the current settings: Primary protects; Others (a key file's key that
// differs from the keyring's) only turn back values written under them.
struct KeyState {
  KeyStoreSettings Settings;
  bool Resolved = false;
  KeySource Source = KeySource::KeyFile;
  SecretKey Primary{};
  std::vector<SecretKey> Others;
  // The keyring did not answer once: it is not asked again under these settings, so a failing
  // key file does not cost the keyring's time-out on every value.
  bool KeyringFailed = false;

  ~KeyState() { Forget(); }
  void Forget() {
    OPENSSL_cleanse(Primary.data(), Primary.size());
    for (auto& K : Others)
      OPENSSL_cleanse(K.data(), K.size());
    Others.clear();
    Resolved = false;
  }
};

std::mutex StateMutex;
KeyState& State() {
  static KeyState S;
  return S;
}

// --- base64url without padding: no "/" that the token JSON text would escape, no "=" ---
// (Written with Base64Url of the encoding routines; read strictly here.)

int B64Value(char C) {
  if (C >= 'A' && C <= 'Z')
    return C - 'A';
  if (C >= 'a' && C <= 'z')
    return C - 'a' + 26;
  if (C >= '0' && C <= '9')
    return C - '0' + 52;
  if (C == '-')
    return 62;
  if (C == '_')
    return 63;
  return -1;
}

// Strict: only the alphabet, no padding, no length of the form 4k+1.
std::optional<std::vector<unsigned char>> Base64UrlDecode(std::string_view S) {
  if (S.size() % 4 == 1)
    return std::nullopt;
  std::vector<unsigned char> Out;
  Out.reserve(S.size() * 3 / 4);
  unsigned Acc = 0;
  int Bits = 0;
  for (char C : S) {
    int V = B64Value(C);
    if (V < 0)
      return std::nullopt;
    Acc = (Acc << 6) | static_cast<unsigned>(V);
    Bits += 6;
    if (Bits >= 8) {
      Bits -= 8;
      Out.push_back(static_cast<unsigned char>((Acc >> Bits) & 0xFF));
    }
  }
  return Out;
}

// --- the key's text form in the key file and the keyring: 64 lower-case hex digits ---

std::string KeyToHex(const SecretKey& K) {
  std::string H;
  for (unsigned char B : K) {
    H += HexDigit(B >> 4, /*Lower=*/true);
    H += HexDigit(B, /*Lower=*/true);
  }
  return H;
}

std::optional<SecretKey> KeyFromHex(std::string_view H) {
  // A trailing line break, as an editor would leave it, is allowed.
  while (!H.empty() && (H.back() == '\n' || H.back() == '\r'))
    H.remove_suffix(1);
  if (H.size() != 64)
    return std::nullopt;
  SecretKey K{};
  for (std::size_t I = 0; I < 32; ++I) {
    int Hi = HexDigitValue(H[2 * I]), Lo = HexDigitValue(H[2 * I + 1]);
    if (Hi < 0 || Lo < 0)
      return std::nullopt;
    K[I] = static_cast<unsigned char>(Hi * 16 + Lo);
  }
  return K;
}

SecretKey NewKey() {
  SecretKey K{};
  if (RAND_bytes(K.data(), static_cast<int>(K.size())) != 1)
    throw std::runtime_error("cannot draw a new key: no random source");
  return K;
}

std::string ConfigDirOf(const KeyStoreSettings& S) {
  return S.ConfigDir.empty() ? UserConfigDir() : S.ConfigDir;
}

std::string KeyFileOf(const KeyStoreSettings& S) {
  return ConfigDirOf(S) + "/TQuillot2/token.key";
}

// The key file's key; std::nullopt when there is none. Throws when it exists but is unusable.
std::optional<SecretKey> ReadKeyFile(const std::string& Path) {
  auto Text = fileutil::ReadSmallFile(Path, 4096);
  if (!Text)
    return std::nullopt;
  // Found readable by others (made by hand, copied, or by an older version): the user's alone
  // from now on.
  fileutil::NarrowMode(DirectoryOf(Path), 0700);
  fileutil::NarrowMode(Path, 0600);
  auto K = KeyFromHex(*Text);
  OPENSSL_cleanse(Text->data(), Text->size());
  if (!K)
    throw std::runtime_error("the key file " + Path + " is damaged; it is left as it is");
  return K;
}

// The key file's key, made once when there is none. A key file is never overwritten: when another
// process made one meanwhile, that one is used.
SecretKey ReadOrCreateKeyFile(const std::string& Path) {
  if (auto K = ReadKeyFile(Path))
    return *K;
  fileutil::MakePrivateDir(DirectoryOf(Path));
  SecretKey K = NewKey();
  std::string Hex = KeyToHex(K) + "\n";
  bool Made = fileutil::CreateFileExclusively(Path, Hex);
  OPENSSL_cleanse(Hex.data(), Hex.size());
  if (Made)
    return K;
  if (auto Other = ReadKeyFile(Path))
    return *Other;
  throw std::runtime_error("cannot create the key file " + Path);
}

void Resolve(KeyState& St) {
  const std::string Path = KeyFileOf(St.Settings);
  if (St.Settings.UseKeyring && !St.KeyringFailed && SessionBusConfigured()) {
    // A damaged key file does not matter while the keyring holds the key.
    std::optional<SecretKey> FileKey;
    try {
      FileKey = ReadKeyFile(Path);
    } catch (const std::exception&) {
    }
    SecretKey Candidate = FileKey ? *FileKey : NewKey();
    std::string CandidateHex = KeyToHex(Candidate);
    KeyringAnswer A = KeyringFetchOrStore(CandidateHex, St.Settings.KeyringTimeout);
    OPENSSL_cleanse(CandidateHex.data(), CandidateHex.size());
    std::optional<SecretKey> Chosen;
    if (A.Status == KeyringAnswer::Stored)
      Chosen = Candidate;
    else if (A.Status == KeyringAnswer::Found)
      Chosen = KeyFromHex(A.Secret);  // a damaged item: fall back to the key file below
    OPENSSL_cleanse(A.Secret.data(), A.Secret.size());
    OPENSSL_cleanse(Candidate.data(), Candidate.size());
    if (Chosen) {
      St.Primary = *Chosen;
      St.Source = KeySource::Keyring;
      if (FileKey && *FileKey != *Chosen)
        St.Others.push_back(*FileKey);
      St.Resolved = true;
      return;
    }
    St.KeyringFailed = true;
  }
  St.Primary = ReadOrCreateKeyFile(Path);
  St.Source = KeySource::KeyFile;
  St.Resolved = true;
}

KeyState& ResolvedState() {
  KeyState& St = State();
  if (!St.Resolved) {
    St.Forget();
    Resolve(St);
  }
  return St;
}

struct CipherCtx {
  void operator()(EVP_CIPHER_CTX* C) const { EVP_CIPHER_CTX_free(C); }
};

}  // namespace

void SetKeyStoreSettings(const KeyStoreSettings& Settings) {
  std::lock_guard<std::mutex> L(StateMutex);
  State().Forget();
  State().KeyringFailed = false;
  State().Settings = Settings;
}

KeyStoreSettings GetKeyStoreSettings() {
  std::lock_guard<std::mutex> L(StateMutex);
  return State().Settings;
}

std::string KeyFilePath() {
  std::lock_guard<std::mutex> L(StateMutex);
  return KeyFileOf(State().Settings);
}

KeySource EnsureKey() {
  std::lock_guard<std::mutex> L(StateMutex);
  return ResolvedState().Source;
}

bool IsProtectedValue(const std::string& Value) {
  return Value.compare(0, kMarkerSize, kProtectedMarker) == 0;
}

std::string ProtectWithKey(const SecretKey& Key, const std::string& Plain,
                           const std::string& Context) {
  std::vector<unsigned char> Out(kIvSize + Plain.size() + kTagSize);
  if (RAND_bytes(Out.data(), static_cast<int>(kIvSize)) != 1)
    throw std::runtime_error("cannot protect a value: no random source");
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtx> C(EVP_CIPHER_CTX_new());
  int N = 0;
  bool Ok = C && EVP_EncryptInit_ex(C.get(), EVP_aes_256_gcm(), nullptr, Key.data(), Out.data()) &&
            EVP_EncryptUpdate(C.get(), nullptr, &N,
                              reinterpret_cast<const unsigned char*>(Context.data()),
                              static_cast<int>(Context.size()));
  if (Ok && !Plain.empty())
    Ok = EVP_EncryptUpdate(C.get(), Out.data() + kIvSize, &N,
                           reinterpret_cast<const unsigned char*>(Plain.data()),
                           static_cast<int>(Plain.size()));
  Ok = Ok && EVP_EncryptFinal_ex(C.get(), Out.data() + kIvSize + Plain.size(), &N) &&
       EVP_CIPHER_CTX_ctrl(C.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                           Out.data() + kIvSize + Plain.size());
  if (!Ok)
    throw std::runtime_error("cannot protect a value: the cipher failed");
  return kProtectedMarker + quillot2::Base64Url(std::string_view(
                                reinterpret_cast<const char*>(Out.data()), Out.size()));
}

std::optional<std::string> UnprotectWithKey(const SecretKey& Key, const std::string& Protected,
                                            const std::string& Context) {
  if (!IsProtectedValue(Protected))
    return std::nullopt;
  auto Raw = Base64UrlDecode(std::string_view(Protected).substr(kMarkerSize));
  if (!Raw || Raw->size() < kIvSize + kTagSize)
    return std::nullopt;
  const std::size_t Len = Raw->size() - kIvSize - kTagSize;
  unsigned char* Iv = Raw->data();
  unsigned char* Cipher = Iv + kIvSize;
  unsigned char* Tag = Cipher + Len;
  std::string Plain(Len, '\0');
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtx> C(EVP_CIPHER_CTX_new());
  int N = 0;
  bool Ok = C && EVP_DecryptInit_ex(C.get(), EVP_aes_256_gcm(), nullptr, Key.data(), Iv) &&
            EVP_DecryptUpdate(C.get(), nullptr, &N,
                              reinterpret_cast<const unsigned char*>(Context.data()),
                              static_cast<int>(Context.size()));
  if (Ok && Len > 0)
    Ok = EVP_DecryptUpdate(C.get(), reinterpret_cast<unsigned char*>(Plain.data()), &N, Cipher,
                           static_cast<int>(Len));
  Ok = Ok && EVP_CIPHER_CTX_ctrl(C.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), Tag) &&
       EVP_DecryptFinal_ex(C.get(), reinterpret_cast<unsigned char*>(Plain.data()) + Len, &N) > 0;
  if (!Ok) {
    OPENSSL_cleanse(Plain.data(), Plain.size());
    return std::nullopt;
  }
  return Plain;
}

std::string ProtectValue(const std::string& Plain, const std::string& Context) {
  std::lock_guard<std::mutex> L(StateMutex);
  return ProtectWithKey(ResolvedState().Primary, Plain, Context);
}

std::optional<std::string> UnprotectValue(const std::string& Protected,
                                          const std::string& Context) {
  if (!IsProtectedValue(Protected))
    return std::nullopt;
  std::lock_guard<std::mutex> L(StateMutex);
  KeyState* St = nullptr;
  try {
    St = &ResolvedState();
  } catch (const std::exception&) {
    return std::nullopt;  // no key at all: nothing can be turned back
  }
  if (auto P = UnprotectWithKey(St->Primary, Protected, Context))
    return P;
  for (const auto& K : St->Others)
    if (auto P = UnprotectWithKey(K, Protected, Context))
      return P;
  return std::nullopt;
}

}  // namespace quillot2::session
