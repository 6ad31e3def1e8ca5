#include <android/log.h>
#include <android/log_stand_in.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

namespace stand_in {
namespace {

std::mutex g_mutex;
std::vector<LogLine>* g_captured = nullptr;

}  // namespace

LogCapture::LogCapture() {
  const std::lock_guard lock(g_mutex);
  outer_ = std::exchange(g_captured, &lines_);
}

LogCapture::~LogCapture() {
  const std::lock_guard lock(g_mutex);
  g_captured = outer_;
}

std::vector<LogLine> LogCapture::Lines() const {
  const std::lock_guard lock(g_mutex);
  return lines_;
}

std::string LogCapture::Text() const {
  std::string text;
  for (const LogLine& line : Lines()) text += line.text;
  return text;
}

}  // namespace stand_in

int __android_log_print(int priority, const char* tag, const char* format, ...) {
  char text[1024];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);

  const std::lock_guard lock(stand_in::g_mutex);
  if (stand_in::g_captured) {
    stand_in::g_captured->push_back({priority, tag ? tag : "", text});
    return 1;
  }
  const char letter = priority == ANDROID_LOG_ERROR  ? 'E'
                      : priority == ANDROID_LOG_INFO ? 'I'
                                                     : 'D';
  const size_t length = std::strlen(text);
  std::fprintf(stderr, "%c %s%s", letter, text, length && text[length - 1] == '\n' ? "" : "\n");
  return 1;
}
