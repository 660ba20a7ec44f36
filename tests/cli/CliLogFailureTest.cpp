// The diagnostic logs of a run (HttpLog.txt, HttpError.log) that cannot be written: the requests
// still run, standard error names the file, and a post that went out ends with 3 so that a script
// learns that its record is missing (and does not post again).
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "CliFixture.h"
#include "TweetServer.h"

namespace quillot2::test {
namespace {

// What stands in a log's place.
enum class Planted { Folder, Fifo };

struct LogFailureCase {
  const char* Name;
  const char* Log;  // "" for none
  Planted What;
  std::vector<std::string> Command;
  bool TweetRefused;  // the service answers the tweet request with 403
  int Exit;
  std::string Out;  // standard output ("ID" stands for the fake's tweet id)
  std::string Err;  // a part of standard error ("DIR" for the folder's path; "" for no such line)
  std::size_t Tweets;
};
void PrintTo(const LogFailureCase& C, std::ostream* Os) {
  *Os << C.Name;
}

std::string Replaced(std::string Text, const std::string& What, const std::string& With) {
  for (std::size_t At = Text.find(What); At != std::string::npos;
       At = Text.find(What, At + With.size()))
    Text.replace(At, What.size(), With);
  return Text;
}

class CliLogNotWritable : public CliTest, public ::testing::WithParamInterface<LogFailureCase> {};

TEST_P(CliLogNotWritable, RunsTheRequestsAndNamesTheLog) {
  const LogFailureCase& C = GetParam();
  WindowWrites_v2(true);
  if (*C.Log) {
    const std::string Path = Dir + "/" + C.Log;
    if (C.What == Planted::Folder)
      fs::create_directory(Path);
    else
      ASSERT_EQ(::mkfifo(Path.c_str(), 0600), 0);
  }
  if (C.TweetRefused)
    Fake.Queue("/2/tweets", Problem(403, "Forbidden", "You are not allowed to create a Tweet"));

  const CliRun R = Tq(C.Command);

  EXPECT_TRUE(R.Ok(C.Exit)) << R;
  EXPECT_EQ(R.End.Out, Replaced(C.Out, "ID", kTweetId)) << R;
  if (C.Err.empty())
    EXPECT_EQ(R.End.Err.find("could not be written"), std::string::npos) << R;
  else
    EXPECT_NE(R.End.Err.find(Replaced(C.Err, "DIR", Named(Dir))), std::string::npos) << R;
  // The log is a diagnostic: every request went out all the same.
  EXPECT_EQ(RequestsTo("/2/tweets"), C.Tweets) << R;
  // Each file is told once.
  if (!C.Err.empty()) {
    const std::string Told = std::string("/") + C.Log + " could not be written";
    const std::size_t First = R.End.Err.find(Told);
    EXPECT_EQ(R.End.Err.find(Told, First + 1), std::string::npos) << R;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Logs, CliLogNotWritable,
    ::testing::Values(
        LogFailureCase{
            "NothingInTheWay", "", Planted::Folder, {"post", "hi"}, false, 0, "ID\n", "", 1},
        LogFailureCase{"TrafficLogIsAFolder",
                       "HttpLog.txt",
                       Planted::Folder,
                       {"post", "hi"},
                       false,
                       3,
                       "ID\n",
                       "tquillot2: the tweet went out, but DIR/HttpLog.txt could not be written "
                       "(Cannot open file \"HttpLog.txt\": Is a directory)\n",
                       1},
        LogFailureCase{"TrafficLogIsAFifo",
                       "HttpLog.txt",
                       Planted::Fifo,
                       {"post", "hi"},
                       false,
                       3,
                       "ID\n",
                       "the tweet went out, but DIR/HttpLog.txt could not be written (Cannot open "
                       "file \"HttpLog.txt\": not a regular file)",
                       1},
        LogFailureCase{"ThreadsTrafficLogIsAFolder",
                       "HttpLog.txt",
                       Planted::Folder,
                       {"thread", "one", "two"},
                       false,
                       3,
                       "ID\nID\n",
                       "the thread went out, but DIR/HttpLog.txt could not be written",
                       2},
        // The tweet log misses both posts' lines: told once, at the end.
        LogFailureCase{"ThreadsTweetLogIsAFolder",
                       "Twitter.log",
                       Planted::Folder,
                       {"thread", "one", "two"},
                       false,
                       3,
                       "ID\nID\n",
                       "tquillot2: the thread went out, but DIR/Twitter.log could not be written (",
                       2},
        // Nothing went out: the failure's own status, and the log named beside it.
        LogFailureCase{"RefusedPostsErrorLogIsAFolder",
                       "HttpError.log",
                       Planted::Folder,
                       {"post", "hi"},
                       true,
                       1,
                       "",
                       "tquillot2: DIR/HttpError.log could not be written (Cannot open file "
                       "\"HttpError.log\": Is a directory); the requests ran without that log\n",
                       1}),
    [](const auto& I) { return std::string(I.param.Name); });

// Logs another user planted 0666 in the folder, to read what goes in, never hold the user's
// tweet: files of the user's own take their names. A folder others may write in without the
// sticky bit is refused before anything is sent.
TEST_F(CliTest, PlantedLogsOfAnotherUserNeverHoldTheTweet) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "only root can plant a file of another user";
  WindowWrites_v2(true);
  const std::vector<std::string> Logs = {"HttpLog.txt", "HttpError.log", "Twitter.log"};
  for (const std::string& Name : Logs) {
    WriteAll(Dir + "/" + Name, "planted\n");
    ASSERT_EQ(::chown((Dir + "/" + Name).c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod((Dir + "/" + Name).c_str(), 0666), 0);
    ASSERT_EQ(::link((Dir + "/" + Name).c_str(), (Root + "/" + Name + ".planter").c_str()), 0);
  }
  const CliRun R = Tq({"post", "my very own words"});
  EXPECT_TRUE(R.Ok(0)) << R;
  for (const std::string& Name : Logs)
    EXPECT_EQ(ReadAll(Root + "/" + Name + ".planter"), "planted\n") << Name;
  EXPECT_NE(File("Twitter.log").find("my very own words"), std::string::npos);
  struct stat St {};
  ASSERT_EQ(::stat((Dir + "/Twitter.log").c_str(), &St), 0);
  EXPECT_EQ(St.st_uid, ::geteuid());
  EXPECT_EQ(St.st_mode & 07777, 0600u);

  ASSERT_EQ(::chmod(Dir.c_str(), 0777), 0);
  const CliRun Open = Tq({"post", "more words"});
  ASSERT_EQ(::chmod(Dir.c_str(), 0700), 0);
  EXPECT_TRUE(Open.Ok(1)) << Open;
  EXPECT_NE(Open.End.Err.find("others may write in the folder " + Named(Dir)), std::string::npos)
      << Open;
  EXPECT_EQ(RequestsTo("/2/tweets"), 1u);
}

}  // namespace
}  // namespace quillot2::test
