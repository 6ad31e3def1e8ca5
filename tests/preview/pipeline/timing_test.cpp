#include "preview/pipeline/timing.h"

#include "host.h"

namespace zolvic {
namespace {

// One letter for each frame's job; `triggers` has a 1 where the host's trigger is high.
std::string Jobs(const TimingPeriods& periods, const std::string& triggers) {
  const stand_in::LogCapture log;
  uint8_t previous = 0;
  ZOLVIC_PreviewBokehTimingCtrl({1, 0, 0, 0}, previous, 0);  // A calibration frame.
  std::string jobs;
  for (const char trigger : triggers) {
    jobs += "-CS?R"[ZOLVIC_PreviewBokehTimingCtrl(periods, previous, trigger == '1')];
  }
  return jobs;
}

TEST(TimingTest, JobsFollowThePeriodsAndTheTriggersRisingEdge) {
  EXPECT_EQ(Jobs({7, 2, 2, 10}, ".........."), "SRSRSRCSRS");
  EXPECT_EQ(Jobs({0, 2, 3, 10}, ".........."), "SRS-S-SRS-");
  EXPECT_EQ(Jobs({0, 0, 0, 0}, "...."), "S---");
  EXPECT_EQ(Jobs({29, 2, 2, 3}, "..11.11111.1"), "SRSRSCSRSRSC");
  EXPECT_EQ(Jobs({29, 2, 2, 3}, "...1."), "SRSCS");
}

}  // namespace
}  // namespace zolvic
