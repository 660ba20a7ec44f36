// Percent-encoding, the three list builders, random texts and the two digests of the OAuth
// requests. Digests and Base64 come from OpenSSL; random octets from its CSPRNG.
#include "Encoding.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <sys/random.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <random>

namespace quillot2 {

namespace {

constexpr const char kRandomAlphabet[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890";
constexpr const char kNonceAlphabet[] =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::size_t kAlphabetSize = 62;
static_assert(sizeof(kRandomAlphabet) - 1 == kAlphabetSize);
static_assert(sizeof(kNonceAlphabet) - 1 == kAlphabetSize);

bool IsUnreserved(unsigned char C) {
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '-' ||
         C == '.' || C == '_' || C == '~';
}

// Fills Buffer with octets from a cryptographically secure source. OpenSSL's generator is
// thread-safe; should it ever fail, the kernel's generator stands in, and only if that fails too
// the standard library's (which reads the same kernel source on this platform).
void SecureRandomBytes(unsigned char* Buffer, std::size_t Count) {
  if (Count == 0)
    return;
  if (Count <= 0x7fffffff && RAND_bytes(Buffer, static_cast<int>(Count)) == 1)
    return;
  std::size_t Done = 0;
  while (Done < Count) {
    const ssize_t Got = getrandom(Buffer + Done, Count - Done, 0);
    if (Got > 0) {
      Done += static_cast<std::size_t>(Got);
    } else if (Got < 0 && errno != EINTR) {
      break;
    }
  }
  if (Done == Count)
    return;
  std::random_device Device;
  for (; Done < Count; ++Done)
    Buffer[Done] = static_cast<unsigned char>(Device() & 0xff);
}

// Length characters, each drawn uniformly from the 62 characters of Alphabet. Octets of 248 and
// above are thrown away (248 = 4 * 62), so that every character has the same chance.
std::string RandomFrom(const char* Alphabet, int Length) {
  std::string Result;
  if (Length <= 0)
    return Result;
  const std::size_t Wanted = static_cast<std::size_t>(Length);
  Result.reserve(Wanted);
  constexpr unsigned kLimit = 256 - 256 % kAlphabetSize;  // 248
  unsigned char Pool[64];
  while (Result.size() < Wanted) {
    SecureRandomBytes(Pool, sizeof Pool);
    for (unsigned char Octet : Pool) {
      if (Octet >= kLimit)
        continue;
      Result.push_back(Alphabet[Octet % kAlphabetSize]);
      if (Result.size() == Wanted)
        break;
    }
  }
  return Result;
}

// RFC 4648 section 4 Base64 on one line, with "=" fill.
std::string Base64(const unsigned char* Data, std::size_t Size) {
  std::string Out(4 * ((Size + 2) / 3), '\0');
  const int Written =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(Out.data()), Data, static_cast<int>(Size));
  if (Written < 0)
    return {};
  Out.resize(static_cast<std::size_t>(Written));
  return Out;
}

}  // namespace

std::string UrlEncode(const std::string& Text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string Out;
  try {
    Out.reserve(Text.size() * 3);
    for (const char Ch : Text) {
      const auto Octet = static_cast<unsigned char>(Ch);
      if (IsUnreserved(Octet)) {
        Out.push_back(Ch);
      } else {
        Out.push_back('%');
        Out.push_back(kHex[Octet >> 4]);
        Out.push_back(kHex[Octet & 0x0f]);
      }
    }
  } catch (...) {
    // Out of memory for a huge text: an empty result, never an error.
    return {};
  }
  return Out;
}

std::string UrlEncodeUtf8(const std::string& Text) {
  return UrlEncode(Text);
}

void AddHeaderParam(std::string& List, const std::string& Key, const std::string& Value) {
  if (!List.empty())
    List += ',';
  List += Key;
  List += "=\"";
  List += Value;
  List += '"';
}

void AddSignatureParam(std::string& List, const std::string& Key, const std::string& Value) {
  if (Value.empty())
    return;
  if (!List.empty())
    List += '&';
  List += Key;
  List += '=';
  List += Value;
}

void AddQueryParam(std::string& List, const std::string& Key, const std::string& Value) {
  AddSignatureParam(List, Key, Value);
}

std::string RandomString(int Length) {
  return RandomFrom(kRandomAlphabet, Length);
}

std::string NewNonce() {
  return RandomFrom(kNonceAlphabet, 32);
}

std::string HmacSha1Base64(const std::string& Data, const std::string& Key) {
  try {
    unsigned char Mac[EVP_MAX_MD_SIZE];
    unsigned int MacSize = 0;
    if (Key.size() > 0x7fffffff)
      return {};
    if (HMAC(EVP_sha1(), Key.data(), static_cast<int>(Key.size()),
             reinterpret_cast<const unsigned char*>(Data.data()), Data.size(), Mac,
             &MacSize) == nullptr)
      return {};
    return Base64(Mac, MacSize);
  } catch (...) {
    return {};
  }
}

std::string CodeChallengeS256(const std::string& Verifier) {
  try {
    unsigned char Digest[SHA256_DIGEST_LENGTH];
    unsigned int DigestSize = 0;
    if (EVP_Digest(Verifier.data(), Verifier.size(), Digest, &DigestSize, EVP_sha256(), nullptr) !=
        1)
      return {};
    std::string Text = Base64(Digest, DigestSize);
    Text = Text.substr(0, Text.find('='));
    for (char& Ch : Text) {
      if (Ch == '+')
        Ch = '-';
      if (Ch == '/')
        Ch = '_';
    }
    return Text;
  } catch (...) {
    return {};
  }
}

}  // namespace quillot2
