// The message of every error-log line (ErrorLogMessage), with the end of the rate limit that
// refused the request when the service named one; and the rate-limit headers it reads.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace quillot2 {

// The rate-limit headers of an answer: the 15-minute window's end, and the 24-hour caps of the
// user and of the application with what is left of each. Values as received (at most 64 octets
// each); empty when the answer had no such header.
struct TRateLimitHeaders {
  std::string WindowReset;                     // "x-rate-limit-reset", seconds since 1970
  std::string UserDayReset, UserDayRemaining;  // "x-user-limit-24hour-reset" / "-remaining"
  std::string AppDayReset, AppDayRemaining;    // "x-app-limit-24hour-reset" / "-remaining"

  // Keeps Value when Name (in lower case) is one of the headers above; gives whether it was.
  bool Take(const std::string& Name, const std::string& Value);
};

// The message of the error-log line of a request that failed with E: E's message; for an answer 429
// followed by "; rate limited until hh:nn:ss" (local time), or "yyyy-mm-dd hh:nn:ss" when that is
// not on the local day of NowUtcMs, and " (daily limit)" when a 24-hour cap is what ends last. The
// end is the latest of the window's reset and the resets of the 24-hour caps that are used up
// (their "-remaining" is 0); a reset that is no plausible time (not digits, or past the year 9999)
// counts as none. "; rate limited" when none is left.
std::string ErrorLogMessage(const std::exception& E, std::int64_t NowUtcMs);

}  // namespace quillot2
