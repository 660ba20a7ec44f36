// The message of a request refused for a rate limit names the end that applies: the latest of the
// 15-minute window and the 24-hour caps that are used up, never a time no calendar shows.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "FakeService.h"
#include "TestAccess.h"
#include "ZoneScope.h"
#include "http/HttpClient.h"
#include "http/RateLimit.h"

namespace quillot2::test {
namespace {

using namespace std::chrono;
using THeaders = std::vector<std::pair<std::string, std::string>>;

// 2026-12-17 10:00:00 UTC, the clock of every case (the zone is UTC).
const std::int64_t kNowS =
    duration_cast<seconds>((sys_days{year{2026} / 12 / 17} + hours{10}).time_since_epoch()).count();

struct LimitCase {
  const char* Name;
  THeaders Headers;
  std::string Tail;  // what follows the status line
};

void PrintTo(const LimitCase& C, std::ostream* Os) {
  *Os << C.Name;
}

std::string S(std::int64_t Seconds) {
  return std::to_string(Seconds);
}

const std::vector<LimitCase> kCases = {
    {"WindowToday", {{"x-rate-limit-reset", S(kNowS + 300)}}, "; rate limited until 10:05:00"},
    {"WindowTomorrow",
     {{"x-rate-limit-reset", S(kNowS + 86400)}},
     "; rate limited until 2026-12-18 10:00:00"},
    {"NoReset", {}, "; rate limited"},
    {"ResetNoNumber", {{"x-rate-limit-reset", "soon"}}, "; rate limited"},
    {"ResetNegative", {{"x-rate-limit-reset", "-5"}}, "; rate limited"},
    {"ResetFarBeyondAnyCalendar", {{"x-rate-limit-reset", "999999999999"}}, "; rate limited"},
    {"ResetInTheYear10000", {{"x-rate-limit-reset", "253402300800"}}, "; rate limited"},
    {"ResetTooLongForANumber", {{"x-rate-limit-reset", std::string(40, '9')}}, "; rate limited"},
    {"ResetLateInTheYear9999",
     {{"x-rate-limit-reset", "253402128000"}},
     "; rate limited until 9999-12-30 00:00:00"},
    {"UserDayCapSpent",
     {{"x-rate-limit-reset", S(kNowS + 300)},
      {"x-user-limit-24hour-limit", "17"},
      {"x-user-limit-24hour-remaining", "0"},
      {"x-user-limit-24hour-reset", S(kNowS + 86400 + 3840)}},
     "; rate limited until 2026-12-18 11:04:00 (daily limit)"},
    {"AppDayCapSpentToday",
     {{"x-rate-limit-reset", S(kNowS + 300)},
      {"x-app-limit-24hour-remaining", "0"},
      {"x-app-limit-24hour-reset", S(kNowS + 3840)}},
     "; rate limited until 11:04:00 (daily limit)"},
    {"DayCapNotSpent",
     {{"x-rate-limit-reset", S(kNowS + 300)},
      {"x-user-limit-24hour-remaining", "12"},
      {"x-user-limit-24hour-reset", S(kNowS + 86400)}},
     "; rate limited until 10:05:00"},
    {"LaterOfTwoSpentCaps",
     {{"x-user-limit-24hour-remaining", "0"},
      {"x-user-limit-24hour-reset", S(kNowS + 7200)},
      {"x-app-limit-24hour-remaining", "0"},
      {"x-app-limit-24hour-reset", S(kNowS + 2 * 86400)}},
     "; rate limited until 2026-12-19 10:00:00 (daily limit)"},
    {"WindowOutlastsASpentCap",
     {{"x-rate-limit-reset", S(kNowS + 900)},
      {"x-user-limit-24hour-remaining", "0"},
      {"x-user-limit-24hour-reset", S(kNowS + 60)}},
     "; rate limited until 10:15:00"},
    {"AbsurdWindowButASpentCap",
     {{"x-rate-limit-reset", "999999999999"},
      {"x-user-limit-24hour-remaining", "0"},
      {"x-user-limit-24hour-reset", S(kNowS + 600)}},
     "; rate limited until 10:10:00 (daily limit)"},
    {"SpentCapWithAnAbsurdReset",
     {{"x-rate-limit-reset", S(kNowS + 300)},
      {"x-user-limit-24hour-remaining", "0"},
      {"x-user-limit-24hour-reset", "-86400"}},
     "; rate limited until 10:05:00"},
};

class RateLimitMessage : public testing::TestWithParam<LimitCase> {
 protected:
  ZoneScope Zone{"UTC"};
};

TEST_P(RateLimitMessage, NamesTheEndThatApplies) {
  TRateLimitHeaders L;
  for (const auto& [Name, Value] : GetParam().Headers)
    L.Take(Name, Value);
  const EHttpError E("HTTP/1.1 429 Too Many Requests", 429, L);
  EXPECT_EQ(ErrorLogMessage(E, kNowS * 1000), "HTTP/1.1 429 Too Many Requests" + GetParam().Tail);
}

INSTANTIATE_TEST_SUITE_P(Cases, RateLimitMessage, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<LimitCase>& I) {
                           return std::string(I.param.Name);
                         });

TEST(RateLimitMessageOtherStatus, IsTheStatusLineAlone) {
  TRateLimitHeaders L;
  L.Take("x-rate-limit-reset", S(kNowS + 300));
  EXPECT_EQ(ErrorLogMessage(EHttpError("HTTP/1.1 403 Forbidden", 403, L), kNowS * 1000),
            "HTTP/1.1 403 Forbidden");
}

// The same through a tweet the loopback fake refuses: the HTTP client hands the headers on.
class RateLimitedTweet : public testing::TestWithParam<LimitCase> {
 protected:
  ZoneScope Zone{"UTC"};
  ScopedWorkDir Dir;
  FakeService Fake;
};

TEST_P(RateLimitedTweet, TheErrorLineNamesTheEndThatApplies) {
  Answer A = Answer::Json(R"({"title":"Too Many Requests","status":429})", 429);
  A.Headers = GetParam().Headers;
  Fake.Queue("/2/tweets", A);
  TQuillot2 C;
  C.ApiHost = Fake.Host();
  C.CaFile = TestPki::Get().CaFile;
  C.ClockUtcMs = [] { return kNowS * 1000; };
  TQuillot2TestAccess::ResetHttp(C);
  C.v2_BearerToken = "bearer";
  EXPECT_EQ(TQuillot2TestAccess::DoPostTweet_v2(C, "tweet", ""), "");
  const std::string Expected =
      "TQuillot2.DoPostTweet_v2: HTTP/1.1 429 Too Many Requests" + GetParam().Tail;
  EXPECT_EQ(C.LastError(), Expected);
  const std::string Log = Dir.Read("HttpError.log");
  ASSERT_NE(Log.find(" - "), std::string::npos) << Log;
  EXPECT_EQ(Log.substr(Log.find(" - ") + 3), Expected + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, RateLimitedTweet,
                         testing::Values(kCases[3], kCases[5], kCases[9], kCases[14]),
                         [](const testing::TestParamInfo<LimitCase>& I) {
                           return std::string(I.param.Name);
                         });

}  // namespace
}  // namespace quillot2::test
