/*
 * Checks the pyramid steps down and up on their back ends against references made with OpenCV.
 * Down and Up wrap a step as a callable taking source, destination and back end, which
 * ExpectBackEnds receives with an input and the expected pixels. For five taps the references are
 * cv::pyrDown and cv::pyrUp; for the other borders and for three taps SampleMeans works them out
 * in floating point. The last test goes the other way, giving operands that must be refused with a
 * set status and an unwritten destination.
 */
#include "basic/pyramids/pyramid_steps.h"

#include <opencv2/imgproc.hpp>

#include "support/back_ends.h"

namespace zolvic {
namespace {

using PyramidStepsTest = EngineTest;

constexpr ZolvicBorderType kReflect = ZOLVIC_BORDER_REFLECT_101;
const Impls kEveryImpl = {ZOLVIC_IMPL_NONE, ZOLVIC_IMPL_NEON, ZOLVIC_IMPL_OPENCL, ZOLVIC_IMPL_CDSP};
const Impls kNoneAndDsp = {ZOLVIC_IMPL_NONE, ZOLVIC_IMPL_CDSP};

// The border value 77 matters for the constant border alone, and has to equal the 77 that
// DownReadsEachBorder pads its reference with.
auto Down(int ksize, ZolvicBorderType border = kReflect) {
  return [=](ZolvicMat* src, ZolvicMat* dst, int impl) {
    return ZolvicPyramidDownImpl(src, dst, border, ksize, impl, nullptr, {{77}});
  };
}

// NEON through the public entry, whose default it is.
auto Up(int ksize) {
  return [=](ZolvicMat* src, ZolvicMat* dst, int impl) {
    if (impl == ZOLVIC_IMPL_NEON) return ZolvicPyramidUp(src, dst, kReflect, ksize, {});
    return ZolvicPyramidUpImpl(src, dst, kReflect, ksize, impl, nullptr, {});
  };
}

// The weighted mean around every `step`th pixel inside a border, with halves rounded up.
cv::Mat SampleMeans(const cv::Mat& bordered, const std::vector<double>& taps, int step, int type) {
  cv::Mat wide, means;
  bordered.convertTo(wide, CV_64F);
  // The filter pads its input by a rule of its own, so the outermost `p` rows and columns of
  // `means` are unusable. Sampling starts at `p` and the size leaves them out: 7 columns bordered
  // by 2 are 11, and with step 2 give DivideUp(7, 2) = 4 samples.
  cv::sepFilter2D(wide, means, CV_64F, taps, taps);
  const int p = static_cast<int>(taps.size()) / 2;
  cv::Mat_<int> result(DivideUp(means.rows - 2 * p, step), DivideUp(means.cols - 2 * p, step));
  for (int y = 0; y < result.rows; ++y) {
    for (int x = 0; x < result.cols; ++x) {
      // Rounding happens here, on doubles, since convertTo would take 2.5 to the even 2 where this
      // gives 3.
      result(y, x) = cvFloor(means.at<double>(p + step * y, p + step * x) + 0.5);
    }
  }
  cv::Mat narrow;
  result.convertTo(narrow, type);
  return narrow;
}

TEST_F(PyramidStepsTest, FiveTapsEqualOpenCv) {
  for (const auto& [type, impls] : {std::pair{CV_8U, kEveryImpl}, {CV_16U, kNoneAndDsp}}) {
    for (const cv::Size size : kOddSizes) {
      SCOPED_TRACE(size);
      // 65535 saturates to 255 in the 8-bit matrix, so the flat input is at full scale in both
      // types and a sum that overflowed would show.
      for (const cv::Mat& input : {RandomMat(size, type), cv::Mat(size, type, 65535)}) {
        cv::Mat halved, doubled;
        cv::pyrDown(input, halved);
        cv::pyrUp(input, doubled);
        ExpectBackEnds(impls, input, halved, Down(5));
        ExpectBackEnds(impls, input, doubled, Up(5));
      }
    }
  }
}

// Every length of a last block of four, with the right edge of both parities and the block
// alone, and sources whose last rows leave no room for a whole load after that block.
TEST_F(PyramidStepsTest, LastBlocksEqualOpenCv) {
  for (const int height : {2, 4, 9}) {
    for (int width = 5; width <= 16; ++width) {
      const cv::Size size(width, height);
      SCOPED_TRACE(size);
      const cv::Mat input = RandomMat(size, CV_8U);
      cv::Mat halved, doubled;
      cv::pyrDown(input, halved);
      cv::pyrUp(input, doubled);
      ExpectBackEnds(kEveryImpl, input, halved, Down(5));
      ExpectBackEnds(kEveryImpl, input, doubled, Up(5));
    }
  }
}

TEST_F(PyramidStepsTest, DownReadsEachBorder) {
  for (const auto& [border, cv_border] : {std::pair{ZOLVIC_BORDER_CONSTANT, cv::BORDER_CONSTANT},
                                          {ZOLVIC_BORDER_REPLICATE, cv::BORDER_REPLICATE},
                                          {kReflect, cv::BORDER_REFLECT_101}}) {
    Impls impls = kCpuImpls;
    // The DSP step refuses a constant border, so it joins for the other two.
    if (border != ZOLVIC_BORDER_CONSTANT) impls.push_back(ZOLVIC_IMPL_CDSP);
    for (const cv::Size size : kOddSizes) {
      const cv::Mat bytes = RandomMat(size, CV_8U), words = RandomMat(size, CV_16U);
      cv::Mat padded;
      // The border is as wide as half the kernel: 2 pixels for five taps, 1 for the three taps
      // below.
      cv::copyMakeBorder(bytes, padded, 2, 2, 2, 2, cv_border, 77);
      ExpectBackEnds(impls, bytes, SampleMeans(padded, {.0625, .25, .375, .25, .0625}, 2, CV_8U),
                     Down(5, border));
      cv::copyMakeBorder(words, padded, 1, 1, 1, 1, cv_border, 77);
      ExpectBackEnds(kCpuImpls, words, SampleMeans(padded, {.25, .5, .25}, 2, CV_16U),
                     Down(3, border));
    }
  }
}

TEST_F(PyramidStepsTest, ThreeTapsUpInterpolateLinearly) {
  for (const cv::Size size : kOddSizes) {
    const cv::Mat input = RandomMat(size, CV_16U);
    cv::Mat repeated, padded;
    cv::resize(input, repeated, size * 2, 0, 0, cv::INTER_NEAREST);
    cv::copyMakeBorder(repeated, padded, 1, 1, 1, 1, cv::BORDER_REPLICATE);
    // sepFilter2D correlates, so taps {0, .5, .5} average a pixel with its right and lower
    // neighbours. A repeated row a a b b becomes a, (a+b)/2, b, b, the last through the replicated
    // border.
    ExpectBackEnds(kCpuImpls, input, SampleMeans(padded, {0, .5, .5}, 1, CV_16U), Up(3));
  }
}

TEST_F(PyramidStepsTest, RefuseBadOperandsBeforeWriting) {
  const auto down = ZolvicPyramidDownImpl, up = ZolvicPyramidUpImpl;
  const struct {
    decltype(down) step;
    int type;
    cv::Size dst_size;
    int border, ksize;
    Impls impls;
    int status;
  } cases[] = {
      {down, CV_8U, {3, 3}, 3, 5, kEveryImpl, -1},
      {up, CV_8U, {14, 9}, 3, 5, kEveryImpl, -1},
      {down, CV_8UC2, {4, 3}, 3, 5, kEveryImpl, -1},
      {up, CV_16S, {14, 10}, 3, 5, kEveryImpl, -1},
      {down, CV_8U, {4, 3}, 3, 3, {ZOLVIC_IMPL_NONE, ZOLVIC_IMPL_NEON, ZOLVIC_IMPL_OPENCL}, -1},
      {down, CV_8U, {4, 3}, 4, 5, kCpuImpls, -1},
      {up, CV_8U, {14, 10}, 2, 5, kCpuImpls, -1},
      {down, CV_8U, {4, 3}, 1, 5, {ZOLVIC_IMPL_CDSP}, -5},
      {up, CV_16U, {14, 10}, 3, 3, {ZOLVIC_IMPL_CDSP}, -5},
      {down, CV_8U, {4, 3}, 3, 5, {-1, 5}, -5},
  };
  for (const auto& c : cases) {
    // A source of 7 x 5 fits 4 x 3 down and 14 x 10 up, so 3 x 3 and 14 x 9 are each one short.
    // ION memory keeps the GPU from refusing the operands for their memory instead.
    TestMat src(RandomMat({7, 5}, c.type), 0, Memory::kIon),
        dst(c.dst_size, c.type, 0, Memory::kIon);
    for (const int impl : c.impls) {
      EXPECT_EQ(
          c.step(src.get(), dst.get(), ZolvicBorderType(c.border), c.ksize, impl, nullptr, {}),
          c.status)
          << "case " << &c - cases << ", impl " << impl;
      EXPECT_TRUE(dst.untouched());
    }
  }
}

}  // namespace
}  // namespace zolvic
