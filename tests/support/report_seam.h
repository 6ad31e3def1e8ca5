// Sees every failure report. The test binaries link with ZolvicSetError wrapped, so each call
// passes through here on its way to the library's own reporter.
#pragma once

#include <string>
#include <vector>

namespace zolvic {

struct Report {
  int code;
  int line;
  std::string func;
  std::string info;
  int reset;
};

// Captures the reports of every thread while it lives. Captures may nest; each sees all.
class Reports {
 public:
  Reports();
  // A copy of those of `from` that `keep` keeps, which captures nothing more.
  Reports(const Reports& from, bool (*keep)(const Report&));
  ~Reports();
  Reports(const Reports&) = delete;
  Reports& operator=(const Reports&) = delete;

  std::vector<Report> All() const;
  // Whether some report carries exactly this status, function name and text.
  bool Has(int code, const std::string& func, const std::string& info) const;
  // One line a report, for a failure message.
  std::string Describe() const;
  void Clear();

 private:
  friend void Record(const Report& report);
  std::vector<Report> reports_;
};

}  // namespace zolvic
