#include <android/log_stand_in.h>
#include <ion/ion_stand_in.h>
#include <tuple>

#include "preview/effect/blur_modes.h"
#include "preview/effect/toolbox.h"
#include "support/back_ends.h"
#include "support/effect_stage.h"
#include "support/report_seam.h"

namespace zolvic {
namespace {

using EffectKernelsTest = EngineTest;
using Bytes = cv::Mat_<uint8_t>;

PlaneView<uint8_t> View(const cv::Mat& mat) { return PlaneOf<uint8_t>(AsMat(mat)); }

TEST_F(EffectKernelsTest, BoxBlurEqualsDirectSums) {
  for (const cv::Size size : kOddSizes) {
    const Bytes src = RandomMat(size, CV_8U);
    const Bytes radii = RandomMat(size, CV_8U, 0, 21, 2);
    cv::Mat padded;
    cv::copyMakeBorder(src, padded, 5, 5, 5, 5, cv::BORDER_REPLICATE);
    Bytes expected(size);
    expected.forEach([&](uint8_t& out, const int* at) {
      const auto box = [&](int k) {
        return k == 0 ? 0 : cv::sum(padded({at[1] + 5 - k, at[0] + 5 - k, 2 * k, 2 * k}))[0];
      };
      const int k = radii(at) / 4;
      const int a = radii(at) % 4;
      const int b = 4 - a;
      out = k > 0 && a == 0 ? box(k) / (4 * k * k)
            : k < 2
                ? (a * box(k) + 10 * b * src(at)) / (a * (k == 0 ? 1 : 4) + 10 * b)
                : (a * box(k) + 2 * b * box(k - 1)) / (4 * a * k * k + 8 * b * (k - 1) * (k - 1));
    });
    TestMat in(src), radius(radii);
    TestMat out(size, CV_8U);
    const ZolvicImg in_img = in.img(), radius_img = radius.img();
    ZolvicImg out_img = out.img();
    ASSERT_EQ(QxBoxBlur(&in_img, &radius_img, 5, kBoxArea.data(), 4, &out_img), ZOLVIC_OK);
    EXPECT_TRUE(MatsNear(out.cv(), expected)) << size;
  }

  // A radius beyond the padding or beyond the largest box is held to their reach, which keeps
  // the box sums inside the integral image and the area table.
  const Bytes src = RandomMat({37, 29}, CV_8U);
  const Bytes radii = RandomMat({37, 29}, CV_8U, 0, 256, 3);
  for (const int pad : {2, 50}) {
    const int reach = std::min(pad, 40) * 4;
    TestMat in(src), wide(radii), held(cv::Mat(cv::min(radii, reach)));
    TestMat out({37, 29}, CV_8U), expected({37, 29}, CV_8U);
    const ZolvicImg in_img = in.img(), wide_img = wide.img(), held_img = held.img();
    ZolvicImg out_img = out.img(), expected_img = expected.img();
    ASSERT_EQ(QxBoxBlur(&in_img, &held_img, pad, kBoxArea.data(), 4, &expected_img), ZOLVIC_OK);
    ASSERT_EQ(QxBoxBlur(&in_img, &wide_img, pad, kBoxArea.data(), 4, &out_img), ZOLVIC_OK);
    EXPECT_TRUE(MatsNear(out.cv(), expected.cv())) << pad;
  }
}

// The chroma blur of modes 1 and 2 on its own: flat planes stay flat whatever the radii and the
// kernel, since every resize, Gaussian and blend keeps a constant (the fixed-point Gaussian within
// one). The per-frame set-up does nothing.
TEST_F(EffectKernelsTest, ChromaBlursKeepFlatPlanes) {
  for (const int mode : {1, 2}) {
    EffectStage stage({320, 240}, mode);
    ASSERT_EQ(stage.status, ZOLVIC_OK);
    PreviewInitEachPic_BokehEffect(&stage);
    ASSERT_EQ(stage.Run(0), ZOLVIC_OK);  // Radii and weights of the card and the wall.
    AsCv(*stage.inU) = 90;
    AsCv(*stage.inV) = 170;
    for (const int ksize : {5, 7}) {
      const int status =
          mode == 1 ? QxGaussianBlurAccelerateBoxUV(&stage, stage.u.get(), stage.v.get(), ksize)
                    : QxGaussianBlurAccelerateGatherUV(&stage, stage.u.get(), stage.v.get(), ksize);
      ASSERT_EQ(status, ZOLVIC_OK);
      EXPECT_LE(cv::norm(AsCv(*stage.u), cv::Mat(AsCv(*stage.u).size(), CV_8U, 90), cv::NORM_INF),
                1)
          << mode << " " << ksize;
      EXPECT_LE(cv::norm(AsCv(*stage.v), cv::Mat(AsCv(*stage.v).size(), CV_8U, 170), cv::NORM_INF),
                1)
          << mode << " " << ksize;
    }
  }
}

TEST_F(EffectKernelsTest, IntegralImageIncludesItsOwnRowAndColumn) {
  const Bytes src = RandomMat({45, 17}, CV_8U, 4);
  cv::Mat expected;
  cv::integral(src, expected, CV_32S);  // One row and one column larger, of zeros.
  TestMat in(src), out({45, 17}, CV_32S);
  ZolvicImg in_img = in.img(), out_img = out.img(ZOLVIC_IMG_NUMERIC);
  ASSERT_EQ(IntegralImageU8(&in_img, &out_img), ZOLVIC_OK);
  EXPECT_TRUE(MatsNear(out.cv(), expected({1, 1, 45, 17})));
}

TEST_F(EffectKernelsTest, SeparableGaussianRepeatsItsOuterRowsAsBlocks) {
  const cv::Mat src = RandomMat({37, 20}, CV_8U);
  cv::Mat expected;
  cv::vconcat(std::vector{src.rowRange(0, 5), src, src.rowRange(15, 20)}, expected);
  cv::GaussianBlur(expected.clone(), expected, {11, 11}, 3.85, 3.85, cv::BORDER_REPLICATE);
  const TestMat in(src);
  TestMat out(src.size(), CV_8U);
  ZolvicImg in_img = in.img(), out_img = out.img();
  ASSERT_EQ(QxGaussianBlurSeparable(&in_img, &out_img, 11, 3.85F), ZOLVIC_OK);
  EXPECT_TRUE(MatsNear(out.cv(), expected.rowRange(5, 25), 1));
}

// The separable Gaussian read literally: taps exp(-0.5 i^2 / sigma^2) in single precision, each
// times the reciprocal of their sum; the rows of the bordered image filtered across, the outer rows
// of that repeated as blocks, then filtered down and truncated.
TEST_F(EffectKernelsTest, SeparableGaussianTakesItsTapsInSinglePrecision) {
  const int n = 11, h = 5;
  const float sigma = 11 * 0.35F;
  float taps[n], sum = 0;
  for (int i = -h; i <= h; ++i) sum += taps[i + h] = std::exp(-0.5F * (i * i) / (sigma * sigma));
  for (float& tap : taps) tap *= 1 / sum;

  // Flat rows of every value show the last bit of the taps' sum, which a random image hides.
  Bytes src(256, 17);
  for (int y = 0; y < 256; ++y) src.row(y) = y;
  RandomMat({17, 20}, CV_8U, 9).copyTo(src.rowRange(100, 120));
  cv::Mat bordered;
  cv::copyMakeBorder(src, bordered, h, h, h, h, cv::BORDER_REPLICATE);
  cv::Mat1f across(bordered.rows, src.cols, 0.0F);
  for (int y = h; y < src.rows + h; ++y) {
    for (int x = 0; x < src.cols; ++x) {
      for (int i = -h; i <= h; ++i)
        across(y, x) += taps[i + h] * bordered.at<uint8_t>(y, x + h + i);
    }
  }
  for (int k = 0; k < h; ++k) {
    across.row(h + k).copyTo(across.row(k));
    across.row(src.rows + k).copyTo(across.row(src.rows + h + k));
  }
  Bytes expected(src.size());
  for (int y = 0; y < src.rows; ++y) {
    for (int x = 0; x < src.cols; ++x) {
      float value = 0;
      for (int i = -h; i <= h; ++i) value += taps[i + h] * across(y + h + i, x);
      expected(y, x) = static_cast<uint8_t>(value);
    }
  }
  const TestMat in(src);
  TestMat out(src.size(), CV_8U);
  ZolvicImg in_img = in.img(), out_img = out.img();
  const int ion_blocks = stand_in::IonAllocationCount();
  ASSERT_EQ(QxGaussianBlurSeparable(&in_img, &out_img, n, sigma), ZOLVIC_OK);
  EXPECT_EQ(stand_in::IonAllocationCount() - ion_blocks, 2);  // The bordered image and its floats.
  EXPECT_TRUE(MatsNear(out.cv(), expected));
}

TEST_F(EffectKernelsTest, WeightsReachFourPixelsIntoTheSharpRegion) {
  Bytes radii = Bytes::zeros(8, 40);
  radii.colRange(0, 10) = 12;
  radii.colRange(30, 40) = 1;
  Bytes steps = Bytes::zeros(8, 40);
  steps.colRange(0, 10) = 255;
  steps.colRange(10, 14) = 127 / 2;
  steps.colRange(26, 30) = 127 / 2;
  steps.colRange(30, 40) = 127;
  cv::GaussianBlur(steps, steps, {5, 5}, 2, 2, cv::BORDER_REPLICATE);

  TestMat radius(radii);
  TestMat weight(radii.size(), CV_8U);
  ZolvicImg images[] = {radius.img(), weight.img()};
  ASSERT_EQ(SegDofToRefineRadius(&images[0], &images[1], 4, 2), ZOLVIC_OK);
  EXPECT_TRUE(MatsNear(weight.cv(), steps, 2));
  EXPECT_TRUE(MatsNear(radius.cv()({9, 0, 4, 1}), Bytes({1, 4}, {12, 5, 3, 1}), 1));
}

// Where the maximum filter fails, the weights are those of the radii alone: the root up to one
// pixel (radiusScale 4: 0, 127, 180, 220, 255) and 255 beyond it.
TEST_F(EffectKernelsTest, AFailedMaximumLeavesTheRadiisOwnWeights) {
  std::array<uint8_t, 7> values = {0, 1, 2, 3, 4, 5, 40};
  const Bytes radii(1, 7, values.data());
  TestMat radius(radii);
  TestMat weight(radii.size(), CV_8U);
  ZolvicImg images[] = {radius.img(), weight.img()};
  const stand_in::LogCapture log;
  stand_in::FailIonAllocation(2);  // The weights' copy, then the maximum's bordered copy of it.
  EXPECT_EQ(SegDofToRefineRadius(&images[0], &images[1], 4, 2), -1);
  stand_in::FailIonAllocation(0);
  EXPECT_THAT(log.Text(), testing::HasSubstr("[SegDofToRefineRadius "));
  EXPECT_THAT(log.Text(), testing::HasSubstr("ZolvicErode fail in line"));
  EXPECT_TRUE(MatsNear(
      weight.cv(), Bytes(1, 7, std::array<uint8_t, 7>{0, 127, 180, 220, 255, 255, 255}.data())));
  EXPECT_TRUE(MatsNear(radius.cv(), radii));
}

// Every step is symmetric in x and y, so a transposed map gives the transposed result: here one is
// only 9 pixels wide and the other 57, so that the per-pixel passes take their vector steps of 32
// and of 16 in one and not in the other.
TEST_F(EffectKernelsTest, RefinedRadiiDoNotDependOnTheRowsLength) {
  const Bytes tall = RandomMat({9, 57}, CV_8U, 7);
  const Bytes wide = tall.t();
  for (const int D1 : {2, 4}) {
    TestMat radius[] = {TestMat(tall), TestMat(wide)};
    TestMat weight[] = {TestMat(tall.size(), CV_8U), TestMat(wide.size(), CV_8U)};
    for (int i = 0; i < 2; ++i) {
      ZolvicImg images[] = {radius[i].img(), weight[i].img()};
      ASSERT_EQ(SegDofToRefineRadius(&images[0], &images[1], 6, D1), ZOLVIC_OK);
    }
    EXPECT_TRUE(MatsNear(radius[0].cv().t(), radius[1].cv())) << D1;
    EXPECT_TRUE(MatsNear(weight[0].cv().t(), weight[1].cv())) << D1;
  }
}

// Every entry of the table, in the vector steps and in the rows' last pixels, and in place.
TEST_F(EffectKernelsTest, MappedPlanesTakeTheTablesEntries) {
  Bytes src(9, 37);
  for (int i = 0; i < static_cast<int>(src.total()); ++i) src(i / 37, i % 37) = i * 7 % 256;
  const ByteTable table = Tabulate([](int v) { return (v * 73 + 11) % 256; });
  cv::Mat expected;
  cv::LUT(src, cv::Mat(1, 256, CV_8U, const_cast<uint8_t*>(table.data())), expected);
  Bytes out(src.size()), in_place = src.clone();
  MapPlane(View(src), table, View(out));
  MapPlane(View(in_place), table, View(in_place));
  EXPECT_TRUE(MatsNear(out, expected));
  EXPECT_TRUE(MatsNear(in_place, expected));
}

// A depth map's runs and a window's rows of other pitch, in the four tables' steps and the rows'
// last pixels, and a plane below the size at which the tables split.
TEST_F(EffectKernelsTest, CountedValuesAreOpenCvsHistogram) {
  Bytes runs;
  cv::resize(RandomMat({9, 7}, CV_8U, 5), runs, {183, 71}, 0, 0, cv::INTER_NEAREST);
  const Bytes noise = RandomMat({183, 71}, CV_8U, 6);
  for (const Bytes& plane :
       {runs, Bytes(noise(cv::Rect(2, 1, 178, 69))), Bytes(runs(cv::Rect(0, 0, 61, 9)))}) {
    cv::Mat expected;
    const int channels[] = {0}, bins[] = {256};
    const float range[] = {0, 256};
    const float* ranges[] = {range};
    cv::calcHist(&plane, 1, channels, cv::Mat(), expected, 1, bins, ranges);
    const Histogram counts = CountValues(View(plane));
    for (int value = 0; value < 256; ++value) {
      ASSERT_EQ(counts[value], static_cast<uint32_t>(expected.at<float>(value))) << value;
    }
  }
}

TEST_F(EffectKernelsTest, ToolboxWorksOnTheJobsDepthAndRadii) {
  EffectStage stage({640, 480}, 1);
  stage.Run(8);
  cv::Mat depth = AsCv(*stage.depth);
  const Bytes far(depth.size());
  const Bytes near(depth.size());
  TestMat far_radii(far);
  ZolvicImg far_img = far_radii.img();
  EXPECT_EQ(ReCalcRadiusMapWithDsRatio(&stage, 1, &far_img), ZOLVIC_OK);
  far_radii.cv().copyTo(far);
  EXPECT_TRUE(MatsNear(far, AsCv(*stage.mapD2) * 2, 1));
  EXPECT_FLOAT_EQ(stage.radiusLutScaled[250], stage.radiusLut[250] * 2);

  // A far speck beside the card does not count as a region.
  depth.at<uint8_t>(29, 60) = 250;
  stage.stretchLimit = 0;
  EXPECT_EQ(DivideDisparity(&stage), ZOLVIC_OK);
  EXPECT_EQ(stage.stretchLimit, 210);

  SplitDepthIntoMasks(View(depth), Tabulate([](int v) { return v / 2; }), 100, 220, View(far),
                      View(near));
  TestMat far_mask(far), near_mask(near);
  ZolvicImg far_view = far_mask.img(), near_view = near_mask.img();
  ASSERT_EQ(ReverseDisparity(&near_view), ZOLVIC_OK);
  uint8_t low = 0, high = 0;
  ASSERT_EQ(ImgMaxMin(&far_view, &low, &high), ZOLVIC_OK);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 110);
  ASSERT_EQ(ImgMaxMin(&near_view, &low, &high), ZOLVIC_OK);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 220);
}

TEST_F(EffectKernelsTest, ReducedChromaBlurEqualsItsThreeSteps) {
  EffectStage stage({256, 192}, 0);
  const auto blur = [&](int factor) {
    return QxBlurUVReduced(stage.inU, stage.inV, factor, 5, 2, stage.u.get(), stage.v.get());
  };
  ASSERT_EQ(blur(2), ZOLVIC_OK);
  for (const auto& [in, out] : {std::pair(stage.inU, stage.u.get()), {stage.inV, stage.v.get()}}) {
    cv::Mat expected;
    cv::resize(AsCv(*in), expected, {64, 48});
    cv::GaussianBlur(expected, expected, {5, 5}, 2, 2, cv::BORDER_REPLICATE);
    cv::resize(expected, expected, {128, 96});
    EXPECT_TRUE(MatsNear(AsCv(*out), expected, 2));
  }
  EXPECT_NE(blur(0), ZOLVIC_OK);
  EXPECT_NE(blur(200), ZOLVIC_OK);
}

// Both planes are blurred and fused whatever became of the other, and a failed blur of either is
// the call's status: an output plane of 16-bit samples makes its own blur fail.
TEST_F(EffectKernelsTest, MaskedChromaBlurDoesBothPlanesAndReportsEitherFailure) {
  const cv::Size size(64, 48);
  const TestMat in_u(RandomMat(size, CV_8U, 5)), in_v(RandomMat(size, CV_8U, 6));
  const TestMat weights(RandomMat(size, CV_8U, 7));
  const ZolvicImg inU = in_u.img(), inV = in_v.img(), mask = weights.img();
  const auto run = [&](int u_type, int v_type, const ZolvicImg* with) {
    TestMat u(size, u_type), v(size, v_type);
    ZolvicImg outU = u.img(u_type == CV_8U ? ZOLVIC_IMG_GRAY : ZOLVIC_IMG_NUMERIC);
    ZolvicImg outV = v.img(v_type == CV_8U ? ZOLVIC_IMG_GRAY : ZOLVIC_IMG_NUMERIC);
    const int status = QxBlurUVWithMask(&inU, &inV, 5, &outU, &outV, 1, with, 4);
    return std::tuple(status, u.cv().clone(), v.cv().clone());
  };
  for (const ZolvicImg* with : {static_cast<const ZolvicImg*>(nullptr), &mask}) {
    const auto [fine, u, v] = run(CV_8U, CV_8U, with);
    ASSERT_EQ(fine, ZOLVIC_OK);
    const auto [u_failed, u_kept, v_done] = run(CV_16U, CV_8U, with);
    EXPECT_NE(u_failed, ZOLVIC_OK);
    EXPECT_TRUE(MatsNear(v_done, v, 0)) << (with != nullptr);
    const auto [v_failed, u_done, v_kept] = run(CV_8U, CV_16U, with);
    EXPECT_NE(v_failed, ZOLVIC_OK);
    EXPECT_TRUE(MatsNear(u_done, u, 0)) << (with != nullptr);
  }
}

// A frame of two flat halves, grey and coloured: the halves keep their colour away from the
// edge, and across it every plane passes through values between the two.
TEST_F(EffectKernelsTest, ColourBlurKeepsFlatsAndSoftensTheEdge) {
  const int w = 64, h = 48;
  cv::Mat frame(h * 3 / 2, w, CV_8U);
  frame.forEach<uint8_t>([&](uint8_t& value, const int* at) {
    const bool right = at[1] >= w / 2;
    if (at[0] < h) {
      value = right ? 200 : 60;
    } else {
      value = right ? (at[1] % 2 ? 90 : 150) : 128;  // U then V.
    }
  });
  TestMat src(frame), out(cv::Mat(frame.size(), CV_8U, cv::Scalar(0)));
  ZolvicImg in = src.img(ZOLVIC_IMG_NV12), blurred = out.img(ZOLVIC_IMG_NV12);
  const cv::Mat result = out.cv();
  {
    Reports reports;
    ASSERT_EQ(QxBlurRGB(&in, &blurred, 7, 2.0F), ZOLVIC_OK) << reports.Describe();
  }
  for (int y = 0; y < h * 3 / 2; ++y) {
    for (int x = 0; x < w; ++x) {
      const int from_edge = std::abs(x - w / 2 + (x >= w / 2 ? 0 : 1));
      if (from_edge >= 8) {
        EXPECT_NEAR(result.at<uint8_t>(y, x), frame.at<uint8_t>(y, x), 2) << x << ", " << y;
      }
    }
  }
  // The luma rises across the edge over several columns.
  const uint8_t* row = result.ptr<uint8_t>(h / 2);
  int between = 0;
  for (int x = w / 2 - 6; x < w / 2 + 6; ++x) {
    EXPECT_LE(row[x], row[x + 1] + 1) << x;
    between += row[x] > 65 && row[x] < 195;
  }
  EXPECT_GE(between, 4) << cv::Mat(result.row(h / 2));
  EXPECT_NE(QxBlurRGB(nullptr, &blurred, 7, 2.0F), ZOLVIC_OK);
}

}  // namespace
}  // namespace zolvic
