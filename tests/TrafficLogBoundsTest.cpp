// The traffic log stays bounded on disk: each body it records is cut at 64 KiB, followed by a line
// that says how many octets were left out, and "HttpLog.txt" is rotated once it would pass 16 MiB,
// its previous generation kept (mode 0600) beside it as "HttpLog.1.txt", wherever the log lies.
// A log that cannot be opened or written tells its host.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "FakeService.h"
#include "LogLines.h"
#include "http/HttpClient.h"
#include "log/TrafficLog.h"

namespace quillot2 {
namespace {

namespace fs = std::filesystem;
using test::Answer;
using test::FakeService;
using test::ScopedWorkDir;
using test::TestPki;

constexpr std::size_t kBodyCap = 64 * 1024;
constexpr std::uint64_t kRotateAt = std::uint64_t{16} << 20;

std::string Note(std::uint64_t Octets) {
  return "[" + std::to_string(Octets) + " more octets not logged]";
}

// The lines of a log: "Sent" and "Recv" for data records, a "Stat" line whole, any other line as
// it stands.
std::vector<std::string> Lines(const std::string& Log) {
  std::vector<std::string> Out;
  for (const test::TrafficRecord& R : test::TrafficRecords(Log))
    Out.push_back(R.Kind == "Stat" ? "Stat " + R.Data : R.Kind.empty() ? R.Data : R.Kind);
  return Out;
}

// The first Size octets of a file.
std::string Prefix(const std::string& Path, std::size_t Size) {
  std::ifstream In(Path, std::ios::binary);
  std::string Out(Size, '\0');
  In.read(Out.data(), static_cast<std::streamsize>(Size));
  Out.resize(static_cast<std::size_t>(In.gcount()));
  return Out;
}

unsigned Mode(const std::string& Path) {
  struct stat St {};
  return ::stat(Path.c_str(), &St) == 0 ? St.st_mode & 07777 : 0;
}

struct BodyCase {
  const char* Name;
  std::size_t Sent;      // octets of the request body ('^')
  std::uint64_t Answer;  // octets of the answer body ('~')
  test::Answer::TEncoding Encoding;
  bool Chunked;
};
void PrintTo(const BodyCase& C, std::ostream* Os) {
  *Os << C.Name;
}

// A working folder, the loopback fake and the TLS settings that trust it.
class LoopbackLog : public testing::Test {
 protected:
  ScopedWorkDir Dir;
  FakeService Fake;
  TSslIo Ssl{&TestPki::Get().CaFile};
};

class LoggedBodyTest : public LoopbackLog, public testing::WithParamInterface<BodyCase> {};

TEST_P(LoggedBodyTest, IsCutAt64KiBWithALineOfWhatWasLeftOut) {
  const BodyCase& C = GetParam();
  Answer A;
  A.Headers.emplace_back("Content-Type", "text/plain");
  A.GeneratedOctets = C.Answer;
  A.GeneratedFill = '~';
  A.Encoding = C.Encoding;
  A.Chunked = C.Chunked;
  Fake.Queue("/big", A);
  std::string Response;
  {
    TTrafficLog Log("HttpLog.txt");
    ASSERT_TRUE(Log.Activate());
    THttpClient H(Ssl, &Log);
    H.Post("https://" + Fake.Host() + "/big", std::string(C.Sent, '^'), Response);
  }
  // The cut is the log's alone: the request and the answer are whole.
  EXPECT_EQ(Response.size(), C.Answer);
  ASSERT_EQ(Fake.Requests().size(), 1u);
  EXPECT_EQ(Fake.Requests()[0].Body.size(), C.Sent);

  const std::string Log = Dir.Read("HttpLog.txt");
  EXPECT_EQ(static_cast<std::size_t>(std::count(Log.begin(), Log.end(), '^')),
            std::min(C.Sent, kBodyCap));
  EXPECT_EQ(static_cast<std::uint64_t>(std::count(Log.begin(), Log.end(), '~')),
            std::min<std::uint64_t>(C.Answer, kBodyCap));
  // Each note stands on a line of its own: the request's before the answer, the answer's before
  // the connection's end.
  const std::vector<std::string> L = Lines(Log);
  const auto At = [&L](const std::string& Line) {
    return static_cast<std::size_t>(std::find(L.begin(), L.end(), Line) - L.begin());
  };
  const std::size_t FirstRecv = At("Recv");
  const std::size_t Closed = At("Stat Disconnected.");
  ASSERT_LT(FirstRecv, L.size()) << Log.substr(0, 2000);
  std::vector<std::string> Notes;
  for (const std::string& Line : L)
    if (Line.rfind("[", 0) == 0)
      Notes.push_back(Line);
  std::vector<std::string> Expected;
  if (C.Sent > kBodyCap) {
    Expected.push_back(Note(C.Sent - kBodyCap));
    EXPECT_EQ(At(Note(C.Sent - kBodyCap)) + 1, FirstRecv);
  }
  if (C.Answer > kBodyCap) {
    Expected.push_back(Note(C.Answer - kBodyCap));
    EXPECT_EQ(At(Note(C.Answer - kBodyCap)) + 1, Closed);
  }
  EXPECT_EQ(Notes, Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, LoggedBodyTest,
    testing::Values(BodyCase{"SmallBothWays", 100, 100, Answer::None, false},
                    BodyCase{"AnswerAtTheCut", 10, kBodyCap, Answer::None, false},
                    BodyCase{"AnswerOneOctetPast", 10, kBodyCap + 1, Answer::None, false},
                    BodyCase{"PlainAnswerOf1MiB", 10, 1 << 20, Answer::None, false},
                    BodyCase{"ChunkedAnswerOf1MiB", 10, 1 << 20, Answer::None, true},
                    BodyCase{"GzipAnswerOf15MiB", 10, 15 << 20, Answer::Gzip, false},
                    BodyCase{"RequestOf200KB", 200000, 10, Answer::None, false},
                    BodyCase{"BothLarge", (3 << 20) + 5, 3 << 20, Answer::Deflate, true}),
    [](const testing::TestParamInfo<BodyCase>& I) { return std::string(I.param.Name); });

// Fifteen redirects within the origin, each a small gzip answer that inflates to megabytes: the
// log holds 64 KiB of each, not the megabytes.
TEST_F(LoopbackLog, EachRedirectHopsBodyIsCut) {
  const std::string Origin = "https://" + Fake.Host();
  for (int I = 0; I < 15; ++I) {
    Answer Hop = Answer::Redirect(Origin + "/hop" + std::to_string(I + 1));
    Hop.Encoding = Answer::Gzip;
    Hop.GeneratedOctets = std::uint64_t{1} << 20;
    Hop.GeneratedFill = '~';
    Fake.Queue("/hop" + std::to_string(I), Hop);
  }
  Fake.Queue("/hop15", Answer::Json("{}"));
  {
    TTrafficLog Log("HttpLog.txt");
    ASSERT_TRUE(Log.Activate());
    THttpClient H(Ssl, &Log);
    std::string Response;
    H.Post(Origin + "/hop0", "x", Response);
    EXPECT_EQ(Response, "{}");
  }
  const std::string Log = Dir.Read("HttpLog.txt");
  EXPECT_EQ(static_cast<std::size_t>(std::count(Log.begin(), Log.end(), '~')), 15 * kBodyCap);
  EXPECT_LT(Log.size(), 16 * (kBodyCap + 4096));
  std::size_t Notes = 0;
  for (const std::string& Line : Lines(Log))
    Notes += Line == Note((std::uint64_t{1} << 20) - kBodyCap);
  EXPECT_EQ(Notes, 15u);
}

// --- rotation ----------------------------------------------------------------------------------

struct PlaceCase {
  const char* Name;
  std::string Log;      // the name the traffic log is given (relative to the working folder)
  std::string Rotated;  // where its previous generation goes
};
void PrintTo(const PlaceCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class RotationTest : public LoopbackLog, public testing::WithParamInterface<PlaceCase> {};

// A log that has reached 16 MiB is moved aside, whole, before the next record, and the request
// goes into a new one.
TEST_P(RotationTest, AFullLogIsMovedAsideBeforeTheNextRecord) {
  const PlaceCase& C = GetParam();
  fs::create_directories(fs::path(C.Log).parent_path().empty() ? "."
                                                               : fs::path(C.Log).parent_path());
  const std::uint64_t Old = kRotateAt;
  {
    // A log of a long history, made readable by others by an earlier version.
    std::ofstream(C.Log, std::ios::binary) << "first line of the old log\r\n";
    fs::resize_file(C.Log, Old);
    ::chmod(C.Log.c_str(), 0644);
  }
  Fake.Queue("/r", Answer::Json("{}"));
  TTrafficLog Log(C.Log);
  ASSERT_TRUE(Log.Activate());
  THttpClient H(Ssl, &Log);
  std::string Response;
  H.Post("https://" + Fake.Host() + "/r", "a=1", Response);
  Log.Deactivate();

  ASSERT_TRUE(fs::exists(C.Rotated));
  EXPECT_EQ(fs::file_size(C.Rotated), Old);
  EXPECT_EQ(Prefix(C.Rotated, 27), "first line of the old log\r\n");
  EXPECT_EQ(Mode(C.Rotated), 0600u);
  EXPECT_EQ(Mode(C.Log), 0600u);
  const std::string New = Dir.Read(C.Log);
  EXPECT_EQ(New.rfind("Stat Connected.\r\n", 0), 0u) << New.substr(0, 200);
  EXPECT_LT(New.size(), 4096u);
  EXPECT_EQ(test::OpenConnections(New), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Places, RotationTest,
    testing::Values(PlaceCase{"WorkingFolder", "HttpLog.txt", "HttpLog.1.txt"},
                    PlaceCase{"LogFolder", "logs/HttpLog.txt", "logs/HttpLog.1.txt"},
                    PlaceCase{"NameWithoutExtension", "logs.d/traffic", "logs.d/traffic.1"}),
    [](const testing::TestParamInfo<PlaceCase>& I) { return std::string(I.param.Name); });

// A full log that cannot be moved aside (a folder stands where its previous generation goes)
// is not written any more in this run, rather than growing past the bound.
TEST(Rotation, AFullLogThatCannotBeMovedAsideStopsTheLog) {
  ScopedWorkDir Dir;
  fs::create_directories("HttpLog.1.txt/inside");
  { std::ofstream("HttpLog.txt", std::ios::binary) << "old\r\n"; }
  fs::resize_file("HttpLog.txt", kRotateAt);
  TTrafficLog Log("HttpLog.txt");
  ASSERT_TRUE(Log.Activate());
  Log.ConnectionOpened();
  Log.DataSent("POST / HTTP/1.0\r\n\r\n");
  Log.ConnectionClosed();
  EXPECT_FALSE(Log.Active());
  EXPECT_FALSE(Log.Activate()) << "a client made anew would open it again";
  Log.ConnectionOpened();
  Log.Deactivate();
  EXPECT_EQ(fs::file_size("HttpLog.txt"), kRotateAt);
  EXPECT_TRUE(fs::is_directory("HttpLog.1.txt/inside"));
}

// A log that cannot be opened or written tells its host, which tells the user: the requests go
// on unlogged, but not without a word. Another writer's lock is no failure (that one logs).
struct LogFailureCase {
  const char* Name;
  void (*Plant)();   // what stands in the way before the log opens
  bool DiskFull;     // writes past a few octets fail, as on a full disk
  std::string Told;  // the beginning of the first failure told; "" for none
};
void PrintTo(const LogFailureCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class LogFailureTest : public testing::TestWithParam<LogFailureCase> {};

TEST_P(LogFailureTest, TellsTheHostWhatWasNotWritten) {
  const LogFailureCase& C = GetParam();
  ScopedWorkDir Dir;
  C.Plant();
  TTrafficLog Log("HttpLog.txt");
  std::vector<std::string> Told;
  Log.OnFailure([&Told](const std::string& FileName, const std::string& Reason) {
    EXPECT_EQ(FileName, "HttpLog.txt");
    Told.push_back(Reason);
  });
  Log.Activate();
  rlimit Old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &Old), 0);
  if (C.DiskFull) {
    // A file-size limit makes the write fail (EFBIG) the way a full disk does (ENOSPC); the
    // signal it raises would end the process.
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit Small = Old;
    Small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &Small), 0);
  }
  Log.ConnectionOpened();
  Log.DataSent("POST /2/tweets HTTP/1.0\r\nContent-Length: 4000\r\n\r\n" + std::string(4000, 'x'));
  Log.ConnectionClosed();
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &Old), 0);
  Log.Deactivate();
  if (C.Told.empty()) {
    EXPECT_EQ(Told, std::vector<std::string>{});
  } else {
    ASSERT_FALSE(Told.empty());
    EXPECT_EQ(Told[0].substr(0, C.Told.size()), C.Told) << Told[0];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, LogFailureTest,
    testing::Values(LogFailureCase{"NothingInTheWay", [] {}, false, ""},
                    LogFailureCase{"AFolderInItsPlace", [] { fs::create_directory("HttpLog.txt"); },
                                   false, "Cannot open file \"HttpLog.txt\": Is a directory"},
                    LogFailureCase{"AFifoInItsPlace", [] { ::mkfifo("HttpLog.txt", 0600); }, false,
                                   "Cannot open file \"HttpLog.txt\": not a regular file"},
                    LogFailureCase{"DiskFull", [] {}, true, "Cannot write file \"HttpLog.txt\": "},
                    LogFailureCase{"FullAndCannotBeMovedAside",
                                   [] {
                                     fs::create_directories("HttpLog.1.txt/inside");
                                     {
                                       std::ofstream("HttpLog.txt", std::ios::binary) << "old\r\n";
                                     }
                                     fs::resize_file("HttpLog.txt", kRotateAt);
                                   },
                                   false, "Cannot move file \"HttpLog.txt\": "},
                    LogFailureCase{"HeldByAnotherWriter",
                                   [] {
                                     // Kept open for the test's life: the lock goes with the
                                     // descriptor.
                                     static int Held = -1;
                                     Held = ::open("HttpLog.txt", O_WRONLY | O_CREAT | O_CLOEXEC,
                                                   0600);
                                     ::flock(Held, LOCK_EX | LOCK_NB);
                                   },
                                   false, ""}),
    [](const auto& I) { return std::string(I.param.Name); });

// Records that fill the log rotate it again and again: the file never passes 16 MiB by more than
// one record, one previous generation is kept, and nothing else is made.
TEST(Rotation, KeepsOneGenerationAndNeverPassesTheBound) {
  ScopedWorkDir Dir;
  TTrafficLog Log("HttpLog.txt");
  ASSERT_TRUE(Log.Activate());
  const std::string Head = "HTTP/1.1 200 OK\r\nContent-Length: 60000\r\n\r\n";
  std::uint64_t Written = 0;
  std::string FirstOfPrevious;
  int Rotations = 0;
  for (int I = 0; I < 700; ++I) {
    Log.ConnectionOpened();
    Log.DataReceived(Head);
    Log.DataReceived(std::string(60000, static_cast<char>('a' + I % 26)));
    Log.ConnectionClosed();
    Written += 60000;
    ASSERT_LE(fs::file_size("HttpLog.txt"), kRotateAt + 70000) << "after request " << I;
    if (fs::exists("HttpLog.1.txt")) {
      const std::string First =
          Prefix("HttpLog.1.txt", 300) + std::to_string(fs::file_size("HttpLog.1.txt"));
      if (First != FirstOfPrevious) {
        ++Rotations;
        FirstOfPrevious = First;
      }
    }
  }
  Log.Deactivate();
  EXPECT_EQ(Rotations, 2);  // 700 records of about 60 KB fill 16 MiB twice
  EXPECT_EQ(Mode("HttpLog.1.txt"), 0600u);
  EXPECT_GE(fs::file_size("HttpLog.1.txt"), kRotateAt);
  EXPECT_LT(fs::file_size("HttpLog.1.txt"), kRotateAt + 70000);
  std::vector<std::string> Names;
  for (const auto& E : fs::directory_iterator(Dir.Path()))
    Names.push_back(E.path().filename().string());
  std::sort(Names.begin(), Names.end());
  EXPECT_EQ(Names, (std::vector<std::string>{"HttpLog.1.txt", "HttpLog.txt"}));
}

}  // namespace
}  // namespace quillot2
