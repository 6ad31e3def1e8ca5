/*
 * Checks the disc-shaped blurs of the plain and NEON back ends against slow references computed
 * here. The disk blur gathers a masked mean over a disc around a pixel, while the scatter blur
 * spreads a pixel's weight over a disc or a small kernel and then divides the sums. Both
 * references take the disc's outline from Extent, the first through InDisk. Other tests pass
 * radii, kernel maps or accumulators that do not fit and expect an error with the output
 * untouched, and one runs disk blurs on several threads. Scatter blurs read a table that has to be
 * generated first.
 */
#include <thread>
#include <vector>

#include "algos/bokeh/arm/scatter_blur.h"
#include "algos/bokeh/bokeh_test.h"
#include "algos/bokeh/none/scatter_blur.h"
#include "support/report_cases.h"
#include "support/report_seam.h"

namespace zolvic {
namespace {

using DiscBlursTest = EngineTest;

// Half the height of a disc's column at distance k from its centre, without the middle pixel. For
// radius 3, k from 0 to 3 gives 3, 2, 2 and 0: at k = 1, sqrt(16 - 4) = 3.46 rounds to 3, less 1.
// At k = radius the root is 0 and the clamp turns -1 into 0. A k above the radius would take the
// root of a negative number.
int Extent(int radius, int k) {
  return std::max(0L, std::lround(std::sqrt((radius + 1) * (radius + 1) - (k + 1) * (k + 1))) - 1);
}

// The disc is symmetric, so only the larger and the smaller distance matter. Up to the diagonal's
// bound the whole square belongs to it, and beyond that the outline decides. For radius 3 the
// bound is lround(2.83) = 3, which gives a 5x5 square and four tips, 29 pixels.
bool InDisk(int radius, int dx, int dy) {
  const int far = std::max(std::abs(dx), std::abs(dy)), near = std::min(std::abs(dx), std::abs(dy));
  return far < std::lround((radius + 1) * 0.70711) || near <= Extent(radius, far);
}

TEST_F(DiscBlursTest, DiskBlurEqualsABruteForce) {
  for (const auto& [size, reach] : {std::pair{cv::Size(1, 1), 2}, {{37, 21}, 6}, {{9, 7}, 40}}) {
    const cv::Mat_<uint8_t> mask = RandomMat(size, CV_8U, -40, 256),
                            radius = RandomMat(size, CV_8U, 0, reach + 1, 2);
    // Scaling by the mask keeps src at or below it, for instance 128 * 200 / 255 = 100, so the
    // quotient times 255 below stays within 8 bits.
    const cv::Mat_<uint8_t> src = mask.mul(RandomMat(size, CV_8U, 3), 1 / 255.0);
    cv::Mat_<uint8_t> expected(size);
    for (int i = 0; i < size.area(); ++i) {
      const int x = i % size.width, y = i / size.width, r = radius(y, x);
      float value = 0, weight = 0;
      for (int dy = -r; dy <= r; ++dy) {
        for (int dx = -r; dx <= r; ++dx) {
          if (!InDisk(r, dx, dy)) continue;
          const cv::Point at(cv::borderInterpolate(x + dx, size.width, cv::BORDER_REFLECT_101),
                             cv::borderInterpolate(y + dy, size.height, cv::BORDER_REFLECT_101));
          // The float sums stay exact: even a full 81x81 square of 255 gives 1673055, which is
          // below 2^24.
          value += src(at), weight += mask(at);
        }
      }
      // A pixel lies in its own disc, so a nonzero mask here also means a nonzero weight to divide
      // by.
      expected(y, x) = mask(y, x) ? std::rint(value / weight * 255) : 0;
    }
    const ZolvicDiskBlurParam param = {reach};
    ExpectBackEnds(kCpuImpls, {src, mask, radius}, {expected},
                   [&](ZolvicMat* const* in, ZolvicMat* const* out, int impl) {
                     return ZolvicBokehDiskBlur(StartBokehFor(impl).get(), in[0], in[1], in[2],
                                                out[0], &param);
                   });
  }
}

// A radius above the parameter's is refused before anything is written, as is one beyond the
// tables, and a parameter below zero: their discs would be read from outside the integral images,
// whose border is the parameter's radius, or their half widths from outside the tables.
TEST_F(DiscBlursTest, DiskBlurRefusesRadiiBeyondItsBorderOrItsTables) {
  const cv::Size size(12, 9);
  TestMat src(RandomMat(size, CV_8U)), mask(cv::Mat1b(size, 200)), dst(size, CV_8U);
  const BokehPtr none = StartBokehFor(ZOLVIC_IMPL_NONE, 0),
                 arm = StartBokehFor(ZOLVIC_IMPL_NEON, 0);
  const auto blur = [&](ZolvicBokehHandle* handle, int border, int corner) {
    // The closure runs after the outer call has returned, so it copies that call's parameters. The
    // images belong to the test and are taken by reference.
    return [&, handle, border, corner] {
      cv::Mat1b radii(size, 1);
      // Only the last pixel holds the radius under test and the others hold 1, so a check that
      // stops early would miss it.
      radii(size.height - 1, size.width - 1) = static_cast<uint8_t>(corner);
      TestMat radius(radii);
      const ZolvicDiskBlurParam param = {border};
      return ZolvicBokehDiskBlur(handle, src.get(), mask.get(), radius.get(), dst.get(), &param);
    };
  };
  const ExpectedReports none_failed = {{-1, "BokehTargetNoneDiskBlur", "DiskBlurNone fail"}};
  const ExpectedReports arm_failed = {{-1, "BokehTargetArmDiskBlur", "DiskBlurarm(none) fail"}};
  const ReportCase cases[] = {
      {"above the border", blur(none.get(), 3, 4), -1, "DiskBlurNone", "bad param", -5,
       none_failed},
      {"NEON above the border", blur(arm.get(), 3, 4), -1, "DiskBlurNeon", "bad param", -5,
       arm_failed},
      {"beyond the tables", blur(none.get(), 45, 41), -1, "DiskBlurNone", "bad param", -5,
       none_failed},
      {"NEON beyond the tables", blur(arm.get(), 45, 41), -1, "DiskBlurNeon", "bad param", -5,
       arm_failed},
      {"below a border below zero", blur(none.get(), -1, 0), -1, "DiskBlurNone", "bad param", -5,
       none_failed},
  };
  ExpectReports(cases, [&](const ReportCase& c) { EXPECT_TRUE(dst.untouched()) << c.what; });
}

// Blurs on both targets from several threads at once, each of which fills its target's tables as
// it starts while the others read them, give what one blur alone gives.
TEST_F(DiscBlursTest, DiskBlursAtOnceGiveWhatOneGivesAlone) {
  const cv::Size size(29, 13);
  const cv::Mat mask = RandomMat(size, CV_8U, 1, 256), radius = RandomMat(size, CV_8U, 0, 41, 2);
  const cv::Mat src = RandomMat(size, CV_8U, 3);
  const ZolvicDiskBlurParam param = {40};
  const auto blur = [&](ZolvicBokehHandle* handle, TestMat& dst) {
    TestMat in(src), weights(mask), radii(radius);
    return ZolvicBokehDiskBlur(handle, in.get(), weights.get(), radii.get(), dst.get(), &param);
  };
  TestMat alone(size, CV_8U);
  // The plain target's result serves as the reference for both targets, with a tolerance of 0:
  // neither the target nor the thread count may change a pixel.
  ASSERT_EQ(blur(StartBokehFor(ZOLVIC_IMPL_NONE, 0).get(), alone), ZOLVIC_OK);
  constexpr int kCallers = 4;
  std::vector<BokehPtr> handles;
  std::vector<TestMat> outs;
  // Both vectors are filled before a thread starts, because growing them later could move elements
  // that a running blur still uses.
  for (int i = 0; i < kCallers; ++i) {
    handles.push_back(StartBokehFor(i % 2 ? ZOLVIC_IMPL_NEON : ZOLVIC_IMPL_NONE, 2));
    outs.emplace_back(size, CV_8U);
  }
  std::vector<int> statuses(kCallers, ZOLVIC_ERR_UNKNOWN);
  std::vector<std::thread> callers;
  for (int i = 0; i < kCallers; ++i) {
    // The index is copied, since the loop changes it while the thread runs. Each caller writes its
    // own element of statuses, so they need no lock, and the joins come before the reads.
    callers.emplace_back([&, i] { statuses[i] = blur(handles[i].get(), outs[i]); });
  }
  for (std::thread& caller : callers) caller.join();
  for (int i = 0; i < kCallers; ++i) {
    EXPECT_EQ(statuses[i], ZOLVIC_OK) << i;
    EXPECT_TRUE(MatsNear(outs[i].cv(), alone.cv(), 0)) << i;
  }
}

TEST_F(DiscBlursTest, ScatterBlurIsWithinOneOfADirectSplat) {
  const cv::Size size(35, 90);
  const ZolvicScatterBlurParam param = {7, 2, 2, 4, 2, 100, 0.5F, 20};
  const cv::Mat_<uint8_t> src = RandomMat(size, CV_8U), radius = RandomMat(size, CV_8U, 0, 8, 2);
  const cv::Mat_<uint16_t> weight = RandomMat(size, CV_16U, -30, 256, 3);
  // 1 is the first 3x3 kernel; 5 asks for a 7x7 one, which `little_radius` does not allow.
  const cv::Mat_<uint8_t> kernels = RandomMat(size, CV_8U, 0, 2, 4) * 4 + 1;

  cv::Mat_<cv::Vec2d> sums(size, {0, 0});
  for (int i = 0; i < size.area(); ++i) {
    const cv::Point p(i % size.width, i / size.width);
    // Adds a share to both the weighted sum and the weight. What falls outside the image is
    // dropped from both, so the final quotient stays a mean at the edges.
    const auto splat = [&](int dx, int dy, double share) {
      const cv::Point at = p + cv::Point(dx, dy);
      if (at.inside({{}, size})) sums(at) += cv::Vec2d(src(p) * share, share);
    };
    // Returns the disc's full pixel count, including those outside the image. A share of 0 adds
    // nothing and so only counts.
    const auto disc = [&](int r, double share, int count = 0) {
      for (int dx = -r; dx <= r; ++dx) {
        for (int dy = -Extent(r, std::abs(dx)); dy <= Extent(r, std::abs(dx)); ++dy, ++count)
          splat(dx, dy, share);
      }
      return count;
    };
    const int r = radius(p), w = weight(p);
    // A pixel that spreads no disc stays in its own place, and one without weight counts as 20
    // there.
    if (w == 0 || r == 0) {
      splat(0, 0, w ? w : 20);
    } else if (r > 2) {
      // The weight is divided over the whole disc: radius 3 has 29 pixels, so a weight of 58 gives
      // 2 to each. A light pixel with a radius above 4 adds a core disc of half the radius, at
      // half this same share.
      const double share = 1.0 * w / disc(r, 0);
      disc(r, share);
      if (r > 4 && w < 100) disc(r / 2, share / 2);
    } else if (kernels(p) == 1) {
      // The centre gets 0.052 from the disc and the rest from the second call, 0.7918 in all, with
      // 0.052 for each of its four neighbours.
      disc(1, w * 0.052);
      splat(0, 0, w * (0.7918 - 0.052));
    }
  }
  cv::Mat_<uint8_t> expected(size);
  for (int i = 0; i < size.area(); ++i) expected(i) = std::rint(sums(i)[0] / sums(i)[1]);

  const auto blur = [&](ZolvicMat* const* in, ZolvicMat* const* out, int impl) {
    const BokehPtr bokeh = StartBokehFor(impl);
    ZolvicScatterTable table;
    return ZolvicBokehGenScatterTable(bokeh.get(), &table) |
           ZolvicBokehScatterBlur(bokeh.get(), &table, in[0], in[1], in[2], in[3], &param, out[0]);
  };
  ExpectBackEnds(kCpuImpls, {src, weight, radius, kernels}, {expected}, blur, 1);
}

// Only what would spread outside the accumulators or the tables is refused: a disc beyond R or
// the table's radii, a core disc beyond them, a little kernel that the table does not have. A
// little kernel larger than R still fits at the edge, and the radius of a pixel that spreads no
// disc is never read.
TEST_F(DiscBlursTest, LittleKernelsFitAtTheEdgeAndOnlySpreadsBeyondTheTablesAreRefused) {
  const auto plane = [](int type, int value) { return TestMat(cv::Mat(3, 4, type, value)); };
  // The second parameter is the number of kernels of each size, and kernel numbers start at 1.
  // With 8 of each, 24 is the last 7x7 kernel. With 9 of each, 9 is the ninth 3x3 one, which is
  // refused, while 24 is the sixth 7x7 one. The last two rows differ only in the fourth parameter,
  // which a radius has to exceed to get a core disc.
  const struct {
    const char* what;
    ZolvicScatterBlurParam param;
    int radius, weight, kernel;
    bool refused;
  } cases[] = {
      {"a disc beyond the table", {41, 8, 3, 99, 1, 0, 1, 1}, 41, 9, 24, true},
      {"a disc beyond R", {4, 8, 3, 99, 1, 0, 1, 1}, 5, 9, 24, true},
      {"a radius beyond R that spreads nothing", {4, 8, 3, 99, 1, 0, 1, 1}, 5, 0, 24, false},
      {"a 7x7 kernel with R 1", {1, 8, 3, 99, 1, 0, 1, 1}, 1, 9, 24, false},
      {"a ninth kernel of each size", {1, 9, 3, 99, 1, 0, 1, 1}, 1, 9, 9, true},
      {"the first eight of nine", {1, 9, 3, 99, 1, 0, 1, 1}, 1, 9, 24, false},
      {"no kernels of each size", {1, 0, 3, 99, 1, 0, 1, 1}, 1, 9, 1, true},
      {"a core disc beyond R", {8, 1, 3, 4, -1, 99, 1, 1}, 8, 9, 1, true},
      {"a divisor that makes no core disc", {8, 1, 3, 99, -1, 99, 1, 1}, 8, 9, 1, false},
  };
  for (const int impl : kCpuImpls) {
    const BokehPtr bokeh = StartBokehFor(impl);
    ZolvicScatterTable table;
    ASSERT_EQ(ZolvicBokehGenScatterTable(bokeh.get(), &table), ZOLVIC_OK);
    for (const auto& c : cases) {
      TestMat src = plane(CV_8U, 90), dst({4, 3}, CV_8U);
      const int status = ZolvicBokehScatterBlur(
          bokeh.get(), &table, src.get(), plane(CV_16U, c.weight).get(),
          plane(CV_8U, c.radius).get(), plane(CV_8U, c.kernel).get(), &c.param, dst.get());
      EXPECT_EQ(status, c.refused ? ZOLVIC_ERR_UNKNOWN : ZOLVIC_OK) << c.what << ", impl " << impl;
      if (c.refused) {
        EXPECT_TRUE(dst.untouched()) << c.what;
      } else {
        // The source is constant, so a weighted mean of it is 90 again, whatever the radius or the
        // kernel.
        EXPECT_TRUE(MatsNear(dst.cv(), src.cv())) << c.what;
      }
    }
  }
}

// The kernels themselves refuse a null or a smaller kernel map, which they would read, and a null
// table.
TEST_F(DiscBlursTest, ScatterKernelsRefuseAKernelMapTheyCannotRead) {
  const BokehPtr bokeh = StartBokehFor(ZOLVIC_IMPL_NEON);
  ZolvicScatterTable table;
  {
    const Reports reports;
    EXPECT_EQ(GenScatterTableNone(bokeh.get(), nullptr), ZOLVIC_ERR_NULL_PTR);
    ExpectReportedOnPool(reports, {{ZOLVIC_ERR_NULL_PTR, "GenScatterTableNone", "null ptr\n"}});
  }
  ASSERT_EQ(GenScatterTableNone(bokeh.get(), &table), ZOLVIC_OK);
  TestMat src(cv::Mat(6, 5, CV_8U, 90)), weight(cv::Mat(6, 5, CV_16U, 9)),
      radius(cv::Mat(6, 5, CV_8U, 1)), smaller(cv::Mat(2, 2, CV_8U, 24)), dst({5, 6}, CV_8U);
  const ZolvicScatterBlurParam param = {1, 8, 3, 99, 1, 0, 1, 1};
  using Kernel = int (*)(ZolvicBokehHandle*, const ZolvicScatterTable*, ZolvicMat*, ZolvicMat*,
                         ZolvicMat*, ZolvicMat*, const ZolvicScatterBlurParam*, ZolvicMat*);
  const std::pair<Kernel, const char*> kernels[] = {{ScatterBlurNone, "ScatterBlurNone"},
                                                    {ScatterBlurWPNeon, "ScatterBlurWPNeon"}};
  for (const auto& [kernel, name] : kernels) {
    const Reports reports;
    EXPECT_EQ(kernel(bokeh.get(), &table, src.get(), weight.get(), radius.get(), nullptr, &param,
                     dst.get()),
              ZOLVIC_ERR_NULL_PTR);
    EXPECT_EQ(kernel(bokeh.get(), &table, src.get(), weight.get(), radius.get(), smaller.get(),
                     &param, dst.get()),
              ZOLVIC_ERR_BAD_ARG);
    ExpectReportedOnPool(reports,
                         {{ZOLVIC_ERR_NULL_PTR, name, "null ptr"},
                          {ZOLVIC_ERR_BAD_ARG, name, "height or width not same!\n"}},
                         name);
    EXPECT_TRUE(dst.untouched()) << name;
  }
}

// The differences go inside the margin, down to the one that takes the last row out again, the
// rest is zeroed, and an accumulator of another type or size is refused before anything is
// written.
TEST_F(DiscBlursTest, GradientFillsAnAccumulatorOfItsSizeOnly) {
  // A scalar loop stands in the first slot and the others are null, so the function under test
  // must get by with the first alone.
  constexpr ScatterRowLoops kLoops = {
      [](const uint8_t* row, const uint8_t* above, int count, float* difference) {
        for (int x = 0; x < count; ++x) difference[x] = static_cast<float>(row[x] - above[x]);
      },
      nullptr, nullptr};
  const cv::Mat src = RandomMat({6, 4}, CV_8U);
  const int margin = 2;
  // For a 6x4 image and a margin of 2 the accumulator is 12x10: 6 + 2 * 2 + 2 wide and 4 + 2 * 2 +
  // 2 high. The fill of 3 below shows both what was zeroed and what was left alone.
  const struct {
    int src_type, values_type;
    cv::Size values;
    int status;
    const char* text;
  } cases[] = {
      {CV_8U, CV_32F, {12, 10}, ZOLVIC_OK, nullptr},
      {CV_8U, CV_32S, {12, 10}, ZOLVIC_ERR_BAD_ARG, "wrong elem_type"},
      {CV_16U, CV_32F, {12, 10}, ZOLVIC_ERR_BAD_ARG, "wrong elem_type"},
      {CV_8U, CV_32F, {12, 9}, ZOLVIC_ERR_BAD_ARG, "wrong size"},
      {CV_8U, CV_32F, {13, 10}, ZOLVIC_ERR_BAD_ARG, "wrong size"},
  };
  for (const auto& c : cases) {
    const Reports reports;
    cv::Mat given;
    src.convertTo(given, c.src_type);
    TestMat image(given), values(cv::Mat(c.values, c.values_type, cv::Scalar(3)));
    EXPECT_EQ(MakeBorderAndGradY(kLoops, *image.get(), *values.get(), margin), c.status);
    cv::Mat expected(c.values, c.values_type, cv::Scalar(3));
    if (c.status == ZOLVIC_OK) {
      // The image with a zero row below it, less the image with a zero row above it, gives five
      // rows of differences. A column of 10, 30, 30, 5 becomes 10, 20, 0, -25, -5, and summing
      // downwards gives the column back and then 0.
      cv::Mat lower = cv::Mat::zeros(5, 6, CV_32F), above = lower.clone();
      src.convertTo(lower.rowRange(0, 4), CV_32F);
      lower.rowRange(0, 4).copyTo(above.rowRange(1, 5));
      expected = 0;
      cv::Mat(lower - above).copyTo(expected(cv::Rect(margin + 1, margin, 6, 5)));
    } else {
      ExpectReported(reports, {{c.status, "MakeBorderAndGradY", c.text}}, c.text);
    }
    EXPECT_TRUE(MatsNear(values.cv(), expected)) << c.text;
  }
}

}  // namespace
}  // namespace zolvic
