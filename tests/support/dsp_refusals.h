// DSP back ends that refuse a call before it reaches the DSP.
#pragma once

#include <fastrpc/fastrpc_stand_in.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "support/report_cases.h"
#include "zolvic/types.h"

namespace zolvic {

struct DspRefusal {
  const char* what;
  std::function<int()> call;
  ExpectedReports reports;
};

// Each call fails with -1 after its reports, in order; nothing reaches the DSP and every buffer
// registered on the way is released.
inline void ExpectDspRefusals(const std::vector<DspRefusal>& cases) {
  const int registered = stand_in::RegisteredDspBuffers();
  for (const DspRefusal& c : cases) {
    const stand_in::DspCapture capture;
    const Reports reports;
    EXPECT_EQ(c.call(), ZOLVIC_ERR_UNKNOWN) << c.what;
    ExpectReported(reports, c.reports, c.what);
    EXPECT_TRUE(capture.Calls().empty()) << c.what;
    EXPECT_EQ(stand_in::RegisteredDspBuffers(), registered) << c.what;
  }
}

}  // namespace zolvic
