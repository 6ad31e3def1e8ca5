// The process-wide log. Any thread may print, and change the settings.
#pragma once

namespace zolvic {

enum ZolvicLogLevel : int { ZOLVIC_LOG_ERROR = 1, ZOLVIC_LOG_INFO, ZOLVIC_LOG_DEBUG };
enum ZolvicLogMode : int { ZOLVIC_LOG_STDOUT = 1, ZOLVIC_LOG_ANDROID };

inline constexpr char kBasicTag[] = "zolvic_basic";

// Prints "[tag] " and the text, cut to 1023 characters, unless the level or the filter drops it.
int ZolvicLogPrint(const char* tag, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Selects the Android log.
int ZolvicInitLog();
int ZolvicSetLogMode(int mode);
int ZolvicSetLogLevel(int level);

// An empty filter admits every tag. It holds up to 32 tags, of which 63 characters count.
int ZolvicSetLogTag(const char* tag);
int ZolvicAddLogTag(const char* tag);
int ZolvicDelLogTag(const char* tag);

}  // namespace zolvic

#define LOG_ERROR(tag, ...) ::zolvic::ZolvicLogPrint(tag, ::zolvic::ZOLVIC_LOG_ERROR, __VA_ARGS__)
#define LOG_INFO(tag, ...) ::zolvic::ZolvicLogPrint(tag, ::zolvic::ZOLVIC_LOG_INFO, __VA_ARGS__)
#define LOG_DEBUG(tag, ...) ::zolvic::ZolvicLogPrint(tag, ::zolvic::ZOLVIC_LOG_DEBUG, __VA_ARGS__)

// An error line that begins with "[function line] ".
#define LOG_ERROR_HERE(tag, format, ...) \
  LOG_ERROR(tag, "[%s %d] " format, __func__, __LINE__, ##__VA_ARGS__)

// The same as an expression that yields `status`: return LOG_FAIL(-1, kTag, "read fail\n");
#define LOG_FAIL(status, tag, ...) (LOG_ERROR_HERE(tag, __VA_ARGS__), (status))

// The stages' form, whose format takes the line and the file:
// return STAGE_FAIL(-1, kTag, "ZolvicCreateImg fail in line%d of %s.\n");
#define STAGE_FAIL(status, tag, format) LOG_FAIL(status, tag, format, __LINE__, __FILE__)
