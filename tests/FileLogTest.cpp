// The log and answer files of the working folder: the append rule and the atomic whole-file
// write, and, when the folder is hostile, a symbolic link or a FIFO in a log's place, and the
// modes of the files the client makes.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "FakeService.h"
#include "LogLines.h"
#include "TQuillot2ClassUnit.h"
#include "TempFiles.h"
#include "TestAccess.h"
#include "log/FileLog.h"
#include "util/LogFile.h"

namespace quillot2 {
namespace {

using test::Answer;
using test::FakeService;
using test::ScopedWorkDir;
using test::TestPki;
using Access = TQuillot2TestAccess;
namespace fs = std::filesystem;

constexpr const char* kPosted = R"({"data":{"id":"1","text":"hello"}})";

std::size_t Occurrences(const std::string& Text, const std::string& Word) {
  std::size_t N = 0;
  for (std::size_t P = Text.find(Word); P != std::string::npos; P = Text.find(Word, P + 1))
    ++N;
  return N;
}

// A FIFO under a log's name. Its reading end is opened at once (a reader that takes what the
// client would write) or only by OpenReader, which releases a writer that waits for a reader.
class Fifo {
 public:
  Fifo(const std::string& Path, bool ReaderFromStart) : FPath(Path) {
    if (::mkfifo(Path.c_str(), 0600) != 0)
      throw std::runtime_error("mkfifo failed");
    if (ReaderFromStart)
      OpenReader();
  }
  ~Fifo() {
    if (FReader >= 0)
      ::close(FReader);
  }
  Fifo(const Fifo&) = delete;
  Fifo& operator=(const Fifo&) = delete;

  void OpenReader() {
    if (FReader < 0)
      FReader = ::open(FPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  // What was written into it so far.
  std::string Drain() {
    std::string Out;
    char Buf[4096];
    ssize_t N = 0;
    while (FReader >= 0 && (N = ::read(FReader, Buf, sizeof Buf)) > 0)
      Out.append(Buf, static_cast<std::size_t>(N));
    return Out;
  }

 private:
  std::string FPath;
  int FReader = -1;
};

class LogFileTest : public ::testing::Test {
 protected:
  std::unique_ptr<TQuillot2> MakeClient() {
    auto C = std::make_unique<TQuillot2>();
    C->ApiHost = C->UploadHost = C->WebHost = Fake.Host();
    C->CaFile = TestPki::Get().CaFile;
    Access::ResetHttp(*C);
    C->v2_BearerToken = "bt";
    C->v2_ClientID = "cid";
    C->v2_ClientSecret = "csecret";
    return C;
  }

  // A code exchange that the service answers with tokens: it writes "Tokens_v2.txt".
  void ExchangeCode(TQuillot2& C) {
    Fake.Queue("/2/oauth2/token",
               Answer::Json(R"({"token_type":"bearer","expires_in":7200,"access_token":"AT1",)"
                            R"("scope":"tweet.write","refresh_token":"RT1"})"));
    C.v2_State = "S1";
    C.GetAccessToken_v2("https://a.example/cb?state=S1&code=c");
    ASSERT_EQ(C.v2_BearerToken, "AT1");
  }

  std::string PathOf(const std::string& Name) const { return Dir.Path() + "/" + Name; }

  ScopedWorkDir Dir;
  FakeService Fake;
};

// --- A symbolic link or a FIFO in a log's place ----------------------------------------------

enum class TPlanted { Symlink, DanglingSymlink, FifoWithoutReader, FifoWithReader };

class SpecialLogFile : public LogFileTest,
                       public ::testing::WithParamInterface<std::tuple<const char*, TPlanted>> {};

// A successful post, a refused one and another successful one, each through the traffic log, the
// error log or the post log. The planted file stays as it was, its target too; the requests work
// as they do with regular logs; the user is told once on stderr; the other logs are written.
TEST_P(SpecialLogFile, IsLeftAloneAndRequestsStillWork) {
  const std::string Name = std::get<0>(GetParam());
  const TPlanted Planted = std::get<1>(GetParam());
  const std::string Path = PathOf(Name);
  const std::string Target = PathOf("elsewhere/target");
  fs::create_directory(PathOf("elsewhere"));
  std::unique_ptr<Fifo> Pipe;
  switch (Planted) {
    case TPlanted::Symlink:
      test::WriteAll(Target, "keep\n");
      [[fallthrough]];
    case TPlanted::DanglingSymlink:
      fs::create_symlink(Target, Path);
      break;
    case TPlanted::FifoWithoutReader:
    case TPlanted::FifoWithReader:
      Pipe = std::make_unique<Fifo>(Path, Planted == TPlanted::FifoWithReader);
      break;
  }
  Fake.Queue("/2/tweets", Answer::Json(kPosted, 201));
  Fake.Queue("/2/tweets", Answer::Json(R"({"title":"Unavailable"})", 503));
  Fake.Queue("/2/tweets", Answer::Json(kPosted, 201));

  ::testing::internal::CaptureStderr();
  // Making the client opens the traffic log; a failed post appends to the error log and a
  // successful one to the post log. Run aside, so that a writer waiting for the FIFO's reader
  // shows as a failure instead of a stuck suite.
  auto Work = std::async(std::launch::async, [this] {
    std::vector<std::string> Results;
    auto C = MakeClient();
    for (int I = 0; I < 3; ++I)
      Results.push_back(Access::DoPostTweet_v2(*C, "hello", ""));
    return Results;
  });
  if (Work.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "the client waits for a reader of the FIFO " << Name;
    if (Pipe)
      Pipe->OpenReader();
  }
  const std::vector<std::string> Results = Work.get();
  const std::string Stderr = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(Fake.Requests().size(), 3u);
  ASSERT_EQ(Results.size(), 3u);
  EXPECT_NE(Results[0].find("\"id\":\"1\""), std::string::npos) << Results[0];
  EXPECT_EQ(Results[1], "");
  EXPECT_EQ(Results[2], Results[0]);
  EXPECT_EQ(Occurrences(Stderr, Name), 1u) << Stderr;

  struct stat St {};
  ASSERT_EQ(::lstat(Path.c_str(), &St), 0);
  if (Pipe) {
    EXPECT_TRUE(S_ISFIFO(St.st_mode));
    EXPECT_EQ(Pipe->Drain(), "");
  } else {
    EXPECT_TRUE(S_ISLNK(St.st_mode));
    EXPECT_EQ(fs::read_symlink(Path), Target);
    if (Planted == TPlanted::Symlink) {
      EXPECT_EQ(test::ReadAll(Target), "keep\n");
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(Target)));
    }
  }

  if (Name != "HttpLog.txt") {
    EXPECT_EQ(Occurrences(Dir.Read("HttpLog.txt"), "POST /2/tweets HTTP/1.1"), 3u);
  }
  if (Name != "HttpError.log") {
    EXPECT_EQ(Occurrences(Dir.Read("HttpError.log"), "TQuillot2.DoPostTweet_v2: "), 1u);
  }
  if (Name != "Twitter.log") {
    EXPECT_EQ(Occurrences(Dir.Read("Twitter.log"), "hello - "), 2u);
  }
}

std::string SpecialLogName(const ::testing::TestParamInfo<SpecialLogFile::ParamType>& I) {
  static const char* const Kinds[] = {"Symlink", "DanglingSymlink", "FifoWithoutReader",
                                      "FifoWithReader"};
  std::string N = std::get<0>(I.param);
  N.erase(N.find('.'), 1);
  return N + "_" + Kinds[static_cast<int>(std::get<1>(I.param))];
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpecialLogFile,
    ::testing::Combine(::testing::Values("HttpLog.txt", "HttpError.log", "Twitter.log"),
                       ::testing::Values(TPlanted::Symlink, TPlanted::DanglingSymlink,
                                         TPlanted::FifoWithoutReader, TPlanted::FifoWithReader)),
    SpecialLogName);

// The answer file is replaced by a rename: a symbolic link in its place is replaced itself.
TEST_F(LogFileTest, AnswerFileReplacesASymlinkNotItsTarget) {
  const std::string Target = PathOf("target");
  test::WriteAll(Target, "keep\n");
  fs::create_symlink(Target, PathOf("Tokens_v2.txt"));
  auto C = MakeClient();
  ExchangeCode(*C);
  struct stat St {};
  ASSERT_EQ(::lstat(PathOf("Tokens_v2.txt").c_str(), &St), 0);
  EXPECT_TRUE(S_ISREG(St.st_mode));
  EXPECT_EQ(St.st_mode & 0777, 0600u);
  EXPECT_EQ(test::ReadAll(Target), "keep\n");
}

// --- Modes ----------------------------------------------------------------------------------

// Every file that holds traffic or answers of the service is the user's alone: made 0600 under
// the usual umask, and an older one that others could read is narrowed when next written.
TEST_F(LogFileTest, LogsAndAnswersArePrivateToTheUser) {
  const mode_t OldMask = ::umask(022);
  test::WriteAll(PathOf("Twitter.log"), "older record\r\n");
  ::chmod(PathOf("Twitter.log").c_str(), 0644);
  {
    auto C = MakeClient();
    Fake.Queue("/2/tweets", Answer::Json(kPosted, 201));
    Fake.Queue("/2/tweets", Answer::Json(R"({"title":"Unavailable"})", 503));
    Access::DoPostTweet_v2(*C, "hello", "");
    Access::DoPostTweet_v2(*C, "hello", "");
    ExchangeCode(*C);
  }
  ::umask(OldMask);
  for (const char* Name : {"HttpLog.txt", "HttpError.log", "Twitter.log", "Tokens_v2.txt"}) {
    struct stat St {};
    ASSERT_EQ(::lstat(PathOf(Name).c_str(), &St), 0) << Name;
    EXPECT_TRUE(S_ISREG(St.st_mode)) << Name;
    EXPECT_EQ(St.st_mode & 0777, 0600u) << Name;
  }
  EXPECT_EQ(Dir.Read("Twitter.log").rfind("older record\r\nhello - ", 0), 0u);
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

// --- Files and folders of other users --------------------------------------------------------

constexpr uid_t kNobody = 65534;
constexpr uid_t kThirdUser = 65533;

// Runs Work in a child process as the user nobody and gives what it returned (-1 when the child
// could not become nobody or did not end normally). Only root can.
int AsNobody(const std::function<int()>& Work) {
  const pid_t Pid = ::fork();
  if (Pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
      ::_exit(100);
    ::_exit(Work());
  }
  int Status = 0;
  ::waitpid(Pid, &Status, 0);
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

// A log another user planted (0666, so that they read what goes in) is never written: a file of
// our own, 0600, takes its name, and the planter's file keeps only what it held.
TEST_F(FileLogTest, APlantedFileOfAnotherUserIsReplacedNotWritten) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "only root can plant a file of another user";
  test::WriteAll("Twitter.log", "planted\n");
  ASSERT_EQ(::chown("Twitter.log", kNobody, kNobody), 0);
  ASSERT_EQ(::chmod("Twitter.log", 0666), 0);
  ASSERT_EQ(::link("Twitter.log", "planter-view"), 0);
  EXPECT_TRUE(AppendToFile("Twitter.log", "my tweet\r\n"));
  EXPECT_EQ(Dir.Read("planter-view"), "planted\n");
  EXPECT_EQ(Dir.Read("Twitter.log"), "my tweet\r\n");
  struct stat St {};
  ASSERT_EQ(::stat("Twitter.log", &St), 0);
  EXPECT_EQ(St.st_uid, ::geteuid());
  EXPECT_EQ(St.st_mode & 07777, 0600u);
}

// A folder where others could plant files (another user's, or open to others without the sticky
// bit) gets no log, and the message names the file and the cause.
struct UnsafeFolderCase {
  const char* Name;
  mode_t Mode;
  uid_t Owner;
  const char* Said;
};
void PrintTo(const UnsafeFolderCase& C, std::ostream* Os) {
  *Os << C.Name;
}
class UnsafeLogFolder : public FileLogTest, public testing::WithParamInterface<UnsafeFolderCase> {};

TEST_P(UnsafeLogFolder, GetsNoLog) {
  const UnsafeFolderCase& C = GetParam();
  if (C.Owner != 0 && ::geteuid() != 0)
    GTEST_SKIP() << "only root can give a folder to another user";
  ASSERT_EQ(::mkdir("f", 0700), 0);
  ASSERT_EQ(::chmod("f", C.Mode), 0);
  if (C.Owner != 0) {
    ASSERT_EQ(::chown("f", C.Owner, C.Owner), 0);
  }
  try {
    AppendToFile("f/Twitter.log", "my tweet\r\n");
    ADD_FAILURE() << "written";
  } catch (const EFileError& E) {
    EXPECT_NE(std::string(E.what()).find("Cannot open file \"f/Twitter.log\": "), std::string::npos)
        << E.what();
    EXPECT_NE(std::string(E.what()).find(C.Said), std::string::npos) << E.what();
  }
  EXPECT_FALSE(fs::exists("f/Twitter.log"));
}

INSTANTIATE_TEST_SUITE_P(Cases, UnsafeLogFolder,
                         testing::Values(UnsafeFolderCase{"OpenWithoutStickyBit", 0777, 0,
                                                          "others may write in the folder f"},
                                         UnsafeFolderCase{"GroupWritable", 0770, 0,
                                                          "others may write in the folder f"},
                                         UnsafeFolderCase{"AnotherUsers", 0755, kNobody,
                                                          "the folder f belongs to another user"}),
                         [](const auto& I) { return std::string(I.param.Name); });

// In a shared sticky folder another user's file cannot be removed: it is refused, named, and
// keeps what it held. (The run is nobody's, in a folder of root's, on a file of a third user.)
TEST_F(FileLogTest, AnotherUsersFileInAStickyFolderIsRefused) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "only root can plant a file of another user";
  ASSERT_EQ(::chmod(Dir.Path().c_str(), 0755), 0);
  ASSERT_EQ(::mkdir("shared", 0700), 0);
  ASSERT_EQ(::chmod("shared", 01777), 0);
  test::WriteAll("shared/HttpError.log", "planted\n");
  ASSERT_EQ(::chown("shared/HttpError.log", kThirdUser, kThirdUser), 0);
  ASSERT_EQ(::chmod("shared/HttpError.log", 0666), 0);
  const int Result = AsNobody([] {
    try {
      AppendToFile("shared/HttpError.log", "my secret\r\n");
      return 1;
    } catch (const EFileError& E) {
      return std::string(E.what()).find("\"shared/HttpError.log\": it belongs to another user") !=
                     std::string::npos
                 ? 0
                 : 2;
    } catch (...) {
      return 3;
    }
  });
  EXPECT_EQ(Result, 0);
  EXPECT_EQ(Dir.Read("shared/HttpError.log"), "planted\n");
  // The folder itself is fine for nobody: root's, sticky.
  EXPECT_EQ(SafeFolderProblem("shared"), "");
}

TEST(LocalTimeStamp, HasTheLogForm) {
  EXPECT_TRUE(test::IsTimeStamp(LocalTimeStamp())) << LocalTimeStamp();
}

}  // namespace
}  // namespace quillot2
