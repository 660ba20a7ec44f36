/*
 * Builds the text for a failed request: any exception gives its own message, and an HTTP 429
 * answer also gets the local time its limit ends, if the header text parses.
 */
#include "RateLimit.h"

#include <cstdio>

#include "DateText.h"
#include "HttpClient.h"

namespace quillot2 {

namespace {

constexpr long kTooManyRequests = 429;

// Seconds since 1970 from the header's text: digits only, at most 12 of them (beyond the year
// 33000), blanks around allowed. False for anything else.
bool ReadResetSeconds(const std::string& Text, std::int64_t& Seconds) {
  const std::size_t B = Text.find_first_not_of(" \t");
  if (B == std::string::npos)
    return false;
  const std::size_t E = Text.find_last_not_of(" \t");
  // Twelve digits keep the sum, and the caller's later multiplication by 1000, below 10^15, well
  // inside 64 bits.
  if (E - B + 1 > 12)
    return false;
  Seconds = 0;
  for (std::size_t I = B; I <= E; ++I) {
    if (Text[I] < '0' || Text[I] > '9')
      return false;
    Seconds = Seconds * 10 + (Text[I] - '0');
  }
  return true;
}

}  // namespace

std::string FailureMessage(const std::exception& E, std::int64_t NowUtcMs) {
  // The pointer form of the cast gives null for other exception types instead of throwing.
  const auto* Http = dynamic_cast<const EHttpError*>(&E);
  if (!Http || Http->Status != kTooManyRequests)
    return E.what();
  std::int64_t Seconds = 0;
  if (!ReadResetSeconds(Http->RateLimitReset, Seconds))
    return std::string(E.what()) + "; rate limited";
  const TDateParts Until = DecodeDateTime(UtcMsToLocal(Seconds * 1000));
  const TDateParts Today = DecodeDateTime(UtcMsToLocal(NowUtcMs));
  char Text[48];
  // Both dates are local, so a reset at 00:10 seen at 23:55 gets its date written out.
  if (Until.Year == Today.Year && Until.Month == Today.Month && Until.Day == Today.Day)
    std::snprintf(Text, sizeof Text, "%02d:%02d:%02d", Until.Hour, Until.Minute, Until.Second);
  else
    std::snprintf(Text, sizeof Text, "%04d-%02u-%02u %02d:%02d:%02d", Until.Year, Until.Month,
                  Until.Day, Until.Hour, Until.Minute, Until.Second);
  return std::string(E.what()) + "; rate limited until " + Text;
}

}  // namespace quillot2
