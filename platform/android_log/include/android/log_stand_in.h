// Lets a test read what is logged.
#pragma once

#include <string>
#include <vector>

namespace stand_in {

struct LogLine {
  int priority;
  std::string tag;
  std::string text;
};

// While one lives, lines are kept in it instead of going to standard error. Captures nest.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> Lines() const;
  std::string Text() const;

 private:
  std::vector<LogLine> lines_;
  std::vector<LogLine>* outer_;
};

}  // namespace stand_in
