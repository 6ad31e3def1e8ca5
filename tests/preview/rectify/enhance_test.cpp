// The steps of the enhancement against a literal reading of what each computes.
#include "preview/rectify/enhance.h"

#include <gtest/gtest.h>

#include "stage.h"
#include "support/faults.h"

namespace zolvic::rectify {
namespace {

// 4 P(x, y) less its four neighbours, clamped, inside a frame of the source's pixels.
cv::Mat LiteralLaplacian(const cv::Mat& p) {
  cv::Mat q = p.clone();
  for (int y = 1; y + 1 < p.rows; ++y) {
    for (int x = 1; x + 1 < p.cols; ++x) {
      const int value = 4 * p.at<uint8_t>(y, x) - p.at<uint8_t>(y, x - 1) -
                        p.at<uint8_t>(y - 1, x) - p.at<uint8_t>(y, x + 1) - p.at<uint8_t>(y + 1, x);
      q.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>(value);
    }
  }
  return q;
}

TEST(EnhanceTest, LaplacianInPlaceEqualsOutOfPlace) {
  for (const cv::Size size : {cv::Size{31, 17}, cv::Size{2, 9}, cv::Size{3, 3}, cv::Size{1, 1}}) {
    // Fine grain, so that every sign of the sum shows.
    const cv::Mat source = Texture(size, 1, size.width);
    const cv::Mat expected = LiteralLaplacian(source);

    cv::Mat apart(size, CV_8U, cv::Scalar(7));
    Laplacian(ViewOf(source), ViewOf(apart));
    EXPECT_EQ(cv::norm(apart, expected, cv::NORM_INF), 0) << size;

    cv::Mat same = source.clone();
    Laplacian(ViewOf(same), ViewOf(same));
    EXPECT_EQ(cv::norm(same, expected, cv::NORM_INF), 0) << size;
  }
}

// The result collects in a numeric engine image, in ION: without that block the destination is
// left as it was.
TEST(EnhanceTest, LaplacianCollectsInAnEngineImage) {
  const cv::Mat source = Texture({31, 17}, 1, 31);
  cv::Mat apart(source.size(), CV_8U, cv::Scalar(7));
  {
    FaultGuard faults;
    faults.FailIonAllocation(1);
    Laplacian(ViewOf(source), ViewOf(apart));
  }
  EXPECT_EQ(cv::countNonZero(apart != 7), 0);
  Laplacian(ViewOf(source), ViewOf(apart));
  EXPECT_EQ(cv::norm(apart, LiteralLaplacian(source), cv::NORM_INF), 0);
}

TEST(EnhanceTest, WeightedSumTruncatesAndClamps) {
  const cv::Mat a = Texture({37, 5}, 1, 3);
  const cv::Mat b = Texture({37, 5}, 1, 4);
  for (const auto& [alpha, beta, gamma] :
       {std::tuple(1.0, 0.45, 0.0), std::tuple(-0.5, 2.0, 3.7), std::tuple(0.25, -1.0, 300.0)}) {
    cv::Mat sum(a.size(), CV_8U, cv::Scalar(9));
    weightedSumU8(ViewOf(a), ViewOf(b), ViewOf(sum), alpha, beta, gamma);
    for (int y = 0; y < a.rows; ++y) {
      for (int x = 0; x < a.cols; ++x) {
        const double value =
            std::trunc(alpha * a.at<uint8_t>(y, x) + gamma + beta * b.at<uint8_t>(y, x));
        ASSERT_EQ(sum.at<uint8_t>(y, x), std::clamp(value, 0.0, 255.0)) << x << "," << y;
      }
    }
  }
}

// Every s-th pixel of every s-th row, over one more than their count: a 1280 x 960 image visits
// 640 x 480 pixels and divides by 307,201; rows are stepped by the pitch.
TEST(EnhanceTest, SampledMeanVisitsEverySthPixel) {
  for (const auto& [width, height, pitch] :
       {std::tuple(1280, 960, 1280), std::tuple(641, 3, 700), std::tuple(33, 7, 40)}) {
    const cv::Mat plane = Texture({pitch, height}, 1, width);
    const int step = width > 640 ? width / 640 : 1;
    int64_t sum = 0;
    int64_t count = 0;
    for (int y = 0; y < height; y += step) {
      for (int x = 0; x < width; x += step, ++count) sum += plane.at<uint8_t>(y, x);
    }
    EXPECT_EQ(sampledMean(plane.data, width, height, pitch), sum / (count + 1)) << width;
    if (width == 1280) {
      EXPECT_EQ(count, 640 * 480);
    }
  }
}

}  // namespace
}  // namespace zolvic::rectify
