#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "algos/bokeh/bokeh_test.h"
#include "algos/bokeh/core/target.h"
#include "algos/comm/algo_utils.h"
#include "support/report_cases.h"

namespace zolvic {
namespace {

using BokehHandleTest = EngineTest;

TEST_F(BokehHandleTest, RefusesBadStartsAndForeignHandles) {
  for (const ZolvicBokehInitParam param : {ZolvicBokehInitParam{1, 3, 0}, {32, 1, 0}}) {
    int status = 0;
    EXPECT_FALSE(ZolvicBokehInit(&param, &status));
    EXPECT_EQ(status, ZOLVIC_ERR_UNKNOWN);
  }
  // Nothing to tell the status to: nothing is made (the fixture sees any leak).
  const ZolvicBokehInitParam portable = {1, ZOLVIC_BOKEH_TARGET_NONE, 0};
  EXPECT_FALSE(ZolvicBokehInit(&portable, nullptr));
  ZolvicBokehHandle* none = nullptr;
  EXPECT_EQ(ZolvicBokehUnit(&none), ZOLVIC_OK);
  EXPECT_EQ(ZolvicBokehUnit(nullptr), ZOLVIC_OK);
  const BokehPtr bokeh = StartBokeh(ZOLVIC_BOKEH_TARGET_ARM, 0);
  // Five words, the version, the revision and the fourteen digits of the library's build time.
  uint32_t built[6];
  EXPECT_EQ(AlgoGetBuildTime(built), ZOLVIC_OK);
  char digits[32];
  std::snprintf(digits, sizeof digits, "_%4u%02u%02u%02u%02u%02u", built[0], built[1], built[2],
                built[3], built[4], built[5]);
  EXPECT_THAT(ZolvicBokehGetVer(bokeh.get()),
              testing::MatchesRegex("zolvic_bokeh_android_arm64_release_qcom_sm8250_sm8350_"
                                    "1\\.2\\.0\\.[0-9a-f]{7}_[0-9]{14}"));
  EXPECT_THAT(ZolvicBokehGetVer(bokeh.get()), testing::EndsWith(digits));
  ZolvicBokehHandle* foreign = bokeh.get();
  ZolvicScatterTable table;
  ++foreign->magic;
  EXPECT_EQ(ZolvicBokehGenScatterTable(foreign, &table), ZOLVIC_ERR_BAD_ARG);
  EXPECT_EQ(ZolvicBokehUnit(&foreign), ZOLVIC_ERR_BAD_ARG);
  --foreign->magic;
}

// The month is the first name of the twelve in the date text, else January.
TEST_F(BokehHandleTest, TheBuildTimeIsReadFromTheCompilersTexts) {
  const struct {
    const char *date, *time;
    std::vector<int> expected;
  } cases[] = {{"Dec 31 1999", "23:59:58", {1999, 12, 31, 23, 59, 58}},
               {"Xyz  7 2026", "09:05:00", {2026, 1, 7, 9, 5, 0}}};
  for (const auto& c : cases) {
    const BuildTime t = ParseBuildTime(c.date, c.time);
    EXPECT_EQ((std::vector{t.year, t.month, t.day, t.hour, t.minute, t.second}), c.expected);
  }
}

TEST_F(BokehHandleTest, AReleaseWaitsForARunningOperation) {
  AlgoStatus status;
  EXPECT_EQ(AlgoGotoStatus(&status, ALGO_STATUS_RUNNING), ZOLVIC_ERR_BAD_OP);
  for (const uint32_t state : {1, 2, 2}) EXPECT_EQ(AlgoGotoStatus(&status, state), ZOLVIC_OK);
  std::atomic<bool> finished{false};
  std::thread release([&] {
    EXPECT_EQ(AlgoGotoStatus(&status, ALGO_STATUS_INVALID), ZOLVIC_OK);
    EXPECT_TRUE(finished);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  finished = true;
  AlgoGotoStatus(&status, ALGO_STATUS_READY);
  release.join();
  EXPECT_EQ(status.state, ALGO_STATUS_INVALID);
}

// A move that is refused leaves the state as it was; a state that is none of the three fails every
// move.
TEST_F(BokehHandleTest, RefusedMovesLeaveTheStateAsItWas) {
  const struct {
    uint32_t from, to;
    int result;
  } cases[] = {{ALGO_STATUS_INVALID, ALGO_STATUS_RUNNING, ZOLVIC_ERR_BAD_OP},
               {ALGO_STATUS_INVALID, 3, ZOLVIC_ERR_BAD_OP},
               {ALGO_STATUS_READY, 3, ZOLVIC_ERR_BAD_OP},
               {ALGO_STATUS_RUNNING, 3, ZOLVIC_ERR_BAD_OP},
               {7, ALGO_STATUS_INVALID, ZOLVIC_ERR_BAD_ARG},
               {7, ALGO_STATUS_READY, ZOLVIC_ERR_BAD_ARG},
               {7, 7, ZOLVIC_ERR_BAD_ARG}};
  for (const auto& c : cases) {
    AlgoStatus status;
    status.state = c.from;
    const Reports reports;
    EXPECT_EQ(AlgoGotoStatus(&status, c.to), c.result) << c.from << " to " << c.to;
    EXPECT_EQ(status.state, c.from) << c.from << " to " << c.to;
    ExpectReported(reports, {{ZOLVIC_ERR_BAD_ARG, "AlgoGotoStatus", "bad status"}});
  }
}

TEST_F(BokehHandleTest, ProfilingRecordsByThreadOnlyWhileOn) {
  AlgoProfiling prof;
  AlgoInitProfiling(&prof, std::string(300, 'n').c_str());
  EXPECT_EQ(std::string(prof.name).size(), 255U);
  const auto record = [&] { StepTimer(prof, "blur").Lap("step"); };
  record();
  EXPECT_TRUE(prof.functions.empty());
  AlgoSetProfiling(&prof, 1);
  std::thread other(record);
  record();
  other.join();
  record();
  // One function record, with one thread record for each thread, numbered by their lists.
  ASSERT_EQ(prof.functions.size(), 1U);
  EXPECT_EQ(prof.functions[0].id, 0U);
  EXPECT_EQ(prof.functions[0].name, "blur");
  ASSERT_EQ(prof.functions[0].threads.size(), 2U);
  EXPECT_NE(prof.functions[0].threads[0].thread_id, prof.functions[0].threads[1].thread_id);
  size_t entries = 0;
  for (const auto& thread : prof.functions[0].threads) {
    for (size_t i = 0; i < thread.entries.size(); ++i) {
      EXPECT_EQ(thread.entries[i].id, i);
      EXPECT_EQ(thread.entries[i].step, "step");
    }
    entries += thread.entries.size();
  }
  EXPECT_EQ(entries, 3U);
}

// Only a switch from 1 to 0 frees the records; the release frees them whatever the switch says.
TEST_F(BokehHandleTest, ProfilingDropsItsRecordsOnlyWhenSwitchedFromOneToZero) {
  const struct {
    uint32_t on, then;
    bool kept;
  } cases[] = {{1, 0, false}, {2, 0, true}, {1, 2, true}, {1, 1, true}};
  for (const auto& c : cases) {
    AlgoProfiling prof;
    AlgoInitProfiling(&prof, "zolvic_bokeh");
    EXPECT_EQ(AlgoSetProfiling(&prof, c.on), ZOLVIC_OK);
    EXPECT_EQ(AlgoProfilingAddEntry(&prof, "blur", "step", 1), ZOLVIC_OK);
    EXPECT_EQ(AlgoSetProfiling(&prof, c.then), ZOLVIC_OK);
    EXPECT_EQ(prof.enabled.load(), c.then);
    EXPECT_EQ(prof.functions.size(), c.kept ? 1U : 0U) << c.on << " then " << c.then;
    EXPECT_EQ(AlgoUnitProfiling(&prof), ZOLVIC_OK);
    EXPECT_TRUE(prof.functions.empty());
  }
}

// With profiling on, each wrapper records its kernel's time under its own name and label; the
// SM8250 wrappers do so whatever their back end returns.
TEST_F(BokehHandleTest, WrappersRecordTheirKernelsWhileProfilingIsOn) {
  ZolvicScatterTable table;
  const WrapperCase cases[] = {
      {ZOLVIC_BOKEH_TARGET_NONE, "BokehTargetNoneGenScatterTable", "GenScatterTableNone"},
      {ZOLVIC_BOKEH_TARGET_ARM, "BokehTargetArmGenScatterTable", "GenScatterTableNone"},
  };
  for (const WrapperCase& c : cases) {
    const BokehPtr bokeh = StartBokeh(c.target, 0);
    EXPECT_EQ(ZolvicBokehGenScatterTable(bokeh.get(), &table), ZOLVIC_OK);
    EXPECT_TRUE(bokeh->prof.functions.empty());
    EXPECT_EQ(ZolvicBokehSetProfiling(bokeh.get(), 1), ZOLVIC_OK);
    EXPECT_EQ(ZolvicBokehGenScatterTable(bokeh.get(), &table), ZOLVIC_OK);
    ASSERT_EQ(bokeh->prof.functions.size(), 1U);
    EXPECT_EQ(bokeh->prof.functions[0].name, c.wrapper);
    ASSERT_EQ(bokeh->prof.functions[0].threads.size(), 1U);
    ASSERT_EQ(bokeh->prof.functions[0].threads[0].entries.size(), 1U);
    EXPECT_EQ(bokeh->prof.functions[0].threads[0].entries[0].step, c.text);
    EXPECT_EQ(ZolvicBokehSetProfiling(bokeh.get(), 0), ZOLVIC_OK);
    EXPECT_TRUE(bokeh->prof.functions.empty());
  }
}

TEST_F(BokehHandleTest, ADebugSwitchIsSetUnderTheMutex) {
  AlgoStatus status;
  EXPECT_EQ(AlgoStatusSetDebug(&status, 1), ZOLVIC_OK);
  EXPECT_EQ(status.debug, 1U);
  EXPECT_EQ(AlgoGotoStatus(&status, ALGO_STATUS_READY), ZOLVIC_OK);  // Logged, and made.
  EXPECT_EQ(status.state, ALGO_STATUS_READY);
  EXPECT_EQ(AlgoStatusSetDebug(nullptr, 1), ZOLVIC_ERR_UNKNOWN);
}

}  // namespace
}  // namespace zolvic
