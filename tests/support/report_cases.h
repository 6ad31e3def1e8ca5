// The reports that one case of a failure table must make.
#pragma once

#include <gtest/gtest.h>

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

}  // namespace zolvic
