// The token properties v1_Tokens / v2_Tokens: writing them, reading them, the round trip and
// the busy rule.
#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/stat.h>
#include <array>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "TQuillot2ClassUnit.h"
#include "TestAccess.h"
#include "ZoneScope.h"

namespace quillot2 {
namespace {

// The client writes its traffic log into the working directory: keep it out of the build tree.
class TempDirEnvironment : public ::testing::Environment {
 public:
  // googletest runs this before the tests start, and the clients are built inside test bodies, so
  // the working directory has already changed when the first one opens its log. mkdtemp overwrites
  // the X characters in place, which is why the template is a writable array and not a pointer to
  // a literal.
  void SetUp() override {
    char Template[] = "/tmp/quillot2-core-XXXXXX";
    // On failure Dir stays empty and the tests run in the original directory; TearDown uses the
    // empty Dir to know that there is nothing to undo.
    if (mkdtemp(Template) == nullptr)
      return;
    Dir = Template;
    Old = std::filesystem::current_path();
    std::filesystem::current_path(Dir);
  }
  void TearDown() override {
    if (Dir.empty())
      return;
    // The error_code overloads report failure without throwing, so a cleanup problem cannot raise
    // an exception out of the teardown. The old directory is restored first so that the process is
    // no longer inside the tree being removed.
    std::error_code Ec;
    std::filesystem::current_path(Old, Ec);
    std::filesystem::remove_all(Dir, Ec);
  }

 private:
  std::filesystem::path Dir, Old;
};
// The variable exists so that the registration runs during static initialisation, ahead of
// RUN_ALL_TESTS. googletest takes ownership of the environment and deletes it, so it must not be
// deleted here.
const auto* const kTempDir = ::testing::AddGlobalTestEnvironment(new TempDirEnvironment);

struct Fired {
  TAuthState State;
  TAPIVersion Version;
  // Memberwise equality is what lets EXPECT_EQ compare a whole vector of events, which checks
  // their number, order, state and version in one go.
  bool operator==(const Fired&) const = default;
};

// A client whose AuthStateChanged events are recorded.
struct Recorded {
  Recorded() {
    // The handler captures this, so a Recorded must stay where it was constructed; a copy or a
    // move would leave the handler writing to the Events of the old object.
    Client.AuthStateChanged([this](TAuthState S, TAPIVersion V) { Events.push_back({S, V}); });
  }
  TQuillot2 Client;
  std::vector<Fired> Events;
};

using namespace std::string_literals;

// --- Writing v1_Tokens -----------------------------------------------------------------------

// consumer_key, consumer_key_secret, bearer_token, access_token, access_token_secret, and the
// signing pair v1_OAuthtoken / v1_OAuthtokenSecret.
using V1Fields = std::array<std::string, 7>;
// Each value is different, so a member stored in the wrong field shows up. The signing pair also
// differs from the access pair, which makes it visible whether a write copied the access pair over
// it.
const V1Fields kOldV1 = {"oldck", "oldcs", "oldbt", "oldat", "oldas", "oldot", "oldos"};

struct V1Case {
  const char* Name;
  std::string Json;
  V1Fields Expected;
  // When true, exactly one event is expected, carrying State and av11; when false, none at all.
  bool Fires;
  TAuthState State;  // state afterwards (osInProcess: untouched)
};

// The order must match V1Fields, because the expectations are compared by position. The JSON
// member bearer_token is held in v1_RefreshToken, hence its place as third entry.
V1Fields Fields(const TQuillot2& C) {
  return {C.v1_ConsumerKey,       C.v1_ConsumerKeySecret, C.v1_RefreshToken,    C.v1_AccessToken,
          C.v1_AccessTokenSecret, C.v1_OAuthtoken,        C.v1_OAuthtokenSecret};
}

class V1WriteTest : public ::testing::TestWithParam<V1Case> {};

// Fills the client with known old values, writes one text and compares all seven fields, the state
// and the events. A refused text has to leave everything as it was, so its expectation is simply
// kOldV1.
TEST_P(V1WriteTest, TakesFoundMembersDerivesTheStateAndFires) {
  Recorded R;
  TQuillot2& C = R.Client;
  C.v1_ConsumerKey = kOldV1[0];
  C.v1_ConsumerKeySecret = kOldV1[1];
  C.v1_RefreshToken = kOldV1[2];
  C.v1_AccessToken = kOldV1[3];
  C.v1_AccessTokenSecret = kOldV1[4];
  C.v1_OAuthtoken = kOldV1[5];
  C.v1_OAuthtokenSecret = kOldV1[6];
  // In these cases a successful write ends in osAuthorized or osNoneAuthorized, so finding
  // osInProcess afterwards proves that the state was not derived at all.
  C.v1_AuthState = osInProcess;

  // Malformed text is ignored without an exception, unlike well-formed JSON that is not an object,
  // which NonObjectTest covers.
  EXPECT_NO_THROW(C.v1_Tokens(GetParam().Json));
  EXPECT_EQ(Fields(C), GetParam().Expected);
  EXPECT_EQ(C.AuthState_v1(), GetParam().State);
  if (GetParam().Fires)
    EXPECT_EQ(R.Events, (std::vector<Fired>{{GetParam().State, av11}}));
  else
    EXPECT_TRUE(R.Events.empty());
}

// Nested(2) gives {"consumer_key":"n","x":[[]]}. The key stands before the deep value, so a
// refusal for depth also shows that members read earlier in the text are not taken.
std::string Nested(int Depth) {
  return "{\"consumer_key\":\"n\",\"x\":" + std::string(Depth, '[') + std::string(Depth, ']') + "}";
}

// A text is taken whole or not at all: one bad byte, escape or comma anywhere keeps all old
// fields. In an accepted text a missing member keeps its field, numbers and literals arrive as
// their text (12345 becomes "12345"), and objects or arrays arrive as empty. A present
// access_token also goes into the signing token, so "" empties both while the secrets stay "oldas"
// and "oldos", and the state becomes osNoneAuthorized. Literals with an embedded NUL need the s
// suffix, or they would end at that byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, V1WriteTest,
    ::testing::Values(
        V1Case{"EmptyText", "", kOldV1, false, osInProcess},
        V1Case{"NotJson", "{", kOldV1, false, osInProcess},
        V1Case{"TrailingText", "{}x", kOldV1, false, osInProcess},
        V1Case{"TwoValues", "{} {}", kOldV1, false, osInProcess},
        V1Case{"NulAfterObject", "{}\0{\"consumer_key\":\"x\"}"s, kOldV1, false, osInProcess},
        V1Case{"EmptyObjectDerivesFromHeldPair", "{}", kOldV1, true, osAuthorized},
        V1Case{"AllMembers",
               "{\"consumer_key\":\"ck\",\"consumer_key_secret\":\"cs\",\"bearer_token\":\"bt\","
               "\"access_token\":\"at\",\"access_token_secret\":\"as\"}",
               {"ck", "cs", "bt", "at", "as", "at", "as"},
               true,
               osAuthorized},
        V1Case{"WhitespaceAround",
               " \r\n\t{ \"consumer_key\" :\n\"ck\" } \n",
               {"ck", "oldcs", "oldbt", "oldat", "oldas", "oldot", "oldos"},
               true,
               osAuthorized},
        V1Case{"EmptyAccessTokenClearsBoth",
               "{\"access_token\":\"\"}",
               {"oldck", "oldcs", "oldbt", "", "oldas", "", "oldos"},
               true,
               osNoneAuthorized},
        V1Case{"NoAccessTokenKeepsSigningToken",
               "{\"consumer_key\":\"ck\"}",
               {"ck", "oldcs", "oldbt", "oldat", "oldas", "oldot", "oldos"},
               true,
               osAuthorized},
        V1Case{"NumbersAndLiterals",
               "{\"consumer_key\":12345,\"consumer_key_secret\":null,\"bearer_token\":true,"
               "\"access_token\":{\"a\":\"b\"},\"access_token_secret\":[\"c\"]}",
               {"12345", "null", "true", "", "", "", ""},
               true,
               osNoneAuthorized},
        V1Case{"LetterCaseCounts", "{\"Consumer_Key\":\"x\",\"CONSUMER_KEY\":\"y\"}", kOldV1, true,
               osAuthorized},
        V1Case{"FirstOfDuplicates",
               "{\"consumer_key\":\"first\",\"consumer_key\":\"second\"}",
               {"first", "oldcs", "oldbt", "oldat", "oldas", "oldot", "oldos"},
               true,
               osAuthorized},
        V1Case{"OwnMembersOnly", "{\"x\":{\"consumer_key\":\"inner\"}}", kOldV1, true,
               osAuthorized},
        V1Case{"EscapesResolved",
               "{\"consumer_key\":\"a\\/b\\\"c\\\\d\\u00e9\\ud83d\\ude00\\n\\u0000z\"}",
               {"a/b\"c\\d\xC3\xA9\xF0\x9F\x98\x80\n\0z"s, "oldcs", "oldbt", "oldat", "oldas",
                "oldot", "oldos"},
               true,
               osAuthorized},
        V1Case{"NonAsciiUnescaped",
               "{\"consumer_key\":\"\xC3\xA9\xE2\x82\xAC\"}",
               {"\xC3\xA9\xE2\x82\xAC", "oldcs", "oldbt", "oldat", "oldas", "oldot", "oldos"},
               true,
               osAuthorized},
        // Our writer leaves such control characters unescaped, so they must read back.
        V1Case{"RawControlCharacters",
               "{\"consumer_key\":\"a\x01\x1f\0b\"}"s,
               {"a\x01\x1f\0b"s, "oldcs", "oldbt", "oldat", "oldas", "oldot", "oldos"},
               true,
               osAuthorized},
        V1Case{"RawControlAfterBackslash", "{\"consumer_key\":\"a\\\x01\"}", kOldV1, false,
               osInProcess},
        V1Case{"LoneHighSurrogate", "{\"consumer_key\":\"\\ud800\"}", kOldV1, false, osInProcess},
        V1Case{"LoneLowSurrogate", "{\"consumer_key\":\"\\udc00x\"}", kOldV1, false, osInProcess},
        V1Case{"ReversedSurrogates", "{\"consumer_key\":\"\\ude00\\ud83d\"}", kOldV1, false,
               osInProcess},
        V1Case{"InvalidUtf8", "{\"consumer_key\":\"\xFF\"}", kOldV1, false, osInProcess},
        V1Case{"OverlongUtf8", "{\"consumer_key\":\"\xC0\xAF\"}", kOldV1, false, osInProcess},
        V1Case{"EncodedSurrogateUtf8", "{\"consumer_key\":\"\xED\xA0\x80\"}", kOldV1, false,
               osInProcess},
        V1Case{"TruncatedUtf8", "{\"consumer_key\":\"\xE2\x82\"}", kOldV1, false, osInProcess},
        V1Case{"InvalidUtf8InName", "{\"\xFF\":\"x\"}", kOldV1, false, osInProcess},
        V1Case{"NumberTooLarge", "{\"consumer_key\":1e400}", kOldV1, false, osInProcess},
        V1Case{"NestingWithinBound",
               Nested(400),
               {"n", "oldcs", "oldbt", "oldat", "oldas", "oldot", "oldos"},
               true,
               osAuthorized},
        V1Case{"NestingBeyondBound", Nested(600), kOldV1, false, osInProcess},
        V1Case{"SingleQuotes", "{'consumer_key':'x'}", kOldV1, false, osInProcess},
        V1Case{"TrailingComma", "{\"consumer_key\":\"x\",}", kOldV1, false, osInProcess}),
    [](const auto& Info) { return std::string(Info.param.Name); });

class NonObjectTest : public ::testing::TestWithParam<const char*> {};

// Well-formed JSON of another kind is a caller's error and throws, whereas broken text is ignored.
// The exception has to come before any field, date, state or event is touched, for both
// properties.
TEST_P(NonObjectTest, IsRefusedWithInvalidCastAndChangesNothing) {
  Recorded R;
  R.Client.v1_ConsumerKey = "ck";
  R.Client.v2_ClientID = "id";
  // Any value other than 0 will do, since 0 is what a write without a date stores; a reset would
  // otherwise go unnoticed.
  R.Client.v2_RefreshedAt = 42;
  R.Client.v2_AuthState = osInProcess;
  EXPECT_THROW(R.Client.v1_Tokens(GetParam()), EInvalidCast);
  EXPECT_THROW(R.Client.v2_Tokens(GetParam()), EInvalidCast);
  EXPECT_EQ(R.Client.v1_ConsumerKey, "ck");
  EXPECT_EQ(R.Client.v2_ClientID, "id");
  EXPECT_EQ(R.Client.v2_RefreshedAt, 42);
  EXPECT_EQ(R.Client.AuthState_v2(), osInProcess);
  EXPECT_TRUE(R.Events.empty());
}

// The array holding an object checks that the reader does not look inside for known members, and "
// false " checks that surrounding whitespace does not change the outcome.
INSTANTIATE_TEST_SUITE_P(Values, NonObjectTest,
                         ::testing::Values("[]", "[{\"consumer_key\":\"x\"}]", "123", "\"text\"",
                                           "null", "true", " false "));

// --- Writing v2_Tokens -----------------------------------------------------------------------

struct V2Case {
  const char* Name;
  std::string Json;
  std::string ClientId, RefreshToken, BearerToken;
  // Milliseconds of local wall-clock time, where 0 stands for never and is written as 1899-12-30.
  // The expected values are built before the test sets its zone, which works because Local
  // describes a clock reading and not an instant.
  TDateTime RefreshedAt;
  bool Fires;
  TAuthState State;
};

class V2WriteTest : public ::testing::TestWithParam<V2Case> {};

TEST_P(V2WriteTest, TakesMembersReadsTheDateDerivesTheStateAndFires) {
  // A fixed zone makes the expected dates independent of the machine. Tokyo is nine hours ahead of
  // UTC, so a reader that dropped the offset would fail on the date ending in Z.
  ZoneScope Zone("Asia/Tokyo");
  Recorded R;
  TQuillot2& C = R.Client;
  C.v2_ClientID = "oldid";
  C.v2_ClientSecret = "oldsecret";
  C.v2_RefreshToken = "oldrt";
  C.v2_BearerToken = "oldbt";
  // Neither 0 nor a date from the cases, so a field left alone can be told from one reset to
  // never.
  C.v2_RefreshedAt = 4242;
  C.v2_AuthState = osInProcess;

  EXPECT_NO_THROW(C.v2_Tokens(GetParam().Json));
  EXPECT_EQ(C.v2_ClientID, GetParam().ClientId);
  // No case contains client_id_secret, so the old secret must survive each of them. The date
  // behaves differently: if it is missing from an accepted object, it is reset to 0.
  EXPECT_EQ(C.v2_ClientSecret, "oldsecret");
  EXPECT_EQ(C.v2_RefreshToken, GetParam().RefreshToken);
  EXPECT_EQ(C.v2_BearerToken, GetParam().BearerToken);
  EXPECT_EQ(C.v2_RefreshedAt, GetParam().RefreshedAt);
  EXPECT_EQ(C.AuthState_v2(), GetParam().State);
  if (GetParam().Fires)
    EXPECT_EQ(R.Events, (std::vector<Fired>{{GetParam().State, av20}}));
  else
    EXPECT_TRUE(R.Events.empty());
}

// 12:00Z becomes 21:00 in Tokyo, while a text already at +09:00 keeps its clock reading.
// 9999-12-31T23:59:59Z is refused because nine hours more lands in the year 10000. Such a refusal
// is not a rollback: BadDate still ends with the new client id and an emptied bearer token, yet
// with the old state. Malformed JSON, by contrast, leaves even the date at 4242.
INSTANTIATE_TEST_SUITE_P(
    Cases, V2WriteTest,
    ::testing::Values(
        V2Case{"EmptyText", "", "oldid", "oldrt", "oldbt", 4242, false, osInProcess},
        V2Case{"NotJson", "{\"client_id\":", "oldid", "oldrt", "oldbt", 4242, false, osInProcess},
        V2Case{"WithDate",
               "{\"client_id\":\"id\",\"refresh_token\":\"rt\",\"bearer_token\":\"bt\","
               "\"bearer_token_obtained_at\":\"2024-05-01T21:07:33.250+09:00\"}",
               "id", "rt", "bt", Local(2024, 5, 1, 21, 7, 33, 250), true, osAuthorized},
        V2Case{"DateFromElsewhere", "{\"bearer_token_obtained_at\":\"2024-05-01T12:00:00Z\"}",
               "oldid", "oldrt", "oldbt", Local(2024, 5, 1, 21), true, osAuthorized},
        V2Case{"NoDateMeansNever", "{\"client_id\":\"id\"}", "id", "oldrt", "oldbt", 0, true,
               osAuthorized},
        V2Case{"EmptyDateMeansNever", "{\"bearer_token_obtained_at\":\"\"}", "oldid", "oldrt",
               "oldbt", 0, true, osAuthorized},
        V2Case{"EmptyRefreshToken", "{\"refresh_token\":\"\"}", "oldid", "", "oldbt", 0, true,
               osNoneAuthorized},
        // A date that cannot be read ends the write: earlier members are taken, the date is
        // never, the state stays and nothing fires.
        V2Case{"BadDate",
               "{\"client_id\":\"id\",\"bearer_token\":\"\",\"bearer_token_obtained_at\":"
               "\"yesterday\"}",
               "id", "oldrt", "", 0, false, osInProcess},
        V2Case{"DateAsNumber", "{\"bearer_token_obtained_at\":20240501}", "oldid", "oldrt", "oldbt",
               0, false, osInProcess},
        V2Case{"DateOutOfRange", "{\"bearer_token_obtained_at\":\"9999-12-31T23:59:59Z\"}", "oldid",
               "oldrt", "oldbt", 0, false, osInProcess}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// --- Reading ---------------------------------------------------------------------------------

TEST(TokenRead, EmptyClientGivesAllMembersAsEmptyStrings) {
  // The zero date is written with the offset of the current zone, so the zone must be fixed for
  // the text to end in Z.
  ZoneScope Zone("UTC");
  TQuillot2 C;
  EXPECT_EQ(C.v1_Tokens(),
            "{\"consumer_key\":\"\",\"consumer_key_secret\":\"\",\"bearer_token\":\"\","
            "\"access_token\":\"\",\"access_token_secret\":\"\"}");
  EXPECT_EQ(C.v2_Tokens(),
            "{\"client_id\":\"\",\"client_id_secret\":\"\",\"scopes\":\"\",\"redirect_url\":\"\","
            "\"challenge_method\":\"\",\"refresh_token\":\"\",\"bearer_token\":\"\","
            "\"bearer_token_obtained_at\":\"1899-12-30T00:00:00.000Z\"}");
}

TEST(TokenRead, WritesExactlyTheEightEscapesAndNothingElse) {
  TQuillot2 C;
  // Quote, backslash, slash, \b, \f, \n, \r and \t get a backslash form. The other control bytes,
  // 0x7f, the UTF-8 sequences and the NUL pass through unchanged. The s suffix keeps the NUL and
  // what follows it in the string.
  C.v1_ConsumerKey = "q\"b\\s/\b\f\n\r\t|\x01\x1f\x7f|\xC3\xA9\xF0\x9F\x98\x80|\0|"s;
  C.v1_ConsumerKeySecret = "https://example.com/cb?x=1&y=2";
  EXPECT_EQ(C.v1_Tokens(),
            "{\"consumer_key\":\"q\\\"b\\\\s\\/\\b\\f\\n\\r\\t|\x01\x1f\x7f|\xC3\xA9\xF0\x9F\x98"
            "\x80|\0|\",\"consumer_key_secret\":\"https:\\/\\/example.com\\/cb?x=1&y=2\","
            "\"bearer_token\":\"\",\"access_token\":\"\",\"access_token_secret\":\"\"}"s);
}

TEST(TokenRead, V2TextHasMembersInOrderAndTheLocalDate) {
  Recorded R;
  TQuillot2& C = R.Client;
  C.v2_ClientID = "id";
  C.v2_ClientSecret = "secret";
  C.v2_Scopes = "tweet.read users.read offline.access";
  C.v2_RedirectURL = "https://localhost/cb";
  C.v2_ChallengeMethod = "S256";
  C.v2_RefreshToken = "rt";
  C.v2_BearerToken = "bt";
  // The verifier is set on purpose although the expected text lacks it: the comparison fails if it
  // ever leaks into the output.
  C.v2_CodeVerifier = "not in the text";
  // One stored value serves all three zones below. The clock reading stays 21:07:33.250 and just
  // the offset changes, because the field holds local time without a zone.
  C.v2_RefreshedAt = Local(2024, 5, 1, 21, 7, 33, 250);
  const std::string Head =
      "{\"client_id\":\"id\",\"client_id_secret\":\"secret\",\"scopes\":\"tweet.read users.read "
      "offline.access\",\"redirect_url\":\"https:\\/\\/localhost\\/cb\",\"challenge_method\":"
      "\"S256\",\"refresh_token\":\"rt\",\"bearer_token\":\"bt\",\"bearer_token_obtained_at\":";
  // In May New York is on daylight time, hence -04:00 and not -05:00.
  for (const auto& [Zone, Date] : std::vector<std::pair<std::string, std::string>>{
           {"UTC", "2024-05-01T21:07:33.250Z"},
           {"Asia/Tokyo", "2024-05-01T21:07:33.250+09:00"},
           {"America/New_York", "2024-05-01T21:07:33.250-04:00"}}) {
    ZoneScope Scope(Zone);
    EXPECT_EQ(C.v2_Tokens(), Head + "\"" + Date + "\"}") << Zone;
  }
  EXPECT_TRUE(R.Events.empty());  // reading has no side effect
}

TEST(TokenRead, NeverDateCarriesTheOffsetOfThatDay) {
  TQuillot2 C;
  // New York gives -05:00 here whatever the season in which the test runs, since the offset
  // belongs to the date being written and not to today.
  for (const auto& [Zone, End] : std::vector<std::pair<std::string, std::string>>{
           {"UTC", "\"1899-12-30T00:00:00.000Z\"}"},
           {"Asia/Tokyo", "\"1899-12-30T00:00:00.000+09:00\"}"},
           {"America/New_York", "\"1899-12-30T00:00:00.000-05:00\"}"}}) {
    ZoneScope Scope(Zone);
    const std::string Text = C.v2_Tokens();
    // Stops the test if the text is too short; the unsigned subtraction below would otherwise wrap
    // round and substr would throw.
    ASSERT_GE(Text.size(), End.size());
    EXPECT_EQ(Text.substr(Text.size() - End.size()), End) << Zone;
  }
}

// If the date cannot be written, the whole text is empty, not just that member. The year 10000 no
// longer fits four digits, and the second value lies roughly 285,000 years before 1899.
TEST(TokenRead, DateWithoutATextGivesTheEmptyText) {
  TQuillot2 C;
  C.v2_RefreshedAt = Local(10000, 1, 1);
  EXPECT_EQ(C.v2_Tokens(), "");
  C.v2_RefreshedAt = -9'000'000'000'000'000LL;
  EXPECT_EQ(C.v2_Tokens(), "");
}

// --- Round trip ------------------------------------------------------------------------------

class RoundTripTest : public ::testing::TestWithParam<const char*> {};

// Writes the texts of one client into a fresh one and compares field by field. The signing pair of
// the source is never set, so the target's pair is expected to equal the access pair, which the
// write copies there.
TEST_P(RoundTripTest, ReadingAndWritingBackKeepsEveryField) {
  ZoneScope Zone(GetParam());
  TQuillot2 From;
  From.v1_ConsumerKey = "ck \"quoted\" \\ /";
  From.v1_ConsumerKeySecret = "cs\b\f\n\r\t\x01\x1f\0end"s;
  From.v1_RefreshToken = "AAAA%2FBBBB%3D";
  From.v1_AccessToken = "370773112-GmHx\xC3\xA9";
  From.v1_AccessTokenSecret = "\xF0\x9F\x98\x80 secret";
  From.v2_ClientID = "client";
  // The literal is split because a hex escape takes as many hex digits as follow it: joined up,
  // the e of "ecret" would be read as part of \xA8.
  From.v2_ClientSecret =
      "s\xE2\x80\xA8"
      "ecret";
  From.v2_Scopes = "tweet.read tweet.write users.read offline.access";
  From.v2_RedirectURL = "https://example.com/cb?a=1&b=2#frag";
  From.v2_ChallengeMethod = "plain";
  From.v2_RefreshToken = "rt";
  From.v2_BearerToken = "bt";
  // Dates where a zone conversion could slip: the zero date, the last millisecond before New
  // York's clocks go forward, a half hour that occurs twice there when they go back, a moment
  // before 1970 with a single millisecond, and an ordinary summer day.
  for (const TDateTime At :
       {TDateTime(0), Local(2024, 3, 10, 1, 59, 59, 999), Local(2024, 11, 3, 1, 30),
        Local(1969, 7, 20, 22, 56, 15, 1), Local(2024, 5, 1, 21, 7, 33, 250)}) {
    From.v2_RefreshedAt = At;
    Recorded To;
    // The v1 write comes first, and the expected events below rely on that order.
    To.Client.v1_Tokens(From.v1_Tokens());
    To.Client.v2_Tokens(From.v2_Tokens());
    EXPECT_EQ(Fields(To.Client),
              (V1Fields{From.v1_ConsumerKey, From.v1_ConsumerKeySecret, From.v1_RefreshToken,
                        From.v1_AccessToken, From.v1_AccessTokenSecret, From.v1_AccessToken,
                        From.v1_AccessTokenSecret}));
    EXPECT_EQ(To.Client.v2_ClientID, From.v2_ClientID);
    EXPECT_EQ(To.Client.v2_ClientSecret, From.v2_ClientSecret);
    EXPECT_EQ(To.Client.v2_Scopes, From.v2_Scopes);
    EXPECT_EQ(To.Client.v2_RedirectURL, From.v2_RedirectURL);
    EXPECT_EQ(To.Client.v2_ChallengeMethod, From.v2_ChallengeMethod);
    EXPECT_EQ(To.Client.v2_RefreshToken, From.v2_RefreshToken);
    EXPECT_EQ(To.Client.v2_BearerToken, From.v2_BearerToken);
    EXPECT_EQ(To.Client.v2_RefreshedAt, At) << From.v2_Tokens();
    EXPECT_EQ(To.Events, (std::vector<Fired>{{osAuthorized, av11}, {osAuthorized, av20}}));
    // Reading the target again must give the same text, so repeated saving and loading does not
    // drift.
    EXPECT_EQ(To.Client.v2_Tokens(), From.v2_Tokens());
  }
}

INSTANTIATE_TEST_SUITE_P(Zones, RoundTripTest,
                         ::testing::Values("UTC", "Asia/Tokyo", "America/New_York",
                                           "Europe/Paris"));

// --- Guard, busy rule ------------------------------------------------------------------------

TEST(TokenWrite, AnErrorOfTheEventHandlerIsSwallowed) {
  // The fields and the state are set despite the throwing handler, so a faulty listener can
  // neither undo a write nor pass its exception to the caller.
  TQuillot2 C;
  C.AuthStateChanged([](TAuthState, TAPIVersion) { throw std::runtime_error("handler"); });
  EXPECT_NO_THROW(C.v1_Tokens("{\"access_token\":\"a\",\"access_token_secret\":\"b\"}"));
  EXPECT_EQ(C.v1_AccessToken, "a");
  EXPECT_EQ(C.AuthState_v1(), osAuthorized);
  EXPECT_NO_THROW(C.v2_Tokens("{\"refresh_token\":\"r\",\"bearer_token\":\"b\"}"));
  EXPECT_EQ(C.AuthState_v2(), osAuthorized);
}

// While busy, both properties drop the write silently: no exception, no field change and no event.
// The caller gets no sign of it and has to write again later.
TEST(TokenWrite, IsRefusedWhileAPostRuns) {
  Recorded R;
  TQuillot2TestAccess::SetBusy(R.Client, true);
  R.Client.v1_Tokens("{\"consumer_key\":\"x\"}");
  R.Client.v2_Tokens("{\"client_id\":\"x\",\"bearer_token_obtained_at\":\"2024-05-01\"}");
  // This text throws EInvalidCast on an idle client, so the silence here shows that the busy check
  // comes before the text is judged.
  EXPECT_NO_THROW(R.Client.v1_Tokens("[]"));
  EXPECT_EQ(R.Client.v1_ConsumerKey, "");
  EXPECT_EQ(R.Client.v2_ClientID, "");
  EXPECT_EQ(R.Client.v2_RefreshedAt, 0);
  EXPECT_TRUE(R.Events.empty());
  // The same write succeeds once the flag is cleared, which shows that the busy flag caused the
  // refusal and that the refusal leaves nothing behind.
  TQuillot2TestAccess::SetBusy(R.Client, false);
  R.Client.v1_Tokens("{\"consumer_key\":\"x\"}");
  EXPECT_EQ(R.Client.v1_ConsumerKey, "x");
}

TEST(Client, StartsEmptyWithTheFlagsSet) {
  TQuillot2 C;
  EXPECT_EQ(C.AuthState_v1(), osNoneAuthorized);
  EXPECT_EQ(C.AuthState_v2(), osNoneAuthorized);
  EXPECT_EQ(C.v2_RefreshedAt, 0);
  EXPECT_FALSE(C.FHttpError);
  EXPECT_TRUE(C.FHttpFirstAccess);
  EXPECT_EQ(C.FHTTPProc, hpNone);
  EXPECT_FALSE(C.Busy());
  EXPECT_TRUE(C.v1_ConsumerKey.empty() && C.v1_Nonce.empty() && C.v2_State.empty());
  // An event without a handler converts to false, so this checks that a new client has none of the
  // five attached.
  EXPECT_FALSE(C.FAuthStateChanged || C.FBrowserFormShow || C.FUrlChanged || C.FSetJsonEvent_v1 ||
               C.FSetJsonEvent_v2);
}

TEST(Client, NowLocalFollowsTheClockSeamAndTheZone) {
  TQuillot2 C;
  using namespace std::chrono;
  // Replaces the client's clock with a fixed instant in UTC milliseconds: midnight of 1 May 2024
  // plus 12 hours (43,200,000 ms) plus 250 ms.
  C.ClockUtcMs = [] {
    return duration_cast<milliseconds>(sys_days{2024y / 5 / 1}.time_since_epoch()).count() +
           12 * 3600000LL + 250;
  };
  ZoneScope Zone("Asia/Tokyo");
  // 12:00:00.250 UTC plus Tokyo's nine hours is 21:00:00.250, so both the replaced clock and the
  // zone must take effect for this to hold.
  EXPECT_EQ(TQuillot2TestAccess::NowLocal(C), Local(2024, 5, 1, 21, 0, 0, 250));
}

}  // namespace
}  // namespace quillot2
