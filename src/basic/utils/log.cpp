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
#include <mutex>

#include "basic/utils/status.h"

namespace zolvic {
namespace {

class TagFilter {
 public:
  bool Admits(const char* tag) {
    if (!tag || count_ == 0) return true;
    const std::lock_guard lock(mutex_);
    return count_ == 0 || Find(tag) < count_;
  }

  void Add(const char* tag, bool alone) {
    const std::lock_guard lock(mutex_);
    if (alone) count_ = 0;
    if (!tag || count_ == kCapacity || Find(tag) < count_) return;
    std::snprintf(names_[count_], sizeof names_[0], "%s", tag);
    ++count_;
  }

  void Remove(const char* tag) {
    const std::lock_guard lock(mutex_);
    if (const int index = Find(tag); index < count_) std::swap(names_[index], names_[--count_]);
  }

 private:
  static constexpr int kCapacity = 32;
  static constexpr int kNameLength = 63;

  int Find(const char* tag) const {
    int index = 0;
    while (index < count_ && std::strncmp(names_[index], tag, kNameLength) != 0) ++index;
    return index;
  }

  std::mutex mutex_;
  std::atomic<int> count_{0};  // Written under the mutex.
  char names_[kCapacity][kNameLength + 1] = {};
};

std::atomic<int> g_level{ZOLVIC_LOG_DEBUG};
std::atomic<int> g_mode{ZOLVIC_LOG_ANDROID};
TagFilter g_filter;

void LogOutputAndroid(int level, const char* tag, const char* line) {
  const int priority = level == ZOLVIC_LOG_ERROR  ? ANDROID_LOG_ERROR
                       : level == ZOLVIC_LOG_INFO ? ANDROID_LOG_INFO
                                                  : ANDROID_LOG_DEBUG;
  __android_log_print(priority, tag, "%s", line);
}

void LogOutputStdout(const char* line) { std::fputs(line, stdout); }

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
  if (level > g_level || !g_filter.Admits(tag)) return ZOLVIC_OK;
  const bool to_stdout = g_mode == ZOLVIC_LOG_STDOUT;

  char stamp[96] = "";
  if (to_stdout) PrintTimeAndThread(stamp, sizeof stamp);
  char line[1024];
  std::snprintf(line, sizeof line, "[%s] %s", tag ? tag : "(null)", stamp);
  const size_t used = std::strlen(line);
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line + used, sizeof line - used, format, arguments);
  va_end(arguments);

  if (to_stdout) {
    LogOutputStdout(line);
  } else {
    LogOutputAndroid(level, tag, line);
  }
  return ZOLVIC_OK;
}

int ZolvicInitLog() { return ZolvicSetLogMode(ZOLVIC_LOG_ANDROID); }

int ZolvicSetLogMode(int mode) {
  if (mode == ZOLVIC_LOG_STDOUT || mode == ZOLVIC_LOG_ANDROID) g_mode = mode;
  return ZOLVIC_OK;
}

int ZolvicSetLogLevel(int level) {
  g_level = std::clamp<int>(level, ZOLVIC_LOG_ERROR, ZOLVIC_LOG_DEBUG);
  return ZOLVIC_OK;
}

int ZolvicSetLogTag(const char* tag) {
  g_filter.Add(tag, /*alone=*/true);
  return ZOLVIC_OK;
}

int ZolvicAddLogTag(const char* tag) {
  if (!tag) return FailNull();
  g_filter.Add(tag, /*alone=*/false);
  return ZOLVIC_OK;
}

int ZolvicDelLogTag(const char* tag) {
  if (!tag) return FailNull();
  g_filter.Remove(tag);
  return ZOLVIC_OK;
}

}  // namespace zolvic
