#include <opencv2/imgproc.hpp>

#include "algos/bokeh/bokeh_test.h"
#include "algos/bokeh/core/match_points.h"
#include "basic/features2d/features2d.h"

namespace zolvic {
namespace {

using MatchPointsTest = EngineTest;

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
  const ZolvicMatchPointParam param = {0, 0.5, 1, 1, 0, 0.01, 80, 2, 0, 0, 0, 1, {15, 15}};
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
    ASSERT_EQ(neon ? OptFlowMatchNeon(1, img1.get(), img2.get(), kp1.get(), kp2.get(), param, 0)
                   : OptFlowMatchNone(img1.get(), img2.get(), kp1.get(), kp2.get(), param, 0),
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
  const ZolvicMatchPointParam param = {2, 0.5, 1, 1, 0, 0.01, 80, 2, 0, 0, 0, 1, {15, 15}};
  for (const bool neon : {false, true}) {
    const KeyPointArrayPtr kp1(ZolvicAllocateKeyPointArray(160));
    const KeyPointArrayPtr kp2(ZolvicAllocateKeyPointArray(160));
    EXPECT_EQ(neon ? OptFlowMatchNeon(2, blank.get(), blank.get(), kp1.get(), kp2.get(), param, 1)
                   : OptFlowMatchNone(blank.get(), blank.get(), kp1.get(), kp2.get(), param, 1),
              0)
        << neon;
    EXPECT_EQ(kp1->count, 0U) << neon;
    EXPECT_EQ(kp2->count, 0U) << neon;
  }
}

}  // namespace
}  // namespace zolvic
