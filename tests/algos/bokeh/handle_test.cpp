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

// What the slots of a row of the test's own were handed, and the pairs that its matching slot
// finds.
struct Handed {
  int calls = 0;
  const ZolvicStereoBMParam* record = nullptr;
  ZolvicStereoBMParam param{};
  ZolvicMat* cost = nullptr;
  // The side maps as the slot saw them: the views live only for the call.
  const ZolvicMat* sides[3] = {};
  void* side_data[3] = {};
  uint32_t pairs[2] = {};
};
Handed handed;

int HandedBM(ZolvicBokehHandle* /*handle*/, ZolvicMat* /*left*/, ZolvicMat* /*right*/,
             ZolvicMat* /*disparity*/, ZolvicMat* cost, const ZolvicStereoBMParam* param,
             void* /*buffer*/, int /*dy0*/, int /*dy1*/) {
  ++handed.calls;
  handed.record = param;
  handed.param = *param;
  handed.cost = cost;
  const ZolvicMat* sides[] = {param->aux0, param->aux1, param->aux2};
  for (int i = 0; i < 3; ++i) {
    handed.sides[i] = sides[i];
    handed.side_data[i] = sides[i] ? sides[i]->data : nullptr;
  }
  return ZOLVIC_OK;
}

// Point i of either array lies at (i, 10 + i).
int HandedMatchPoint(ZolvicBokehHandle* /*handle*/, const uint8_t* /*img1*/, uint32_t /*width1*/,
                     uint32_t /*height1*/, const uint8_t* /*img2*/, uint32_t /*width2*/,
                     uint32_t /*height2*/, const ZolvicMatchPointParam* /*param*/,
                     ZolvicKeyPointArray* points1, ZolvicKeyPointArray* points2) {
  ++handed.calls;
  ZolvicKeyPointArray* arrays[] = {points1, points2};
  for (int a = 0; a < 2; ++a) {
    for (uint32_t i = 0; i < handed.pairs[a]; ++i) {
      arrays[a]->points[i] = {static_cast<float>(i), static_cast<float>(10 + i), 1, -1, 0, 0, -1};
    }
    arrays[a]->count = handed.pairs[a];
  }
  return ZOLVIC_OK;
}

// A ready handle on a row of the test's own.
struct HandleOnRow {
  explicit HandleOnRow(const ZolvicBokehTarget& row) {
    handle.magic = ZOLVIC_BOKEH_MAGIC;
    handle.target_row = &row;
    handle.status.reset(AlgoCreateStatus());
    AlgoGotoStatus(handle.status.get(), ALGO_STATUS_READY);
  }
  ZolvicBokehHandle handle{};
};

// The slot gets a copy of the record with views of its side maps, none without the first.
TEST_F(BokehHandleTest, MatchingHandsItsSlotSideMapsOnlyWithTheFirst) {
  ZolvicBokehTarget row;
  row.BM = HandedBM;
  HandleOnRow on(row);
  TestMat left({8, 4}, CV_8U), right({8, 4}, CV_8U), disparity({8, 4}, CV_16S);
  TestMat cost({8, 4}, CV_32S);
  std::vector<TestMat> sides;
  ZolvicImg images[3];
  for (int i = 0; i < 3; ++i) {
    sides.emplace_back(cv::Size(8, 4), CV_8U);
    ZolvicGetImg(sides[i].get(), &images[i], ZOLVIC_IMG_GRAY);
  }
  ZolvicStereoBMParam param = {0, 0, 31, 5, 0, 8, 10, 15, 0, 0, 0, 0, {}, {}, {}, 0, 0};
  uint8_t buffer[16];
  const struct {
    const char* what;
    bool first, cost;
  } cases[] = {{"without the first side map or a cost", false, false},
               {"with all three and a cost", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    handed = {};
    param.aux0 = c.first ? reinterpret_cast<ZolvicMat*>(&images[0]) : nullptr;
    param.aux1 = reinterpret_cast<ZolvicMat*>(&images[1]);
    param.aux2 = reinterpret_cast<ZolvicMat*>(&images[2]);
    EXPECT_EQ(ZolvicFindStereoCorrespondenceBM(&on.handle, left.get(), right.get(), disparity.get(),
                                               c.cost ? cost.get() : nullptr, &param, buffer, 0, 0),
              ZOLVIC_OK);
    ASSERT_EQ(handed.calls, 1);
    EXPECT_NE(handed.record, &param);
    EXPECT_EQ(handed.param.num_disp, param.num_disp);
    EXPECT_EQ(handed.cost, c.cost ? cost.get() : nullptr);
    for (int i = 0; i < 3; ++i) {
      if (!c.first) {
        EXPECT_EQ(handed.sides[i], nullptr) << i;
        continue;
      }
      ASSERT_NE(handed.sides[i], nullptr) << i;
      EXPECT_EQ(handed.side_data[i], sides[i].get()->data) << i;
      EXPECT_NE(handed.sides[i], reinterpret_cast<ZolvicMat*>(&images[i])) << i;
    }
    EXPECT_EQ(on.handle.status->state, ALGO_STATUS_READY);
  }
}

// The points are appended to the caller's lists only when the first array holds some and both
// hold as many; otherwise the call fails and the lists stay as they were.
TEST_F(BokehHandleTest, MatchedPointsAreAppendedOnlyInEqualNumbers) {
  ZolvicBokehTarget row;
  row.MatchPoint = HandedMatchPoint;
  HandleOnRow on(row);
  const uint8_t image[4] = {};
  ZolvicMatchPointParam param = {};
  param.point_budget = 2;
  const struct {
    uint32_t pairs[2];
    int status;
  } cases[] = {{{0, 0}, ZOLVIC_ERR_UNKNOWN}, {{3, 2}, ZOLVIC_ERR_UNKNOWN}, {{2, 2}, ZOLVIC_OK}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pairs[0]);
    handed = {};
    handed.pairs[0] = c.pairs[0];
    handed.pairs[1] = c.pairs[1];
    std::vector<ZolvicMatchedPoint> first = {{-1, -2}}, second = {{-3, -4}};
    EXPECT_EQ(ZolvicMatchPoint(&on.handle, image, 2, 2, image, 2, 2, &param, &first, &second),
              c.status);
    EXPECT_EQ(handed.calls, 1);
    EXPECT_EQ(on.handle.status->state, ALGO_STATUS_READY);
    const size_t added = c.status == ZOLVIC_OK ? c.pairs[0] : 0;
    ASSERT_EQ(first.size(), 1 + added);
    ASSERT_EQ(second.size(), 1 + added);
    EXPECT_EQ(first[0].x, -1);
    EXPECT_EQ(second[0].y, -4);
    for (size_t i = 0; i < added; ++i) {
      for (const auto* list : {&first, &second}) {
        EXPECT_EQ((*list)[1 + i].x, static_cast<float>(i));
        EXPECT_EQ((*list)[1 + i].y, static_cast<float>(10 + i));
      }
    }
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
