// An answer just under the answer bound (a small gzip body that inflates to one octet less than
// 16 MiB) is taken in whole and right: the tweet's answer as response text, and its record in
// "Twitter.log". (What it costs in memory is a benchmark's: bench/answer_memory.cpp.)
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "FakeService.h"
#include "TestAccess.h"
#include "http/HttpClient.h"

namespace quillot2::test {
namespace {

struct LargeCase {
  const char* Name;
  char Fill;
  std::string Line;  // what each octet of the body becomes in the text
};
void PrintTo(const LargeCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class LargeAnswerTest : public testing::TestWithParam<LargeCase> {
 protected:
  ScopedWorkDir Dir;
  FakeService Fake;
};

TEST_P(LargeAnswerTest, IsTakenInWholeAndRight) {
  const LargeCase& C = GetParam();
  constexpr std::uint64_t kOctets = kMaxAnswerOctets - 1;
  Answer A = Answer::Json("", 201);
  A.Encoding = Answer::Gzip;
  A.GeneratedOctets = kOctets;
  A.GeneratedFill = C.Fill;
  Fake.Queue("/2/tweets", A);
  TQuillot2 Client;
  Client.ApiHost = Fake.Host();
  Client.CaFile = TestPki::Get().CaFile;
  TQuillot2TestAccess::ResetHttp(Client);
  Client.v2_BearerToken = "bearer";

  const std::string Result = TQuillot2TestAccess::DoPostTweet_v2(Client, "tweet", "");

  EXPECT_FALSE(Dir.Exists("HttpError.log")) << Dir.Read("HttpError.log");
  std::string Expected;
  for (std::uint64_t I = 0; I < kOctets; ++I)
    Expected += C.Line;
  if (C.Line.back() != '\n')
    Expected += "\r\n";
  ASSERT_EQ(Result.size(), Expected.size());
  ASSERT_TRUE(Result == Expected);
  const std::string Record = Dir.Read("Twitter.log");
  ASSERT_EQ(Record.size(), 8 + Expected.size() + 2);
  EXPECT_TRUE(Record.compare(0, 8, "tweet - ") == 0 &&
              Record.compare(8, Expected.size(), Expected) == 0 &&
              Record.compare(Record.size() - 2, 2, "\r\n") == 0);
  // The traffic log keeps 64 KiB of it.
  EXPECT_LT(Dir.Read("HttpLog.txt").size(), std::size_t{512} << 10);
}

INSTANTIATE_TEST_SUITE_P(Cases, LargeAnswerTest,
                         testing::Values(LargeCase{"Letters", 'x', "x"},
                                         LargeCase{"LineFeeds", '\n', "\r\n"},
                                         LargeCase{"Latin1Octets", '\xE9', "\xEF\xBF\xBD"}),
                         [](const testing::TestParamInfo<LargeCase>& I) {
                           return std::string(I.param.Name);
                         });

}  // namespace
}  // namespace quillot2::test
