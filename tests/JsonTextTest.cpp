// The JSON reader ParseJson, the member lookup TryGetJsonString and the writers whose escaping is
// our own.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "TQuillot2ClassUnit.h"
#include "token/JsonText.h"

namespace quillot2 {
namespace {

using namespace std::string_literals;

// --- TryGetJsonString ------------------------------------------------------------------------

struct LookupCase {
  const char* Name;
  std::string Member;
  bool Found;
  std::string Text;
};

const char* const kLookupDoc =
    "{\"s\":\"text\",\"n\":12345,\"neg\":-7,\"big\":18446744073709551615,"
    "\"huge\":123456789012345678901234,\"f\":1.5,\"e\":1E3,\"t\":true,\"fa\":false,\"nu\":null,"
    "\"o\":{\"inner\":\"x\"},\"a\":[1],\"dup\":\"1\",\"dup\":\"2\",\"esc\":\"\\u00e9\\/\","
    "\"\":\"empty name\",\"tiny\":-1e-400}";

class LookupTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(LookupTest, GivesTheTextOfTheFirstOwnMemberOfThatExactName) {
  rapidjson::Document Doc;
  ASSERT_TRUE(ParseJson(kLookupDoc, Doc));
  std::string Text = "untouched";
  EXPECT_EQ(TryGetJsonString(Doc, GetParam().Member, Text), GetParam().Found);
  EXPECT_EQ(Text, GetParam().Found ? GetParam().Text : "untouched");
}

INSTANTIATE_TEST_SUITE_P(
    Members, LookupTest,
    ::testing::Values(
        LookupCase{"String", "s", true, "text"}, LookupCase{"Integer", "n", true, "12345"},
        LookupCase{"Negative", "neg", true, "-7"},
        LookupCase{"Unsigned64", "big", true, "18446744073709551615"},
        LookupCase{"BeyondSixtyFourBits", "huge", true, "1.2345678901234569e+23"},
        LookupCase{"Fraction", "f", true, "1.5"}, LookupCase{"Exponent", "e", true, "1000.0"},
        LookupCase{"Underflow", "tiny", true, "-0.0"}, LookupCase{"True", "t", true, "true"},
        LookupCase{"False", "fa", true, "false"}, LookupCase{"Null", "nu", true, "null"},
        LookupCase{"Object", "o", true, ""}, LookupCase{"Array", "a", true, ""},
        LookupCase{"FirstDuplicate", "dup", true, "1"},
        LookupCase{"Unescaped", "esc", true, "\xC3\xA9/"},
        LookupCase{"EmptyName", "", true, "empty name"}, LookupCase{"Missing", "x", false, ""},
        LookupCase{"OtherCase", "S", false, ""}, LookupCase{"Nested", "inner", false, ""},
        LookupCase{"Prefix", "du", false, ""}, LookupCase{"EmbeddedNul", "s\0"s, false, ""}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(Lookup, ANonObjectHasNoMembers) {
  rapidjson::Document Doc;
  ASSERT_TRUE(ParseJson("[\"s\",1]", Doc));
  std::string Text;
  EXPECT_FALSE(TryGetJsonString(Doc, "s", Text));
  ASSERT_TRUE(ParseJson("\"s\"", Doc));
  EXPECT_FALSE(TryGetJsonString(Doc, "s", Text));
}

// --- Reader and writers ----------------------------------------------------------------------

TEST(ParseJson, KeepsMemberOrderAndDuplicates) {
  rapidjson::Document Doc;
  ASSERT_TRUE(ParseJson("{\"b\":1,\"a\":2,\"b\":3}", Doc));
  ASSERT_TRUE(Doc.IsObject());
  ASSERT_EQ(Doc.MemberCount(), 3u);
  auto M = Doc.MemberBegin();
  EXPECT_STREQ(M->name.GetString(), "b");
  EXPECT_EQ(M->value.GetInt(), 1);
  ++M;
  EXPECT_STREQ(M->name.GetString(), "a");
  ++M;
  EXPECT_STREQ(M->name.GetString(), "b");
  EXPECT_EQ(M->value.GetInt(), 3);
}

TEST(ParseJson, SurvivesHugeAndDeepTexts) {
  rapidjson::Document Doc;
  // A value of 16 MiB is taken whole.
  const std::string Big(16 << 20, 'x');
  TQuillot2 C;
  C.v1_Tokens("{\"consumer_key\":\"" + Big + "\"}");
  EXPECT_EQ(C.v1_ConsumerKey.size(), Big.size());
  // Nesting a million deep is refused without touching the stack.
  EXPECT_FALSE(ParseJson(std::string(1'000'000, '[') + std::string(1'000'000, ']'), Doc));
  EXPECT_FALSE(ParseJson(std::string(1'000'000, '['), Doc));
  EXPECT_FALSE(ParseJson(std::string(1'000'000, '{'), Doc));
  // Many members are fine.
  std::string Many = "{";
  for (int I = 0; I < 100000; ++I)
    Many += (I ? ",\"k" : "\"k") + std::to_string(I) + "\":" + std::to_string(I);
  Many += "}";
  ASSERT_TRUE(ParseJson(Many, Doc));
  EXPECT_EQ(Doc.MemberCount(), 100000u);
  EXPECT_EQ(JsonWriteCompact(Doc), Many);
}

TEST(ParseJson, RandomTextsGiveABoundedOutcome) {
  // A fixed seed keeps this repeatable; the fuzz targets go much further.
  std::mt19937 Gen(20240501);
  const std::string Pieces[] = {"{",
                                "}",
                                "[",
                                "]",
                                "\"",
                                "\\",
                                ":",
                                ",",
                                "\\u",
                                "d83d",
                                "dc00",
                                "1e",
                                "-",
                                "0.",
                                "null",
                                "tru",
                                "\0"s,
                                "\xFF",
                                "\xC3",
                                "\x01",
                                "a",
                                " ",
                                "\"consumer_key\"",
                                "\"bearer_token_obtained_at\""};
  rapidjson::Document Doc, Again;
  TQuillot2 C;
  int Parsed = 0;
  for (int I = 0; I < 3000; ++I) {
    std::string Text;
    const int Count = static_cast<int>(Gen() % 40);
    for (int J = 0; J < Count; ++J)
      Text += Pieces[Gen() % std::size(Pieces)];
    if (ParseJson(Text, Doc)) {
      ++Parsed;
      const std::string Compact = JsonWriteCompact(Doc);
      ASSERT_TRUE(ParseJson(Compact, Again)) << Compact;
      ASSERT_EQ(JsonWriteCompact(Again), Compact);
    }
    try {
      C.v2_Tokens(Text);
    } catch (const EInvalidCast&) {
      ASSERT_TRUE(ParseJson(Text, Doc) && !Doc.IsObject()) << Text;
    }
    // Whatever was taken in, the client still gives a token text that reads.
    ASSERT_TRUE(ParseJson(C.v2_Tokens(), Again));
  }
  EXPECT_GT(Parsed, 0);
}

TEST(JsonWriteCompact, WritesMembersInOrderNumbersAsReadAndItsEscapes) {
  // Numbers come back as read when read in their shortest form; -3e2 keeps being a non-integer
  // and -0, as an integer, loses its sign.
  rapidjson::Document Doc;
  ASSERT_TRUE(ParseJson(
      " { \"token_type\" : \"bearer\",\n \"expires_in\" : 7200, \"access_token\":\"a/b\",\n"
      " \"scope\":\"tweet.read users.read\", \"n\":[1, 2.5, -3e2, -0, 0.1, true, false, null, {}, "
      "[]],"
      " \"refresh_token\":\"r\\\"\\\\\\b\\f\\n\\r\\t\\u0001\\u001b\xC3\xA9\\u2028\","
      " \"dup\":1, \"dup\":2 } ",
      Doc));
  EXPECT_EQ(JsonWriteCompact(Doc),
            "{\"token_type\":\"bearer\",\"expires_in\":7200,\"access_token\":\"a\\/b\","
            "\"scope\":\"tweet.read users.read\",\"n\":[1,2.5,-300.0,0,0.1,true,false,null,{},"
            "[]],\"refresh_token\":\"r\\\"\\\\\\b\\f\\n\\r\\t\x01\x1b\xC3\xA9\xE2\x80\xA8\","
            "\"dup\":1,\"dup\":2}");
}

struct QuoteCase {
  const char* Name;
  std::string In;
  std::string Token;
  std::string Tweet;
};

class QuoteTest : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteTest, EscapesByItsOwnTable) {
  EXPECT_EQ(JsonQuoteToken(GetParam().In), GetParam().Token);
  EXPECT_EQ(JsonQuoteTweet(GetParam().In), GetParam().Tweet);
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuoteTest,
    ::testing::Values(
        QuoteCase{"Empty", "", "\"\"", "\"\""},
        QuoteCase{"QuoteAndBackslash", "a\"b\\c", "\"a\\\"b\\\\c\"", "\"a\\\"b\\\\c\""},
        QuoteCase{"Solidus", "a/b", "\"a\\/b\"", "\"a/b\""},
        QuoteCase{"ShortEscapes", "\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\"", "\"\\b\\f\\n\\r\\t\""},
        QuoteCase{"OtherControls", "\0\x01\x1b\x1f\x7f"s, "\"\0\x01\x1b\x1f\x7f\""s,
                  "\"\\u0000\\u0001\\u001B\\u001F\x7f\""},
        QuoteCase{"LineSeparators", "\xC2\x85|\xE2\x80\xA8|\xE2\x80\xA9|\xE2\x80\xAA",
                  "\"\xC2\x85|\xE2\x80\xA8|\xE2\x80\xA9|\xE2\x80\xAA\"",
                  "\"\\u0085|\\u2028|\\u2029|\xE2\x80\xAA\""},
        QuoteCase{"CrLfAndEmoji", "Hi \"you\"\\\r\n/\xF0\x9F\x98\x80",
                  "\"Hi \\\"you\\\"\\\\\\r\\n\\/\xF0\x9F\x98\x80\"",
                  "\"Hi \\\"you\\\"\\\\\\r\\n/\xF0\x9F\x98\x80\""},
        // Broken sequences pass through octet by octet; a cut-off separator is not one.
        QuoteCase{"BrokenUtf8", "\xE2\x80|\xC2|\xFF", "\"\xE2\x80|\xC2|\xFF\"",
                  "\"\xE2\x80|\xC2|\xFF\""},
        QuoteCase{"CutOffAtEnd", "\xE2\x80", "\"\xE2\x80\"", "\"\xE2\x80\""}),
    [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace quillot2
