// Test helpers for local date-times: a scoped switch of the process's time zone, and the
// TDateTime of a local date computed independently of the code under test.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

#include "util/DateText.h"

namespace quillot2 {

// Switches the process to the zone Name for one scope and restores the previous one.
class ZoneScope {
 public:
  explicit ZoneScope(const std::string& Name) {
    const char* Old = std::getenv("TZ");
    HadOld = Old != nullptr;
    if (HadOld)
      Saved = Old;
    struct stat St;
    if (Name != "UTC") {
      EXPECT_EQ(stat(("/usr/share/zoneinfo/" + Name).c_str(), &St), 0)
          << "zone data missing for " << Name << " (package tzdata)";
    }
    setenv("TZ", Name.c_str(), 1);
    tzset();
  }
  ~ZoneScope() {
    if (HadOld)
      setenv("TZ", Saved.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  ZoneScope(const ZoneScope&) = delete;
  ZoneScope& operator=(const ZoneScope&) = delete;

 private:
  bool HadOld = false;
  std::string Saved;
};

// The TDateTime of a local wall-clock date and time, from the standard calendar.
inline TDateTime Local(int Y, unsigned Mo, unsigned D, int H = 0, int Mi = 0, int S = 0,
                       int Ms = 0) {
  using namespace std::chrono;
  const auto Days = sys_days{year{Y} / month{Mo} / day{D}} - sys_days{year{1899} / 12 / 30};
  return Days.count() * 86400000LL + H * 3600000LL + Mi * 60000LL + S * 1000LL + Ms;
}

}  // namespace quillot2
