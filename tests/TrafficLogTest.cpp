// The traffic log writer on its own: record forms, the masking rule (also across records), and
// the octet-by-octet reference the filter is held to.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "FakeService.h"
#include "LogLines.h"
#include "log/FileLog.h"
#include "log/TrafficLog.h"
#include "util/ControlText.h"

namespace quillot2 {
namespace {

using test::ScopedWorkDir;

const std::string kMask = TTrafficLog::kMask;

// The data of each line of the log (the note of a "Stat" line).
std::vector<std::string> Records(const std::string& Log) {
  std::vector<std::string> Out;
  for (const auto& R : test::TrafficRecords(Log))
    Out.push_back(R.Kind == "Stat" ? "Stat " + R.Data : R.Data);
  return Out;
}

struct MaskCase {
  const char* Name;
  std::string In;
  std::string Out;
};

void PrintTo(const MaskCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class MaskCredentialsTest : public testing::TestWithParam<MaskCase> {};

TEST_P(MaskCredentialsTest, MasksOnlyTheValuesOfCredentials) {
  EXPECT_EQ(MaskCredentials(GetParam().In), GetParam().Out);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, MaskCredentialsTest,
    testing::Values(
        MaskCase{
            "AuthorizationHeader",
            "POST / HTTP/1.0\r\nAuthorization: OAuth oauth_token=\"x\", a=\"b\"\r\nHost: h\r\n",
            "POST / HTTP/1.0\r\nAuthorization: " + kMask + "\r\nHost: h\r\n"},
        MaskCase{"AuthorizationAnyCase", "authorization: Bearer abc\r\n",
                 "authorization: " + kMask + "\r\n"},
        MaskCase{"AuthorizationNotAtLineStart", "X-Authorization: abc\r\n",
                 "X-Authorization: abc\r\n"},
        // The header rule holds in a message's header section only, which ends at the first line
        // that begins with CR or LF (where curl ends it): in a body, "Authorization:" after a
        // line feed is text, and must not swallow the name of a JSON member before its value.
        MaskCase{"AuthorizationOnlyInTheHeaderSection",
                 "POST / HTTP/1.0\r\nAuthorization: s1\r\n\r\nAuthorization: b\r\n",
                 "POST / HTTP/1.0\r\nAuthorization: " + kMask + "\r\n\r\nAuthorization: b\r\n"},
        MaskCase{
            "AuthorizationLineInsideAJsonBody",
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"x\":\"\nAuthorization: "
            "y\",\"access_token\":\n\"A1\",\"z\":\"\nAuthorization: "
            "y\",\"refresh_token\":\n\"R1\"}",
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"x\":\"\nAuthorization: "
            "y\",\"access_token\":\n\"" +
                kMask + "\",\"z\":\"\nAuthorization: y\",\"refresh_token\":\n\"" + kMask + "\"}"},
        MaskCase{"HeaderSectionEndsAtALineBeginningWithCr", "X: a\n\rjunk\nAuthorization: b\n",
                 "X: a\n\rjunk\nAuthorization: b\n"},
        MaskCase{"HeaderSectionEndsAtABareLineFeed", "X: a\n\nAuthorization: b\n",
                 "X: a\n\nAuthorization: b\n"},
        MaskCase{"FormPairs",
                 "grant_type=authorization_code&code=C1&code_verifier=V1&refresh_token=R1&"
                 "client_id=id",
                 "grant_type=authorization_code&code=" + kMask + "&code_verifier=" + kMask +
                     "&refresh_token=" + kMask + "&client_id=id"},
        MaskCase{"FormTokenResponse", "oauth_token=T1&oauth_token_secret=S1&user_id=7",
                 "oauth_token=" + kMask + "&oauth_token_secret=" + kMask + "&user_id=7"},
        MaskCase{"FormLookalikesStay", "code_challenge=C&xcode=1&codes=2&oauth_verifierx=3",
                 "code_challenge=C&xcode=1&codes=2&oauth_verifierx=3"},
        MaskCase{"QueryInRequestLine", "POST /cb?state=s&code=C1 HTTP/1.0\r\n",
                 "POST /cb?state=s&code=" + kMask + " HTTP/1.0\r\n"},
        MaskCase{"JsonMembers",
                 "{\"token_type\":\"bearer\",\"access_token\" : \"A\\\"1\",\"refresh_token\":\"R\","
                 "\"scope\":\"tweet.read\"}",
                 "{\"token_type\":\"bearer\",\"access_token\" : \"" + kMask +
                     "\",\"refresh_token\":\"" + kMask + "\",\"scope\":\"tweet.read\"}"},
        MaskCase{"JsonCodeIsNoCredentialName", "{\"code\":\"1\",\"note\":\"access_token\"}",
                 "{\"code\":\"1\",\"note\":\"access_token\"}"},
        MaskCase{"EmptyValuesStillMasked", "code=&x=1", "code=" + kMask + "&x=1"},
        // The OAuth 1.0a answer reader takes names in any letter case and splits pairs at a lone
        // CR too: the rule follows it.
        MaskCase{"FormNamesInAnyCase", "OAUTH_TOKEN=T1&OAuth_Token_Secret=S1&CODE=C1",
                 "OAUTH_TOKEN=" + kMask + "&OAuth_Token_Secret=" + kMask + "&CODE=" + kMask},
        MaskCase{"LoneCrStartsAPair", "x=1\roauth_token=T1\roauth_token_secret=S1\r",
                 "x=1\roauth_token=" + kMask + "\roauth_token_secret=" + kMask + "\r"},
        MaskCase{"JsonNamesInAnyCase", "{\"Refresh_Token\":\"R1\",\"ACCESS_TOKEN\":\"A1\"}",
                 "{\"Refresh_Token\":\"" + kMask + "\",\"ACCESS_TOKEN\":\"" + kMask + "\"}"},
        // However much white space lies between a member's name and its value (a pretty-printer
        // gone wild, or a server that pads on purpose), the value is a credential's.
        MaskCase{"JsonLongWhiteSpace",
                 "{\"access_token\"" + std::string(700, ' ') + ":" + std::string(900, '\n') +
                     "\"A1\",\"x\":\"ok\"}",
                 "{\"access_token\"" + std::string(700, ' ') + ":" + std::string(900, '\n') + "\"" +
                     kMask + "\",\"x\":\"ok\"}"}),
    [](const testing::TestParamInfo<MaskCase>& I) { return std::string(I.param.Name); });

class TrafficLogTest : public testing::Test {
 protected:
  ScopedWorkDir Dir;
};

TEST_F(TrafficLogTest, WritesOneLinePerRecordWithLineBreaksSpelledOut) {
  {
    TTrafficLog Log;
    ASSERT_TRUE(Log.Activate());
    EXPECT_TRUE(Log.Active());
    Log.ConnectionOpened();
    Log.DataSent("POST / HTTP/1.0\r\nA: b\r\n\r\n");
    Log.DataReceived("x\ry\nz\r\n");
    Log.ConnectionClosed();
  }
  const std::string Text = Dir.Read("HttpLog.txt");
  const auto R = Records(Text);
  ASSERT_EQ(R.size(), 4u) << Text;
  EXPECT_EQ(R[0], "Stat Connected.");
  EXPECT_EQ(R[1], "POST / HTTP/1.0<EOL>A: b<EOL><EOL>");
  EXPECT_EQ(R[2], "x<CR>y<LF>z<EOL>");
  EXPECT_EQ(R[3], "Stat Disconnected.");
  const auto Kinds = test::TrafficRecords(Text);
  EXPECT_EQ(Kinds[1].Kind, "Sent");
  EXPECT_EQ(Kinds[2].Kind, "Recv");

  // Appended, never truncated.
  TTrafficLog Again;
  ASSERT_TRUE(Again.Activate());
  Again.ConnectionOpened();
  EXPECT_EQ(Records(Dir.Read("HttpLog.txt")).size(), 5u);
}

// What a record holds of the traffic cannot drive the terminal that shows the file: control
// characters other than the spelled-out line breaks are escaped, C1 and bidi controls too.
TEST_F(TrafficLogTest, RecordsEscapeControlCharacters) {
  {
    TTrafficLog Log;
    ASSERT_TRUE(Log.Activate());
    Log.ConnectionOpened();
    Log.DataReceived("HTTP/1.1 200 \x1b[2JOK\r\n\r\n");
    Log.DataReceived(
        "a\x1b]0;t\x07\tb\xC2\x9B"
        "1m\xE2\x80\xAE\xFF\x7F\r\nc\xC3\xA9");
    Log.ConnectionClosed();
  }
  const auto R = Records(Dir.Read("HttpLog.txt"));
  ASSERT_EQ(R.size(), 4u);
  EXPECT_EQ(R[1], "HTTP/1.1 200 \\x1b[2JOK<EOL><EOL>");
  EXPECT_EQ(R[2], "a\\x1b]0;t\\x07\\x09b\\u009b1m\\u202e\\xff\\x7f<EOL>c\xC3\xA9");
}

// Every way of cutting a stream into two records must keep the secret ("QQQQ...", the only Q in
// the stream) out of the file.
TEST_F(TrafficLogTest, ValueSplitAcrossTwoRecordsIsStillMasked) {
  struct Stream {
    std::string Text;
    std::string Kept;  // what follows the value and must survive
  };
  const std::vector<Stream> Streams = {
      {"POST /2/oauth2/token HTTP/1.0\r\nAuthorization: Basic QQQQQQ==\r\nHost: h\r\n\r\n",
       "Host: h"},
      {"\r\n\r\ncode_verifier=QQQQQQQQ&code=QQQQQQ&redirect_uri=x", "&redirect_uri=x"},
      {"{\"data\":{},\"refresh_token\" :\"QQ\\\"QQQQ\",\"x\":\"ok\"}", "\",\"x\":\"ok\"}"},
      {"oauth_token=QQQQQQ&oauth_token_secret=QQQQQQQ&screen_name=ok", "&screen_name=ok"},
  };
  for (const Stream& S : Streams) {
    for (std::size_t Cut = 0; Cut <= S.Text.size(); ++Cut) {
      ASSERT_TRUE(::unlink("HttpLog.txt") == 0 || errno == ENOENT);
      {
        TTrafficLog Log;
        ASSERT_TRUE(Log.Activate());
        Log.ConnectionOpened();
        Log.DataReceived(S.Text.substr(0, Cut));
        Log.DataReceived(S.Text.substr(Cut));
        Log.ConnectionClosed();
      }
      const std::string Text = Dir.Read("HttpLog.txt");
      ASSERT_EQ(Text.find('Q'), std::string::npos) << "cut at " << Cut << ":\n" << Text;
      ASSERT_NE(Text.find(kMask), std::string::npos);
      if (Cut <= S.Text.rfind(S.Kept)) {  // the kept part lies whole in the second record
        ASSERT_NE(Text.find(S.Kept), std::string::npos) << "cut at " << Cut << ":\n" << Text;
      }
    }
  }
}

TEST_F(TrafficLogTest, EachConnectionStartsUnmasked) {
  // A value left open by a broken connection must not swallow the next connection's records.
  {
    TTrafficLog Log;
    ASSERT_TRUE(Log.Activate());
    Log.ConnectionOpened();
    Log.DataSent("code=QQQ");
    Log.ConnectionClosed();
    Log.ConnectionOpened();
    Log.DataSent("POST /next HTTP/1.0\r\n");
    Log.ConnectionClosed();
  }
  EXPECT_NE(Dir.Read("HttpLog.txt").find("POST /next HTTP/1.0<EOL>"), std::string::npos);
}

TEST_F(TrafficLogTest, InactiveOrUnopenableLogWritesNothing) {
  std::filesystem::create_directory("HttpLog.txt");  // cannot be opened as a file
  TTrafficLog Log;
  EXPECT_FALSE(Log.Activate());
  EXPECT_FALSE(Log.Active());
  Log.ConnectionOpened();
  Log.DataSent("x");  // must neither crash nor throw
  Log.Deactivate();
}

TEST_F(TrafficLogTest, FileHeldByAnotherWriterIsNotActivated) {
  int Fd = ::open("HttpLog.txt", O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(Fd, 0);
  ASSERT_EQ(::flock(Fd, LOCK_EX), 0);
  TTrafficLog Log;
  EXPECT_FALSE(Log.Activate());
  ::close(Fd);
  EXPECT_TRUE(Log.Activate());
  struct stat St {};
  ASSERT_EQ(::stat("HttpLog.txt", &St), 0);
}

// --- The filter against a per-octet reference ----------------------------------------------
//
// The filter goes through the traffic by runs. This reference takes the rule octet by octet, with
// the look-back it has always had for names (it grows to 2 * 256 octets and is cut back to the
// last 256) and the whole stream for the white space between a JSON member's name and its value,
// and must give exactly the same text for every input and every way of cutting it into records.

class ReferenceMask {
 public:
  std::string Feed(const std::string& In) {
    std::string Out;
    for (char C : In) {
      Step(C, Out);
      // The header section ends with the line feed of the first line that begins with CR or LF.
      if (LineStart)
        EndingLine = C == '\r' || C == '\n';
      LineStart = C == '\n';
      if (C == '\n' && EndingLine)
        Head = false;
      All.push_back(C);
      Seen.push_back(C);
      if (Seen.size() > 512) {
        Seen.erase(0, Seen.size() - 256);
        Trimmed = true;
      }
    }
    return Out;
  }

 private:
  enum { Plain, AfterAuthColon, InHeader, InForm, InJson, InJsonEscape } Mode = Plain;
  std::string Seen;
  std::string All;
  bool Trimmed = false;
  bool Head = true, LineStart = true, EndingLine = false;

  // Names are recognised in any ASCII letter case.
  static bool SameName(const std::string& Text, std::size_t At, const std::string& Name) {
    for (std::size_t I = 0; I < Name.size(); ++I)
      if (std::tolower(static_cast<unsigned char>(Text[At + I])) != Name[I])
        return false;
    return true;
  }
  bool EndsWith(std::size_t End, const std::string& Tail) const {
    return End >= Tail.size() && SameName(Seen, End - Tail.size(), Tail);
  }
  static bool Blank(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; }

  bool FormName() const {
    for (const std::string N : {"oauth_token", "oauth_token_secret", "oauth_verifier",
                                "access_token", "refresh_token", "code_verifier", "code"}) {
      if (!EndsWith(Seen.size(), N))
        continue;
      const std::size_t Before = Seen.size() - N.size();
      if (Before >= 3 && Seen.compare(Before - 3, 3, "\xEF\xBB\xBF") == 0)
        return true;
      if (Before == 0
              ? !Trimmed
              : (Seen[Before - 1] == '\n' || Seen[Before - 1] == '\r' || Seen[Before - 1] == '&' ||
                 Seen[Before - 1] == '?' || Seen[Before - 1] == '\0'))
        return true;
    }
    return false;
  }
  bool AuthName() const {
    const std::string Name = "authorization";
    if (Seen.size() < Name.size())
      return false;
    const std::size_t Start = Seen.size() - Name.size();
    for (std::size_t I = 0; I < Name.size(); ++I)
      if (std::tolower(static_cast<unsigned char>(Seen[Start + I])) != Name[I])
        return false;
    return Start == 0 ? !Trimmed : Seen[Start - 1] == '\n';
  }
  bool JsonName() const {
    std::size_t End = All.size();
    while (End > 0 && Blank(All[End - 1]))
      --End;
    if (End == 0 || All[--End] != ':')
      return false;
    while (End > 0 && Blank(All[End - 1]))
      --End;
    if (End == 0 || All[--End] != '"')
      return false;
    for (const std::string N : {"oauth_token", "oauth_token_secret", "oauth_verifier",
                                "access_token", "refresh_token", "code_verifier"})
      if (End > N.size() && SameName(All, End - N.size(), N) && All[End - N.size() - 1] == '"')
        return true;
    return false;
  }

  void Step(char C, std::string& Out) {
    const bool Eol = C == '\r' || C == '\n';
    switch (Mode) {
      case InHeader:
        if (Eol) {
          Mode = Plain;
          Out += C;
        }
        return;
      case InForm:
        if (C == '&' || C == ' ' || Eol || C == '#' || C == '"') {
          Mode = Plain;
          Out += C;
        }
        return;
      case InJson:
        if (C == '\\') {
          Mode = InJsonEscape;
        } else if (C == '"') {
          Mode = Plain;
          Out += C;
        }
        return;
      case InJsonEscape:
        Mode = InJson;
        return;
      case AfterAuthColon:
        if (C == ' ')
          Out += C;
        Out += kMask;
        if (Eol)
          Out += C;
        Mode = Eol ? Plain : InHeader;
        return;
      case Plain:
        Out += C;
        if (C == '=' && FormName()) {
          Out += kMask;
          Mode = InForm;
        } else if (C == ':' && Head && AuthName()) {
          Mode = AfterAuthColon;
        } else if (C == '"' && JsonName()) {
          Out += kMask;
          Mode = InJson;
        }
        return;
    }
  }
};

// A record's data as the log spells it: CR LF, a lone CR and a lone LF written out, the text
// between them with its other controls escaped.
std::string ReferenceRecord(const std::string& Masked) {
  std::string Out, Text;
  for (std::size_t I = 0; I < Masked.size(); ++I) {
    const char C = Masked[I];
    if (C != '\r' && C != '\n') {
      Text += C;
      continue;
    }
    AppendEscapedControls(Out, Text);
    Text.clear();
    if (C == '\r' && I + 1 < Masked.size() && Masked[I + 1] == '\n') {
      Out += "<EOL>";
      ++I;
    } else {
      Out += C == '\r' ? "<CR>" : "<LF>";
    }
  }
  AppendEscapedControls(Out, Text);
  return Out;
}

// Texts made of the pieces the rule reacts to, from a fixed seed.
std::string RandomTraffic(std::mt19937& Gen, std::size_t Pieces) {
  static const std::vector<std::string> kPieces = {"oauth_token",
                                                   "oauth_token_secret",
                                                   "oauth_verifier",
                                                   "access_token",
                                                   "refresh_token",
                                                   "code_verifier",
                                                   "code",
                                                   "Authorization",
                                                   "OAUTH_TOKEN",
                                                   "Access_Token",
                                                   "Code",
                                                   "\xEF\xBB\xBF",
                                                   "aUTHORIZATION",
                                                   "=",
                                                   "=",
                                                   ":",
                                                   ":",
                                                   ": ",
                                                   "\"",
                                                   "\"",
                                                   "\\",
                                                   "\\\"",
                                                   "&",
                                                   "?",
                                                   "#",
                                                   " ",
                                                   "   ",
                                                   "\t",
                                                   "\r\n",
                                                   "\r",
                                                   "\n",
                                                   "{",
                                                   "}",
                                                   ",",
                                                   "QQ",
                                                   "x",
                                                   "%2B",
                                                   std::string(1, '\0'),
                                                   std::string(40, ' ')};
  std::string Out;
  for (std::size_t I = 0; I < Pieces; ++I) {
    const std::uint32_t R = Gen();
    if (R % 8 == 0)
      Out += static_cast<char>(Gen() & 0xff);
    else
      Out += kPieces[(R >> 3) % kPieces.size()];
  }
  return Out;
}

std::vector<std::string> DifferentialInputs() {
  std::vector<std::string> In = {
      "",
      "POST /2/oauth2/token HTTP/1.0\r\nAuthorization: Basic QQQ==\r\nHost: h\r\n\r\n",
      "Authorization:\r\nauthorization:x\nAUTHORIZATION:  y\rz\r\n",
      "grant_type=authorization_code&code=QQ&code_verifier=QQ&refresh_token=QQ#f",
      "oauth_token=QQ&oauth_token_secret=QQ\"x&oauth_verifier=QQ x",
      "POST /cb?state=s&code=QQ HTTP/1.0\r\ncode_challenge=C&xcode=1&codes=2",
      std::string("\0code=QQ&\0oauth_token=QQ\n", 25),
      "{\"access_token\" \t:\r\n \"Q\\\"Q\\\\\",\"refresh_token\":\"\",\"code\":\"1\"}",
      "{\"x\":\"access_token\",\"oauth_token\"\"QQ\",\"oauth_token_secret\":\"Q\\",
      "\"access_token\":\"QQ\\",
      "code=",
      "Authorization:",
      // The ways a credential got past the rule once: letter case, a lone CR before a pair, a
      // blank or '#' in a value, a JSON name in another case or written with an escape.
      "OAUTH_TOKEN=QQ&OAuth_Token_Secret=QQ&Code=QQ&REFRESH_TOKEN=QQ",
      "x=1\roauth_token=QQ\roauth_token_secret=QQ\r",
      "oauth_token=QQ TAIL&oauth_token_secret=QQ#TAIL",
      "\xEF\xBB\xBFoauth_token=QQ&x\xEF\xBB\xBF\xEF\xBB\xBF"
      "code=QQ",
      "{\"Access_Token\":\"QQ\",\"\\u0061ccess_token\":\"QQ\"}",
      // Where the header section ends, and an Authorization line after it.
      "POST / HTTP/1.0\r\nAuthorization: QQ\r\n\r\nAuthorization: b\r\n",
      "HTTP/1.1 200 OK\r\n\r\n{\"x\":\"\nAuthorization: y\",\"access_token\":\n\"QQ\"}",
      "X: a\n\rjunk\nAuthorization: b\n",
      "X: a\r\r\nAuthorization: QQ\n\n",
  };
  // The look-back window: a member whose name lies far before its colon, after padding of every
  // length around the points where the window is cut back.
  for (std::size_t Pad : {0u, 200u, 230u, 255u, 256u, 257u, 300u, 480u, 500u, 511u, 512u, 513u,
                          600u, 768u, 769u, 770u, 771u, 900u, 1100u}) {
    for (std::size_t Blanks : {1u, 200u, 240u, 260u}) {
      In.push_back(std::string(Pad, 'p') + "\"refresh_token\"" + std::string(Blanks, ' ') + ":" +
                   std::string(Blanks / 2, '\n') + "\"QQ\" and &code=QQ&\r\nAuthorization: QQ");
      In.push_back(std::string(Pad, '\n') + "code=QQ " + std::string(Blanks, '\t') +
                   "\"oauth_verifier\":" + std::string(Blanks, ' ') + "\"QQ\"");
    }
  }
  std::mt19937 Gen(20261216);
  for (int I = 0; I < 300; ++I)
    In.push_back(RandomTraffic(Gen, 1 + Gen() % (I < 250 ? 40 : 400)));
  return In;
}

TEST(MaskFilter, WholeTextsGiveExactlyWhatTheOctetByOctetRuleGives) {
  for (const std::string& In : DifferentialInputs()) {
    ReferenceMask Ref;
    ASSERT_EQ(MaskCredentials(In), Ref.Feed(In)) << testing::PrintToString(In);
  }
}

// Feeds the log with In cut at Cuts (each record of its own, empty ones left out) and tells the
// records the reference gives for the same cuts.
std::vector<std::string> FeedCut(TTrafficLog& Log, const std::string& In,
                                 const std::vector<std::size_t>& Cuts) {
  std::vector<std::string> Expected = {"Stat Connected."};
  ReferenceMask Ref;
  Log.ConnectionOpened();
  std::size_t Start = 0;
  for (std::size_t I = 0; I <= Cuts.size(); ++I) {
    const std::size_t End = I < Cuts.size() ? Cuts[I] : In.size();
    if (End > Start) {
      const std::string Piece = In.substr(Start, End - Start);
      Log.DataReceived(Piece);
      Expected.push_back(ReferenceRecord(Ref.Feed(Piece)));
    }
    Start = End;
  }
  Log.ConnectionClosed();
  Expected.push_back("Stat Disconnected.");
  return Expected;
}

class MaskFilterLogTest : public testing::Test {
 protected:
  // Runs every cut list of Cuts through one log and compares all its records.
  void Check(const std::string& In, const std::vector<std::vector<std::size_t>>& CutLists) {
    ASSERT_TRUE(::unlink("HttpLog.txt") == 0 || errno == ENOENT);
    std::vector<std::string> Expected;
    {
      TTrafficLog Log;
      ASSERT_TRUE(Log.Activate());
      for (const auto& Cuts : CutLists) {
        const auto E = FeedCut(Log, In, Cuts);
        Expected.insert(Expected.end(), E.begin(), E.end());
      }
    }
    const auto Got = Records(Dir.Read("HttpLog.txt"));
    ASSERT_EQ(Got.size(), Expected.size()) << testing::PrintToString(In);
    for (std::size_t I = 0; I < Got.size(); ++I)
      ASSERT_EQ(Got[I], Expected[I]) << "input " << testing::PrintToString(In) << ", record " << I;
  }
  ScopedWorkDir Dir;
};

TEST_F(MaskFilterLogTest, EveryCutIntoRecordsGivesWhatTheOctetByOctetRuleGives) {
  std::mt19937 Gen(5849);
  for (const std::string& In : DifferentialInputs()) {
    std::vector<std::vector<std::size_t>> CutLists = {{}};
    if (In.size() <= 80) {
      // Every cut into two records; short texts also every cut into three.
      for (std::size_t A = 0; A <= In.size(); ++A) {
        CutLists.push_back({A});
        if (In.size() <= 24)
          for (std::size_t B = A; B <= In.size(); ++B)
            CutLists.push_back({A, B});
      }
    } else {
      // Long texts: cuts at random places, and records of one octet near the end.
      for (int K = 0; K < 12; ++K) {
        std::vector<std::size_t> Cuts;
        for (int C = 0; C < 1 + K % 5; ++C)
          Cuts.push_back(Gen() % (In.size() + 1));
        std::sort(Cuts.begin(), Cuts.end());
        CutLists.push_back(Cuts);
      }
      std::vector<std::size_t> Fine;
      for (std::size_t P = In.size() > 40 ? In.size() - 40 : 0; P < In.size(); ++P)
        Fine.push_back(P);
      CutLists.push_back(Fine);
    }
    Check(In, CutLists);
  }
}

}  // namespace
}  // namespace quillot2
