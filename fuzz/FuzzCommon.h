// What the fuzz targets share: a fixed zone with daylight saving time, and a hard stop on a broken
// property.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace quillot2::fuzz {

// New York has changes of the clocks and an old mean time with seconds (-04:56:02), which is
// where date arithmetic goes wrong first.
inline void UseZoneWithDaylightSaving() {
  setenv("TZ", "America/New_York", 1);
  tzset();
}

[[noreturn]] inline void Broken(const char* What) {
  std::fprintf(stderr, "property broken: %s\n", What);
  std::abort();
}

}  // namespace quillot2::fuzz
