// Percent-encoding, the three list builders, random texts and the two digests of the OAuth
// requests. Digests and Base64 come from OpenSSL; random octets from the kernel's CSPRNG.
#include "util/Encoding.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>

#include "util/EncodingAppend.h"
#include "util/Hex.h"

namespace quillot2 {

namespace {

constexpr const char kRandomAlphabet[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890";
constexpr const char kNonceAlphabet[] =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::size_t kAlphabetSize = 62;
static_assert(sizeof(kRandomAlphabet) - 1 == kAlphabetSize);
static_assert(sizeof(kNonceAlphabet) - 1 == kAlphabetSize);

constexpr bool IsUnreserved(unsigned char C) {
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '-' ||
         C == '.' || C == '_' || C == '~';
}

// The unreserved set as a table, one look-up an octet instead of a chain of comparisons.
struct TUnreservedTable {
  bool Keep[256] = {};
  constexpr TUnreservedTable() {
    for (unsigned C = 0; C < 256; ++C)
      Keep[C] = IsUnreserved(static_cast<unsigned char>(C));
  }
};
constexpr TUnreservedTable kUnreserved;

// Fills Buffer with octets from a cryptographically secure source: the kernel's generator, one
// system call for a short text (it never returns short for up to 256 octets once seeded, and knows
// nothing of forks to check). Should it fail (a kernel without getrandom, a seccomp filter),
// OpenSSL's generator stands in, and only if that fails too the standard library's.
void SecureRandomBytes(unsigned char* Buffer, std::size_t Count) {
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
  const std::size_t Left = Count - Done;
  if (Left <= 0x7fffffff && RAND_bytes(Buffer + Done, static_cast<int>(Left)) == 1)
    return;
  std::random_device Device;
  for (; Done < Count; ++Done)
    Buffer[Done] = static_cast<unsigned char>(Device() & 0xff);
}

// Length characters, each drawn uniformly from the 62 characters of Alphabet. Octets of 248 and
// above are thrown away (248 = 4 * 62), so that every character has the same chance. A text takes
// one call of the generator: it draws a few octets more than it needs (one in 32 is thrown away
// on average), and draws again only for the rare text that still falls short.
std::string RandomFrom(const char* Alphabet, int Length) {
  std::string Result;
  if (Length <= 0)
    return Result;
  const std::size_t Wanted = static_cast<std::size_t>(Length);
  Result.reserve(Wanted);
  constexpr unsigned kLimit = 256 - 256 % kAlphabetSize;  // 248
  unsigned char Drawn[160];
  while (Result.size() < Wanted) {
    const std::size_t Missing = Wanted - Result.size();
    const std::size_t Count = std::min(sizeof Drawn, Missing + Missing / 8 + 8);
    SecureRandomBytes(Drawn, Count);
    for (std::size_t I = 0; I < Count && Result.size() < Wanted; ++I) {
      if (Drawn[I] < kLimit)
        Result.push_back(Alphabet[Drawn[I] % kAlphabetSize]);
    }
  }
  OPENSSL_cleanse(Drawn, sizeof Drawn);
  return Result;
}

// HMAC contexts are copied from one made at first use with its digest set: setting the digest
// by name on every call would cost OpenSSL's look-ups by name (and their locks) each time.
// Null when OpenSSL cannot make it. Never freed; it holds no key.
const EVP_MAC_CTX* HmacSha1Template() {
  static EVP_MAC_CTX* const Template = []() -> EVP_MAC_CTX* {
    EVP_MAC* Mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (!Mac)
      return nullptr;
    EVP_MAC_CTX* Ctx = EVP_MAC_CTX_new(Mac);
    EVP_MAC_free(Mac);  // the context holds its own reference
    if (!Ctx)
      return nullptr;
    char Digest[] = "SHA1";
    const OSSL_PARAM Params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, Digest, 0),
                                 OSSL_PARAM_construct_end()};
    if (EVP_MAC_CTX_set_params(Ctx, Params) != 1) {
      EVP_MAC_CTX_free(Ctx);
      return nullptr;
    }
    return Ctx;
  }();
  return Template;
}

struct TMacCtxDeleter {
  void operator()(EVP_MAC_CTX* C) const { EVP_MAC_CTX_free(C); }
};

std::string_view AsOctets(const unsigned char* Data, std::size_t Size) {
  return std::string_view(reinterpret_cast<const char*>(Data), Size);
}

}  // namespace

std::string Base64(std::string_view Octets) {
  // EVP_EncodeBlock counts in int.
  if (Octets.size() > static_cast<std::size_t>(INT_MAX) / 4 * 3)
    throw std::length_error("too many octets for Base64");
  std::string Out(4 * ((Octets.size() + 2) / 3), '\0');
  const int Written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(Out.data()),
                                      reinterpret_cast<const unsigned char*>(Octets.data()),
                                      static_cast<int>(Octets.size()));
  Out.resize(static_cast<std::size_t>(std::max(Written, 0)));
  return Out;
}

std::string Base64Url(std::string_view Octets) {
  std::string Text = Base64(Octets);
  Text.erase(std::min(Text.find('='), Text.size()));
  for (char& Ch : Text) {
    if (Ch == '+')
      Ch = '-';
    else if (Ch == '/')
      Ch = '_';
  }
  return Text;
}

void UrlEncodeAppend(std::string& Out, std::string_view Text) {
  const std::size_t Start = Out.size();
  Out.resize(Start + Text.size() * 3);
  char* W = Out.data() + Start;
  for (const char Ch : Text) {
    const auto Octet = static_cast<unsigned char>(Ch);
    if (kUnreserved.Keep[Octet]) {
      *W++ = Ch;
    } else {
      W[0] = '%';
      W[1] = HexDigit(Octet >> 4);
      W[2] = HexDigit(Octet);
      W += 3;
    }
  }
  Out.resize(static_cast<std::size_t>(W - Out.data()));
}

std::string UrlEncode(const std::string& Text) {
  std::string Out;
  try {
    UrlEncodeAppend(Out, Text);
  } catch (...) {
    // Out of memory for a huge text: an empty result, never an error.
    return {};
  }
  return Out;
}

std::string UrlEncodeUtf8(const std::string& Text) {
  return UrlEncode(Text);
}

void AppendHeaderParam(std::string& List, std::size_t Start, std::string_view Key,
                       std::string_view Value, bool Encode) {
  if (List.size() > Start)
    List += ',';
  List += Key;
  List += "=\"";
  if (Encode)
    UrlEncodeAppend(List, Value);
  else
    List += Value;
  List += '"';
}

void AppendSignatureParam(std::string& List, std::string_view Key, std::string_view Value,
                          bool Encode) {
  if (Value.empty())
    return;
  if (!List.empty())
    List += '&';
  List += Key;
  List += '=';
  if (Encode)
    UrlEncodeAppend(List, Value);
  else
    List += Value;
}

void AddHeaderParam(std::string& List, const std::string& Key, const std::string& Value) {
  AppendHeaderParam(List, 0, Key, Value);
}

void AddSignatureParam(std::string& List, const std::string& Key, const std::string& Value) {
  AppendSignatureParam(List, Key, Value);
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
    const EVP_MAC_CTX* Template = HmacSha1Template();
    if (!Template)
      return {};
    std::unique_ptr<EVP_MAC_CTX, TMacCtxDeleter> Ctx(
        EVP_MAC_CTX_dup(const_cast<EVP_MAC_CTX*>(Template)));
    unsigned char Mac[EVP_MAX_MD_SIZE];
    std::size_t MacSize = 0;
    if (!Ctx ||
        EVP_MAC_init(Ctx.get(), reinterpret_cast<const unsigned char*>(Key.data()), Key.size(),
                     nullptr) != 1 ||
        EVP_MAC_update(Ctx.get(), reinterpret_cast<const unsigned char*>(Data.data()),
                       Data.size()) != 1 ||
        EVP_MAC_final(Ctx.get(), Mac, &MacSize, sizeof Mac) != 1)
      return {};
    return Base64(AsOctets(Mac, MacSize));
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
    return Base64Url(AsOctets(Digest, DigestSize));
  } catch (...) {
    return {};
  }
}

}  // namespace quillot2
