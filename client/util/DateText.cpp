// Local date-times and the date texts of "bearer_token_obtained_at".
//
// A TDateTime counts wall-clock milliseconds of the machine's zone. The zone's offset is taken in
// whole minutes everywhere (the seconds of old local mean times, e.g. +00:09:21 in Paris before
// 1911, are dropped toward zero): the date text can only carry whole minutes, and with one offset
// rule for both directions a text written here reads back to the same millisecond.
#include "util/DateText.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>

namespace quillot2 {

namespace {

constexpr std::int64_t kMsPerMinute = 60000;
constexpr std::int64_t kMsPerDay = 86400000;

// Day 0 of TDateTime, 1899-12-30 (proleptic Gregorian, as every date here).
constexpr std::chrono::sys_days kEpochDay{std::chrono::year{1899} / std::chrono::December / 30};
static_assert(-kEpochDay.time_since_epoch().count() * kMsPerDay == kUnixEpochOffsetMs);

// The day number of a date: days since day 0 of TDateTime.
constexpr std::int64_t DayNumber(std::chrono::year_month_day Date) {
  return (std::chrono::sys_days{Date} - kEpochDay).count();
}

// The date-times that have a date text: 0001-01-01T00:00:00.000 to 9999-12-31T23:59:59.999.
constexpr TDateTime kMinDateTime =
    DayNumber(std::chrono::year{1} / std::chrono::January / 1) * kMsPerDay;
constexpr TDateTime kMaxDateTime =
    DayNumber(std::chrono::year{10000} / std::chrono::January / 1) * kMsPerDay - 1;
// Offsets are looked up only a little beyond that range; elsewhere the offset counts as zero.
constexpr std::int64_t kLookupMargin = 2 * kMsPerDay;

bool InLookupRange(TDateTime Local) {
  return Local >= kMinDateTime - kLookupMargin && Local <= kMaxDateTime + kLookupMargin;
}

std::int64_t SaturatingAdd(std::int64_t A, std::int64_t B) {
  std::int64_t R;
  if (__builtin_add_overflow(A, B, &R))
    return B > 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
  return R;
}

// The zone's offset in whole minutes (east positive) at the UTC instant UtcMs.
int OffsetAtUtc(std::int64_t UtcMs) {
  const time_t Seconds = static_cast<time_t>(
      std::chrono::floor<std::chrono::seconds>(std::chrono::milliseconds(UtcMs)).count());
  std::tm Tm{};
  if (localtime_r(&Seconds, &Tm) == nullptr)
    return 0;
  return static_cast<int>(Tm.tm_gmtoff / 60);
}

// The UTC instant whose local time is Local, and the offset that applies there. A wall-clock time
// that happens twice (clocks set back) gives the earlier instant; one that never happens (clocks
// set forward) is read with the offset from before the change.
std::int64_t ResolveLocal(TDateTime Local, int& Offset) {
  const std::int64_t Naive = Local - kUnixEpochOffsetMs;  // the wall-clock fields taken as UTC
  int Candidates[6];
  int Count = 0;
  for (const std::int64_t Probe : {Naive - kMsPerDay, Naive, Naive + kMsPerDay}) {
    const int First = OffsetAtUtc(Probe);
    Candidates[Count++] = First;
    Candidates[Count++] = OffsetAtUtc(Naive - First * kMsPerMinute);
  }
  bool Found = false;
  for (int I = 0; I < Count; ++I) {
    const int C = Candidates[I];
    if (OffsetAtUtc(Naive - C * kMsPerMinute) != C)
      continue;
    if (!Found || C > Offset)
      Offset = C;
    Found = true;
  }
  if (!Found)
    Offset = OffsetAtUtc(Naive - kMsPerDay);
  return Naive - Offset * kMsPerMinute;
}

// Reads exactly Count decimal digits at Pos.
bool ReadDigits(const std::string& Text, std::size_t& Pos, int Count, int& Value) {
  if (Pos + static_cast<std::size_t>(Count) > Text.size())
    return false;
  Value = 0;
  for (int I = 0; I < Count; ++I) {
    const char C = Text[Pos + static_cast<std::size_t>(I)];
    if (C < '0' || C > '9')
      return false;
    Value = Value * 10 + (C - '0');
  }
  Pos += static_cast<std::size_t>(Count);
  return true;
}

bool ReadChar(const std::string& Text, std::size_t& Pos, char C) {
  if (Pos >= Text.size() || Text[Pos] != C)
    return false;
  ++Pos;
  return true;
}

}  // namespace

std::int64_t LocalToUtcMs(TDateTime Local) {
  if (!InLookupRange(Local))
    return SaturatingAdd(Local, -kUnixEpochOffsetMs);
  int Offset = 0;
  return ResolveLocal(Local, Offset);
}

TDateTime UtcMsToLocal(std::int64_t UtcMs) {
  const TDateTime Naive = SaturatingAdd(UtcMs, kUnixEpochOffsetMs);
  if (!InLookupRange(Naive))
    return Naive;
  return Naive + OffsetAtUtc(UtcMs) * kMsPerMinute;
}

int LocalOffsetMinutes(TDateTime Local) {
  if (!InLookupRange(Local))
    return 0;
  int Offset = 0;
  ResolveLocal(Local, Offset);
  return Offset;
}

TDateParts DecodeDateTime(TDateTime Value) {
  const std::chrono::milliseconds SinceDayZero(Value);
  const auto Day = std::chrono::floor<std::chrono::days>(SinceDayZero);
  const std::int64_t MsOfDay = (SinceDayZero - Day).count();
  const std::chrono::year_month_day Date{kEpochDay + Day};
  return {static_cast<int>(Date.year()),          static_cast<unsigned>(Date.month()),
          static_cast<unsigned>(Date.day()),      static_cast<int>(MsOfDay / 3600000),
          static_cast<int>(MsOfDay / 60000 % 60), static_cast<int>(MsOfDay / 1000 % 60),
          static_cast<int>(MsOfDay % 1000)};
}

std::string DateTimeToText(TDateTime Value) {
  if (Value < kMinDateTime || Value > kMaxDateTime)
    return {};
  const TDateParts P = DecodeDateTime(Value);
  const int Offset = LocalOffsetMinutes(Value);

  char Buffer[40];
  int Length = std::snprintf(Buffer, sizeof Buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%03d", P.Year,
                             P.Month, P.Day, P.Hour, P.Minute, P.Second, P.Millisecond);
  if (Length < 0)
    return {};
  std::string Text(Buffer, static_cast<std::size_t>(Length));
  if (Offset == 0) {
    Text += 'Z';
  } else {
    const int Abs = Offset < 0 ? -Offset : Offset;
    Length = std::snprintf(Buffer, sizeof Buffer, "%c%02d:%02d", Offset < 0 ? '-' : '+', Abs / 60,
                           Abs % 60);
    if (Length < 0)
      return {};
    Text.append(Buffer, static_cast<std::size_t>(Length));
  }
  return Text;
}

// Accepted: yyyy-mm-dd, optionally followed by "T" and hh:nn:ss, an optional fraction of one or
// more digits (rounded to milliseconds), and an optional zone: "Z", +hh:nn, -hh:nn, +hh or -hh.
// Hour 24 and second 60 are allowed and roll over, as does a fraction that rounds up to a whole
// second. No zone means UTC. The result is the local time of that instant.
bool TextToDateTime(const std::string& Text, TDateTime& Value) {
  std::size_t Pos = 0;
  int Year, Month, Day;
  if (!ReadDigits(Text, Pos, 4, Year) || !ReadChar(Text, Pos, '-') ||
      !ReadDigits(Text, Pos, 2, Month) || !ReadChar(Text, Pos, '-') ||
      !ReadDigits(Text, Pos, 2, Day))
    return false;
  const std::chrono::year_month_day Date{std::chrono::year{Year},
                                         std::chrono::month{static_cast<unsigned>(Month)},
                                         std::chrono::day{static_cast<unsigned>(Day)}};
  if (Year < 1 || !Date.ok())
    return false;

  std::int64_t TimeMs = 0;
  int OffsetMinutes = 0;
  if (Pos < Text.size()) {
    int Hour, Minute, Second;
    if (!ReadChar(Text, Pos, 'T') || !ReadDigits(Text, Pos, 2, Hour) || !ReadChar(Text, Pos, ':') ||
        !ReadDigits(Text, Pos, 2, Minute) || !ReadChar(Text, Pos, ':') ||
        !ReadDigits(Text, Pos, 2, Second))
      return false;
    if (Hour > 24 || Minute > 59 || Second > 60)
      return false;
    int Millis = 0;
    if (ReadChar(Text, Pos, '.')) {
      // Milliseconds from the first three digits, rounded half up by the fourth; the rest count
      // for nothing.
      int Digits = 0;
      for (; Pos < Text.size() && Text[Pos] >= '0' && Text[Pos] <= '9'; ++Pos, ++Digits) {
        const int D = Text[Pos] - '0';
        if (Digits < 3)
          Millis = Millis * 10 + D;
        else if (Digits == 3 && D >= 5)
          ++Millis;
      }
      if (Digits == 0)
        return false;
      for (int I = Digits; I < 3; ++I)
        Millis *= 10;
    }
    TimeMs = Hour * 3600000LL + Minute * 60000LL + Second * 1000LL + Millis;

    if (Pos < Text.size()) {
      const char Sign = Text[Pos];
      if (Sign == 'Z') {
        ++Pos;
      } else if (Sign == '+' || Sign == '-') {
        ++Pos;
        int OffsetHours, OffsetMins = 0;
        if (!ReadDigits(Text, Pos, 2, OffsetHours))
          return false;
        if (ReadChar(Text, Pos, ':') && !ReadDigits(Text, Pos, 2, OffsetMins))
          return false;
        if (OffsetHours > 23 || OffsetMins > 59)
          return false;
        OffsetMinutes = OffsetHours * 60 + OffsetMins;
        if (Sign == '-')
          OffsetMinutes = -OffsetMinutes;
      } else {
        return false;
      }
    }
    if (Pos != Text.size())
      return false;
  }

  const std::int64_t Fields = DayNumber(Date) * kMsPerDay + TimeMs;
  const std::int64_t UtcMs = Fields - OffsetMinutes * kMsPerMinute - kUnixEpochOffsetMs;
  // Outside the range of date texts the zone has no meaning; refuse rather than guess.
  const std::int64_t NaiveUtc = UtcMs + kUnixEpochOffsetMs;
  if (NaiveUtc < kMinDateTime - kLookupMargin || NaiveUtc > kMaxDateTime + kLookupMargin)
    return false;
  const TDateTime Local = UtcMsToLocal(UtcMs);
  if (Local < kMinDateTime || Local > kMaxDateTime)
    return false;
  Value = Local;
  return true;
}

}  // namespace quillot2
