// Local date-times and the date texts of "bearer_token_obtained_at", under several zones.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

#include "ZoneScope.h"
#include "util/DateText.h"

namespace quillot2 {
namespace {

// --- Writing ---------------------------------------------------------------------------------

struct WriteCase {
  // Becomes the last part of the test's name, so it must be unique within its table and hold only
  // letters, digits and underscores.
  const char* Name;
  const char* Zone;
  // Milliseconds of local wall-clock time counted from 1899-12-30, so 0 is midnight of that day in
  // whichever zone the case names.
  TDateTime Value;
  const char* Text;
};

class DateWriteTest : public ::testing::TestWithParam<WriteCase> {};

// Both directions run under one zone and must drop the same seconds. Paris shows it: midnight
// written with +00:09 is 23:51:00 UTC, and adding the full 00:09:21 on the way back would give
// 00:00:21 instead of the value.
TEST_P(DateWriteTest, WritesTheLocalFieldsAndTheOffsetOfThatDateAndReadsBackUnchanged) {
  ZoneScope Zone(GetParam().Zone);
  EXPECT_EQ(DateTimeToText(GetParam().Value), GetParam().Text);
  // No case holds -1, so a reader that returned true without storing a result would fail the
  // comparison below.
  TDateTime Back = -1;
  ASSERT_TRUE(TextToDateTime(GetParam().Text, Back));
  EXPECT_EQ(Back, GetParam().Value) << GetParam().Text;
}

// The Local values are built before a test body sets its zone, which works because they are bare
// wall-clock counts: UtcShape and TokyoShape share one value and differ only in the offset
// written. The two rows around the March change are one millisecond apart as instants,
// 06:59:59.999 and 07:00:00.000 UTC.
INSTANTIATE_TEST_SUITE_P(
    Zones, DateWriteTest,
    ::testing::Values(
        WriteCase{"UtcShape", "UTC", Local(2024, 5, 1, 21, 7, 33, 250), "2024-05-01T21:07:33.250Z"},
        WriteCase{"TokyoShape", "Asia/Tokyo", Local(2024, 5, 1, 21, 7, 33, 250),
                  "2024-05-01T21:07:33.250+09:00"},
        WriteCase{"UtcZero", "UTC", 0, "1899-12-30T00:00:00.000Z"},
        WriteCase{"TokyoZero", "Asia/Tokyo", 0, "1899-12-30T00:00:00.000+09:00"},
        WriteCase{"NewYorkZero", "America/New_York", 0, "1899-12-30T00:00:00.000-05:00"},
        // Paris kept its mean time, +00:09:21, then: the seconds are dropped.
        WriteCase{"ParisZeroWholeMinutes", "Europe/Paris", 0, "1899-12-30T00:00:00.000+00:09"},
        // New York's mean time, -04:56:02, before 1883.
        WriteCase{"NewYorkLmt", "America/New_York", Local(1850, 6, 1, 12, 0, 0, 1),
                  "1850-06-01T12:00:00.001-04:56"},
        WriteCase{"NewYorkWinter", "America/New_York", Local(2024, 1, 15, 8, 30),
                  "2024-01-15T08:30:00.000-05:00"},
        WriteCase{"NewYorkSummer", "America/New_York", Local(2024, 7, 15, 8, 30),
                  "2024-07-15T08:30:00.000-04:00"},
        WriteCase{"NewYorkLastStandardMs", "America/New_York", Local(2024, 3, 10, 1, 59, 59, 999),
                  "2024-03-10T01:59:59.999-05:00"},
        WriteCase{"NewYorkFirstDaylightMs", "America/New_York", Local(2024, 3, 10, 3, 0, 0, 0),
                  "2024-03-10T03:00:00.000-04:00"},
        // 01:30 happens twice when the clocks go back: the earlier (daylight) one is meant.
        WriteCase{"NewYorkRepeatedHour", "America/New_York", Local(2024, 11, 3, 1, 30),
                  "2024-11-03T01:30:00.000-04:00"},
        WriteCase{"NewYorkAfterFallBack", "America/New_York", Local(2024, 11, 3, 2, 0),
                  "2024-11-03T02:00:00.000-05:00"},
        WriteCase{"NewYorkPre1970Summer", "America/New_York", Local(1969, 7, 20, 22, 56, 15),
                  "1969-07-20T22:56:15.000-04:00"},
        WriteCase{"TokyoFirstDay", "Asia/Tokyo", Local(1, 1, 1), "0001-01-01T00:00:00.000+09:18"},
        WriteCase{"UtcLastDay", "UTC", Local(9999, 12, 31, 23, 59, 59, 999),
                  "9999-12-31T23:59:59.999Z"},
        WriteCase{"KolkataHalfHour", "Asia/Kolkata", Local(2024, 2, 29, 0, 0, 0, 5),
                  "2024-02-29T00:00:00.005+05:30"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(DateWrite, RoundTripsEveryQuarterHourAcrossBothNewYorkChanges) {
  ZoneScope Zone("America/New_York");
  // Noon on the day before each change, so the 24 hours that follow take in 02:00 on the day the
  // clocks move.
  for (const TDateTime Start : {Local(2024, 3, 9, 12), Local(2024, 11, 2, 12)}) {
    // The extra 7 ms vary the millisecond field. On the spring day step 56 lands on 02:00:00.392,
    // inside the skipped hour: it is written with -05:00, which is 07:00:00.392 UTC, and reads
    // back as 03:00:00.392. Written with -04:00 it would come back an hour early instead.
    for (TDateTime Value = Start; Value < Start + 86400000LL; Value += 15 * 60000LL + 7) {
      const std::string Text = DateTimeToText(Value);
      TDateTime Back = 0;
      ASSERT_TRUE(TextToDateTime(Text, Back)) << Text;
      // 02:00 to 02:59 on the spring day does not exist; it reads back one hour later.
      if (Value >= Local(2024, 3, 10, 2) && Value < Local(2024, 3, 10, 3))
        EXPECT_EQ(Back, Value + 3600000LL) << Text;
      else
        EXPECT_EQ(Back, Value) << Text;
    }
  }
}

TEST(DateWrite, OutOfRangeValuesHaveNoTextAndConvertWithoutOverflow) {
  ZoneScope Zone("America/New_York");
  // One millisecond outside each end of the writable range, which is years 1 to 9999.
  EXPECT_EQ(DateTimeToText(Local(1, 1, 1) - 1), "");
  EXPECT_EQ(DateTimeToText(Local(10000, 1, 1)), "");
  for (TDateTime Value :
       {std::numeric_limits<TDateTime>::max(), std::numeric_limits<TDateTime>::min()}) {
    EXPECT_EQ(DateTimeToText(Value), "") << Value;
    // For these extremes the offset counts as 0. The exact sums below rely on it: New York's five
    // hours would put them 18000000 ms off.
    EXPECT_EQ(LocalOffsetMinutes(Value), 0);
  }
  // Saturated at the ends instead of overflowing.
  constexpr auto Max = std::numeric_limits<TDateTime>::max();
  constexpr auto Min = std::numeric_limits<TDateTime>::min();
  EXPECT_EQ(UtcMsToLocal(Max), Max);
  // Going from Unix milliseconds to local time adds kUnixEpochOffsetMs, the positive distance from
  // 1899-12-30 to 1970-01-01. From the lowest value that sum fits, so it is exact and only the
  // highest value is clamped. LocalToUtcMs subtracts, so there the ends change roles.
  EXPECT_EQ(UtcMsToLocal(Min), Min + kUnixEpochOffsetMs);
  EXPECT_EQ(LocalToUtcMs(Max), Max - kUnixEpochOffsetMs);
  EXPECT_EQ(LocalToUtcMs(Min), Min);
}

// --- Conversions -----------------------------------------------------------------------------

TEST(LocalTime, ConvertsByTheRulesOfTheZoneAtThatDate) {
  using namespace std::chrono;
  // Midnight UTC plus 43200000 ms, which is 12 hours. The expected instants come from std::chrono
  // and not from the functions under test.
  const std::int64_t NoonUtcJan =
      duration_cast<milliseconds>(sys_days{2024y / 1 / 15}.time_since_epoch()).count() + 43200000;
  const std::int64_t NoonUtcJul =
      duration_cast<milliseconds>(sys_days{2024y / 7 / 15}.time_since_epoch()).count() + 43200000;
  {
    // Each block destroys its ZoneScope before the next one is made. The same 12:00 UTC falls at
    // 07:00 in January and at 08:00 in July here.
    ZoneScope Zone("America/New_York");
    EXPECT_EQ(UtcMsToLocal(NoonUtcJan), Local(2024, 1, 15, 7));
    EXPECT_EQ(UtcMsToLocal(NoonUtcJul), Local(2024, 7, 15, 8));
    EXPECT_EQ(LocalToUtcMs(Local(2024, 1, 15, 7)), NoonUtcJan);
    EXPECT_EQ(LocalToUtcMs(Local(2024, 7, 15, 8)), NoonUtcJul);
    EXPECT_EQ(LocalOffsetMinutes(Local(2024, 1, 15)), -300);
    EXPECT_EQ(LocalOffsetMinutes(Local(2024, 7, 15)), -240);
  }
  {
    ZoneScope Zone("Asia/Tokyo");
    EXPECT_EQ(UtcMsToLocal(NoonUtcJan), Local(2024, 1, 15, 21));
    EXPECT_EQ(LocalToUtcMs(Local(2024, 7, 15, 21)), NoonUtcJul);
    EXPECT_EQ(LocalOffsetMinutes(0), 540);
  }
  {
    ZoneScope Zone("UTC");
    EXPECT_EQ(UtcMsToLocal(0), kUnixEpochOffsetMs);
    EXPECT_EQ(LocalToUtcMs(kUnixEpochOffsetMs), 0);
  }
}

// --- Reading ---------------------------------------------------------------------------------

struct ReadCase {
  const char* Name;
  const char* Zone;
  const char* Text;
  TDateTime Expected;
};

class DateReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(DateReadTest, ReadsTheTextIntoLocalTime) {
  ZoneScope Zone(GetParam().Zone);
  TDateTime Value = -1;
  ASSERT_TRUE(TextToDateTime(GetParam().Text, Value)) << GetParam().Text;
  EXPECT_EQ(Value, GetParam().Expected) << GetParam().Text << " gave " << DateTimeToText(Value);
}

// A text means the instant given by its own offset, shown in the zone in force. ForeignOffset:
// 21:07:33.250+09:00 is 12:07:33.250 UTC, and at -04:00 that is 08:07:33.250. Digits past the
// millisecond round it: .12345 gives 123, .1235 gives 124, and .9996 gives 1000, which carries
// through to the next year. Hour 24 and second 60 carry in the same way.
INSTANTIATE_TEST_SUITE_P(
    Leniencies, DateReadTest,
    ::testing::Values(
        ReadCase{"UtcToTokyo", "Asia/Tokyo", "2024-05-01T12:00:00.000Z", Local(2024, 5, 1, 21)},
        ReadCase{"NoZoneIsUtc", "Asia/Tokyo", "2024-05-01T12:00:00.000", Local(2024, 5, 1, 21)},
        ReadCase{"NoFraction", "UTC", "2024-05-01T12:00:00Z", Local(2024, 5, 1, 12)},
        ReadCase{"ShortFraction", "UTC", "2024-05-01T12:00:00.5Z",
                 Local(2024, 5, 1, 12, 0, 0, 500)},
        ReadCase{"LongFractionRounds", "UTC", "2024-05-01T12:00:00.12345Z",
                 Local(2024, 5, 1, 12, 0, 0, 123)},
        ReadCase{"LongFractionRoundsUp", "UTC", "2024-05-01T12:00:00.1235Z",
                 Local(2024, 5, 1, 12, 0, 0, 124)},
        ReadCase{"FractionRoundsIntoNextYear", "UTC", "2024-12-31T23:59:59.9996Z",
                 Local(2025, 1, 1)},
        ReadCase{"HoursOnlyOffset", "UTC", "2024-05-01T21:00:00+09", Local(2024, 5, 1, 12)},
        ReadCase{"NegativeOffset", "Asia/Tokyo", "2024-05-01T07:00:00.000-05:00",
                 Local(2024, 5, 1, 21)},
        ReadCase{"ForeignOffset", "America/New_York", "2024-05-01T21:07:33.250+09:00",
                 Local(2024, 5, 1, 8, 7, 33, 250)},
        ReadCase{"Hour24", "UTC", "2024-02-28T24:00:00Z", Local(2024, 2, 29)},
        ReadCase{"Second60", "UTC", "2024-06-30T23:59:60Z", Local(2024, 7, 1)},
        ReadCase{"DateOnlyIsUtcMidnight", "Asia/Tokyo", "2024-05-01", Local(2024, 5, 1, 9)},
        ReadCase{"LeapDay", "UTC", "2000-02-29T00:00:00Z", Local(2000, 2, 29)},
        // An instant in New York's repeated hour, given in standard time, reads to the local
        // wall clock, which writes back with the earlier (daylight) offset.
        ReadCase{"SecondOccurrenceOfRepeatedHour", "America/New_York",
                 "2024-11-03T01:30:00.000-05:00", Local(2024, 11, 3, 1, 30)},
        ReadCase{"JustBeforeSpringChangeInUtc", "America/New_York", "2024-03-10T06:59:59.999Z",
                 Local(2024, 3, 10, 1, 59, 59, 999)},
        ReadCase{"JustAfterSpringChangeInUtc", "America/New_York", "2024-03-10T07:00:00Z",
                 Local(2024, 3, 10, 3)},
        ReadCase{"FirstDayEastOfUtc", "Asia/Tokyo", "0001-01-01T00:00:00Z", Local(1, 1, 1, 9, 18)}),
    [](const auto& Info) { return std::string(Info.param.Name); });

class DateRejectTest : public ::testing::TestWithParam<const char*> {};

TEST_P(DateRejectTest, RefusesTextsWithoutTheFormAndLeavesTheValue) {
  ZoneScope Zone("America/New_York");
  // A refused text must leave the output alone, also when its fields parse and only the range
  // check in local time fails, so the result may be stored only after that check.
  TDateTime Value = 12345;
  EXPECT_FALSE(TextToDateTime(GetParam(), Value)) << GetParam();
  EXPECT_EQ(Value, 12345);
}

// Several entries sit just past a form accepted in the table above: hour 25 against 24, second 61
// against 60, +9 against +09. In New York 0001-01-01T00:00:00Z falls at 19:04 on the last day of
// year 0, and the 9999 text with -06:00 at 00:59:59.999 on the first day of year 10000.
INSTANTIATE_TEST_SUITE_P(
    Malformed, DateRejectTest,
    ::testing::Values("", "2024", "2024-5-01", "24-05-01", "2024/05/01", "2024-13-01", "2024-00-10",
                      "2024-02-30", "2023-02-29", "2024-05-00", "2024-05-01T",
                      "2024-05-01 12:00:00Z", "2024-05-01T12:00", "2024-05-01T12:00Z",
                      "2024-05-01T12:00:00.Z", "2024-05-01T25:00:00Z", "2024-05-01T12:60:00Z",
                      "2024-05-01T12:00:61Z", "2024-05-01T12:00:00+9", "2024-05-01T12:00:00+09:0",
                      "2024-05-01T12:00:00+0900", "2024-05-01T12:00:00+24:00",
                      "2024-05-01T12:00:00+09:60", "2024-05-01T12:00:00 Z",
                      "2024-05-01T12:00:00Zjunk", "2024-05-01T12:00:00.000+09:00x",
                      "0000-01-01T00:00:00Z", "10000-01-01T00:00:00Z", "-001-01-01", "+2024-05-01",
                      "\xEF\xBC\x92\xEF\xBC\x90\xEF\xBC\x92\xEF\xBC\x94-05-01",
                      "2024-05-01T12:00:00\xC2\xA0", "not a date", "2024-05-01T1a:00:00Z",
                      // Out of range once moved into New York time.
                      "0001-01-01T00:00:00Z", "9999-12-31T23:59:59.999-06:00"));

TEST(DateRead, SurvivesHugeAndHostileTexts) {
  ZoneScope Zone("UTC");
  TDateTime Value = 7;
  EXPECT_FALSE(TextToDateTime(std::string(1 << 20, '9'), Value));
  // A fraction of a million digits is read, and counts only to the millisecond.
  EXPECT_TRUE(TextToDateTime("2024-05-01T12:00:00." + std::string(1 << 20, '9') + "Z", Value));
  // The nines round up to 1000 ms, which carries into the next second.
  EXPECT_EQ(Value, Local(2024, 5, 1, 12, 0, 1));
  // The length 21 keeps the NUL inside the text. A reader that stopped at it would see 2024-05-01,
  // a valid date, and accept.
  EXPECT_FALSE(TextToDateTime(std::string("2024-05-01\0T12:00:00Z", 21), Value));
  EXPECT_FALSE(TextToDateTime("2024-05-01T12:00:00+99:99", Value));
}

}  // namespace
}  // namespace quillot2
