#include "preview/pipeline/timing.h"

#include "host.h"
#include "preview/pipeline/engine.h"

namespace zolvic {
namespace {

// One letter for each frame's job; `triggers` has a 1 where the host's trigger is high.
std::string Jobs(const TimingPeriods& periods, const std::string& triggers) {
  const stand_in::LogCapture log;
  uint8_t previous = 0;
  ScheduleNextJob({1, 0, 0, 0}, previous, 0);  // A calibration frame.
  std::string jobs;
  for (const char trigger : triggers) {
    jobs += "-CS?R"[ScheduleNextJob(periods, previous, trigger == '1')];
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

TEST(TimingTest, TheControllerSetsTheEnginesJobWordAndKeepsTheTrigger) {
  const auto engine = std::make_unique<stPreviewEngine>();
  engine->periods = {29, 2, 2, 0};
  RestartJobCycle();
  std::string jobs;
  for (const uint8_t trigger : {0, 0, 0, 1, 1, 0}) {
    engine->jobFlags = PREVIEW_JOB_REFINE;
    ZOLVIC_PreviewBokehTimingCtrl(engine.get(), &engine->prevTrigger, &trigger);
    EXPECT_EQ(engine->prevTrigger, trigger);
    // Exactly one job or none: a taken trigger leaves as a calibration frame alone.
    ASSERT_THAT(static_cast<uint32_t>(engine->jobFlags), testing::AnyOf(0U, 1U, 2U, 4U));
    jobs += "-CS?R"[engine->jobFlags];
  }
  EXPECT_EQ(jobs, "CSRCSR");
}

// The frame index is the process's: a new engine goes on from where the last one left it, and
// the look-ahead of Proc agrees with the job that it then gets.
TEST(TimingTest, ANewEngineContinuesTheCycle) {
  const stand_in::LogCapture log;
  const TimingPeriods periods = {29, 2, 2, 10};
  RestartJobCycle();
  uint8_t trigger = 0;
  JobCycle first;
  JobCycle second;
  std::string jobs;
  for (int i = 0; i < 3; ++i) jobs += "-CS?R"[ScheduleNextJob(periods, trigger, 0, &first)];
  EXPECT_EQ(PeekNextJob(periods, trigger, 0, second), PREVIEW_JOB_STEREO);
  for (int i = 0; i < 3; ++i) jobs += "-CS?R"[ScheduleNextJob(periods, trigger, 0, &second)];
  EXPECT_EQ(jobs, "CSRSRS");
}

// Engines that take turns must not split the frame index, and so the jobs, between them.
TEST(TimingTest, TwoEnginesFedInTurnBothBlur) {
  const WithoutGpu portable;
  for (const char* period : {"30", "0"}) {
    SCOPED_TRACE(period);
    const ParamEdits edits = {{"/StructTC/Struct_4_3/paramH", period}};
    Host hosts[2] = {Host(edits, 0, kSmallPreviewSize), Host(edits, 0, kSmallPreviewSize)};
    for (Host& host : hosts) ASSERT_EQ(host.Launch(), 0);
    bool blurred[2] = {};
    for (int frame = 0; frame < 40 && !(blurred[0] && blurred[1]); ++frame) {
      for (const int i : {0, 1}) {
        hosts[i].Send();
        hosts[i].Settle();
        blurred[i] = blurred[i] || hosts[i].WallDetail() < 0.6;
      }
    }
    EXPECT_TRUE(blurred[0]);
    EXPECT_TRUE(blurred[1]);
    for (Host& host : hosts) host.Destroy();  // Before either checks that the library stopped.
  }
}

}  // namespace
}  // namespace zolvic
