// The date reader on any text, and the writer on any date-time. A text that reads gives a value
// whose own text reads back to it; a value that has a text and is a wall-clock time that exists
// reads back from it unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzCommon.h"
#include "util/DateText.h"

using namespace quillot2;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseZoneWithDaylightSaving();
  return 0;
}

namespace {

void CheckValue(TDateTime Value) {
  const std::string Text = DateTimeToText(Value);
  (void)LocalOffsetMinutes(Value);
  if (Text.empty())
    return;
  TDateTime Back = 0;
  if (!TextToDateTime(Text, Back))
    fuzz::Broken("a written date text does not read");
  // Wall-clock times skipped when the clocks go forward read back an hour later.
  if (UtcMsToLocal(LocalToUtcMs(Value)) == Value && Back != Value)
    fuzz::Broken("a written date text reads back to another time");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string Text(reinterpret_cast<const char*>(Data), Size);
  TDateTime Value = 0;
  if (TextToDateTime(Text, Value)) {
    const std::string Again = DateTimeToText(Value);
    TDateTime Back = 0;
    if (Again.empty() || !TextToDateTime(Again, Back) || Back != Value)
      fuzz::Broken("a date read from a text does not survive writing and reading");
  }
  if (Size >= 8) {
    std::int64_t Raw;
    std::memcpy(&Raw, Data, sizeof Raw);
    CheckValue(Raw);
    // Most raw values lie outside the years 1 to 9999; fold them in as well.
    constexpr std::int64_t kFirst = -693593LL * 86400000LL;  // 0001-01-01
    constexpr std::int64_t kSpan = 3652059LL * 86400000LL;   // up to 9999-12-31
    const auto Folded = static_cast<std::int64_t>(static_cast<std::uint64_t>(Raw) %
                                                  static_cast<std::uint64_t>(kSpan));
    CheckValue(kFirst + Folded);
  }
  return 0;
}
