// The message of an error-log line, with the end of a rate limit when the service gave one.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace quillot2 {

// E's message; for an answer 429 followed by "; rate limited until hh:nn:ss" (local time of its
// "x-rate-limit-reset", seconds since 1970; "yyyy-mm-dd hh:nn:ss" when that is not on the local
// day of NowUtcMs), or "; rate limited" when the answer named no valid reset time.
std::string FailureMessage(const std::exception& E, std::int64_t NowUtcMs);

}  // namespace quillot2
