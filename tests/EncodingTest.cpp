// Percent-encoding, the list builders, the random texts and the two digests.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TQuillot2ClassUnit.h"
#include "util/EncodingAppend.h"

namespace quillot2 {
namespace {

const std::string kRandomAlphabet =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890";
const std::string kNonceAlphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

std::string Hex(const std::string& Octets) {
  static const char kDigits[] = "0123456789abcdef";
  std::string Out;
  // Unsigned, because a plain char may be signed: octet 0xb6 would then shift to a negative index
  // instead of giving 'b' and '6'.
  for (unsigned char C : Octets) {
    Out.push_back(kDigits[C >> 4]);
    Out.push_back(kDigits[C & 15]);
  }
  return Out;
}

std::string FromHex(const std::string& Text) {
  std::string Out;
  // Takes two characters at a time, so "0a0b" gives octets 10 and 11; an odd last character is
  // left out. Writing I + 1 < size() also avoids size() - 1, which wraps around on an empty text.
  for (std::size_t I = 0; I + 1 < Text.size(); I += 2)
    Out.push_back(static_cast<char>(std::stoi(Text.substr(I, 2), nullptr, 16)));
  return Out;
}

// RFC 4648 Base64 decoding, enough to compare digests with published hexadecimal values.
std::string Base64Decode(const std::string& Text) {
  static const std::string kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string Out;
  // Bits gathers six per character, and Count tells how many of its low bits are not yet given
  // out. For "Zg==", 25 and then 32 make 1632 with Count 12; shifting right by the remaining 4
  // leaves 102, 'f', and the four spare bits are dropped at '='.
  unsigned Bits = 0;
  int Count = 0;
  for (char C : Text) {
    if (C == '=')
      break;
    const auto Pos = kAlphabet.find(C);
    if (Pos == std::string::npos)
      return "<invalid>";
    Bits = (Bits << 6) | static_cast<unsigned>(Pos);
    Count += 6;
    if (Count >= 8) {
      Count -= 8;
      Out.push_back(static_cast<char>((Bits >> Count) & 0xff));
    }
  }
  return Out;
}

// --- Percent-encoding ------------------------------------------------------------------------

struct EncodeCase {
  const char* Name;
  std::string In;
  std::string Out;
};

class UrlEncodeTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(UrlEncodeTest, EncodesOctetsOutsideTheUnreservedSet) {
  EXPECT_EQ(UrlEncode(GetParam().In), GetParam().Out);
  EXPECT_EQ(UrlEncodeUtf8(GetParam().In), GetParam().Out);
  // The appending form adds the same text after what is there.
  std::string Out = "a%";
  // The prefix ends in a percent sign to show that the appender leaves existing text alone:
  // encoding it again would give a%25.
  UrlEncodeAppend(Out, GetParam().In);
  EXPECT_EQ(Out, "a%" + GetParam().Out);
}

TEST(UrlEncode, EveryOctetOutsideTheUnreservedSetIsEncoded) {
  const std::string Unreserved =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
  std::string All;
  for (int C = 0; C < 256; ++C)
    All.push_back(static_cast<char>(C));
  std::string Expected;
  for (unsigned char C : All) {
    // std::string::find looks at the 66 characters alone, so octet 0 is not found and becomes %00;
    // strchr would match it at the terminator.
    if (Unreserved.find(static_cast<char>(C)) != std::string::npos) {
      Expected.push_back(static_cast<char>(C));
    } else {
      static const char kHexUpper[] = "0123456789ABCDEF";
      Expected += {'%', kHexUpper[C >> 4], kHexUpper[C & 15]};
    }
  }
  EXPECT_EQ(UrlEncode(All), Expected);
}

// A space gives %20 and not the plus sign of HTML forms, and a character of several octets gives
// one triplet for each: the euro sign becomes %E2%82%AC. Text that is already encoded gets no
// special treatment, so %20 becomes %2520.
INSTANTIATE_TEST_SUITE_P(
    Table, UrlEncodeTest,
    ::testing::Values(EncodeCase{"Empty", "", ""}, EncodeCase{"Space", " ", "%20"},
                      EncodeCase{"UnreservedMarks", "~-._", "~-._"},
                      EncodeCase{"Alphanumerics",
                                 "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                                 "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"},
                      EncodeCase{"Reserved", "*+/=&%", "%2A%2B%2F%3D%26%25"},
                      EncodeCase{
                          "OtherAscii", "!\"#$'(),:;<>?@[\\]^`{|}",
                          "%21%22%23%24%27%28%29%2C%3A%3B%3C%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D"},
                      EncodeCase{"ControlAndNul", std::string("\0\x01\x7f", 3), "%00%01%7F"},
                      EncodeCase{"EAcute", "\xC3\xA9", "%C3%A9"},
                      EncodeCase{"Euro", "\xE2\x82\xAC", "%E2%82%AC"},
                      EncodeCase{"Emoji", "\xF0\x9F\x98\x80", "%F0%9F%98%80"},
                      // Octets that are no UTF-8 are encoded one by one all the same.
                      EncodeCase{"InvalidUtf8", "\xFF\xED\xA0\x80", "%FF%ED%A0%80"},
                      EncodeCase{"EncodedSpaceAgain", "%20", "%2520"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(UrlEncode, EncodingTwiceEncodesThePercentSign) {
  EXPECT_EQ(UrlEncode(UrlEncode(" ")), "%2520");
  EXPECT_EQ(UrlEncode(UrlEncode("a=b&c")), "a%253Db%2526c");
}

// --- List builders ---------------------------------------------------------------------------

TEST(ListBuilders, HeaderParamsAreQuotedAndCommaJoinedWithoutBlanks) {
  // The value goes between the quotes as it is, so a caller has to encode it first. A comma comes
  // before each pair except the first, and an empty value is kept, unlike in the signature and
  // query lists below.
  std::string List;
  AddHeaderParam(List, "k", "v");
  EXPECT_EQ(List, "k=\"v\"");
  AddHeaderParam(List, "empty", "");
  AddHeaderParam(List, "x", "a b");
  EXPECT_EQ(List, "k=\"v\",empty=\"\",x=\"a b\"");
}

TEST(ListBuilders, SignatureAndQueryParamsSkipEmptyValues) {
  // Both builders have the same signature, so one loop can take them by pointer. An empty value
  // has to be skipped before the separator is added; otherwise the list would end with a stray &.
  for (auto* Add : {&AddSignatureParam, &AddQueryParam}) {
    std::string List;
    Add(List, "a", "");
    EXPECT_EQ(List, "");
    Add(List, "a", "1");
    EXPECT_EQ(List, "a=1");
    Add(List, "b", "");
    EXPECT_EQ(List, "a=1");
    Add(List, "c", "x=y");  // values go in unchanged
    EXPECT_EQ(List, "a=1&c=x=y");
  }
}

// --- Random texts ----------------------------------------------------------------------------

TEST(RandomTexts, HaveTheAskedLengthAndOnlyAlphabetCharacters) {
  EXPECT_EQ(RandomString(0), "");
  EXPECT_EQ(RandomString(-5), "");
  for (int Length : {1, 16, 64, 1000}) {
    const std::string Text = RandomString(Length);
    ASSERT_EQ(Text.size(), static_cast<std::size_t>(Length));
    EXPECT_EQ(Text.find_first_not_of(kRandomAlphabet), std::string::npos) << Text;
  }
  for (int I = 0; I < 20; ++I) {
    const std::string Nonce = NewNonce();
    ASSERT_EQ(Nonce.size(), 32u);
    EXPECT_EQ(Nonce.find_first_not_of(kNonceAlphabet), std::string::npos) << Nonce;
  }
}

TEST(RandomTexts, DrawFromTheWholeAlphabetAndDoNotRepeat) {
  // 62 * 400 draws miss a given character with a chance of about e^-400: never.
  std::set<char> Seen;
  for (char C : RandomString(62 * 400))
    Seen.insert(C);
  EXPECT_EQ(Seen.size(), 62u);
  // Cleared so that the nonces must cover the alphabet by themselves: 800 of 32 characters are
  // 25600 draws, about 413 for each character.
  Seen.clear();
  std::string Nonces;
  for (int I = 0; I < 800; ++I)
    Nonces += NewNonce();
  for (char C : Nonces)
    Seen.insert(C);
  EXPECT_EQ(Seen.size(), 62u);
  EXPECT_NE(RandomString(64), RandomString(64));
  EXPECT_NE(NewNonce(), NewNonce());
}

TEST(RandomTexts, CanBeDrawnFromSeveralThreadsAtOnce) {
  std::vector<std::thread> Threads;
  // Sized before the threads start, so the vector does not move while they hold a reference to it,
  // and each thread fills only its own set. T is captured by value because the loop variable
  // changes and then ends.
  std::vector<std::set<std::string>> Results(4);
  for (int T = 0; T < 4; ++T)
    Threads.emplace_back([&Results, T] {
      for (int I = 0; I < 200; ++I)
        Results[T].insert(T % 2 ? NewNonce() : RandomString(64));
    });
  for (auto& Th : Threads)
    Th.join();
  std::set<std::string> All;
  for (const auto& R : Results)
    All.insert(R.begin(), R.end());
  EXPECT_EQ(All.size(), 800u);
}

// The generator's state is copied into a child process by fork: the child must not draw what its
// parent draws next, or parent and child would send the same nonce.
TEST(RandomTexts, ChildProcessDrawsOtherTextsThanItsParent) {
  // A generator first used after the fork could be seeded separately on each side, and the
  // comparison below would then show nothing about copied state.
  ASSERT_EQ(NewNonce().size(), 32u);  // the generator of this process is seeded and in use
  int Pipe[2];
  ASSERT_EQ(::pipe(Pipe), 0);
  const pid_t Child = ::fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    const std::string Drawn = NewNonce() + RandomString(64);
    // The child uses only the pipe and _exit: returning from here would let it run the rest of the
    // tests a second time. The 96 octets are few enough for POSIX to write them to a pipe in one
    // piece.
    const bool Written =
        ::write(Pipe[1], Drawn.data(), Drawn.size()) == static_cast<ssize_t>(Drawn.size());
    ::_exit(Written ? 0 : 1);
  }
  ::close(Pipe[1]);
  std::string FromChild;
  char Buffer[256];
  ssize_t Got = 0;
  // read gives 0 only when no write end is open. The parent closed its own just before, and the
  // child's goes when it exits; with the parent's still open this loop would not end.
  while ((Got = ::read(Pipe[0], Buffer, sizeof Buffer)) > 0)
    FromChild.append(Buffer, static_cast<std::size_t>(Got));
  ::close(Pipe[0]);
  int Status = 0;
  ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
  ASSERT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
  ASSERT_EQ(FromChild.size(), 96u);
  // Same calls in the same order as in the child, so copied state would give equal texts. The
  // nonce and the random string are compared apart, because a difference in one would hide a
  // repeat of the other.
  const std::string Mine = NewNonce() + RandomString(64);
  EXPECT_NE(FromChild.substr(0, 32), Mine.substr(0, 32));
  EXPECT_NE(FromChild.substr(32), Mine.substr(32));
}

// --- HMAC-SHA1 (RFC 2202 section 3) ----------------------------------------------------------

struct HmacCase {
  const char* Name;
  std::string Key;
  std::string Data;
  std::string DigestHex;
};

class HmacSha1Test : public ::testing::TestWithParam<HmacCase> {};

TEST_P(HmacSha1Test, MatchesTheRfc2202Vector) {
  const std::string Mac = HmacSha1Base64(GetParam().Data, GetParam().Key);
  // 20 octets are six groups of three and a rest of two: 24 characters, then three more and one
  // '='.
  ASSERT_EQ(Mac.size(), 28u);
  EXPECT_EQ(Mac.back(), '=');
  EXPECT_EQ(Hex(Base64Decode(Mac)), GetParam().DigestHex);
}

// Cases 6 and 7 have 80-octet keys, longer than SHA-1's 64-octet block, so HMAC hashes the key
// before use. Case 5 compares the whole digest in spite of its text.
INSTANTIATE_TEST_SUITE_P(
    Rfc2202, HmacSha1Test,
    ::testing::Values(
        HmacCase{"Case1", std::string(20, '\x0b'), "Hi There",
                 "b617318655057264e28bc0b6fb378c8ef146be00"},
        HmacCase{"Case2", "Jefe", "what do ya want for nothing?",
                 "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        HmacCase{"Case3", std::string(20, '\xaa'), std::string(50, '\xdd'),
                 "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        HmacCase{"Case4", FromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"),
                 std::string(50, '\xcd'), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        HmacCase{"Case5", std::string(20, '\x0c'), "Test With Truncation",
                 "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        HmacCase{"Case6", std::string(80, '\xaa'),
                 "Test Using Larger Than Block-Size Key - Hash Key First",
                 "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        HmacCase{"Case7", std::string(80, '\xaa'),
                 "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
                 "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(HmacSha1, EmptyKeyAndDataStillGiveTwentyEightCharacters) {
  const std::string Mac = HmacSha1Base64("", "");
  EXPECT_EQ(Mac, "+9sdGxiqbAgyS31ktx+3Y3BpDh0=");
}

// The service's published OAuth 1.0a example ("Creating a signature"): its parameter string,
// base string and keys give its signature through our encoder and HMAC.
TEST(HmacSha1, ReproducesThePublishedOAuthSigningExample) {
  // AddSignatureParam appends in call order, so the calls must come in the sorted order of names
  // that OAuth requires, from include_entities to status. Values are encoded here because the
  // builder takes them unchanged.
  std::string Params;
  AddSignatureParam(Params, "include_entities", "true");
  AddSignatureParam(Params, "oauth_consumer_key", UrlEncode("xvz1evFS4wEEPTGEFPHBog"));
  AddSignatureParam(Params, "oauth_nonce", "kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg");
  AddSignatureParam(Params, "oauth_signature_method", "HMAC-SHA1");
  AddSignatureParam(Params, "oauth_timestamp", "1318622958");
  AddSignatureParam(Params, "oauth_token",
                    UrlEncode("379629081-TrCcUDmFiGpMDrEGElAFRpVFFO2IwXVlP3tqZFKd"));
  AddSignatureParam(Params, "oauth_version", "1.0");
  AddSignatureParam(Params, "status",
                    UrlEncodeUtf8("Hello Ladies + Gentlemen, a signed OAuth request!"));
  EXPECT_EQ(Params,
            "include_entities=true&oauth_consumer_key=xvz1evFS4wEEPTGEFPHBog&oauth_nonce="
            "kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg&oauth_signature_method=HMAC-SHA1&oauth_"
            "timestamp=1318622958&oauth_token=379629081-TrCcUDmFiGpMDrEGElAFRpVFFO2IwXVlP3tqZFKd&"
            "oauth_version=1.0&status=Hello%20Ladies%20%2B%20Gentlemen%2C%20a%20signed%20OAuth%"
            "20request%21");

  // The two bare & separate method, address and parameters; those inside the parameters become
  // %26. A space in the status is encoded a second time here, from %20 to %2520.
  const std::string Base = "POST&" + UrlEncode("https://api.twitter.com/1.1/statuses/update.json") +
                           "&" + UrlEncode(Params);
  EXPECT_EQ(Base,
            "POST&https%3A%2F%2Fapi.twitter.com%2F1.1%2Fstatuses%2Fupdate.json&include_entities%"
            "3Dtrue%26oauth_consumer_key%3Dxvz1evFS4wEEPTGEFPHBog%26oauth_nonce%"
            "3DkYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg%26oauth_signature_method%3DHMAC-SHA1%"
            "26oauth_timestamp%3D1318622958%26oauth_token%3D370773112-"
            "GmHxMAgYyLbNEtIKZeRNFsMKPR9EyMZeS9weJAEb%26oauth_version%3D1.0%26status%3DHello%"
            "2520Ladies%2520%252B%2520Gentlemen%252C%2520a%2520signed%2520OAuth%2520request%2521");

  const std::string Key = UrlEncode("kAcSOqF21Fu85e7zjz7ZN2U4ZRhfV3WpwPAoE3Z7kBw") + "&" +
                          UrlEncode("LswwdoUaIvS8ltyTt5jkRh4J50vUPVVHtR2YPi5kE");
  EXPECT_EQ(HmacSha1Base64(Base, Key), "hCtSmYh+iHYCEqBWrE7C7hYmtUk=");
  // Base64 can hold +, / and =, so the signature needs encoding of its own before it is sent as a
  // parameter.
  EXPECT_EQ(UrlEncode(HmacSha1Base64(Base, Key)), "hCtSmYh%2BiHYCEqBWrE7C7hYmtUk%3D");
}

// --- Base64 ------------------------------------------------------------------------------------

TEST(Base64, MatchesRfc4648VectorsInBothAlphabets) {
  struct Case {
    std::string In, Plain, Url;
  };
  // Inputs of one, two and three octets take two, one and no padding signs, which Base64Url omits.
  // The last row needs its explicit length for the closing NUL; its first three octets split into
  // 62, 63, 62, 63, the two values where the alphabets differ.
  const Case Cases[] = {
      {"", "", ""},
      {"f", "Zg==", "Zg"},
      {"fo", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v"},
      {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
      {std::string("\xFB\xFF\xBF\x00", 4), "+/+/AA==", "-_-_AA"},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(Base64(C.In), C.Plain) << testing::PrintToString(C.In);
    EXPECT_EQ(Base64Url(C.In), C.Url) << testing::PrintToString(C.In);
  }
}

// --- PKCE S256 -------------------------------------------------------------------------------

TEST(CodeChallengeS256, MatchesRfc7636AppendixB) {
  // The verifier is hashed as the characters it consists of; it is not decoded from Base64 first.
  EXPECT_EQ(CodeChallengeS256("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(CodeChallengeS256, IsAlwaysFortyThreeUrlSafeCharacters) {
  // SHA-256("") is e3b0c442...b855; "abc" gives ba7816bf...15ad (FIPS 180-2).
  EXPECT_EQ(CodeChallengeS256(""), "47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU");
  EXPECT_EQ(CodeChallengeS256("abc"), "ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0");
  // The 32 octets of SHA-256 make 44 Base64 characters, the last a single '=', so 43 without it.
  // Many random inputs are tried because one digest may happen to contain neither of the two
  // values that the alphabets write differently.
  for (int I = 0; I < 50; ++I) {
    const std::string Challenge = CodeChallengeS256(RandomString(64));
    ASSERT_EQ(Challenge.size(), 43u);
    EXPECT_EQ(Challenge.find_first_of("=+/"), std::string::npos) << Challenge;
  }
}

}  // namespace
}  // namespace quillot2
