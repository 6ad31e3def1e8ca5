#include "basic/mat/rotation.h"

#include <fastrpc/fastrpc_stand_in.h>

#include "support/back_ends.h"

namespace zolvic {
namespace {

using RotationTest = EngineTest;

TEST_F(RotationTest, EqualsOpenCv) {
  for (int channels = 1; channels <= 4; ++channels) {
    for (const cv::Size size : kOddSizes) {
      for (const int angle : {90, 180, 270}) {
        const cv::Mat input = RandomMat(size, CV_8UC(channels));
        cv::Mat expected;
        cv::rotate(input, expected, cv::ROTATE_90_CLOCKWISE + angle / 90 - 1);
        ExpectBackEnds(kCpuImpls, input, expected, [&](ZolvicMat* src, ZolvicMat* dst, int impl) {
          return ZolvicRotationImpl(src, dst, angle, impl);
        });
      }
    }
  }
}

TEST_F(RotationTest, SendsLargeImagesToTheDsp) {
  const stand_in::DspCapture capture;
  for (const int channels : {1, 3, 4}) {
    for (const cv::Size size : {cv::Size(127, 130), {130, 127}, {131, 128}}) {
      for (const int angle : {90, 180, 270}) {
        const cv::Mat input = RandomMat(size, CV_8UC(channels));
        cv::Mat expected;
        cv::rotate(input, expected, cv::ROTATE_90_CLOCKWISE + angle / 90 - 1);
        ExpectBackEnds({ZOLVIC_IMPL_CDSP}, input, expected,
                       [&](ZolvicMat* src, ZolvicMat* dst, int impl) {
                         return ZolvicRotationImpl(src, dst, angle, impl);
                       });
      }
    }
    EXPECT_EQ(capture.Count("rotation:rotation_u8c" + std::to_string(channels)), 6);
  }

  TestMat src(RandomMat({128, 128}, CV_8UC2), 0, Memory::kIon);
  TestMat dst({128, 128}, CV_8UC2, 0, Memory::kIon);
  EXPECT_EQ(ZolvicRotationImpl(src.get(), dst.get(), 90, ZOLVIC_IMPL_CDSP), ZOLVIC_ERR_UNKNOWN);
  EXPECT_EQ(ZolvicRotation(dst.get(), dst.get(), 180), ZOLVIC_ERR_BAD_ARG);
  EXPECT_TRUE(dst.untouched());
}

TEST_F(RotationTest, RefusesOtherAnglesAndShapesBeforeWriting) {
  TestMat src(RandomMat({5, 3}, CV_8U)), dst({5, 3}, CV_8U);
  for (const int angle : {0, 45, 90, 360}) {
    EXPECT_EQ(ZolvicRotation(src.get(), dst.get(), angle), ZOLVIC_ERR_UNKNOWN);
  }
  EXPECT_EQ(ZolvicRotationImpl(src.get(), dst.get(), 180, ZOLVIC_IMPL_OPENCL), ZOLVIC_ERR_BAD_ARG);
  EXPECT_TRUE(dst.untouched());
}

}  // namespace
}  // namespace zolvic
