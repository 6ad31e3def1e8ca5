// What this build is, when it was made, and what time it is now.
#pragma once

namespace zolvic {

struct BuildTime {
  int year, month, day, hour, minute, second;
};

// From the compiler's texts, such as "Mar 14 2026" and "09:26:53".
BuildTime ParseBuildTime(const char* date, const char* time);

BuildTime GetBuildTime();

// Of version 1.`minor`.0 of a component, with the source revision and the build time.
void FormatVersion(const char* component, int minor, char (&text)[256]);
// The same with a build time that the caller has read.
void FormatVersion(const char* component, int minor, const BuildTime& built, char (&text)[256]);

// Empty until the library's first start has called SetBasicLibVersion.
const char* ZolvicGetBasicLibVersion();
void SetBasicLibVersion();

// The wall clock in milliseconds.
int ZolvicGetTime(double* ms);

}  // namespace zolvic
