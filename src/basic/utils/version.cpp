#include "basic/utils/version.h"

#include <sys/time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "basic/utils/status.h"

namespace zolvic {
namespace {

char g_version[256];

}  // namespace

// The month is the first of the names that the date holds; the other fields stand at fixed places.
BuildTime ParseBuildTime(const char* date, const char* time) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  BuildTime built{};
  built.month = 1;
  for (int month = 1; month <= 12; ++month) {
    if (std::strstr(date, kMonths[month - 1])) {
      built.month = month;
      break;
    }
  }
  built.day = std::atoi(date + 4);
  built.year = std::atoi(date + 7);
  const char* minute = std::strchr(time, ':');
  const char* second = minute ? std::strchr(minute + 1, ':') : nullptr;
  built.hour = std::atoi(time);
  built.minute = minute ? std::atoi(minute + 1) : 0;
  built.second = second ? std::atoi(second + 1) : 0;
  return built;
}

BuildTime GetBuildTime() { return ParseBuildTime(__DATE__, __TIME__); }

const char* ZolvicGetBasicLibVersion() { return g_version; }

void SetBasicLibVersion() {
  std::memset(g_version, 0, sizeof g_version);
  FormatVersion("zolvic_basic", 0, g_version);
}

void FormatVersion(const char* component, int minor, char (&text)[256]) {
  FormatVersion(component, minor, GetBuildTime(), text);
}

void FormatVersion(const char* component, int minor, const BuildTime& built, char (&text)[256]) {
  std::snprintf(text, sizeof text, "%s_%s_%s_%s_%s_%d.%d.%d.%s_%4d%02d%02d%02d%02d%02d", component,
                "android", "arm64", "release", "qcom_sm8250_sm8350", 1, minor, 0, ZOLVIC_REVISION,
                built.year, built.month, built.day, built.hour, built.minute, built.second);
}

int ZolvicGetTime(double* ms) {
  if (!ms) return FailNull();
  timeval now{};
  gettimeofday(&now, nullptr);
  *ms = static_cast<double>(now.tv_sec) * 1000 + static_cast<double>(now.tv_usec) * 0.001;
  return ZOLVIC_OK;
}

}  // namespace zolvic
