#include "algos/bokeh/none/gather_blur.h"

#include <array>
#include <functional>

#include "algos/bokeh/bokeh_test.h"
#include "support/report_cases.h"

namespace zolvic {
namespace {

using GatherBlurTest = EngineTest;

cv::Mat DirectLoop(const cv::Mat& src, const cv::Mat& weight, const cv::Mat& radius,
                   const ZolvicGatherBlurTable& table, const ZolvicGatherBlurParam& p) {
  cv::Mat dst = src.clone();
  for (int y = 0; y < src.rows; ++y) {
    for (int x = 0; x < src.cols; ++x) {
      const auto disc = [&](int q, const DiscExtents& left, const DiscExtents& right) {
        std::array<int64_t, 2> sums{};
        for (int k = -q; k <= q; ++k) {
          for (int j = -left[q][std::abs(k)]; j <= right[q][std::abs(k)]; ++j) {
            const int row = std::clamp(y + k, 0, src.rows - 1),
                      column = std::clamp(x + j, 0, src.cols - 1);
            sums[0] += weight.ptr<uint16_t>(row)[column] * src.ptr(row)[column];
            sums[1] += weight.ptr<uint16_t>(row)[column];
          }
        }
        return sums;
      };
      const int rem = radius.ptr(y)[x] % p.scale, q = radius.ptr(y)[x] / p.scale + (rem != 0);
      if (q < p.first_level || q > p.radius) continue;
      auto sums = disc(q, table.left_half_width, table.right_half_width);
      // The weight limit in 32 bits, signed.
      const auto limit =
          static_cast<int32_t>(table.disc_count[q] * static_cast<uint32_t>(p.weight_scale));
      if (q > p.blend_threshold && sums[1] <= limit && (p.mode == 1 || rem)) {
        const int m = p.mode == 1 ? q / 2 : q - 1;
        const int a = p.outer_weight * (p.mode == 1 ? 1 : rem);
        const int b = p.inner_weight * (p.mode == 1 ? 1 : p.scale - rem);
        const auto inner = m ? disc(m, table.left_half_width, table.right_half_width)
                             : std::array<int64_t, 2>{src.ptr(y)[x], 1};
        for (const int i : {0, 1}) sums[i] = a * sums[i] + b * inner[i];
      }
      if (table.ring_enable) {
        const auto hole = disc(q, table.inner_left_half_width, table.inner_right_half_width);
        for (const int i : {0, 1}) sums[i] -= hole[i];
      }
      if (sums[1] >= 1) dst.ptr(y)[x] = sums[0] / sums[1];
    }
  }
  return dst;
}

ZolvicGatherBlurParam Param(int radius, int scale, int mode = 2) {
  return {radius, 1, 0, 255, scale, 1, 2, mode, 0, {}, 0};
}

TEST_F(GatherBlurTest, EqualsADirectDiscLoop) {
  const struct {
    cv::Size size;
    ZolvicGatherBlurParam param;
    int darkest, lightest_weight, heaviest_weight;
    bool ring;
    int run = 1;  // Columns that share a radius, as they do in most of a picture.
    int lowest_radius = 0, highest_radius = 0;  // 0 for one past the largest step.
    // A sharp subject on the left half: discs of step 1, mixed with the pixel or not, over
    // weights of 0 with a few weighted pixels among them.
    bool subject = false;
    int rows = 1;             // Rows that share their radii, as they do in most of a picture.
    int spots = 23;           // One pixel of the subject in about this many weighs.
    int subject_columns = 0;  // Of the subject, from the left; 0 for half the picture.
  } cases[] = {
      {{1, 1}, Param(3, 4), 0, 0, 256, false},
      {{45, 23}, Param(5, 4), 0, 0, 512, false},
      {{17, 30}, Param(6, 1, 1), 0, 0, 2, false},
      {{24, 9}, Param(7, 3), 0, 0, 256, true},
      {{19, 5}, Param(40, 6), 250, 250, 256, false},
      {{13, 4}, Param(30, 2), 200, 60000, 65536, false},
      {{70, 6}, Param(5, 4), 0, 0, 256, false, 12},
      // Sums that 32 bits hold, but floats do not.
      {{43, 26}, Param(12, 2), 250, 200, 256, false, 8},
      {{43, 26}, Param(12, 2), 250, 200, 256, true, 8},
      // Runs that are wider than a register, and radii of one step that differ.
      {{101, 7}, Param(6, 4), 0, 0, 256, false, 40},
      {{101, 7}, Param(6, 4, 1), 0, 0, 256, true, 35},
      {{61, 9}, Param(7, 4), 0, 0, 256, false, 1, 21, 24},
      {{61, 9}, Param(7, 4), 0, 0, 256, true, 2, 1, 4},
      // Radii of one step of which some mix and some do not, and radii without a disc beside
      // those of a step, in runs that differ within a register's width.
      {{67, 9}, Param(7, 4), 0, 0, 256, false, 3, 25, 28},
      {{67, 9}, Param(7, 4), 0, 0, 256, false, 3, 0, 4},
      // Bright pixels of the heaviest weights of a preview, whose sums over a span come near 2^20.
      {{59, 21}, Param(7, 4), 250, 250, 256, false, 8},
      {{77, 19}, Param(7, 4), 0, 1, 256, false, 1, 0, 0, true},
      {{77, 19}, Param(7, 4), 0, 1, 256, true, 1, 0, 0, true},
      {{53, 11}, Param(5, 3), 0, 1, 65536, false, 1, 0, 0, true},
      // Pairs of rows of one radius, mixed with the discs one step smaller or not, an odd row
      // left over; pairs of rows whose radii differ but not their steps; and pairs whose steps
      // differ, or whose smaller discs are not one step smaller.
      {{103, 13}, Param(7, 4), 0, 0, 256, false, 40, 25, 28, false, 2},
      {{97, 10}, Param(8, 4), 0, 0, 240, false, 33, 29, 32},
      {{103, 13}, Param(7, 4, 1), 0, 0, 256, false, 40, 13, 28, false, 3},
      {{90, 8}, Param(7, 4), 0, 0, 256, false, 32, 1, 28},
      // A subject over the whole width whose few weighed pixels leave pairs of rows of discs of
      // one step around them without weight, at every edge, mixed with the pixel or not.
      {{99, 20}, Param(7, 4), 0, 1, 256, false, 1, 0, 0, true, 1, 401, 99},
      {{70, 13}, Param(7, 4, 1), 0, 1, 256, false, 1, 0, 0, true, 1, 211, 70},
      // A weight scale whose limits pass 32 bits, read back as signed: the cross of 5 pixels is
      // mixed up to a weight of 4, the discs of steps 2 to 4 never, those of 5 and 6 always.
      {{47, 15}, {6, 1, 0, 858993460, 4, 1, 2, 2, 0, {}, 0}, 0, 0, 256, false, 4},
      {{47, 15}, {6, 1, 0, 858993460, 4, 1, 2, 2, 0, {}, 0}, 0, 0, 3, false, 1, 0, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    ZolvicGatherBlurTable table;
    FillGatherBlurTable(table);
    table.ring_enable = c.ring;
    for (int q = 1; c.ring && q < kDiscSteps; ++q) table.inner_right_half_width[q][0] = q / 2;
    const cv::Mat src = RandomMat(c.size, CV_8U, c.darkest, 256);
    cv::Mat weight = RandomMat(c.size, CV_16U, c.lightest_weight, c.heaviest_weight, 2);
    const int highest = c.highest_radius ? c.highest_radius : (c.param.radius + 1) * c.param.scale;
    const cv::Mat runs =
        RandomMat({(c.size.width + c.run - 1) / c.run, DivideUp(c.size.height, c.rows)}, CV_8U,
                  c.lowest_radius, highest + 1, 3);
    cv::Mat radius(c.size, CV_8U);
    // Plain loops: OpenCV's own threads are more than ThreadSanitizer can follow.
    for (int y = 0; y < radius.rows; ++y) {
      for (int x = 0; x < radius.cols; ++x) {
        radius.at<uint8_t>(y, x) = runs.at<uint8_t>(y / c.rows, x / c.run);
        if (!c.subject || x >= (c.subject_columns ? c.subject_columns : DivideUp(radius.cols, 2))) {
          continue;
        }
        radius.at<uint8_t>(y, x) = static_cast<uint8_t>(1 + (x / 3 + y) % c.param.scale);
        if ((7 * x + 3 * y) % c.spots != 0) weight.at<uint16_t>(y, x) = 0;
      }
    }
    const auto blur = [&](ZolvicMat* const* in, ZolvicMat* const* out, int impl) {
      return ZolvicBokehGatherBlur(StartBokehFor(impl).get(), in[0], in[1], &table, in[2], &c.param,
                                   out[0]);
    };
    const cv::Mat expected = DirectLoop(src, weight, radius, table, c.param);
    ExpectBackEnds(kCpuImpls, {src, weight, radius}, {expected}, blur);
    // And the blur that the DSP runs, over rows of its own.
    cv::Mat rows(c.size, CV_8U);
    ASSERT_EQ(GatherBlurPlanes(
                  PlaneOf<const uint8_t>(AsMat(src)), PlaneOf<const uint16_t>(AsMat(weight)), table,
                  PlaneOf<const uint8_t>(AsMat(radius)), c.param, PlaneOf<uint8_t>(AsMat(rows))),
              ZOLVIC_OK);
    EXPECT_TRUE(MatsNear(rows, expected));
  }
}

// Near a whole number, where floats do not resolve the quotient: around the centre of the first
// it falls short of 255 by less than that, and in the second, 255 exactly, the float quotient of
// the sums falls short of it.
TEST_F(GatherBlurTest, TruncatesQuotientsNearAWholeNumber) {
  ZolvicGatherBlurTable table;
  FillGatherBlurTable(table);
  const cv::Size size(31, 27);
  const ZolvicGatherBlurParam param = Param(12, 1);
  const cv::Mat radius(size, CV_8U, 12);
  for (const auto& [centre, centre_weight, weight_of_rest] :
       {std::array{254, 1, 1000}, std::array{255, 588, 588}}) {
    SCOPED_TRACE(weight_of_rest);
    cv::Mat src(size, CV_8U, 255), weight(size, CV_16U, weight_of_rest);
    src.at<uint8_t>(13, 15) = centre;
    weight.at<uint16_t>(13, 15) = centre_weight;
    const cv::Mat expected = DirectLoop(src, weight, radius, table, param);
    ASSERT_EQ(expected.at<uint8_t>(13, 15), centre);
    const auto blur = [&](ZolvicMat* const* in, ZolvicMat* const* out, int impl) {
      return ZolvicBokehGatherBlur(StartBokehFor(impl).get(), in[0], in[1], &table, in[2], &param,
                                   out[0]);
    };
    ExpectBackEnds(kCpuImpls, {src, weight, radius}, {expected}, blur);
  }
}

// The DSP's blur, with weights that a preview's take but for one pixel, too heavy for its packed
// sums, in the first row, a middle one or the last: to the other image and in place.
TEST_F(GatherBlurTest, OneHeavyPixelAnywhereGivesTheDirectLoop) {
  ZolvicGatherBlurTable table;
  FillGatherBlurTable(table);
  const cv::Size size(83, 41);
  const ZolvicGatherBlurParam param = Param(5, 4);
  const cv::Mat src = RandomMat(size, CV_8U), radius = RandomMat(size, CV_8U, 0, 25, 3);
  for (const int row : {0, 20, 40}) {
    for (const bool in_place : {false, true}) {
      SCOPED_TRACE(testing::Message() << row << (in_place ? " in place" : ""));
      cv::Mat weight = RandomMat(size, CV_16U, 0, 256, 2);
      weight.at<uint16_t>(row, 61) = 4000;
      const cv::Mat expected = DirectLoop(src, weight, radius, table, param);
      cv::Mat dst = in_place ? src.clone() : cv::Mat(size, CV_8U, 7);
      const cv::Mat& from = in_place ? dst : src;
      ASSERT_EQ(GatherBlurPlanes(PlaneOf<const uint8_t>(AsMat(from)),
                                 PlaneOf<const uint16_t>(AsMat(weight)), table,
                                 PlaneOf<const uint8_t>(AsMat(radius)), param,
                                 PlaneOf<uint8_t>(AsMat(dst))),
                ZOLVIC_OK);
      EXPECT_TRUE(MatsNear(dst, expected));
    }
  }
}

TEST_F(GatherBlurTest, TheTableIsRoundAndBadParametersAreRefused) {
  ZolvicGatherBlurTable table;
  FillGatherBlurTable(table);
  EXPECT_EQ(table.disc_count[0], 1U);
  EXPECT_EQ(table.disc_count[1], 5U);
  EXPECT_NEAR(table.disc_count[40], CV_PI * 40 * 40, 150);

  TestMat src(RandomMat({9, 9}, CV_8U)), weight(RandomMat({9, 9}, CV_16U));
  TestMat dst({9, 9}, CV_8U), small({9, 8}, CV_8U);
  const auto blur = [&](const ZolvicGatherBlurParam& param, TestMat& to) {
    return ZolvicBokehGatherBlur(StartBokehFor(ZOLVIC_IMPL_NONE).get(), src.get(), weight.get(),
                                 &table, src.get(), &param, to.get());
  };
  EXPECT_EQ(blur(Param(3, 0), dst), ZOLVIC_ERR_UNKNOWN);
  EXPECT_EQ(blur(Param(41, 1), dst), ZOLVIC_ERR_UNKNOWN);
  EXPECT_EQ(blur(Param(3, 1), small), ZOLVIC_ERR_UNKNOWN);
  table.left_half_width[2][1] = 4;
  EXPECT_EQ(blur(Param(3, 1), dst), ZOLVIC_ERR_UNKNOWN);
  EXPECT_TRUE(dst.untouched() && small.untouched());
}

// The kernel refuses, before it writes, only what would take it outside its planes, its table or
// its temporaries: a radius map or dst of another size, read and written at src's; a scale of 0,
// which divides by zero; a largest radius past the table's 41; a disc that reaches past the border
// of R + 1 pixels. Element types are the caller's to get right.
TEST_F(GatherBlurTest, RefusesOnlyWhatWouldTakeItOutOfBounds) {
  ZolvicGatherBlurTable table, reaching;
  FillGatherBlurTable(table);
  FillGatherBlurTable(reaching);
  reaching.right_half_width[2][1] = 4;
  TestMat src(RandomMat({9, 9}, CV_8U)), weight(RandomMat({9, 9}, CV_16U));
  TestMat dst({9, 9}, CV_8U), narrow({8, 9}, CV_8U);
  const BokehPtr handle = StartBokehFor(ZOLVIC_IMPL_NONE);
  const ZolvicGatherBlurParam good = Param(3, 1);
  const auto blur = [&](const ZolvicGatherBlurTable& t, const ZolvicGatherBlurParam& param,
                        TestMat& radius, TestMat& to) {
    return [&, param] {
      return ZolvicBokehGatherBlur(handle.get(), src.get(), weight.get(), &t, radius.get(), &param,
                                   to.get());
    };
  };
  const auto refused = [](const char* what, std::function<int()> call, const char* info) {
    return PassedOnRefusal(what, std::move(call), "GatherBlurNone", info,
                           "BokehTargetNoneGatherBlur", "GatherBlurNone fail");
  };
  const char* const kSizes = "height or width not same!\n";
  const ReportCase cases[] = {
      refused("narrower radius map", blur(table, good, narrow, dst), kSizes),
      refused("narrower dst", blur(table, good, src, narrow), kSizes),
      refused("scale 0", blur(table, Param(3, 0), src, dst), "bad param"),
      refused("radius 41", blur(table, Param(41, 1), src, dst), "bad param"),
      refused("disc past the border", blur(reaching, good, src, dst), "bad param"),
  };
  ExpectReports(cases, [&](const ReportCase& c) { EXPECT_TRUE(dst.untouched()) << c.what; });

  // Called without its wrapper, it checks its seven pointers itself.
  ZolvicMat* const mats[] = {src.get(), weight.get(), src.get(), dst.get()};
  for (int absent = 0; absent < 7; ++absent) {
    Reports reports;
    const auto given = [absent](int at, auto* pointer) { return at == absent ? nullptr : pointer; };
    EXPECT_EQ(
        GatherBlurNone(given(0, handle.get()), given(1, mats[0]), given(2, mats[1]),
                       given(3, &table), given(4, mats[2]), given(5, &good), given(6, mats[3])),
        ZOLVIC_ERR_NULL_PTR);
    ExpectReported(reports, {{ZOLVIC_ERR_NULL_PTR, "GatherBlurNone", "null ptr"}});
  }
  EXPECT_TRUE(dst.untouched());

  // R below the first level blurs nothing, and a U16 radius map is read a byte at a time.
  TestMat copy({9, 9}, CV_8U), words(RandomMat({9, 9}, CV_16U, 3));
  EXPECT_EQ(blur(table, Param(0, 1), words, copy)(), ZOLVIC_OK);
  EXPECT_TRUE(MatsNear(copy.cv(), src.cv()));
}

// Where dst's rows lie at another pitch than src's, the pixels that the blur leaves still keep
// their source values: src's block copied as it is would put its rows at the wrong places.
TEST_F(GatherBlurTest, ADstOfAnotherPitchKeepsTheSourceWhereNothingIsBlurred) {
  ZolvicGatherBlurTable table;
  FillGatherBlurTable(table);
  const cv::Size size(37, 11);
  const ZolvicGatherBlurParam param = Param(4, 3);
  const cv::Mat pixels = RandomMat(size, CV_8U), weights = RandomMat(size, CV_16U, 0, 256, 2);
  // Of 0 and above 4 * 3 as well as of steps 1 to 4.
  const cv::Mat radii = RandomMat(size, CV_8U, 0, 20, 3);
  const cv::Mat expected = DirectLoop(pixels, weights, radii, table, param);
  TestMat src(pixels, 3), weight(weights), radius(radii);
  for (const int padding : {0, 29}) {
    SCOPED_TRACE(padding);
    TestMat dst(size, CV_8U, padding);
    ASSERT_NE(dst->pitch, src->pitch);
    ASSERT_EQ(ZolvicBokehGatherBlur(StartBokehFor(ZOLVIC_IMPL_NONE).get(), src.get(), weight.get(),
                                    &table, radius.get(), &param, dst.get()),
              ZOLVIC_OK);
    EXPECT_TRUE(MatsNear(dst.cv(), expected));
  }
}

}  // namespace
}  // namespace zolvic
