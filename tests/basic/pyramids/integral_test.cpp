/*
 * Runs the integral transform through its portable, NEON and DSP back ends, holds the sums to
 * those of cv::integral, and then feeds in operands that must be refused. Destinations are made as
 * CV_32S; Integrate hands on a copy of their header relabelled U32, so the kernels write into the
 * same memory that the test compares afterwards. The refusal tests pair the status with a captured
 * log, with reports or with untouched(), since a status alone would not show that nothing was
 * written.
 */
#include "basic/pyramids/integral.h"

#include <opencv2/imgproc.hpp>

#include "basic/pyramids/integral_back_ends.h"
#include "support/back_ends.h"
#include "support/report_cases.h"
#include "support/report_seam.h"

namespace zolvic {
namespace {

using IntegralTest = EngineTest;

const Impls kImpls = {ZOLVIC_IMPL_NONE, ZOLVIC_IMPL_NEON, ZOLVIC_IMPL_CDSP};

cv::Mat OpenCvIntegral(const cv::Mat& input) {
  cv::Mat sums;
  // cv::integral gives one row and one column more than the input, both zeros: 5 x 3 pixels make 6
  // x 4 sums. The crop from (1, 1) leaves the sums that include their own pixel.
  cv::integral(input, sums, CV_32S);
  return sums({1, 1, input.cols, input.rows}).clone();
}

int Integrate(ZolvicMat* src, ZolvicMat* dst, int impl) {
  // Only the copy is relabelled, so the caller's header keeps its type. Sums up to 2^31 - 1 have
  // the same bits in both types and compare equal to a CV_32S reference.
  ZolvicMat sums = *dst;
  sums.elem_type = ZOLVIC_MAT_U32;
  return ZolvicIntegralImpl(src, &sums, ZOLVIC_INTEGRAL_SUM, impl);
}

TEST_F(IntegralTest, EqualsOpenCv) {
  for (const cv::Size size : kOddSizes) {
    const cv::Mat gray = RandomMat(size, CV_8U), color = RandomMat(size, CV_8UC3);
    ExpectBackEnds(kImpls, gray, OpenCvIntegral(gray), Integrate);
    ExpectBackEnds({ZOLVIC_IMPL_NONE}, color, OpenCvIntegral(color), Integrate);
  }
}

TEST_F(IntegralTest, TakesTheLargestImageWhoseSumsFit) {
  // 255 * 16843009 = 4294967295 would just fit 32 unsigned bits, yet the limit is exclusive and
  // this width is refused. A single row brings the whole sum into the last element.
  const cv::Mat white(1, 16843009, CV_8U, 255);
  cv::Mat sums(white.size(), CV_32S);
  ZolvicMat src = AsMat(white), dst = AsMat(sums);
  const stand_in::LogCapture log;
  EXPECT_EQ(Integrate(&src, &dst, ZOLVIC_IMPL_NEON), ZOLVIC_ERR_UNKNOWN);
  EXPECT_THAT(log.Text(), testing::HasSubstr("should be less than 16843009"));
  EXPECT_EQ(Integrate(&src, &dst, ZOLVIC_IMPL_CDSP), ZOLVIC_ERR_BAD_ARG);
  {
    // The DSP holds only sums of bytes to the limit: a U16 source goes on to its registration.
    const cv::Mat words(white.size(), CV_16U, 1);
    ZolvicMat wide = AsMat(words);
    Reports reports;
    EXPECT_EQ(Integrate(&wide, &dst, ZOLVIC_IMPL_CDSP), ZOLVIC_ERR_UNKNOWN);
    EXPECT_TRUE(reports.Has(-1, "IntegralCdsp", "ZolvicMatList2HvxMatList fail"))
        << reports.Describe();
  }

  // One pixel less is taken: 255 * 16843008 = 4294967040. Only the headers shrink, not the
  // buffers. The last sum is read as unsigned because it lies beyond the range of CV_32S.
  src.shape.img.w = dst.shape.img.w = 16843008;
  ASSERT_EQ(Integrate(&src, &dst, ZOLVIC_IMPL_NEON), ZOLVIC_OK);
  EXPECT_EQ(sums.ptr<uint32_t>()[16843007], 4294967040U);
}

TEST_F(IntegralTest, RefusesBadOperandsBeforeWriting) {
  const stand_in::LogCapture log;
  TestMat src(RandomMat({5, 3}, CV_8U), 0, Memory::kIon);
  for (const int impl : kImpls) {
    // Against a source of 5 x 3, one size is a column short and the other a row too tall, so each
    // dimension is tested by itself.
    for (const cv::Size size : {cv::Size(4, 3), cv::Size(5, 4)}) {
      TestMat dst(size, CV_32S, 0, Memory::kIon);
      // The DSP refuses other sizes before it registers anything, as it does other operands.
      EXPECT_EQ(Integrate(src.get(), dst.get(), impl),
                impl == ZOLVIC_IMPL_CDSP ? ZOLVIC_ERR_BAD_ARG : ZOLVIC_ERR_UNKNOWN)
          << impl;
      EXPECT_TRUE(dst.untouched());
    }
  }
  TestMat dst({5, 3}, CV_32S);
  // Without Integrate the header still has the type made for CV_32S, which is refused. Once U32 is
  // set below, the integral type 2 is what remains to refuse.
  EXPECT_EQ(ZolvicIntegral(src.get(), dst.get(), ZOLVIC_INTEGRAL_SUM), ZOLVIC_ERR_BAD_ARG);
  EXPECT_EQ(Integrate(src.get(), dst.get(), ZOLVIC_IMPL_OPENCL), ZOLVIC_ERR_BAD_ARG);
  EXPECT_EQ(Integrate(src.get(), dst.get(), ZOLVIC_IMPL_CDSP), ZOLVIC_ERR_UNKNOWN);  // Not ION.
  dst->elem_type = ZOLVIC_MAT_U32;
  EXPECT_EQ(ZolvicIntegral(src.get(), dst.get(), 2), ZOLVIC_ERR_UNKNOWN);
  EXPECT_TRUE(dst.untouched());
}

TEST_F(IntegralTest, KernelsLogWhatTheyRefuse) {
  TestMat src(RandomMat({5, 3}, CV_8U));
  const struct {
    const char* what;
    void (*spoil)(ZolvicMat& sums);
    const char* text;
  } cases[] = {
      {"two dimensions", [](ZolvicMat& sums) { sums.dims = 2; },
       "dim of src and dst should be 3\n"},
      {"a pitch of no whole sums", [](ZolvicMat& sums) { sums.pitch -= 2; },
       "dst pitch should be a multiple of 4\n"},
  };
  for (const auto& c : cases) {
    for (const auto& [impl, kernel] :
         {std::pair{ZOLVIC_IMPL_NONE, "IntegralSumU8C"}, {ZOLVIC_IMPL_NEON, "IntegralSumU8Neon"}}) {
      // The extra 4 widens the rows, so a pitch cut by 2 still holds five sums and breaks only the
      // multiple of 4.
      TestMat dst({5, 3}, CV_32S, 4);
      ZolvicMat sums = *dst.get();
      sums.elem_type = ZOLVIC_MAT_U32;
      c.spoil(sums);
      const stand_in::LogCapture log;
      EXPECT_EQ(ZolvicIntegralImpl(src.get(), &sums, ZOLVIC_INTEGRAL_SUM, impl), -1) << c.what;
      EXPECT_THAT(log.Text(), testing::HasSubstr(std::string("[") + kernel));
      EXPECT_THAT(log.Text(), testing::HasSubstr(c.text)) << c.what;
      EXPECT_TRUE(dst.untouched()) << c.what;
    }
  }
}

// A planar destination of the source's channels would take the interleaved sums into its first
// plane and past it: its plane has one channel, which the portable kernel refuses.
TEST_F(IntegralTest, RefusesAPlanarDestinationBeforeWriting) {
  TestMat src(RandomMat({5, 3}, CV_8UC3)), dst({5, 3}, CV_32SC3);
  ZolvicMat sums = *dst.get();
  sums.elem_type = ZOLVIC_MAT_U32;
  sums.flag &= ~uint32_t{3};
  const stand_in::LogCapture log;
  for (const int impl : {ZOLVIC_IMPL_NONE, ZOLVIC_IMPL_NEON}) {
    EXPECT_EQ(ZolvicIntegralImpl(src.get(), &sums, ZOLVIC_INTEGRAL_SUM, impl), -1) << impl;
    EXPECT_TRUE(dst.untouched()) << impl;
  }
  EXPECT_THAT(log.Text(), testing::HasSubstr("[IntegralSumU8C "));
  EXPECT_THAT(log.Text(), testing::HasSubstr("dst mat should have same channel num with src\n"));
}

// Each back end and kernel refuses missing matrices: the back ends report, the kernels log.
TEST_F(IntegralTest, RefusesMissingMatrices) {
  TestMat mat({5, 3}, CV_8U);
  for (const auto& [back_end, name] : {std::pair{ZolvicIntegralNone, "ZolvicIntegralNone"},
                                       {ZolvicIntegralNeon, "ZolvicIntegralNeon"},
                                       {IntegralCdsp, "IntegralCdsp"}}) {
    // In the first pass the destination is a U8 matrix, which cannot take sums, so the null check
    // has to come before the type check to give this status.
    for (const bool source : {true, false}) {
      Reports reports;
      EXPECT_EQ(
          back_end(source ? nullptr : mat.get(), source ? mat.get() : nullptr, ZOLVIC_INTEGRAL_SUM),
          ZOLVIC_ERR_NULL_PTR)
          << name;
      ExpectReported(reports, {{-4, name, "null ptr"}}, name);
    }
  }
  const stand_in::LogCapture log;
  EXPECT_EQ(IntegralSumU8C(nullptr, mat.get(), ZOLVIC_INTEGRAL_SUM), ZOLVIC_ERR_NULL_PTR);
  EXPECT_THAT(log.Text(), testing::HasSubstr("[IntegralSumU8C "));
  EXPECT_THAT(log.Text(), testing::HasSubstr("] NULL POINTER ERROR!\n"));
}

}  // namespace
}  // namespace zolvic
