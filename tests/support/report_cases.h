// The reports that a call must make: all of them, in order, and no other.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/report_seam.h"

namespace zolvic {

// Status, function name and text of each.
using ExpectedReports = std::vector<std::tuple<int, const char*, const char*>>;

// A code of kAnyCode matches whatever status a report carries; function and text always count.
inline constexpr int kAnyCode = 1;

// The source line of a log line "[func N] <head>N<tail>" that gives the same line twice, or -1
// when the log holds no such line.
inline int LoggedLine(const std::string& log, const std::string& func, const std::string& head,
                      const std::string& tail) {
  for (size_t at = log.find("[" + func + " "); at != std::string::npos;
       at = log.find("[" + func + " ", at + 1)) {
    char* end = nullptr;
    const long line = std::strtol(log.c_str() + at + func.size() + 2, &end, 10);
    const std::string middle = "] " + head;
    if (log.compare(end - log.c_str(), middle.size(), middle) != 0) continue;
    char* after = nullptr;
    const long again = std::strtol(end + middle.size(), &after, 10);
    if (again == line && log.compare(after - log.c_str(), tail.size(), tail) == 0) {
      return static_cast<int>(line);
    }
  }
  return -1;
}

// Expects `reports` to hold exactly `expected`, in order.
inline void ExpectReported(const Reports& reports, const ExpectedReports& expected,
                           const std::string& what = "") {
  const std::vector<Report> got = reports.All();
  bool same = got.size() == expected.size();
  for (size_t i = 0; same && i < got.size(); ++i) {
    const auto& [code, func, info] = expected[i];
    same = (code == kAnyCode || got[i].code == code) && got[i].func == func && got[i].info == info;
  }
  if (same) return;
  std::string wanted = "expected:\n";
  for (const auto& [code, func, info] : expected) {
    wanted += "  " + std::to_string(code) + " " + func + " \"" + info + "\"\n";
  }
  ADD_FAILURE() << what << (what.empty() ? "" : "\n") << wanted << reports.Describe();
}

// The same for a call on a worker pool, leaving out the reports of its workers pinning themselves
// to their cores as they start, which come at times of their own.
inline void ExpectReportedOnPool(const Reports& reports, const ExpectedReports& expected,
                                 const std::string& what = "") {
  Reports kept(reports, [](const Report& report) { return report.func != "ZolvicSetCpuAffinity"; });
  ExpectReported(kept, expected, what);
}

// One row of a failure table: a call, the status it returns and the reports it makes, the first
// given by func and info, any that follow it by `then`.
struct ReportCase {
  const char* what;
  std::function<int()> call;
  int status;
  const char* func;
  const char* info;
  int code = 0;  // Of the first report, where it differs from the status.
  ExpectedReports then = {};
};

// A refusal that the caller passes on: -5 with `info` under the refusing function's name, the
// reports `between`, then -1 with the caller's own text (a table dispatcher's: the row's name); the
// call returns -1.
inline ReportCase PassedOnRefusal(const char* what, std::function<int()> call, const char* refuser,
                                  const char* info, const char* caller, const char* text,
                                  ExpectedReports between = {}) {
  between.emplace_back(-1, caller, text);
  return {what, std::move(call), -1, refuser, info, -5, std::move(between)};
}

// Runs each case and expects its status and its reports; `after` then runs, to check or reset
// what the case may have touched.
template <typename Cases>
void ExpectReports(const Cases& cases, const std::function<void(const ReportCase&)>& after = {}) {
  for (const ReportCase& c : cases) {
    Reports reports;
    EXPECT_EQ(c.call(), c.status) << c.what;
    ExpectedReports expected = {{c.code ? c.code : c.status, c.func, c.info}};
    expected.insert(expected.end(), c.then.begin(), c.then.end());
    ExpectReported(reports, expected, c.what);
    if (after) after(c);
  }
}

// A row whose call returns `status` and makes `reports`, in order.
struct ReportListCase {
  const char* what;
  std::function<int()> call;
  int status;
  ExpectedReports reports;
};

// Runs the case and expects its status and its reports.
inline void ExpectReportList(const ReportListCase& c) {
  const Reports reports;
  EXPECT_EQ(c.call(), c.status) << c.what;
  ExpectReported(reports, c.reports, c.what);
}

// A row whose call makes several reports, given in order.
struct ReportsCase {
  const char* what;
  std::function<int()> call;
  int status;
  std::vector<Report> reports;
};

template <typename Cases>
void ExpectAllReports(const Cases& cases) {
  for (const ReportsCase& c : cases) {
    Reports reports;
    EXPECT_EQ(c.call(), c.status) << c.what;
    ExpectedReports expected;
    for (const Report& r : c.reports) expected.emplace_back(r.code, r.func.c_str(), r.info.c_str());
    ExpectReported(reports, expected, c.what);
  }
}

}  // namespace zolvic
