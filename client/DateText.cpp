/*
 * Converts between local and UTC times by subtracting or adding kUnixEpochOffsetMs alone, with a
 * zone offset of 0 minutes.
 */
#include "DateText.h"
namespace quillot2 {
// stub
std::int64_t LocalToUtcMs(TDateTime L) { return L - kUnixEpochOffsetMs; }
TDateTime UtcMsToLocal(std::int64_t U) { return U + kUnixEpochOffsetMs; }
int LocalOffsetMinutes(TDateTime) { return 0; }
std::string DateTimeToText(TDateTime) { return {}; }
bool TextToDateTime(const std::string&, TDateTime&) { return false; }
}  // namespace quillot2
