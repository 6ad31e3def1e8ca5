#include "preview/pipeline/timing.h"

#include <cJSON.h>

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

// Key by key, a period that the aspect class's section lacks takes its default; an unknown class
// sets none of them.
TEST(TimingTest, ReaderTakesTheAspectClasssSectionKeyByKey) {
  const char* kFile = R"({"Struct_4_3": {"paramH": 7, "paramWS": 3, "paramD": 4, "paramL": 5},
                          "Struct_full": {"paramH": 0, "paramL": 3.9}})";
  const struct {
    const char* tc;  // Null for a file without the section.
    int32_t aspect;
    TimingPeriods periods;
  } cases[] = {
      {kFile, 0, {7, 3, 4, 5}},
      {kFile, 1, {29, 2, 2, 10}},
      {kFile, 2, {0, 2, 2, 3}},
      {nullptr, 0, {29, 2, 2, 10}},
      {kFile, 3, {-7, -7, -7, -7}},
      {kFile, -1, {-7, -7, -7, -7}},
      {"{\"Struct_16_9\": {}}", 1, {29, 2, 2, 10}},
  };
  for (const auto& c : cases) {
    const stand_in::LogCapture log;
    cJSON* tc = c.tc ? cJSON_Parse(c.tc) : nullptr;
    ASSERT_TRUE(tc || !c.tc);
    const auto engine = std::make_unique<stPreviewEngine>();
    engine->periods = {-7, -7, -7, -7};
    PreviewReadParamsFromJSON_TimingCtrl(tc, engine.get(), c.aspect);
    cJSON_Delete(tc);
    const TimingPeriods& read = engine->periods;
    EXPECT_EQ(std::vector<int32_t>(
                  {read.calibPeriod, read.stereoPeriod, read.refinePeriod, read.triggerGuard}),
              std::vector<int32_t>({c.periods.calibPeriod, c.periods.stereoPeriod,
                                    c.periods.refinePeriod, c.periods.triggerGuard}))
        << c.aspect;
    const bool unknown = c.aspect < 0 || c.aspect > 2;
    EXPECT_EQ(log.Text().find("[PreviewReadParamsFromJSON_TimingCtrl ") != std::string::npos,
              unknown)
        << log.Text();
    EXPECT_EQ(log.Text().find("bokeh frame error!\n") != std::string::npos, unknown);
  }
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
