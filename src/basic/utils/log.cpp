#include "basic/utils/log.h"

#include <android/log.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "basic/utils/status.h"

namespace zolvic {
namespace {

// Up to 32 tags; empty, it admits every tag. No lock is taken: the settings are changed while
// other threads print, and a print reads them as it finds them.
class TagFilter {
 public:
  bool Admits(const char* tag) const {
    if (!tag || count_ == 0) return true;
    return Find(tag) != nullptr;
  }

  void Add(const char* tag) {
    if (Find(tag) || count_ == kCapacity) return;
    for (Entry& entry : entries_) {
      if (entry.used) continue;
      std::snprintf(entry.name, sizeof entry.name, "%s", tag);
      entry.used = 1;
      ++count_;
      return;
    }
  }

  void Remove(const char* tag) {
    if (Entry* entry = Find(tag)) {
      entry->used = 0;
      --count_;
    }
  }

  void Clear() {
    for (Entry& entry : entries_) entry.used = 0;
    count_ = 0;
  }

 private:
  static constexpr int kCapacity = 32;

  struct Entry {
    std::atomic<uint32_t> used{0};
    char name[64] = {};
  };

  const Entry* Find(const char* tag) const {
    for (const Entry& entry : entries_) {
      if (entry.used && std::strcmp(entry.name, tag) == 0) return &entry;
    }
    return nullptr;
  }
  Entry* Find(const char* tag) {
    return const_cast<Entry*>(static_cast<const TagFilter*>(this)->Find(tag));
  }

  Entry entries_[kCapacity];
  std::atomic<int> count_{0};
};

int LogOutputAndroid(int level, const char* tag, const char* line) {
  const int priority = level == ZOLVIC_LOG_ERROR  ? ANDROID_LOG_ERROR
                       : level == ZOLVIC_LOG_INFO ? ANDROID_LOG_INFO
                                                  : ANDROID_LOG_DEBUG;
  __android_log_print(priority, tag, "%s", line);
  return ZOLVIC_OK;
}

int LogOutputStdout(int /*level*/, const char* /*tag*/, const char* line) {
  std::fputs(line, stdout);
  return ZOLVIC_OK;
}

using LogSink = int (*)(int level, const char* tag, const char* line);

std::atomic<int> g_level{ZOLVIC_LOG_DEBUG};
std::atomic<uint32_t> g_mode{0};  // None chosen yet.
std::atomic<LogSink> g_sink{nullptr};
TagFilter g_filter;

void PrintTimeAndThread(char* text, size_t size) {
  timeval now{};
  gettimeofday(&now, nullptr);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  std::snprintf(text, size, "[%02d-%02d %02d:%02d:%02d.%03d  %d] ", local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_usec / 1000),
                gettid());
}

}  // namespace

int ZolvicLogPrint(const char* tag, int level, const char* format, ...) {
  // Logging works before the library's start.
  if (g_mode == 0) ZolvicInitLog();
  if (level > g_level || !g_filter.Admits(tag)) return ZOLVIC_OK;
  const LogSink sink = g_sink;

  char line[1024] = {};
  std::snprintf(line, sizeof line, "[%s] ", tag ? tag : "(null)");
  size_t used = std::strlen(line);
  if (sink == LogOutputStdout) {
    PrintTimeAndThread(line + used, sizeof line - used);
    used += std::strlen(line + used);
  }
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line + used, sizeof line - used, format, arguments);
  va_end(arguments);
  return sink(level, tag, line);
}

int ZolvicInitLog() { return ZolvicSetLogMode(ZOLVIC_LOG_ANDROID); }

int ZolvicSetLogMode(int mode) {
  if (mode == ZOLVIC_LOG_STDOUT) {
    g_sink = LogOutputStdout;
  } else if (mode == ZOLVIC_LOG_ANDROID) {
    g_sink = LogOutputAndroid;
  } else {
    return ZOLVIC_OK;
  }
  g_mode = static_cast<uint32_t>(mode);
  return ZOLVIC_OK;
}

int ZolvicSetLogLevel(int level) {
  g_level = std::clamp<int>(level, ZOLVIC_LOG_ERROR, ZOLVIC_LOG_DEBUG);
  return ZOLVIC_OK;
}

int ZolvicSetLogTag(const char* tag) {
  g_filter.Clear();
  if (tag) g_filter.Add(tag);
  return ZOLVIC_OK;
}

int ZolvicAddLogTag(const char* tag) {
  if (!tag) return FailNull();
  g_filter.Add(tag);
  return ZOLVIC_OK;
}

int ZolvicDelLogTag(const char* tag) {
  if (!tag) return FailNull();
  g_filter.Remove(tag);
  return ZOLVIC_OK;
}

}  // namespace zolvic
