/*
 * Checks the making of borders and the filling of matrices, in their results and in their
 * refusals. Border pixels are compared with those of cv::copyMakeBorder over several element
 * types, sizes and left widths. Refusals are provoked one fault at a time, and the status, the
 * reports and the unwritten destinations are checked. A refused border returns an error status,
 * while a fill may report an error and still return 0.
 */
#include "basic/mat/border.h"

#include <functional>

#include "basic/mat/fill.h"
#include "support/back_ends.h"
#include "support/report_cases.h"
#include "support/report_seam.h"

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
        for (const int left : {0, 3, 20}) {
          const cv::Mat input = RandomMat(size, type);
          cv::Mat expected;
          // In bytes 300 saturates to 255, -5 to 0 and 70000 to 255, so the constant borders also
          // compare how values out of range are clamped.
          cv::copyMakeBorder(input, expected, 5, 2, left, 9, border.second, {300, -5, 70000, 7});
          ExpectBackEnds(
              {ZOLVIC_IMPL_NONE}, input, expected, [&](ZolvicMat* src, ZolvicMat* dst, int) {
                return ZolvicMakeBorder(src, dst, 5, 2, left, 9, border.first, 300, -5, 70000, 7);
              });
        }
      }
    }
  }
  // With 3 elements, reflect-101 repeats every 2 * (3 - 1) = 4 positions, so -7 lands on index 1
  // after more than one reflection.
  EXPECT_EQ(BorderIndex(-7, 3, ZOLVIC_BORDER_REFLECT_101),
            cv::borderInterpolate(-7, 3, cv::BORDER_REFLECT_101));
  // The fraction is dropped, since rounding would give 13, and NaN becomes the lowest value of the
  // 16-bit type.
  EXPECT_EQ(BorderConstant<uint8_t>(12.7F), 12);
  EXPECT_EQ(BorderConstant<int16_t>(NAN), -32768);
}

TEST_F(BorderTest, RefusesBadWidthsShapesAndTypesBeforeWriting) {
  TestMat src(RandomMat({4, 4}, CV_8U)), dst({6, 6}, CV_8U), colour({6, 6}, CV_8UC3);
  const auto make = [&](TestMat& to, int top, int bottom, int type) {
    return ZolvicMakeBorder(src.get(), to.get(), top, bottom, 1, 1, ZolvicBorderType(type), 0, 0, 0,
                            0);
  };
  // The widths add up to 2, so the 6 rows would fit and the negative top is the only fault. The
  // next call asks for 4 + 2 + 2 = 8 rows.
  EXPECT_EQ(make(dst, -1, 3, 2), ZOLVIC_ERR_BAD_ARG);
  EXPECT_EQ(make(dst, 2, 2, 2), ZOLVIC_ERR_BAD_ARG);
  EXPECT_EQ(make(colour, 1, 1, 2), ZOLVIC_ERR_BAD_ARG);
  EXPECT_EQ(make(dst, 1, 1, 0), ZOLVIC_ERR_UNKNOWN);
  EXPECT_TRUE(dst.untouched() && colour.untouched());
}

TEST_F(BorderTest, RefusesWithTheTextsOfItsTable) {
  const cv::Mat input = RandomMat({4, 4}, CV_8U);
  TestMat src(input), dst({6, 6}, CV_8U), wide({6, 6}, CV_16U), five({6, 6}, CV_8UC(5)),
      numeric({6, 6}, CV_8U);
  TestMat five_src(RandomMat({4, 4}, CV_8UC(5))), s32_src(RandomMat({4, 4}, CV_32S)),
      s32_dst({6, 6}, CV_32S);
  numeric.get()->flag |= ZOLVIC_MAT_KIND_NUMERIC;
  // Returns the call instead of making it, so that the table can run it later. The matrices are
  // captured by reference and must outlive the table.
  const auto make = [](TestMat& from, TestMat& to, int type) {
    return [&from, &to, type] {
      return ZolvicMakeBorder(from.get(), to.get(), 1, 1, 1, 1, ZolvicBorderType(type), 0, 0, 0, 0);
    };
  };
  // Refusals come from the public call, the back end or the kernel. In the last two rows the
  // kernel reports -5 but the back end reports and returns -1, so the caller does not see the
  // kernel's code.
  const ReportsCase cases[] = {
      {"no destination",
       [&] {
         return ZolvicMakeBorder(src.get(), nullptr, 1, 1, 1, 1, ZOLVIC_BORDER_REPLICATE, 0, 0, 0,
                                 0);
       },
       -4,
       {{-4, 0, "ZolvicMakeBorder", "null ptr", 1}}},
      {"a destination without data",
       [&] {
         ZolvicMat bare = *dst.get();
         bare.data = nullptr;
         return ZolvicMakeBorder(src.get(), &bare, 1, 1, 1, 1, ZOLVIC_BORDER_REPLICATE, 0, 0, 0, 0);
       },
       -4,
       {{-4, 0, "MatMakeBorderNone", "null ptr", 1}}},
      {"a numeric destination",
       make(src, numeric, 2),
       -5,
       {{-5, 0, "MatMakeBorderNone", "not img mat", 1}}},
      {"types that differ",
       make(src, wide, 2),
       -5,
       {{-5, 0, "MatMakeBorderNone", "bad mat param", 1}}},
      {"an S32 source",
       make(s32_src, s32_dst, 2),
       -1,
       {{-1, 0, "MatMakeBorderNone", "get func fail", 1}}},
      {"border type 4",
       make(src, dst, 4),
       -1,
       {{-5, 0, "mat_make_border_u8", "do not support the boundary expansion type", 1},
        {-1, 0, "MatMakeBorderNone", "mat_make_border_u8", 0}}},
      {"a constant border of five channels",
       make(five_src, five, ZOLVIC_BORDER_CONSTANT),
       -1,
       {{-5, 0, "mat_make_border_u8", "the number of channels must be less than 5", 1},
        {-1, 0, "MatMakeBorderNone", "mat_make_border_u8", 0}}},
  };
  ExpectAllReports(cases);
  EXPECT_TRUE(dst.untouched() && wide.untouched() && five.untouched() && numeric.untouched());
  // Runs after the untouched check because it writes to the same matrix. Its success shows that
  // the channel limit belongs to the constant border and not to five channels as such.
  EXPECT_EQ(make(five_src, five, ZOLVIC_BORDER_REPLICATE)(), ZOLVIC_OK);
}

using FillTest = EngineTest;

// A fill that cannot be made reports so, yet returns 0 once both arguments are given.
TEST_F(FillTest, RefusesWithTheTextsOfItsTable) {
  const int16_t value[] = {1, -2, 3};
  TestMat numeric({2, 2}, CV_16S);
  numeric.get()->flag |= ZOLVIC_MAT_KIND_NUMERIC;
  const MatPtr u64 = CreateMat({2, 2}, 1, ZOLVIC_MAT_U64);
  ZolvicMat bare = *numeric.get();
  bare.data = nullptr;
  // status is what the call returns and reported is the code in its report; they agree only in the
  // row without a value.
  const struct {
    const char* what;
    ZolvicMat* mat;
    const void* value;
    int status;
    int reported;
    const char* func;
    const char* info;
  } cases[] = {
      {"no value", u64.get(), nullptr, -4, -4, "ZolvicFillMat", "null ptr"},
      {"a matrix without data", &bare, value, 0, -4, "MatFillNone", "null ptr"},
      {"a numeric matrix", numeric.get(), value, 0, -5, "MatFillNone", "not img mat"},
      {"a U64 matrix", u64.get(), value, 0, -1, "MatFillNone", "get fill func fail"},
  };
  for (const auto& c : cases) {
    Reports reports;
    EXPECT_EQ(ZolvicFillMat(c.mat, c.value), c.status) << c.what;
    ExpectReported(reports, {{c.reported, c.func, c.info}}, c.what);
  }
  EXPECT_TRUE(numeric.untouched());
}

TEST_F(FillTest, FillsEachChannelInBothLayouts) {
  const int16_t value[] = {1, -2, 3};
  TestMat interleaved({5, 2}, CV_16SC3);
  ASSERT_EQ(ZolvicFillMat(interleaved.get(), value), ZOLVIC_OK);
  EXPECT_TRUE(MatsNear(interleaved.cv(), cv::Mat(2, 5, CV_16SC3, {1, -2, 3})));

  const MatPtr planar = CreateMat({2, 1}, 3, ZOLVIC_MAT_S16, ZOLVIC_LAYOUT_CH_FIRST);
  ASSERT_EQ(ZolvicFillMat(planar.get(), value), ZOLVIC_OK);
  // Two pixels in three planes are seen by OpenCV as 3 rows of 2, one row a channel, so the values
  // come in pairs.
  EXPECT_TRUE(MatsNear(AsCv(*planar), cv::Mat_<int16_t>({3, 2}, {1, 1, -2, -2, 3, 3})));

  EXPECT_EQ(ZolvicFillMat(CreateMat({2, 2}, 1, ZOLVIC_MAT_U64).get(), value), ZOLVIC_OK);
}

}  // namespace
}  // namespace zolvic
