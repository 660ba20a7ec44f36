// OAuth 1.0a signing of the three API 1.1 requests and their Authorization headers. The expected
// signatures were computed once by an independent RFC 5849 implementation (Python: sorted,
// encoded parameters, hmac/hashlib; one cross-checked with `openssl dgst -sha1 -hmac`).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "TQuillot2ClassUnit.h"
#include "TestAccess.h"

namespace quillot2 {
namespace {

// Pins the client's OAuth 1.0a output octet for octet by fixing its two changing inputs, the clock
// and the nonce. Each table row sets the client's v1_ fields, then Signature_v1 stores a nonce and
// timestamp in the client and returns the encoded signature, and a header builder reads those
// stored values back. The signature therefore has to be made before the header. The tests after
// the table cover time zones, the system clock with fresh nonces, and an unknown method index.
constexpr const char* kNonce = "kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg";
// With 999 milliseconds at the end, dividing by 1000 and truncating gives 1318622958, while
// rounding would give 1318622959 and fail the timestamp checks.
constexpr std::int64_t kClockMs = 1318622958999;  // the fraction of the second is dropped
constexpr const char* kConsumerKey = "xvz1evFS4wEEPTGEFPHBog";
constexpr const char* kConsumerSecret = "kAzPIfP79Ty20p7aeg5IA8N2EOpkZ0VliBBeS8T7aCc";
constexpr const char* kRequestToken = "NPjffvd4dR0X8lFaep8xWxpW3ipqsOozKDDbR3ljUd1";
constexpr const char* kRequestSecret = "veEUpWEa1etFdz5c6g2SGVHHhjcVIsUJ6TnG0TyOV";
constexpr const char* kAccessToken = "379629081-TrCcUDmFiGpMDrEGElAFRpVFFO2IwXVlP3tqZFKd";
constexpr const char* kAccessSecret = "LsukesMgRwP8rfpOu3erTl4C94tRXMEQjU6YOh0gV";

enum Kind { RequestToken, AccessToken, MediaUpload };

// One row: the client's inputs first, then the intermediate strings and the results expected from
// them. An empty ConsumerKey, Token, CallBack, Verifier or Status has no pair in Params.
struct SignCase {
  const char* Name;
  Kind RequestKind;
  // An index, not a verb: 0 signs as GET and the rows use 1 for POST. The last test covers values
  // that name no method.
  int Method;
  std::string Url;
  std::string ConsumerKey, ConsumerSecret, Token, TokenSecret, CallBack, Verifier, Status;
  // Pairs sorted by name, with values percent-encoded once; the test encodes the whole string
  // again when it builds the base string.
  std::string Params;     // the parameter string the rows give
  // Both secrets percent-encoded and joined by "&", which stays at the end when there is no token
  // secret yet.
  std::string Key;        // the signing key
  std::string Signature;  // computed independently, percent-encoded
  std::string Header;
};

std::string HeaderOf(TQuillot2& C, Kind K, const std::string& Sig) {
  switch (K) {
    case RequestToken:
      return TQuillot2TestAccess::RequestTokenHeader(C, Sig);
    case AccessToken:
      return TQuillot2TestAccess::AccessTokenHeader(C, Sig);
    case MediaUpload:
      return TQuillot2TestAccess::MediaUploadHeader(C, Sig);
  }
  return {};
}

class SignatureTest : public ::testing::TestWithParam<SignCase> {
 protected:
  void SetUp() override {
    Client.ClockUtcMs = [] { return kClockMs; };
    Client.NonceSource = [] { return std::string(kNonce); };
    const SignCase& C = GetParam();
    Client.v1_ConsumerKey = C.ConsumerKey;
    Client.v1_ConsumerKeySecret = C.ConsumerSecret;
    Client.v1_OAuthtoken = C.Token;
    Client.v1_OAuthtokenSecret = C.TokenSecret;
    Client.v1_CallBack = C.CallBack;
    Client.v1_Verifier = C.Verifier;
    Client.v1_Status = C.Status;
  }
  TQuillot2 Client;
};

TEST_P(SignatureTest, GivesTheIndependentlyComputedSignatureAndHeader) {
  const SignCase& C = GetParam();
  const std::string Sig = TQuillot2TestAccess::Signature_v1(Client, C.Method, C.Url);
  EXPECT_EQ(Sig, C.Signature);
  // The nonce and timestamp are read back from the client because the service can only recompute
  // the signature if the header repeats the signed values.
  EXPECT_EQ(Client.v1_Nonce, kNonce);
  EXPECT_EQ(Client.v1_TimeStamp, "1318622958");

  // The signature is exactly the HMAC of the base string made from this parameter string, keyed
  // with this signing key.
  const std::string Base = std::string(C.Method == 0 ? "GET" : "POST") + "&" + UrlEncode(C.Url) +
                           "&" + UrlEncode(C.Params);
  // Params is encoded a second time for the base string, so its "&" becomes %26 and a %2B becomes
  // %252B. This check leaves out the client's own assembly: it ties the row's Params and Key to
  // the signature, and a wrong parameter order in the row fails here even if the comparison with
  // Signature passes.
  EXPECT_EQ(UrlEncode(HmacSha1Base64(Base, C.Key)), Sig);

  // Sig goes in already encoded and must not be encoded again, or %3D would show up as %253D.
  EXPECT_EQ(HeaderOf(Client, C.RequestKind, Sig), C.Header);
}

// These three names are neighbours in sorted order, after oauth_callback and oauth_consumer_key
// and before oauth_token, oauth_verifier and oauth_version, so the rows can add the others around
// them. oauth_signature is missing because a signature cannot cover itself.
const std::string kCommonParams = std::string("oauth_nonce=") + kNonce +
                                  "&oauth_signature_method=HMAC-SHA1&oauth_timestamp=1318622958";

// The header is not a copy of the signed parameters. It gains oauth_signature between the nonce
// and the signature method, and AccessToken signs oauth_verifier without listing it in the header.
// RequestToken has no token yet, so its key ends in a bare "&" and oauth_token is absent from both
// strings. GetMethod differs from RequestToken in the method alone, which is enough to change the
// signature.
INSTANTIATE_TEST_SUITE_P(
    ThreeRequests, SignatureTest,
    ::testing::Values(
        SignCase{"RequestToken", RequestToken, 1, "https://api.twitter.com/oauth/request_token",
                 kConsumerKey, kConsumerSecret, "", "", "oob", "", "",
                 "oauth_callback=oob&oauth_consumer_key=xvz1evFS4wEEPTGEFPHBog&" + kCommonParams +
                     "&oauth_version=1.0",
                 std::string(kConsumerSecret) + "&", "KJmaxYxSHztR8Our3DFAqE2xBgw%3D",
                 "OAuth oauth_callback=\"oob\",oauth_consumer_key=\"xvz1evFS4wEEPTGEFPHBog\","
                 "oauth_nonce=\"kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg\",oauth_signature="
                 "\"KJmaxYxSHztR8Our3DFAqE2xBgw%3D\",oauth_signature_method=\"HMAC-SHA1\","
                 "oauth_timestamp=\"1318622958\",oauth_version=\"1.0\""},
        SignCase{"AccessToken", AccessToken, 1, "https://api.twitter.com/oauth/access_token",
                 kConsumerKey, kConsumerSecret, kRequestToken, kRequestSecret, "", "0512983", "",
                 "oauth_consumer_key=xvz1evFS4wEEPTGEFPHBog&" + kCommonParams +
                     "&oauth_token=NPjffvd4dR0X8lFaep8xWxpW3ipqsOozKDDbR3ljUd1&oauth_verifier="
                     "0512983&oauth_version=1.0",
                 std::string(kConsumerSecret) + "&" + kRequestSecret,
                 "vWM3yPG8bF8ZylLui39K%2F5LoEUg%3D",
                 "OAuth oauth_consumer_key=\"xvz1evFS4wEEPTGEFPHBog\",oauth_nonce="
                 "\"kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg\",oauth_signature="
                 "\"vWM3yPG8bF8ZylLui39K%2F5LoEUg%3D\",oauth_signature_method=\"HMAC-SHA1\","
                 "oauth_timestamp=\"1318622958\",oauth_token="
                 "\"NPjffvd4dR0X8lFaep8xWxpW3ipqsOozKDDbR3ljUd1\",oauth_version=\"1.0\""},
        SignCase{"MediaUpload", MediaUpload, 1, "https://upload.twitter.com/1.1/media/upload.json",
                 kConsumerKey, kConsumerSecret, kAccessToken, kAccessSecret, "", "", "",
                 "oauth_consumer_key=xvz1evFS4wEEPTGEFPHBog&" + kCommonParams +
                     "&oauth_token=379629081-TrCcUDmFiGpMDrEGElAFRpVFFO2IwXVlP3tqZFKd&oauth_"
                     "version=1.0",
                 std::string(kConsumerSecret) + "&" + kAccessSecret,
                 "NMzR2ONZg7LB8GenCn%2F47b0dz4A%3D",
                 "OAuth oauth_consumer_key=\"xvz1evFS4wEEPTGEFPHBog\",oauth_nonce="
                 "\"kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg\",oauth_signature="
                 "\"NMzR2ONZg7LB8GenCn%2F47b0dz4A%3D\",oauth_signature_method=\"HMAC-SHA1\","
                 "oauth_timestamp=\"1318622958\",oauth_token="
                 "\"379629081-TrCcUDmFiGpMDrEGElAFRpVFFO2IwXVlP3tqZFKd\",oauth_version=\"1.0\""},
        // Method index 0 signs a "GET" base string.
        SignCase{"GetMethod", RequestToken, 0, "https://api.twitter.com/oauth/request_token",
                 kConsumerKey, kConsumerSecret, "", "", "oob", "", "",
                 "oauth_callback=oob&oauth_consumer_key=xvz1evFS4wEEPTGEFPHBog&" + kCommonParams +
                     "&oauth_version=1.0",
                 std::string(kConsumerSecret) + "&", "dw4CmpvMdsL6F1%2FACu0V2vNaWQI%3D",
                 "OAuth oauth_callback=\"oob\",oauth_consumer_key=\"xvz1evFS4wEEPTGEFPHBog\","
                 "oauth_nonce=\"kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg\",oauth_signature="
                 "\"dw4CmpvMdsL6F1%2FACu0V2vNaWQI%3D\",oauth_signature_method=\"HMAC-SHA1\","
                 "oauth_timestamp=\"1318622958\",oauth_version=\"1.0\""},
        // An empty consumer key leaves the parameter out but keeps an empty header entry.
        SignCase{"EmptyConsumerKey", RequestToken, 1, "https://api.twitter.com/oauth/request_token",
                 "", kConsumerSecret, "", "", "oob", "", "",
                 "oauth_callback=oob&" + kCommonParams + "&oauth_version=1.0",
                 std::string(kConsumerSecret) + "&", "sKg%2BaS%2FaVLqPo2ZEsDw0bmWo1w8%3D",
                 "OAuth oauth_callback=\"oob\",oauth_consumer_key=\"\",oauth_nonce="
                 "\"kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg\",oauth_signature="
                 "\"sKg%2BaS%2FaVLqPo2ZEsDw0bmWo1w8%3D\",oauth_signature_method=\"HMAC-SHA1\","
                 "oauth_timestamp=\"1318622958\",oauth_version=\"1.0\""},
        // Reserved characters: the consumer key goes into the header as stored and into the
        // parameter string encoded (twice in the base string); both secrets are encoded in the
        // key; the token is encoded in both.
        SignCase{"ReservedCharacters", MediaUpload, 1,
                 "https://upload.twitter.com/1.1/media/upload.json", "key+with/odd=chars&\xC3\xA9",
                 "sec ret&1", "tok en/1", "tok+sec", "", "", "",
                 "oauth_consumer_key=key%2Bwith%2Fodd%3Dchars%26%C3%A9&" + kCommonParams +
                     "&oauth_token=tok%20en%2F1&oauth_version=1.0",
                 "sec%20ret%261&tok%2Bsec", "amJFcwtbyMB91I6WbEzIqa9Sj1Y%3D",
                 "OAuth oauth_consumer_key=\"key+with/odd=chars&\xC3\xA9\",oauth_nonce="
                 "\"kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg\",oauth_signature="
                 "\"amJFcwtbyMB91I6WbEzIqa9Sj1Y%3D\",oauth_signature_method=\"HMAC-SHA1\","
                 "oauth_timestamp=\"1318622958\",oauth_token=\"tok%20en%2F1\",oauth_version="
                 "\"1.0\""},
        // A status text is signed (encoded) as the last row, though no header carries it.
        SignCase{"StatusRow", MediaUpload, 1, "https://api.twitter.com/1.1/statuses/update.json",
                 kConsumerKey, kConsumerSecret, kAccessToken, kAccessSecret, "", "",
                 "Hello Ladies + Gentlemen, a signed OAuth request! \xC3\xA9",
                 "oauth_consumer_key=xvz1evFS4wEEPTGEFPHBog&" + kCommonParams +
                     "&oauth_token=379629081-TrCcUDmFiGpMDrEGElAFRpVFFO2IwXVlP3tqZFKd&oauth_"
                     "version=1.0&status=Hello%20Ladies%20%2B%20Gentlemen%2C%20a%20signed%"
                     "20OAuth%20request%21%20%C3%A9",
                 std::string(kConsumerSecret) + "&" + kAccessSecret,
                 "CNqI1PoJhanCMjDPl3zIbIqYnUY%3D",
                 "OAuth oauth_consumer_key=\"xvz1evFS4wEEPTGEFPHBog\",oauth_nonce="
                 "\"kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg\",oauth_signature="
                 "\"CNqI1PoJhanCMjDPl3zIbIqYnUY%3D\",oauth_signature_method=\"HMAC-SHA1\","
                 "oauth_timestamp=\"1318622958\",oauth_token="
                 "\"379629081-TrCcUDmFiGpMDrEGElAFRpVFFO2IwXVlP3tqZFKd\",oauth_version=\"1.0\""}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(Signature, TimestampIsTheSameInstantInEveryZone) {
  const char* Old = std::getenv("TZ");
  // A copy is needed since setenv may overwrite or move the text that getenv points to; Old is
  // used later only to tell an unset TZ from an empty one.
  const std::string Saved = Old ? Old : "";
  TQuillot2 Client;
  Client.ClockUtcMs = [] { return kClockMs; };
  for (const char* Zone : {"UTC", "Asia/Tokyo", "America/New_York"}) {
    setenv("TZ", Zone, 1);
    // Makes the C library take up the new TZ before the client works out its timestamp.
    tzset();
    TQuillot2TestAccess::Signature_v1(Client, 1, "https://api.twitter.com/oauth/request_token");
    // EXPECT and not ASSERT: a failure must not leave the test before TZ is restored.
    EXPECT_EQ(Client.v1_TimeStamp, "1318622958") << Zone;
  }
  if (Old)
    setenv("TZ", Saved.c_str(), 1);
  else
    unsetenv("TZ");
  // Without this the process could stay in the last zone of the loop for the tests that follow.
  tzset();
}

TEST(Signature, UsesTheSystemClockAndFreshNoncesWithoutSeams) {
  TQuillot2 Client;
  Client.v1_ConsumerKey = kConsumerKey;
  Client.v1_ConsumerKeySecret = kConsumerSecret;
  // Whole seconds read on either side of the call bound the stamp without a fixed clock; both ends
  // are inclusive, as all three can fall in the same second.
  const std::time_t Before = std::time(nullptr);
  const std::string Sig1 = TQuillot2TestAccess::Signature_v1(Client, 1, "https://h/p");
  const std::time_t After = std::time(nullptr);
  const std::string Nonce1 = Client.v1_Nonce;
  const long long Stamp = std::stoll(Client.v1_TimeStamp);
  EXPECT_GE(Stamp, static_cast<long long>(Before));
  EXPECT_LE(Stamp, static_cast<long long>(After));
  // stoll stops at the first character that is no digit, so a stamp such as 1318622958.5 would
  // pass the range checks and fail only here.
  EXPECT_EQ(Client.v1_TimeStamp, std::to_string(Stamp));  // decimal, no leading zeros
  ASSERT_EQ(Nonce1.size(), 32u);
  const std::string Header1 = TQuillot2TestAccess::MediaUploadHeader(Client, Sig1);
  EXPECT_NE(Header1.find("oauth_nonce=\"" + Nonce1 + "\""), std::string::npos);
  EXPECT_NE(Header1.find("oauth_timestamp=\"" + Client.v1_TimeStamp + "\""), std::string::npos);

  // Same keys, method and URL as before, perhaps within the same second, so the new nonce alone
  // has to make the signature differ.
  const std::string Sig2 = TQuillot2TestAccess::Signature_v1(Client, 1, "https://h/p");
  EXPECT_NE(Client.v1_Nonce, Nonce1);
  EXPECT_NE(Sig2, Sig1);
  const std::string Header2 = TQuillot2TestAccess::MediaUploadHeader(Client, Sig2);
  EXPECT_NE(Header2.find("oauth_nonce=\"" + Client.v1_Nonce + "\""), std::string::npos);
}

TEST(Signature, UnknownMethodIndexGivesAnEmptySignatureButRenewsNonceAndTime) {
  TQuillot2 Client;
  Client.ClockUtcMs = [] { return kClockMs; };
  Client.NonceSource = [] { return std::string(kNonce); };
  // An index is tried on either side, 3 above and -1 below, and each returns an empty string
  // instead of throwing.
  EXPECT_EQ(TQuillot2TestAccess::Signature_v1(Client, 3, "https://h/p"), "");
  EXPECT_EQ(TQuillot2TestAccess::Signature_v1(Client, -1, "https://h/p"), "");
  // The nonce and timestamp are set even when nothing gets signed, so an empty result does not
  // mean that the client's fields are unchanged.
  EXPECT_EQ(Client.v1_Nonce, kNonce);
  EXPECT_EQ(Client.v1_TimeStamp, "1318622958");
}

}  // namespace
}  // namespace quillot2
