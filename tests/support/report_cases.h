// The reports that one case of a failure table must make.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "support/report_seam.h"

namespace zolvic {

// Status, function name and text of each.
using ExpectedReports = std::vector<std::tuple<int, const char*, const char*>>;

// Expects every one of `expected` among what `reports` captured.
inline void ExpectReported(const Reports& reports, const ExpectedReports& expected,
                           const std::string& what = "") {
  for (const auto& [code, func, info] : expected) {
    EXPECT_TRUE(reports.Has(code, func, info))
        << what << (what.empty() ? "" : "\n") << code << " " << func << ": " << info << "\n"
        << reports.Describe();
  }
}

// One row of a failure table: a call, the status it returns and the report it makes.
struct ReportCase {
  const char* what;
  std::function<int()> call;
  int status;
  const char* func;
  const char* info;
  int code = 0;  // Of the report, where it differs from the status.
};

// Runs each case and expects its status and its report; `after` then runs, to check or reset
// what the case may have touched.
template <typename Cases>
void ExpectReports(const Cases& cases, const std::function<void(const ReportCase&)>& after = {}) {
  for (const ReportCase& c : cases) {
    Reports reports;
    EXPECT_EQ(c.call(), c.status) << c.what;
    EXPECT_TRUE(reports.Has(c.code ? c.code : c.status, c.func, c.info)) << c.what << "\n"
                                                                         << reports.Describe();
    if (after) after(c);
  }
}

// A row whose call makes several reports. Of each, code, func and info count; a code of kAnyCode
// matches whatever the report's is.
inline constexpr int kAnyCode = 1;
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
    for (const Report& r : c.reports) {
      bool found = false;
      for (const Report& got : reports.All()) {
        found |=
            (r.code == kAnyCode || got.code == r.code) && got.func == r.func && got.info == r.info;
      }
      EXPECT_TRUE(found) << c.what << "\n"
                         << r.code << " " << r.func << ": " << r.info << "\n"
                         << reports.Describe();
    }
  }
}

}  // namespace zolvic
