#include "basic/mat/border.h"

#include "basic/mat/fill.h"
#include "support/back_ends.h"

namespace zolvic {
namespace {

using BorderTest = EngineTest;

TEST_F(BorderTest, EqualsOpenCvAlsoWhenWiderThanTheSource) {
  const std::pair<ZolvicBorderType, int> borders[] = {
      {ZOLVIC_BORDER_CONSTANT, cv::BORDER_CONSTANT},
      {ZOLVIC_BORDER_REPLICATE, cv::BORDER_REPLICATE},
      {ZOLVIC_BORDER_REFLECT_101, cv::BORDER_REFLECT_101}};
  for (const int type : {CV_8UC1, CV_8UC3, CV_16SC2, CV_16UC1, CV_32FC4}) {
    for (const cv::Size size : kOddSizes) {
      for (const auto& border : borders) {
        const cv::Mat input = RandomMat(size, type);
        cv::Mat expected;
        cv::copyMakeBorder(input, expected, 5, 2, 0, 9, border.second, {300, -5, 70000, 7});
        ExpectBackEnds(
            {ZOLVIC_IMPL_NONE}, input, expected, [&](ZolvicMat* src, ZolvicMat* dst, int) {
              return ZolvicMakeBorder(src, dst, 5, 2, 0, 9, border.first, {{300, -5, 70000, 7}});
            });
      }
    }
  }
  EXPECT_EQ(BorderIndex(-7, 3, ZOLVIC_BORDER_REFLECT_101),
            cv::borderInterpolate(-7, 3, cv::BORDER_REFLECT_101));
  EXPECT_EQ(BorderConstant<uint8_t>(12.7F), 12);
  EXPECT_EQ(BorderConstant<int16_t>(NAN), -32768);
}

TEST_F(BorderTest, RefusesBadWidthsShapesAndTypesBeforeWriting) {
  TestMat src(RandomMat({4, 4}, CV_8U)), dst({6, 6}, CV_8U), colour({6, 6}, CV_8UC3);
  const auto make = [&](TestMat& to, int top, int bottom, int type) {
    return ZolvicMakeBorder(src.get(), to.get(), top, bottom, 1, 1, ZolvicBorderType(type), {});
  };
  EXPECT_EQ(make(dst, -1, 3, 2), ZOLVIC_ERR_BAD_ARG);
  EXPECT_EQ(make(dst, 2, 2, 2), ZOLVIC_ERR_BAD_ARG);
  EXPECT_EQ(make(colour, 1, 1, 2), ZOLVIC_ERR_BAD_ARG);
  EXPECT_EQ(make(dst, 1, 1, 0), ZOLVIC_ERR_UNKNOWN);
  EXPECT_TRUE(dst.untouched() && colour.untouched());
}

using FillTest = EngineTest;

TEST_F(FillTest, FillsEachChannelInBothLayoutsAndReportsFailure) {
  const int16_t value[] = {1, -2, 3};
  TestMat interleaved({5, 2}, CV_16SC3);
  ASSERT_EQ(ZolvicFillMat(interleaved.get(), value), ZOLVIC_OK);
  EXPECT_TRUE(MatsNear(interleaved.cv(), cv::Mat(2, 5, CV_16SC3, {1, -2, 3})));

  const MatPtr planar = CreateMat({2, 1}, 3, ZOLVIC_MAT_S16, ZOLVIC_LAYOUT_CH_FIRST);
  ASSERT_EQ(ZolvicFillMat(planar.get(), value), ZOLVIC_OK);
  EXPECT_TRUE(MatsNear(AsCv(*planar), cv::Mat_<int16_t>({3, 2}, {1, 1, -2, -2, 3, 3})));

  EXPECT_EQ(ZolvicFillMat(CreateMat({2, 2}, 1, ZOLVIC_MAT_U64).get(), value), ZOLVIC_ERR_UNKNOWN);
}

}  // namespace
}  // namespace zolvic
