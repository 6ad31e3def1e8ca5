#include <opencv2/features2d.hpp>

#include "basic/features2d/features2d.h"
#include "basic/features2d/tomasi.h"
#include "support/back_ends.h"
#include "support/faults.h"
#include "support/point_list.h"

namespace zolvic {
namespace {

class CornersTest : public EngineTest {
 protected:
  void TearDown() override {
    ZolvicDeallocateKeyPointArray(&found_);
    EngineTest::TearDown();
  }

  // On every back end.
  void ExpectCorners(const cv::Mat& image, int max_corners, double quality, float min_distance,
                     const Points& expected) {
    const auto detect = [&](ZolvicMat* const* in, ZolvicMat* const* /*out*/, int impl) {
      ZolvicDeallocateKeyPointArray(&found_);
      ZOLVIC_TRY(ZolvicGoodFeatureToTrackImpl(in[0], &found_, max_corners, 3, 3, 0, impl, nullptr,
                                              quality, min_distance));
      EXPECT_EQ(PositionsOf(*found_), expected);
      return int{ZOLVIC_OK};
    };
    ExpectBackEnds(impls_, std::vector{image}, {}, detect);
  }

  const Impls impls_ = {ZOLVIC_IMPL_NONE, ZOLVIC_IMPL_NEON, ZOLVIC_IMPL_OPENCL};
  ZolvicKeyPointArray* found_ = nullptr;
};

TEST_F(CornersTest, MeasureIsCloseToOpenCv) {
  const auto measure = [](ZolvicMat* src, ZolvicMat* dst, int impl) {
    if (impl == ZOLVIC_IMPL_OPENCL) return CornerEigenValsVecsOpencl(*src, *dst, 3, 3, 0, nullptr);
    return (impl == ZOLVIC_IMPL_NONE ? CornerEigenValsVecs : CornerEigenValsVecsNeon)(
        *src, *dst, 3, 3, ZOLVIC_BORDER_REFLECT_101);
  };
  for (const cv::Size size : kOddSizes) {
    SCOPED_TRACE(size);
    const cv::Mat image = RandomMat(size, CV_8U);
    cv::Mat expected;
    cv::cornerMinEigenVal(image, expected, 3, 3);
    // An image without a corner leaves only the rounding of its sums.
    ExpectBackEnds(impls_, image, expected, measure,
                   std::max(1e-5 * cv::norm(expected, cv::NORM_INF), 1e-7));
  }
}

TEST_F(CornersTest, SelectsWhatOpenCvSelects) {
  const cv::Mat image = SmoothTexture({93, 70}, 1.5);
  for (const auto& [max_corners, quality, distance] :
       {std::tuple{0, 0.05, 0.0F}, {20, 0.01, 0.5F}, {0, 0.01, 6.5F}, {15, 0.2, 10.0F}}) {
    Points expected;
    cv::goodFeaturesToTrack(image, expected, max_corners, quality, distance);
    ASSERT_GE(expected.size(), 15U);
    ExpectCorners(image, max_corners, quality, distance, expected);
  }
}

TEST_F(CornersTest, EqualCornersKeepRasterOrderAndTheirDistance) {
  cv::Mat image(40, 70, CV_8U, cv::Scalar(0));
  ExpectCorners(image, 0, 0.5, 0, {});
  Points all, spaced;
  for (int y = 5; y < 40; y += 10) {
    for (int x = 5; x < 60; x += 10) {
      image.at<uint8_t>(y, x) = 200;
      all.emplace_back(x, y);
      if ((x + y) % 20 == 10) spaced.emplace_back(x, y);
    }
  }
  ExpectCorners(image, 0, 0.9, 10, all);
  ExpectCorners(image, 0, 0.9, 10.5F, spaced);
  ExpectCorners(image, 0, 0.9, 1e30F, {all[0]});
  ExpectCorners(image, 0, 1, 0, {});
  ExpectCorners(image.rowRange(4, 6).clone(), 0, 0.5, 0, {});
}

TEST_F(CornersTest, AppendsBehindAFullArrayOrGivesItUp) {
  TestMat image(SmoothTexture({40, 30}, 1));
  found_ = ZolvicAllocateKeyPointArray(1000);
  found_->count = 1000;
  found_->points[999].x = 42;
  ASSERT_EQ(ZolvicGoodFeatureToTrack(image.get(), &found_, 5, 3, 3, 2, 0.01, 0), ZOLVIC_OK);
  EXPECT_EQ(found_->count, 1005U);
  EXPECT_EQ(found_->capacity, 2024U);
  EXPECT_EQ(found_->points[999].x, 42);

  EXPECT_EQ(ZolvicReallocateKeyPointArray(found_, 2), found_);
  EXPECT_EQ(found_->count, 2U);
  FaultGuard faults;
  faults.FailIonAllocation(1);
  EXPECT_EQ(ZolvicGoodFeatureToTrack(image.get(), &found_, 0, 3, 3, 0, 0.01, 0), -1);
  EXPECT_EQ(found_, nullptr);
}

TEST_F(CornersTest, RefusesBadArguments) {
  TestMat gray(RandomMat({16, 16}, CV_8U)), color(RandomMat({16, 16}, CV_8UC3));
  EXPECT_EQ(ZolvicGoodFeatureToTrack(gray.get(), &found_, -1, 3, 3, 0, 0.1, 1), -5);
  EXPECT_EQ(ZolvicGoodFeatureToTrack(gray.get(), &found_, 9, 0, 3, 0, 0.1, 1), -5);
  EXPECT_EQ(ZolvicGoodFeatureToTrack(gray.get(), &found_, 9, 3, 3, 1, 0.1, 1), -5);
  EXPECT_EQ(ZolvicGoodFeatureToTrack(gray.get(), &found_, 9, 3, 3, 0, 0.1, NAN), -5);
  EXPECT_EQ(ZolvicGoodFeatureToTrackImpl(gray.get(), &found_, 9, 3, 3, 0, 4, nullptr, 0.1, 1), -5);
  EXPECT_EQ(FASTComm(color.get(), &found_, 10, 1, 2), -5);
  EXPECT_EQ(FASTComm(nullptr, &found_, 10, 1, 2), -4);
  EXPECT_EQ(found_, nullptr);
  EXPECT_EQ(ZolvicGoodFeatureToTrack(color.get(), &found_, 9, 3, 3, 0, 0.1, 1), -1);
  // The GPU cannot reach the heap.
  EXPECT_EQ(ZolvicGoodFeatureToTrackImpl(gray.get(), &found_, 9, 3, 3, 0, 3, nullptr, 0.1, 1), -1);
  EXPECT_EQ(found_->count, 0U);
}

TEST_F(CornersTest, FastEqualsOpenCv) {
  const auto fields = [](const ZolvicKeyPoint& p) {
    return std::tuple{p.x, p.y, p.size, p.angle, p.response, p.octave, p.class_id};
  };
  for (const cv::Size size : {cv::Size(6, 20), {7, 7}, {20, 5}, {131, 90}}) {
    TestMat image(RandomMat(size, CV_8U));
    for (const int type : {0, 1, 2}) {
      for (const auto& [threshold, nonmax] : {std::pair{0, false}, {20, true}, {60, true}}) {
        SCOPED_TRACE(testing::Message() << size << ", type " << type << ", over " << threshold);
        std::vector<cv::KeyPoint> expected;
        cv::FAST(image.cv().clone(), expected, threshold, nonmax,
                 static_cast<cv::FastFeatureDetector::DetectorType>(type));
        const uint32_t before = found_ ? found_->count : 0;
        ASSERT_EQ(FASTComm(image.get(), &found_, threshold, nonmax, type), ZOLVIC_OK);
        ASSERT_EQ(found_->count, before + expected.size());
        const ZolvicKeyPoint* point = found_->points + before;
        for (const cv::KeyPoint& e : expected) {
          ASSERT_EQ(fields(*point++),
                    fields({e.pt.x, e.pt.y, e.size, e.angle, e.response, e.octave, e.class_id}));
        }
      }
    }
  }
  EXPECT_GT(found_->count, 2 * kKeyPointGrowth);
}

TEST_F(CornersTest, FastListsAPixelOnceUnderANegativeThreshold) {
  TestMat flat(cv::Mat(7, 40, CV_8U, 9));
  ASSERT_EQ(FASTComm(flat.get(), &found_, INT32_MIN, 0, 2), ZOLVIC_OK);
  EXPECT_EQ(found_->count, 34U);
}

}  // namespace
}  // namespace zolvic
