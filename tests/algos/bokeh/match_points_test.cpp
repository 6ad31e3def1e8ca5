#include <opencv2/imgproc.hpp>

#include <functional>

#include "algos/bokeh/bokeh_test.h"
#include "algos/bokeh/core/match_points.h"
#include "basic/features2d/features2d.h"
#include "support/allocation_seam.h"
#include "support/report_cases.h"

namespace zolvic {
namespace {

using MatchPointsTest = EngineTest;

// The parameter block of the scenes below, and what the matching proper reads of it.
constexpr ZolvicMatchPointParam kParam = {0, 0.5, 1, 1, 0, 0.01, 80, 2, 0, 0, 0, 1, {15, 15}};
constexpr OptFlowMatchParam kRecord = {0, 0.5, 1, 1, 0.01F, 2, 80, {15, 15}};
constexpr OptFlowMatchNeonParam kNeonRecord = {{0, 0.5, 1, 1, 0.01F, 2, 80, {15, 15}}, 1};

// A scene and the same scene shifted by (-3, 2), with a block that moved otherwise.
struct ShiftedScene {
  ShiftedScene() {
    cv::resize(RandomMat({30, 24}, CV_8U), scene, {180, 144}, 0, 0, cv::INTER_CUBIC);
    first = scene(cv::Rect(10, 10, 160, 120)).clone();
    second = scene(cv::Rect(13, 8, 160, 120)).clone();
    scene(cv::Rect(57, 50, 50, 40)).copyTo(second(cv::Rect(50, 40, 50, 40)));
  }

  cv::Mat scene, first, second;
};

// One target's matching, called as its wrapper calls it.
int MatchWith(bool neon, ZolvicBokehHandle* handle, const ShiftedScene& s,
              const ZolvicMatchPointParam& param, ZolvicKeyPointArray* out1,
              ZolvicKeyPointArray* out2, int second_height = 120) {
  const auto* block = reinterpret_cast<const uint8_t*>(&param);
  return neon ? MatchPointsNeon(handle, s.first.data, 160, 120, s.second.data, 160, second_height,
                                block, out1, out2)
              : MatchPointsNone(handle, s.first.data, 160, 120, s.second.data, 160, second_height,
                                block, out1, out2);
}

TEST_F(MatchPointsTest, RecoversAShiftAndDropsWhatMovedOtherwise) {
  cv::Mat scene;
  cv::resize(RandomMat({30, 24}, CV_8U), scene, {180, 144}, 0, 0, cv::INTER_CUBIC);
  const cv::Mat first = scene(cv::Rect(10, 10, 160, 120)).clone();
  const cv::Mat second = scene(cv::Rect(13, 8, 160, 120)).clone();
  scene(cv::Rect(57, 50, 50, 40)).copyTo(second(cv::Rect(50, 40, 50, 40)));
  const cv::Mat blank(first.size(), CV_8U, 7);

  for (const int impl : kCpuImpls) {
    const BokehPtr bokeh = StartBokehFor(impl);
    ZolvicMatchPointParam param = {0, 0.5, 1, 1, 0, 0.01, 80, 2, 0, 0, 0, 1, {15, 15}};
    std::vector<ZolvicMatchedPoint> from;
    std::vector<ZolvicMatchedPoint> to;
    const auto match = [&](const cv::Mat& image, int second_height = 120) {
      return ZolvicMatchPoint(bokeh.get(), image.data, 160, 120, second.data, 160, second_height,
                              &param, &from, &to);
    };
    ASSERT_EQ(match(first), 0);
    const size_t count = from.size();
    EXPECT_GT(count, 30);
    for (size_t i = 0; i < count; ++i) {
      EXPECT_LT(std::hypot(to[i].x - from[i].x + 3, to[i].y - from[i].y - 2), 0.7);
    }

    // The second image as the middle half of the first. The pairs are appended.
    param.zoom = 2;
    ASSERT_EQ(match(first), 0);
    ASSERT_GT(to.size(), count);
    EXPECT_NEAR(to[count].x, 40 + (from[count].x - 3) / 2, 0.4);
    EXPECT_NEAR(to[count].y, 30 + (from[count].y + 2) / 2, 0.4);

    from.clear();
    EXPECT_EQ(match(blank), -1);
    EXPECT_EQ(match(first, 119), -1);
    param.point_budget = 0;
    EXPECT_EQ(match(first), -1);
    EXPECT_TRUE(from.empty());
  }
}

// The pairs that are dropped leave the kept ones' positions at the front of both arrays; the
// other fields of the points stay at their own places.
TEST_F(MatchPointsTest, KeptPairsMoveOnlyTheirPositions) {
  cv::Mat scene;
  cv::resize(RandomMat({30, 24}, CV_8U), scene, {180, 144}, 0, 0, cv::INTER_CUBIC);
  const cv::Mat first = scene(cv::Rect(10, 10, 160, 120)).clone();
  cv::Mat second = scene(cv::Rect(13, 8, 160, 120)).clone();
  scene(cv::Rect(57, 50, 50, 40)).copyTo(second(cv::Rect(50, 40, 50, 40)));
  TestMat img1(first), img2(second);
  // The corners as the matching seeks them: 96 at most, 13 pixels apart.
  const KeyPointArrayPtr corners(ZolvicAllocateKeyPointArray(160));
  ZolvicKeyPointArray* found = corners.get();
  ASSERT_EQ(ZolvicGoodFeatureToTrack(img1.get(), &found, 96, 3, 3, 0, 0.01F, 13), 0);
  for (const bool neon : {false, true}) {
    SCOPED_TRACE(neon ? "neon" : "portable");
    const KeyPointArrayPtr kp1(ZolvicAllocateKeyPointArray(160));
    const KeyPointArrayPtr kp2(ZolvicAllocateKeyPointArray(160));
    // The detector writes positions alone: each place keeps its own number here.
    for (uint32_t i = 0; i < kp1->capacity; ++i) {
      kp1->points[i] = {0, 0, 1.0F + i, -1, 2.0F * i, static_cast<int32_t>(i), -1};
    }
    ASSERT_EQ(
        neon ? OptFlowMatchNeon(1, img1.get(), img2.get(), kp1.get(), kp2.get(), kNeonRecord, 0)
             : OptFlowMatchNone(img1.get(), img2.get(), kp1.get(), kp2.get(), kRecord, 0),
        0);
    ASSERT_EQ(kp1->count, kp2->count);
    ASSERT_LT(kp1->count, corners->count);
    bool moved = false;
    for (uint32_t i = 0; i < kp1->count; ++i) {
      const ZolvicKeyPoint &kept = kp1->points[i], &own = corners->points[i];
      moved |= kept.x != own.x || kept.y != own.y;
      EXPECT_EQ(kept.size, 1.0F + i) << i;
      EXPECT_EQ(kept.response, 2.0F * i) << i;
      EXPECT_EQ(kept.octave, static_cast<int32_t>(i)) << i;
    }
    EXPECT_TRUE(moved);
  }
}

// With no corner the tracking still runs, on no points, and the matching succeeds with none.
TEST_F(MatchPointsTest, NoCornerMatchesNothingWithoutFailing) {
  TestMat blank(cv::Mat(120, 160, CV_8U, cv::Scalar(7)));
  OptFlowMatchParam record = kRecord;
  OptFlowMatchNeonParam neon_record = kNeonRecord;
  record.zoom = neon_record.zoom = 2;
  for (const bool neon : {false, true}) {
    const KeyPointArrayPtr kp1(ZolvicAllocateKeyPointArray(160));
    const KeyPointArrayPtr kp2(ZolvicAllocateKeyPointArray(160));
    EXPECT_EQ(
        neon ? OptFlowMatchNeon(2, blank.get(), blank.get(), kp1.get(), kp2.get(), neon_record, 1)
             : OptFlowMatchNone(blank.get(), blank.get(), kp1.get(), kp2.get(), record, 1),
        0)
        << neon;
    EXPECT_EQ(kp1->count, 0U) << neon;
    EXPECT_EQ(kp2->count, 0U) << neon;
  }
}

// Each failure under the function that meets it, with its status and text, and what passes it on.
TEST_F(MatchPointsTest, ReportsEachFailureUnderItsMatcher) {
  const ShiftedScene scene;
  const BokehPtr none = StartBokeh(ZOLVIC_BOKEH_TARGET_NONE, 0);
  const BokehPtr arm = StartBokeh(ZOLVIC_BOKEH_TARGET_ARM, 0);
  ZolvicMatchPointParam untrackable = kParam;
  untrackable.pyramid_levels = -1;
  const char* sizes = "the img1 and img2 data size should be the same!";
  for (const bool neon : {false, true}) {
    SCOPED_TRACE(neon ? "neon" : "portable");
    const char* matcher = neon ? "MatchPointsNeon" : "MatchPointsNone";
    const char* inner = neon ? "OptFlowMatchNeon" : "OptFlowMatchNone";
    const std::string inner_failed = std::string(inner) + " failed";
    const char* wrapper = neon ? "BokehTargetArmMatchPoint" : "BokehTargetNoneMatchPoint";
    const std::string wrapper_failed = std::string(matcher) + " fail";
    ZolvicBokehHandle* handle = neon ? arm.get() : none.get();
    const KeyPointArrayPtr out1(ZolvicAllocateKeyPointArray(160));
    const KeyPointArrayPtr out2(ZolvicAllocateKeyPointArray(160));
    const ReportListCase cases[] = {
        {"no handle",
         [&] { return MatchWith(neon, nullptr, scene, kParam, out1.get(), out2.get()); },
         ZOLVIC_ERR_NULL_PTR,
         {{ZOLVIC_ERR_NULL_PTR, matcher, "null ptr"}}},
        {"sizes differ",
         [&] { return MatchWith(neon, handle, scene, kParam, out1.get(), out2.get(), 119); },
         ZOLVIC_ERR_BAD_ARG,
         {{ZOLVIC_ERR_BAD_ARG, matcher, sizes}}},
        {"tracking refused",
         [&] { return MatchWith(neon, handle, scene, untrackable, out1.get(), out2.get()); },
         ZOLVIC_ERR_UNKNOWN,
         {{ZOLVIC_ERR_BAD_ARG, "OpticalFlowNeon", "bad mat param"},
          {ZOLVIC_ERR_UNKNOWN, inner, "ZolvicOpticalFlow failed"},
          {ZOLVIC_ERR_UNKNOWN, matcher, inner_failed.c_str()}}},
        {"tracking refused, through the wrapper",
         [&] {
           const auto wrapped = neon ? BokehTargetArmMatchPoint : BokehTargetNoneMatchPoint;
           return wrapped(handle, scene.first.data, 160, 120, scene.second.data, 160, 120,
                          &untrackable, out1.get(), out2.get());
         },
         ZOLVIC_ERR_UNKNOWN,
         {{ZOLVIC_ERR_BAD_ARG, "OpticalFlowNeon", "bad mat param"},
          {ZOLVIC_ERR_UNKNOWN, inner, "ZolvicOpticalFlow failed"},
          {ZOLVIC_ERR_UNKNOWN, matcher, inner_failed.c_str()},
          {ZOLVIC_ERR_UNKNOWN, wrapper, wrapper_failed.c_str()}}},
    };
    for (const auto& c : cases) {
      ExpectReportList(c);
      EXPECT_EQ(out1->count + out2->count, 0U) << c.what;
    }
  }
}

// The budget is read from the low 16 bits of its word, so a budget of 2^16 + 80 seeks what one of
// 80 seeks.
TEST_F(MatchPointsTest, ReadsTheBudgetFromItsLowSixteenBits) {
  const ShiftedScene scene;
  const BokehPtr handle = StartBokeh(ZOLVIC_BOKEH_TARGET_ARM, 0);
  ZolvicMatchPointParam wrapped = kParam;
  wrapped.point_budget = 0x10000 + 80;
  for (const bool neon : {false, true}) {
    SCOPED_TRACE(neon ? "neon" : "portable");
    std::vector<KeyPointArrayPtr> outs;
    for (int i = 0; i < 4; ++i) outs.emplace_back(ZolvicAllocateKeyPointArray(160));
    ASSERT_EQ(MatchWith(neon, handle.get(), scene, kParam, outs[0].get(), outs[1].get()), 0);
    ASSERT_EQ(MatchWith(neon, handle.get(), scene, wrapped, outs[2].get(), outs[3].get()), 0);
    ASSERT_GT(outs[0]->count, 30U);
    for (const int pair : {0, 1}) {
      const ZolvicKeyPointArray &budget = *outs[pair], &same = *outs[pair + 2];
      ASSERT_EQ(budget.count, same.count);
      for (uint32_t i = 0; i < budget.count; ++i) {
        EXPECT_EQ(budget.points[i].x, same.points[i].x) << i;
        EXPECT_EQ(budget.points[i].y, same.points[i].y) << i;
      }
    }
  }
}

// Every allocation of the matching refused in turn: the call fails, leaves the caller's arrays as
// they were, and the copies, the arrays of points and the homography report under their texts.
// The tracking's flags and the fit's come from the memory manager, which reports for them; without
// a check of them they would be written and read through a null array. The tracking does without
// its errors, so the refusal of that array alone changes nothing.
TEST_F(MatchPointsTest, EachRefusedAllocationFailsAndLeavesTheOutputs) {
  const ShiftedScene scene;
  const BokehPtr handle = StartBokeh(ZOLVIC_BOKEH_TARGET_ARM, 0);
  for (const bool neon : {false, true}) {
    SCOPED_TRACE(neon ? "neon" : "portable");
    const std::string matcher = neon ? "MatchPointsNeon" : "MatchPointsNone";
    const std::string inner = neon ? "OptFlowMatchNeon" : "OptFlowMatchNone";
    const KeyPointArrayPtr out1(ZolvicAllocateKeyPointArray(160));
    const KeyPointArrayPtr out2(ZolvicAllocateKeyPointArray(160));
    const auto match = [&] {
      return MatchWith(neon, handle.get(), scene, kParam, out1.get(), out2.get());
    };
    int needed = 0;
    ASSERT_EQ(WhileCounting(match, 0, &needed), 0);
    const uint32_t pairs = out1->count;
    out1->count = out2->count = 0;
    bool copies = false, arrays = false, homography = false;
    int unharmed = 0;
    for (int nth = 1; nth <= needed; ++nth) {
      const Reports reports;
      if (WhileCounting(match, nth) == ZOLVIC_OK) {
        ++unharmed;
        EXPECT_EQ(out1->count, pairs) << nth;
        out1->count = out2->count = 0;
        continue;
      }
      EXPECT_EQ(out1->count + out2->count, 0U) << nth;
      copies |= reports.Has(ZOLVIC_ERR_NULL_PTR, matcher, "ZolvicCreateMat fail...\n");
      arrays |= reports.Has(ZOLVIC_ERR_NULL_PTR, matcher, "ZolvicAllocate failed");
      homography |= reports.Has(ZOLVIC_ERR_NULL_PTR, inner, "ZolvicCreateMat fail...\n");
    }
    EXPECT_TRUE(copies && arrays && homography);
    EXPECT_EQ(unharmed, 1);
  }
}

// A budget of 0 finds one corner at most, which the second array cannot take: each allocation
// refused in turn fails the call and leaves the arrays alone, and none is freed twice.
TEST_F(MatchPointsTest, ABudgetOfNothingFailsCleanlyUnderEveryRefusal) {
  const ShiftedScene scene;
  const BokehPtr handle = StartBokeh(ZOLVIC_BOKEH_TARGET_ARM, 0);
  ZolvicMatchPointParam param = kParam;
  param.point_budget = 0;
  for (const bool neon : {false, true}) {
    SCOPED_TRACE(neon ? "neon" : "portable");
    const KeyPointArrayPtr out1(ZolvicAllocateKeyPointArray(0));
    const KeyPointArrayPtr out2(ZolvicAllocateKeyPointArray(0));
    const auto match = [&] {
      return MatchWith(neon, handle.get(), scene, param, out1.get(), out2.get());
    };
    int needed = 0;
    EXPECT_EQ(WhileCounting(match, 0, &needed), ZOLVIC_ERR_UNKNOWN);
    for (int nth = 1; nth <= needed; ++nth) {
      const Reports reports;
      EXPECT_NE(WhileCounting(match, nth), ZOLVIC_OK) << nth;
      EXPECT_EQ(out1->count + out2->count, 0U) << nth;
    }
  }
}

// Three corners tracked into the same image: too few for a homography, so all come back, and with
// a zoom the second image's points are taken into the first's frame. On 100 x 80 a zoom of 2 shows
// the 50 x 40 pixels from (25, 20); one of 3 the 34 x 27 pixels from (33, 26).
TEST_F(MatchPointsTest, FewPairsComeBackUnfittedAndAZoomMovesTheSecondPoints) {
  cv::Mat image(80, 100, CV_8U, cv::Scalar(20));
  for (const cv::Point at : {cv::Point(20, 15), cv::Point(60, 30), cv::Point(35, 55)}) {
    cv::rectangle(image, cv::Rect(at, cv::Size(12, 10)), cv::Scalar(220), cv::FILLED);
  }
  const BokehPtr handle = StartBokeh(ZOLVIC_BOKEH_TARGET_ARM, 0);
  const struct {
    float zoom, x0, y0, x_scale, y_scale;
  } cases[] = {
      {0, 0, 0, 1, 1}, {-1, 0, 0, 1, 1}, {2, 25, 20, 0.5F, 0.5F}, {3, 33, 26, 0.34F, 0.3375F}};
  for (const bool neon : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << (neon ? "neon" : "portable") << " zoom " << c.zoom);
      ZolvicMatchPointParam param = kParam;
      param.zoom = c.zoom;
      param.point_budget = 10;
      const KeyPointArrayPtr out1(ZolvicAllocateKeyPointArray(20));
      const KeyPointArrayPtr out2(ZolvicAllocateKeyPointArray(20));
      const auto* block = reinterpret_cast<const uint8_t*>(&param);
      ASSERT_EQ(
          (neon ? MatchPointsNeon : MatchPointsNone)(handle.get(), image.data, 100, 80, image.data,
                                                     100, 80, block, out1.get(), out2.get()),
          0);
      // One corner of each block: a budget of 10 keeps corners 24 pixels apart.
      ASSERT_EQ(out1->count, 3U);
      ASSERT_EQ(out2->count, out1->count);
      for (uint32_t i = 0; i < out1->count; ++i) {
        const ZolvicKeyPoint &from = out1->points[i], &to = out2->points[i];
        EXPECT_NEAR(to.x, c.x0 + from.x * c.x_scale, 1e-4) << i;
        EXPECT_NEAR(to.y, c.y0 + from.y * c.y_scale, 1e-4) << i;
      }
    }
  }
}

}  // namespace
}  // namespace zolvic
