// The one call of the Android log that the library uses.
#pragma once

extern "C" {

enum android_LogPriority { ANDROID_LOG_DEBUG = 3, ANDROID_LOG_INFO = 4, ANDROID_LOG_ERROR = 6 };

// NOLINTNEXTLINE(bugprone-reserved-identifier)
int __android_log_print(int priority, const char* tag, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
}
