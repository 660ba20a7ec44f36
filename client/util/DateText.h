// Local date-times and the date texts of "bearer_token_obtained_at".
#pragma once

#include <cstdint>
#include <string>

namespace quillot2 {

// A local wall-clock date-time as milliseconds since 1899-12-30 00:00:00.000 (local). Zero is that
// instant and means "never".
using TDateTime = std::int64_t;

// Milliseconds between 1899-12-30 and 1970-01-01.
constexpr std::int64_t kUnixEpochOffsetMs = 25569LL * 86400000LL;

// UTC milliseconds since 1970 of a local date-time, and back, by the zone rules of the machine
// (TZ), daylight saving time included.
std::int64_t LocalToUtcMs(TDateTime Local);
TDateTime UtcMsToLocal(std::int64_t UtcMs);
// Offset of local time from UTC in whole minutes at the given local date-time (east positive).
int LocalOffsetMinutes(TDateTime Local);

// The calendar fields of a date-time (proleptic Gregorian; Year may be 0 or negative far back).
struct TDateParts {
  int Year;
  unsigned Month, Day;
  int Hour, Minute, Second, Millisecond;
};
TDateParts DecodeDateTime(TDateTime Value);

// "yyyy-mm-ddThh:nn:ss.zzz" followed by "Z" or "+hh:nn" / "-hh:nn" for the offset at that date.
std::string DateTimeToText(TDateTime Value);
// Reads a date text (see DateTimeToText, with the reader's leniencies) into local time. Gives
// false for a text that does not have the form; Value is then unchanged.
bool TextToDateTime(const std::string& Text, TDateTime& Value);

}  // namespace quillot2
