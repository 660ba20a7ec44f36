#include "http/RateLimit.h"

#include <cstdio>
#include <optional>

#include "http/HttpClient.h"
#include "util/DateText.h"

namespace quillot2 {

namespace {

constexpr long kTooManyRequests = 429;
// 9999-12-31 23:59:59 UTC less a day, so that the local date is never past the year 9999.
constexpr std::int64_t kLastPlausibleSecond = 253402300799 - 86400;

// The whole number a header holds: digits only (at most 18, so it fits), blanks around allowed.
std::optional<std::int64_t> ReadNumber(const std::string& Text) {
  const std::size_t B = Text.find_first_not_of(" \t");
  if (B == std::string::npos)
    return std::nullopt;
  const std::size_t E = Text.find_last_not_of(" \t");
  if (E - B + 1 > 18)
    return std::nullopt;
  std::int64_t N = 0;
  for (std::size_t I = B; I <= E; ++I) {
    if (Text[I] < '0' || Text[I] > '9')
      return std::nullopt;
    N = N * 10 + (Text[I] - '0');
  }
  return N;
}

// A reset time (seconds since 1970) that a calendar can show; none for anything else.
std::optional<std::int64_t> ReadReset(const std::string& Text) {
  const std::optional<std::int64_t> S = ReadNumber(Text);
  if (!S || *S > kLastPlausibleSecond)
    return std::nullopt;
  return S;
}

// The reset of a 24-hour cap, when the cap is used up.
std::optional<std::int64_t> SpentDayReset(const std::string& Reset, const std::string& Remaining) {
  const std::optional<std::int64_t> Left = ReadNumber(Remaining);
  if (!Left || *Left != 0)
    return std::nullopt;
  return ReadReset(Reset);
}

}  // namespace

bool TRateLimitHeaders::Take(const std::string& Name, const std::string& Value) {
  std::string* Slot = nullptr;
  if (Name == "x-rate-limit-reset")
    Slot = &WindowReset;
  else if (Name == "x-user-limit-24hour-reset")
    Slot = &UserDayReset;
  else if (Name == "x-user-limit-24hour-remaining")
    Slot = &UserDayRemaining;
  else if (Name == "x-app-limit-24hour-reset")
    Slot = &AppDayReset;
  else if (Name == "x-app-limit-24hour-remaining")
    Slot = &AppDayRemaining;
  if (!Slot)
    return false;
  *Slot = Value.substr(0, 64);
  return true;
}

std::string ErrorLogMessage(const std::exception& E, std::int64_t NowUtcMs) {
  const auto* Http = dynamic_cast<const EHttpError*>(&E);
  if (!Http || Http->Status != kTooManyRequests)
    return E.what();
  const TRateLimitHeaders& L = Http->RateLimit;
  std::optional<std::int64_t> Until = ReadReset(L.WindowReset);
  bool Daily = false;
  // A spent daily cap outlasts the window (and wins a tie): the request waits for the later.
  for (const std::optional<std::int64_t> Day : {SpentDayReset(L.UserDayReset, L.UserDayRemaining),
                                                SpentDayReset(L.AppDayReset, L.AppDayRemaining)}) {
    if (Day && (!Until || *Day >= *Until)) {
      Until = Day;
      Daily = true;
    }
  }
  if (!Until)
    return std::string(E.what()) + "; rate limited";
  const TDateParts At = DecodeDateTime(UtcMsToLocal(*Until * 1000));
  const TDateParts Today = DecodeDateTime(UtcMsToLocal(NowUtcMs));
  char Text[48];
  if (At.Year == Today.Year && At.Month == Today.Month && At.Day == Today.Day)
    std::snprintf(Text, sizeof Text, "%02d:%02d:%02d", At.Hour, At.Minute, At.Second);
  else
    std::snprintf(Text, sizeof Text, "%04d-%02u-%02u %02d:%02d:%02d", At.Year, At.Month, At.Day,
                  At.Hour, At.Minute, At.Second);
  return std::string(E.what()) + "; rate limited until " + Text + (Daily ? " (daily limit)" : "");
}

}  // namespace quillot2
