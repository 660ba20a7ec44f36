// The traffic log writer on its own: record forms, the masking rule (also across records), and
// the file logs (append rule, atomic whole-file write).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FakeService.h"
#include "FileLog.h"
#include "LogLines.h"
#include "TrafficLog.h"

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
        MaskCase{"EmptyValuesStillMasked", "code=&x=1", "code=" + kMask + "&x=1"}),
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

// --- File logs ------------------------------------------------------------------------------

class FileLogTest : public testing::Test {
 protected:
  ScopedWorkDir Dir;
};

TEST_F(FileLogTest, AppendCreatesWithoutBomAndKeepsExistingContent) {
  AppendToFile("A.log", "first \xC3\xA9\r\n");
  EXPECT_EQ(Dir.Read("A.log"), "first \xC3\xA9\r\n");
  { std::ofstream("B.log", std::ios::binary) << "\xEF\xBB\xBFold\r\n"; }
  AppendToFile("B.log", "new\r\n");
  EXPECT_EQ(Dir.Read("B.log"), "\xEF\xBB\xBFold\r\nnew\r\n");
}

TEST_F(FileLogTest, AppendFailsClearlyWhenTheFileIsLockedOrCannotBeMade) {
  int Fd = ::open("L.log", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(Fd, 0);
  ASSERT_EQ(::flock(Fd, LOCK_EX), 0);
  EXPECT_THROW(AppendToFile("L.log", "x"), std::runtime_error);
  ::close(Fd);
  EXPECT_EQ(Dir.Read("L.log"), "");
  EXPECT_THROW(AppendToFile("no/such/folder.log", "x"), std::runtime_error);
}

TEST_F(FileLogTest, WholeFileWriteReplacesAtomicallyWithBomAndPrivateMode) {
  { std::ofstream("T.json", std::ios::binary) << "old content that is longer"; }
  ::chmod("T.json", 0644);
  WriteFileWithBomAtomic("T.json", "{\"a\":\"1\"}");
  EXPECT_EQ(Dir.Read("T.json"), "\xEF\xBB\xBF{\"a\":\"1\"}");
  struct stat St {};
  ASSERT_EQ(::stat("T.json", &St), 0);
  EXPECT_EQ(St.st_mode & 0777, 0600u);
  int Files = 0;
  for (const auto& E : std::filesystem::directory_iterator(Dir.Path())) {
    (void)E;
    ++Files;
  }
  EXPECT_EQ(Files, 1) << "no temporary file may be left behind";
  EXPECT_THROW(WriteFileWithBomAtomic("no/such/folder.json", "x"), std::runtime_error);
}

TEST(LocalTimeStamp, HasTheLogForm) {
  EXPECT_TRUE(test::IsTimeStamp(LocalTimeStamp())) << LocalTimeStamp();
}

}  // namespace
}  // namespace quillot2
