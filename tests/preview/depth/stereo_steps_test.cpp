#include <numeric>
#include <random>

#include "preview/depth/brightness.h"
#include "preview/depth/disparity_checks.h"
#include "preview/depth/stereo_bm.h"
#include "preview/helpers/pixels.h"
#include "support/back_ends.h"
#include "support/depth_stage.h"

namespace zolvic {
namespace {

using StereoStepsTest = EngineTest;

cv::Mat Filtered(const cv::Mat& image, const cv::Mat& taps, int border) {
  cv::Mat response;
  cv::filter2D(image, response, CV_64F, taps, {-1, -1}, 0, border);
  response.convertTo(response, CV_32S);
  return response;
}

cv::Mat Clipped(const cv::Mat& response, int cap) {
  cv::Mat bytes;
  cv::Mat(cv::min(response, cap) + cap).convertTo(bytes, CV_8U);
  return bytes;
}

TEST_F(StereoStepsTest, BrightnessIsMatchedOnlyWhenItIsATwentiethOff) {
  const cv::Mat content = Texture({1300, 30});
  for (const double gain : {0.5, 0.9, 0.97, 1.03, 1.1, 1.25}) {
    const cv::Mat exposed = content * gain;
    TestMat main(content);
    TestMat aux(exposed);
    ZolvicImg main_img = main.img();
    ZolvicImg aux_img = aux.img();
    MatchAuxBrightness(&main_img, &aux_img);
    if (std::abs(gain - 1) < 0.05) {
      EXPECT_TRUE(MatsNear(aux.cv(), exposed)) << gain;
    } else {
      EXPECT_NEAR(cv::mean(aux.cv())[0], cv::mean(content)[0], 4) << gain;
    }
  }
}

// Every s-th column of every s-th row, s = width / 640 above 640, over one more than their count.
TEST_F(StereoStepsTest, TheSampledMeanReadsEverySampleOfEachRowOnly) {
  std::mt19937 random(7);
  for (const int width : {1, 31, 32, 33, 95, 640, 641, 1300, 1919, 1920}) {
    for (const int height : {1, 3, 7}) {
      // Bytes past the width hold 255, which no sample may read.
      cv::Mat1b padded(height, width + 13, uint8_t{255});
      cv::Mat1b plane = padded.colRange(0, width);
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) plane(y, x) = static_cast<uint8_t>(random() % 256);
      }
      const int step = width > 640 ? width / 640 : 1;
      int64_t sum = 0, count = 0;
      for (int y = 0; y < height; y += step) {
        for (int x = 0; x < width; x += step, ++count) sum += plane(y, x);
      }
      const PlaneView<const uint8_t> view = {plane.data, width, height, 1,
                                             static_cast<int>(plane.step[0])};
      EXPECT_EQ(sampledMean(view), sum / (count + 1)) << width << "x" << height;
    }
  }
}

// The pieces of the curve search, each on its own.
TEST_F(StereoStepsTest, TheSearchsPiecesComputeItsCurvesMeansAndScores) {
  uint8_t lut[256];
  for (const double gamma : {1.0, 0.5}) {
    BuildLogLut(lut, gamma, 248);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(lut[i], i) << gamma;
  }
  BuildLogLut(lut, 3, 248);
  for (int i = 1; i < 256; ++i) {
    const double t = 1 + 2.0 * i / 248;
    EXPECT_EQ(lut[i], std::min(255, static_cast<int>(0.5 + 255 * std::log(t) / std::log(3.0))))
        << i;
  }
  EXPECT_EQ(lut[0], lut[1]);
  EXPECT_EQ(std::count(lut + 248, lut + 256, 255), 8);

  BuildPowerLut(lut, 1.5F);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(lut[i], static_cast<int>(0.5F + 255 * std::pow(static_cast<float>(i) / 255, 1.5F)))
        << i;
  }
  EXPECT_EQ(lut[0], 0);
  EXPECT_EQ(lut[255], 255);

  // Every pixel of a narrow image is a sample; the counts before the call are cleared.
  const uint8_t pixels[2][4] = {{10, 20, 30, 99}, {40, 50, 60, 99}};
  uint32_t hist[256];
  std::fill_n(hist, 256, 7U);
  EXPECT_EQ(SampleMeanHist(&pixels[0][0], 3, 2, 4, hist), 210 / 7);
  EXPECT_EQ(std::accumulate(hist, hist + 256, 0U), 6U);
  EXPECT_EQ(hist[10] + hist[60], 2U);

  // Means 105 of levels 10 and 200, 200 from bin 100 on; none from 256. A first bin below 0
  // counts from bin 0, reading nothing before the histogram.
  uint32_t counts[256] = {};
  counts[10] = counts[200] = 1;
  std::iota(lut, lut + 256, 0);
  const struct {
    int first_bin, ratio;
  } cases[] = {{0, 99}, {100, 99}, {200, 99}, {201, 0}, {256, 0}, {-5, 99}};
  for (const auto& [first_bin, ratio] : cases) {
    EXPECT_EQ(LutMeanRatio(lut, counts, counts, first_bin), ratio) << first_bin;
  }
  lut[200] = 100;
  EXPECT_EQ(LutMeanRatio(lut, counts, counts, 0), 55 * 100 / 106);
}

TEST_F(StereoStepsTest, ASearchThatCannotSucceedEndsOnItsLastCurveSmoothed) {
  uint32_t dark[256] = {};
  uint32_t bright[256] = {};
  dark[2] = bright[250] = 100;
  uint8_t lut[256];
  BuildGammaMatchLut(lut, bright, 250, dark, 2);

  const auto curve = [](int i) {
    return std::min(255, cvRound(255 * std::log(1 + 29.1 * std::max(i, 1) / 248) / std::log(30.1)));
  };
  for (const auto& [level, reach] : {std::pair(0, 0), {10, 10}, {100, 20}, {240, 14}, {254, 0}}) {
    int sum = 0;
    for (int i = level - reach; i <= level + reach; ++i) sum += curve(i);
    EXPECT_NEAR(lut[level], sum / (2 * reach + 1), 1) << level;
  }
}

TEST_F(StereoStepsTest, PrefiltersEqualTheirDefinitions) {
  constexpr int kCap = 31;
  const cv::Mat sobel = (cv::Mat_<double>(3, 3) << -1, 0, 1, -2, 0, 2, -1, 0, 1);
  const cv::Mat cross = (cv::Mat_<double>(3, 3) << 0, 1, 0, 1, 4, 1, 0, 1, 0);
  for (const cv::Size size : kOddSizes) {
    SCOPED_TRACE(size);
    const cv::Mat content = RandomMat(size, CV_8U, 100, 150);
    TestMat src(content);
    TestMat dst(size, CV_8U);
    const ZolvicImg in = src.img();
    ZolvicImg out = dst.img();

    cv::Mat expected = Clipped(Filtered(content, sobel, cv::BORDER_REFLECT_101), kCap);
    expected.rowRange(size.height & ~1, size.height).setTo(kCap);
    BMPrefilterXSobel(&in, &out, kCap);
    EXPECT_TRUE(MatsNear(dst.cv(), expected));

    // A window of 9 weighs its sum by 51 and the centre by 510, over 1024.
    cv::Mat response = 510 * Filtered(content, cross, cv::BORDER_REPLICATE) -
                       51 * Filtered(content, cv::Mat::ones(9, 9, CV_64F), cv::BORDER_REPLICATE);
    for (int& value : cv::Mat_<int>(response)) value >>= 10;
    // The matching's work buffer for that window, (W + 9) * 8 + 528 bytes, holds the sums.
    std::vector<uint8_t> buffer((size.width + 9) * 8 + 528);
    BMPrefilterNormResponse(&in, &out, 9, kCap, buffer.data());
    EXPECT_TRUE(MatsNear(dst.cv(), Clipped(response, kCap)));
  }

  // A window of 89 weighs the centre by 990 and the window by 1 (over 1024). A cross of 255 on 0
  // responds with about 1971, and one of 0 on 255 with about -1975: both lie past the ends of a
  // clipping table of 2816 entries centred at 1280, and are clipped as any other response.
  for (const auto& [mark, ground, expected] : {std::tuple(255, 0, 2 * kCap), {0, 255, 0}}) {
    cv::Mat1b image(100, 100, static_cast<uint8_t>(ground));
    for (const cv::Point at : {cv::Point(50, 50), {49, 50}, {51, 50}, {50, 49}, {50, 51}}) {
      image(at) = static_cast<uint8_t>(mark);
    }
    TestMat src(image);
    TestMat dst(image.size(), CV_8U);
    const ZolvicImg in = src.img();
    ZolvicImg out = dst.img();
    std::vector<uint8_t> buffer((100 + 89) * 8 + 528);
    BMPrefilterNormResponse(&in, &out, 89, kCap, buffer.data());
    EXPECT_EQ(dst.cv().at<uint8_t>(50, 50), expected) << mark;
  }

  // A row of no pixels has no column 0: nothing past it is written.
  cv::Mat1b bytes(3, 2, uint8_t{7});
  TestMat src(bytes);
  TestMat dst(bytes);
  ZolvicImg in = src.img();
  ZolvicImg out = dst.img();
  in.width = out.width = 0;
  std::vector<uint8_t> buffer(9 * 8 + 528);
  BMPrefilterNormResponse(&in, &out, 9, kCap, buffer.data());
  EXPECT_EQ(cv::countNonZero(dst.cv() != 7), 0);
}

// The work buffer holds the largest of the matcher's and the prefilter's needs, in signed 64-bit
// sizes: a launch with a depth divisor of 1 accepts a main frame of 16384 x 12288 (its NV12 copy
// is 302 MB), whose 13 bytes a pixel pass 2^31, and a prefilter window that makes its own term
// negative leaves the others to decide.
TEST_F(StereoStepsTest, TheWorkBufferHoldsTheLargestNeedOfAnyAcceptedSize) {
  const struct {
    int width, height, prefilter_window;
    int64_t bytes;
  } cases[] = {
      {16384, 12288, 9, int64_t{13} * 16384 * 12288},
      {640, 480, -100000, 13 * 640 * 480},
  };
  for (const auto& c : cases) {
    stDepthStereoBlock stereo{};
    stereo.paramA = c.prefilter_window;
    stereo.paramC = 7;
    stereo.paramF = 64;
    EXPECT_EQ(StereoBMWorkBytes(stereo, c.width, c.height), c.bytes) << c.width;
  }
  EXPECT_GT(cases[0].bytes, INT32_MAX);
}

TEST_F(StereoStepsTest, RareDisparitiesGoInCalibrationModeOne) {
  DepthStage stage({100, 100});
  cv::Mat disparity = AsCv(*stage.dispD1);
  disparity({0, 0, 70, 68}) = 200;  // 4760 pixels.
  disparity({0, 70, 100, 30}) = 90;
  PreviewDispHistClean(&stage);
  EXPECT_EQ(cv::countNonZero(disparity), 4760 + 3000);
  stage.calibMode = 1;
  PreviewDispHistClean(&stage);
  EXPECT_EQ(cv::countNonZero(disparity), 4760);
}

TEST_F(StereoStepsTest, LaplacianVarianceIsThatOfTheScaledInterior) {
  TestMat src(Texture({45, 31}));
  cv::Mat laplacian;
  cv::Laplacian(src.cv().clone(), laplacian, CV_64F, 1, 255.0 / 2047);
  cv::Scalar mean;
  cv::Scalar deviation;
  cv::meanStdDev(laplacian({1, 1, 43, 29}), mean, deviation);
  const ZolvicImg img = src.img();
  TestMat work(cv::Mat(31, 45, CV_8U, cv::Scalar(7)), 0);
  ZolvicImg work_img = work.img();
  EXPECT_NEAR(LaplacianVariance(&img, &work_img), deviation[0] * deviation[0], 0.3);
  // The levels stay in the interior, and the frame as it was.
  const cv::Mat_<uint8_t> p = src.cv();
  for (int y = 1; y < 30; ++y) {
    for (int x = 1; x < 44; ++x) {
      const int sum = p(y - 1, x) + p(y + 1, x) + p(y, x - 1) + p(y, x + 1) - 4 * p(y, x);
      ASSERT_EQ(work.cv().at<uint8_t>(y, x), (255 * sum + 260865) / 2047) << x << " " << y;
    }
  }
  EXPECT_EQ(work.cv().at<uint8_t>(0, 0), 7);
  EXPECT_EQ(work.cv().at<uint8_t>(30, 44), 7);
}

}  // namespace
}  // namespace zolvic
