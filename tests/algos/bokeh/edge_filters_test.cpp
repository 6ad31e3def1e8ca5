/*
 * Compares the bokeh module's domain transform, WLS filter and noise transfer with plain reference
 * versions written out here. BoxAlongRows, SolveRows and LiftRows each work along rows and return
 * their result transposed, so a second call covers the columns and restores the orientation. The
 * filters are run through the public functions on the CPU back ends; the wavelet steps and the
 * tables of bad calls go to the back ends directly. Those tables check the reports made and that
 * the destinations looked at afterwards are unchanged, while the last test sees refusals through
 * the public functions.
 */
#include "algos/bokeh/arm/dt_filter.h"
#include "algos/bokeh/arm/noise.h"
#include "algos/bokeh/arm/wls_filter.h"
#include "algos/bokeh/bokeh_test.h"
#include "algos/bokeh/none/dt_filter.h"
#include "algos/bokeh/none/noise.h"
#include "algos/bokeh/none/wls_filter.h"
#include "support/report_cases.h"

namespace zolvic {
namespace {

using EdgeFiltersTest = EngineTest;
using Plane = cv::Mat_<uint8_t>;

// Each row's means over the transformed axis of `guide`, transposed.
Plane BoxAlongRows(const Plane& image, const Plane& guide, int ratio, int radius) {
  Plane out(image.cols, image.rows);
  for (int y = 0; y < image.rows; ++y) {
    // Coordinates on the transformed axis: a step to the next pixel costs 1 plus ratio times the
    // guide's jump, so an edge pushes the pixels beyond it out of the window. A guide of 10, 10,
    // 12 with ratio 3 lies at 0, 1 and 8; at radius 2 the first two pixels share a window and the
    // third is averaged alone.
    std::vector<int> at(image.cols);
    for (int x = 1; x < image.cols; ++x)
      at[x] = at[x - 1] + 1 + ratio * std::abs(guide(y, x) - guide(y, x - 1));
    for (int x = 0; x < image.cols; ++x) {
      int sum = 0, count = 0;
      for (int i = 0; i < image.cols; ++i) {
        // The window is half open: on a flat guide radius 1 takes the pixel and its left
        // neighbour, and radius 0 or below takes nothing.
        if (at[i] >= at[x] - radius && at[i] < at[x] + radius) sum += image(y, i), ++count;
      }
      // Up to 100 pixels by the truncated Q15 reciprocal; an empty window is 0.
      const int reciprocal = count ? 32768 / count : 32768;
      // Three pixels of 100 give (10922 * 300) >> 15 = 99, so the cut reciprocal can darken even a
      // flat image by a level. An expectation from exact division would differ there. Above 100
      // pixels the mean is rounded to the nearest level instead.
      out(x, y) = count <= 100 ? (reciprocal * sum) >> 15 : (sum + count / 2) / count;
    }
  }
  return out;
}

// Every line's coordinates stay within 16 bits; the second case's windows hold up to 100 pixels
// and more.
TEST_F(EdgeFiltersTest, DomainTransformEqualsABruteForce) {
  // In each case sigma_s / sigma_r is a whole number, since the filter refuses other ratios. Zero
  // passes expect a plain copy of the source.
  const struct {
    Plane src;
    int passes;
    float sigma_s, sigma_r;
  } cases[] = {{RandomMat({41, 23}, CV_8U, 90, 120), 3, 30, 10},
               {RandomMat({300, 2}, CV_8U, 0, 9), 1, 120, 120},
               {RandomMat({9, 17}, CV_8U, 0, 4), 6, 2, 2},
               {Plane(1, 1, 7), 2, 4, 2},
               {Plane(20, 90, 100), 3, 60, 20},
               {RandomMat({5, 5}, CV_8U), 0, 4, 2},
               // A pass of radius 1, then one of radius 0, whose windows are empty.
               {RandomMat({11, 7}, CV_8U), 2, 0.5F, 0.5F},
               // A radius past 32 bits, whose windows hold whole lines, and a negative one, whose
               // windows are empty.
               {RandomMat({13, 6}, CV_8U), 1, 3e9F, 1e9F},
               {RandomMat({13, 6}, CV_8U), 1, -30, -10}};
  for (const auto& c : cases) {
    Plane expected = c.src;
    for (int i = c.passes - 1; i >= 0; --i) {
      // The radii roughly halve from pass to pass, widest first: 3 passes with sigma_s 30 give 45,
      // 23 and 11. The cap of 2^20 lies far beyond the coordinates of these lines, so a capped
      // window still holds the whole line, and both the cast and at[x] + radius stay within int.
      const int radius = static_cast<int>(std::min(
          std::lround(3 * c.sigma_s * (1 << i) / std::sqrt(std::pow(4, c.passes) - 1)), 1L << 20));
      const int ratio = c.sigma_s / c.sigma_r;
      // The guide stays the original image in every pass; just the averaged image changes. The
      // inner call hands its result on transposed, so the outer one needs the guide transposed
      // too, and returns the image upright.
      expected =
          BoxAlongRows(BoxAlongRows(expected, c.src, ratio, radius), c.src.t(), ratio, radius);
    }
    ExpectBackEnds(kCpuImpls, c.src, expected, [&](ZolvicMat* src, ZolvicMat* dst, int impl) {
      return ZolvicDTFilter(StartBokehFor(impl).get(), src, dst, c.passes, c.sigma_s, c.sigma_r);
    });
  }
}

// Both back ends refuse nulls and a ratio that is no integer, before they write. The portable one
// writes src's height and width of dst and refuses a smaller dst; the NEON one converts into dst,
// which fails on another shape.
TEST_F(EdgeFiltersTest, DomainTransformRefusesBeforeWriting) {
  using Filter = int (*)(ZolvicBokehHandle*, ZolvicMat*, ZolvicMat*, uint32_t, float, float);
  // `name` is the function that reports a refused argument, `work` the one that reports a failure
  // further on, during the filtering itself.
  const struct {
    Filter filter;
    const char *name, *work;
    int impl;
  } back_ends[] = {{DtFilterNone, "DtFilterNone", "DtFilterIntNone", ZOLVIC_IMPL_NONE},
                   {DtFilterWPNeon, "DtFilterWPNeon", "DtFilterIntWPNeon", ZOLVIC_IMPL_NEON}};
  for (const auto& b : back_ends) {
    SCOPED_TRACE(b.name);
    const BokehPtr bokeh = StartBokehFor(b.impl, 0);
    TestMat src(RandomMat({7, 6}, CV_8U)), dst({7, 6}, CV_8U), narrow({6, 6}, CV_8U),
        low({7, 5}, CV_8U);
    const auto run = [&](ZolvicBokehHandle* handle, TestMat* from, TestMat* to, float sigma_r) {
      // Captured by copy, because the call is made later from the table, when the parameters of
      // `run` are gone.
      return [=] {
        return b.filter(handle, from ? from->get() : nullptr, to ? to->get() : nullptr, 2, 9,
                        sigma_r);
      };
    };
    const char* const ratio = "FilterDT: change into int failed!!\n";
    // With sigma_s fixed at 9, a sigma_r of 3 gives the accepted ratio 3, while 2 gives 4.5 and 0
    // an infinity. The null cases use the good ratio, so nothing but the null can be what is
    // refused.
    std::vector<ReportCase> cases = {
        {"null handle", run(nullptr, &src, &dst, 3), -4, b.name, "null ptr"},
        {"null src", run(bokeh.get(), nullptr, &dst, 3), -4, b.name, "null ptr"},
        {"null dst", run(bokeh.get(), &src, nullptr, 3), -4, b.name, "null ptr"},
        {"fraction", run(bokeh.get(), &src, &dst, 2), -5, b.name, ratio},
        {"infinite", run(bokeh.get(), &src, &dst, 0), -5, b.name, ratio},
        {"not a number", run(bokeh.get(), &src, &dst, NAN), -5, b.name, ratio},
    };
    if (b.impl == ZOLVIC_IMPL_NONE) {
      for (TestMat* small : {&narrow, &low}) {
        cases.push_back({"smaller dst", run(bokeh.get(), &src, small, 3), -5, b.name,
                         "height or width not same!\n"});
      }
    } else {
      // The mismatch is found by the conversion step, not by an argument check, so the expected
      // reports start at that step and then name the functions above it in turn.
      cases.push_back({"other dst",
                       run(bokeh.get(), &src, &narrow, 3),
                       -1,
                       "ConverToS16ToU8Neon",
                       "the size between src and dst should be same!\n",
                       0,
                       {{-1, "ConvertToNeon", "ConverToS16ToU8Neon"},
                        {-1, b.work, "ZolvicConvertTo failed...\n"}}});
    }
    ExpectReports(cases, [&](const ReportCase& c) {
      EXPECT_TRUE(dst.untouched() && narrow.untouched() && low.untouched()) << c.what;
    });
  }
}

// Each row's exact solution, transposed.
cv::Mat SolveRows(const cv::Mat& image, const Plane& guide, double lambda, double sigma) {
  cv::Mat out(image.cols, image.rows, CV_64F);
  for (int y = 0; y < image.rows; ++y) {
    // The system is the identity plus, for each pair of neighbours, w on their two diagonal
    // entries and -w between them. Each pair's block sums to zero along its rows, so a flat line
    // is its own solution. For two pixels 0 and 70 under an even guide and lambda 3, the matrix is
    // {4, -3, -3, 4} and the solution 30 and 40: pulled together, with the sum kept.
    cv::Mat_<double> system = cv::Mat::eye(image.cols, image.cols, CV_64F);
    for (int x = 1; x < image.cols; ++x) {
      const double w = lambda * std::exp(-std::abs(guide(y, x) - guide(y, x - 1)) / sigma);
      system(cv::Rect(x - 1, x - 1, 2, 2)) += cv::Mat_<double>({2, 2}, {w, -w, -w, w});
    }
    // The column view already has the solution's size and type, so solve fills `out` itself rather
    // than a new matrix. The image must hold doubles like the system, as solve takes both sides in
    // one type.
    cv::solve(system, image.row(y).t(), out.col(y));
  }
  return out;
}

// Truncation pulls results down, so the comparison is centred 2 below the exact solution: with a
// tolerance of 2.7 a pixel may lie 4.7 below it but no more than 0.7 above. The images have no row
// padding, which the filter would refuse, and 2 x 2 is the smallest size it takes.
TEST_F(EdgeFiltersTest, WlsAgreesWithADenseSolveUpToItsTruncation) {
  for (const cv::Size size : {cv::Size(2, 2), {53, 37}}) {
    TestMat input(RandomMat(size, CV_8U), 0), guide(RandomMat(size, CV_8U, 0, 40, 2), 0);
    cv::Mat exact;
    input.cv().convertTo(exact, CV_64F);
    exact = SolveRows(SolveRows(exact, guide.cv(), 3, 10), guide.cv().t(), 3, 10);
    const auto filter = [&](int impl, int threads) {
      TestMat output(size, CV_8U, 0);
      EXPECT_EQ(ZolvicBokehWlsSpatialFilter(StartBokehFor(impl, threads).get(), input.get(),
                                            guide.get(), output.get(), 3, 10),
                ZOLVIC_OK);
      cv::Mat result;
      output.cv().convertTo(result, CV_64F);
      return result;
    };
    // Each truncation loses under 1, and hands at most 0.57 of its loss on: under 2.4 a pass.
    for (const int impl : kCpuImpls) EXPECT_TRUE(MatsNear(filter(impl, 4), exact - 2, 2.7));
    // The number of threads must not change the result, however the lines are shared out.
    EXPECT_TRUE(MatsNear(filter(ZOLVIC_IMPL_NEON, 4), filter(ZOLVIC_IMPL_NEON, 1)));
  }
}

// The filter checks only its images: a sigma of 0 or below is filtered too, its weights held to
// the table.
TEST_F(EdgeFiltersTest, WlsTakesAnySigma) {
  const cv::Size size(21, 5);
  TestMat input(RandomMat(size, CV_8U), 0), guide(RandomMat(size, CV_8U, 0, 255, 2), 0);
  for (const int impl : kCpuImpls) {
    // In the formula of SolveRows a sigma of 0 gives no number where neighbours are equal, and -1
    // gives weights that grow with the difference. No values are compared here, just success and a
    // written output.
    for (const float sigma : {0.0F, -1.0F}) {
      SCOPED_TRACE(testing::Message() << "impl " << impl << " sigma " << sigma);
      TestMat output(size, CV_8U, 0);
      EXPECT_EQ(ZolvicBokehWlsSpatialFilter(StartBokehFor(impl).get(), input.get(), guide.get(),
                                            output.get(), 3, sigma),
                ZOLVIC_OK);
      EXPECT_FALSE(output.untouched());
    }
  }
}

// Both filters refuse, before they write, nulls, then in any of the three images channels, element
// types and sizes below 2 x 2, then sizes unlike the input's and rows longer than the width, which
// the solvers would step through as other rows.
TEST_F(EdgeFiltersTest, WlsRefusesBeforeWriting) {
  const BokehPtr bokeh = StartBokehFor(ZOLVIC_IMPL_NEON, 0);
  // The portable filter takes no handle; this wrapper drops it so that both fit one function type.
  // It is also why the null handle case below is added for the NEON filter alone.
  const auto none = [](ZolvicBokehHandle*, ZolvicMat* input, ZolvicMat* guide, ZolvicMat* output) {
    return WlsSpatialFilterNone(input, guide, output, 3, 10);
  };
  const auto neon = [](ZolvicBokehHandle* handle, ZolvicMat* input, ZolvicMat* guide,
                       ZolvicMat* output) {
    return WlsSpatialFilterNeon(handle, input, guide, output, 3, 10);
  };
  using Filter = int (*)(ZolvicBokehHandle*, ZolvicMat*, ZolvicMat*, ZolvicMat*);
  const struct {
    Filter filter;
    const char* name;
  } back_ends[] = {{none, "WlsSpatialFilterNone"}, {neon, "WlsSpatialFilterNeon"}};
  const cv::Size size(6, 5);
  // Several images break more than one rule, to pin the order of the checks: wide_line has the
  // wrong element type and a single column, and as an input it is paired with a guide of three
  // channels.
  TestMat input(RandomMat(size, CV_8U), 0), guide(RandomMat(size, CV_8U, 1), 0),
      output(size, CV_8U, 0), three(size, CV_8UC3, 0), wide(RandomMat(size, CV_16U), 0),
      wide_line(RandomMat({1, 5}, CV_16U), 0), line({6, 1}, CV_8U, 0),
      column(RandomMat({1, 5}, CV_8U), 0), other({7, 5}, CV_8U, 0),
      padded(RandomMat(size, CV_8U), 2), padded_output(size, CV_8U, 2);
  for (const auto& b : back_ends) {
    SCOPED_TRACE(b.name);
    const auto run = [&](ZolvicBokehHandle* handle, TestMat* in, TestMat* edges, TestMat* out) {
      return [=] {
        return b.filter(handle, in ? in->get() : nullptr, edges ? edges->get() : nullptr,
                        out ? out->get() : nullptr);
      };
    };
    const char *channel = "the channel should be 1!\n", *type = "bad element type \n",
               *small = "bad img size \n", *sizes = "height or width not same!\n";
    // The checks go rule by rule over all three images, not image by image. In "channels first"
    // the guide's channels are reported although the input before it has a bad type, and in "types
    // first" the output's type wins over its single column. Padded rows are reported as a bad
    // size, although width and height match.
    std::vector<ReportCase> cases = {
        {"null input", run(bokeh.get(), nullptr, &guide, &output), -4, b.name, "null ptr"},
        {"null guide", run(bokeh.get(), &input, nullptr, &output), -4, b.name, "null ptr"},
        {"null output", run(bokeh.get(), &input, &guide, nullptr), -4, b.name, "null ptr"},
        {"three channels", run(bokeh.get(), &input, &guide, &three), -5, b.name, channel},
        {"channels first", run(bokeh.get(), &wide_line, &three, &output), -5, b.name, channel},
        {"16 bits", run(bokeh.get(), &input, &wide, &output), -5, b.name, type},
        {"types first", run(bokeh.get(), &input, &guide, &wide_line), -5, b.name, type},
        {"one column", run(bokeh.get(), &input, &column, &output), -5, b.name, small},
        {"one row", run(bokeh.get(), &line, &line, &line), -5, b.name, small},
        {"other size", run(bokeh.get(), &input, &guide, &other), -5, b.name, sizes},
        {"padded guide", run(bokeh.get(), &input, &padded, &output), -5, b.name, small},
        {"padded output", run(bokeh.get(), &input, &guide, &padded_output), -5, b.name, small},
    };
    if (b.filter == neon) {
      cases.push_back(
          {"null handle", run(nullptr, &input, &guide, &output), -4, b.name, "null ptr"});
    }
    ExpectReports(cases, [&](const ReportCase& c) {
      EXPECT_TRUE(output.untouched() && padded_output.untouched() && three.untouched() &&
                  other.untouched() && line.untouched())
          << c.what;
    });
  }
}

// One level along the rows, in the interleaved layout, transposed.
cv::Mat_<int> LiftRows(cv::Mat_<int> plane, bool forward, int floor = INT_MIN) {
  // The number of columns must be even, since the update of the last even sample reads its right
  // neighbour. `plane` is a header: a matrix that already holds ints is lifted in the caller's own
  // buffer, while an 8-bit one is first converted into a new matrix.
  const int last = plane.cols - 1;
  for (int y = 0; y < plane.rows; ++y) {
    int* x = plane[y];
    // Forward lifts the odd samples first and then updates the even ones from the new odd values.
    // The inverse runs the two steps in the opposite order, so each step sees the very neighbours
    // its counterpart saw.
    for (const bool predict : {forward, !forward}) {
      for (int k = predict; k <= last; k += 2) {
        // The last odd sample counts its left neighbour twice, and sample 0 takes a quarter of its
        // right one. Going forward, 10, 20, 30, 60 becomes 10, 0, 38, 30: the odd samples lose 20
        // and 30, then 30 gains (0 + 30 + 2) >> 2 = 8. The inverse subtracts the same rounded
        // amounts, which restores the row exactly.
        const int change = predict ? -((x[k - 1] + x[k == last ? k - 1 : k + 1]) >> 1)
                           : k     ? (x[k - 1] + x[k + 1] + 2) >> 2
                                   : x[1] >> 2;
        // The floor is applied as each sample is stored, so an even sample raised to it already
        // counts as raised when its odd neighbours are rebuilt. Clamping once at the end would
        // give other values.
        x[k] = std::max(x[k] + (forward ? change : -change), floor);
      }
    }
  }
  return plane.t();
}

Plane TransferNoise(const Plane& first, const Plane& second, int limit, int portion) {
  // The first two thirds of the rows are luma, 12 of 18 for instance; the rest is chroma, which
  // the transfer leaves as it was in `first`.
  const cv::Range luma(0, first.rows * 2 / 3);
  cv::Mat_<int> a = LiftRows(LiftRows(first.rowRange(luma), true), true);
  const cv::Mat_<int> b = LiftRows(LiftRows(second.rowRange(luma), true), true);
  // The sample at (x, y) is the block's approximation and stays that of `first`; the transfer
  // changes just the three details around it.
  for (int y = 0; y < a.rows; y += 2) {
    for (int x = 0; x < a.cols; x += 2) {
      const cv::Point bands[] = {{x + 1, y}, {x, y + 1}, {x + 1, y + 1}};
      const auto over = [&](int band, int most) {
        return std::abs(a(bands[band]) - b(bands[band])) > most;
      };
      // One band over its limit decides for the whole block, and the diagonal band is allowed
      // twice the difference. Both flags must be settled before the loop below, which overwrites
      // the coefficients of `a` they are computed from.
      const bool strong = over(0, limit) || over(1, limit) || over(2, 2 * limit);
      const bool moderate = over(0, limit / 2) || over(1, limit / 2) || over(2, limit);
      for (const cv::Point p : bands) {
        const int sign = b(p) < 0 ? -1 : 1,
                  clipped = std::abs(b(p)) > 2 * limit ? sign * limit : b(p);
        // With limit 4 and portion 3, take a donor detail of 2 and other bands that agree. A
        // target detail of 9 differs by 7, which is strong: (3 * 9 + 5 * 2) >> 3 = 4. One of 5
        // differs by 3, which is moderate: 2 + (5 - 2) = 5. One of 3 differs by 1, so the donor's
        // 2 is copied. Equal images therefore keep their details.
        a(p) = strong ? (portion * a(p) + (8 - portion) * clipped) >> 3
                      : b(p) + moderate * (a(p) - sign * (limit / 2));
      }
    }
  }
  Plane result = first.clone();
  // The columns were lifted last and so are undone first, hence the transposed start. The floor of
  // 0 belongs to the final pass alone, as earlier values may rightly be negative; the conversion
  // to 8 bits cuts what exceeds 255. It writes through the row view into `result`.
  cv::Mat(LiftRows(LiftRows(a.t(), false), false, 0).t()).convertTo(result.rowRange(luma), CV_8U);
  return result;
}

// In place: each 2 x 2 block holds its approximation and its three details where they arose.
TEST_F(EdgeFiltersTest, ForwardWaveletLeavesItsCoefficientsInterleaved) {
  const cv::Mat_<int> plane = RandomMat({10, 6}, CV_32S, 0, 256);
  cv::Mat expected, samples;
  plane.convertTo(samples, CV_16S);
  cv::Mat(LiftRows(LiftRows(plane.clone(), true), true)).convertTo(expected, CV_16S);
  TestMat mat(samples);
  ASSERT_EQ(ForwardWaveletTrans53None(mat.get()), ZOLVIC_OK);
  EXPECT_TRUE(MatsNear(mat.cv(), expected));
  EXPECT_EQ(ForwardWaveletTrans53None(nullptr), ZOLVIC_ERR_NULL_PTR);
}

// A line of one sample has nothing to pair: called on such a plane directly, the transforms lift
// only the other direction and read nothing outside the plane.
TEST_F(EdgeFiltersTest, WaveletsLeaveLinesOfOneSampleAlone) {
  using Transform = int (*)(ZolvicMat*);
  const Transform transforms[] = {ForwardWaveletTrans53None, InverseWaveletTrans53None};
  for (const cv::Size size : {cv::Size(1, 1), cv::Size(1, 4), cv::Size(4, 1)}) {
    for (const Transform transform : transforms) {
      const cv::Mat samples = RandomMat(size, CV_16S, 0, 256);
      TestMat mat(samples);
      ASSERT_EQ(transform(mat.get()), ZOLVIC_OK) << size;
      // A single sample has no neighbour in either direction and must come back as it was. The
      // longer lines are lifted along their length, so for them the test asks just for success.
      if (size.area() == 1) {
        EXPECT_TRUE(MatsNear(mat.cv(), samples)) << size;
      }
    }
  }
}

// A far donor takes the blends, a near one the shifts and the plain copies; a threshold beyond
// any coefficient's difference copies every detail.
TEST_F(EdgeFiltersTest, NoiseTransferFollowsTheWaveletAndLeavesEqualImagesAlone) {
  // The third value is the bound that the threshold may reach but not pass, as {0, 3, 0} and {6,
  // 5, 6} do. Portion counts eighths: in a strong block 8 keeps the target's detail and 0 takes
  // the clipped donor's.
  const ZolvicBokehNoiseParam params[] = {{90, 3, 100}, {0, 3, 0}, {90, 8, 100},
                                          {90, 0, 100}, {6, 5, 6}, {20000, 3, 30000}};
  for (const cv::Size size : {cv::Size(2, 3), {42, 18}}) {
    const Plane first = RandomMat(size, CV_8U);
    const Plane near_donor = first + Plane(RandomMat(size, CV_8U, 0, 9, 3));
    for (const Plane& second : {Plane(RandomMat(size, CV_8U, 2)), near_donor}) {
      for (const ZolvicBokehNoiseParam& param : params) {
        SCOPED_TRACE(testing::Message()
                     << size << " threshold " << param.threshold << " portion " << param.portion);
        const auto transfer = [&](ZolvicMat* donor, ZolvicMat* target, int impl) {
          // The transfer works in place, so each run needs its target filled with a fresh copy of
          // `first`. The donor, passed first here, is the second image of the call.
          first.copyTo(AsCv(*target));
          return ZolvicBokehNoise(StartBokehFor(impl).get(), target, donor, &param);
        };
        ExpectBackEnds(kCpuImpls, second,
                       TransferNoise(first, second, param.threshold, param.portion), transfer);
        ExpectBackEnds(kCpuImpls, first, first, transfer);
      }
    }
  }
}

// Each back end refuses in the order nulls, sizes, threshold, portion, element type and a luma
// plane that the transform cannot pair, before it writes. A 16-bit image would be clipped into
// the coefficients' 16 bits; a plane of odd height or without rows would be read past its end.
TEST_F(EdgeFiltersTest, NoiseTransferRefusesBeforeWriting) {
  using Proc = int (*)(ZolvicBokehHandle*, ZolvicMat*, ZolvicMat*, const ZolvicBokehNoiseParam*);
  // `inverse` is the function that reports a luma plane the transform cannot pair: the portable
  // back end does so itself, the NEON one from its inverse transform.
  const struct {
    Proc proc;
    const char *name, *inverse;
    int impl;
  } back_ends[] = {
      {BokehNoiseProcNone, "BokehNoiseProcNone", "BokehNoiseProcNone", ZOLVIC_IMPL_NONE},
      {BokehNoiseProcNeon, "BokehNoiseProcNeon", "InverseWaveletTrans53Neon", ZOLVIC_IMPL_NEON}};
  for (const auto& b : back_ends) {
    SCOPED_TRACE(b.name);
    // No pool, whose workers report as they pin themselves.
    const BokehPtr bokeh = StartBokehFor(b.impl, 0);
    // Of 6 rows 4 are luma. The 5 rows of odd_height leave 3, an odd number, and the one row of
    // one_row leaves none.
    TestMat first(RandomMat({8, 6}, CV_8U)), second(RandomMat({8, 6}, CV_8U, 2)),
        narrow(RandomMat({6, 6}, CV_8U)), wide(RandomMat({8, 6}, CV_16U, 0, 60000)),
        odd_width(RandomMat({7, 6}, CV_8U)), odd_height(RandomMat({8, 5}, CV_8U)),
        one_row(RandomMat({8, 1}, CV_8U));
    // A threshold of 10 exceeds its bound of 9, and a portion of 9 exceeds 8 eighths. `both`
    // breaks the two rules at once, to show which is checked first.
    const ZolvicBokehNoiseParam good = {4, 3, 9}, over = {10, 3, 9}, negative = {-1, 3, 9},
                                both = {10, 9, 9}, portion = {4, 9, 9};
    const auto run = [&](ZolvicBokehHandle* handle, TestMat* a, TestMat* c,
                         const ZolvicBokehNoiseParam* param) {
      return [=] { return b.proc(handle, a ? a->get() : nullptr, c ? c->get() : nullptr, param); };
    };
    // The same message, which speaks of the width, is expected for an odd height and for a plane
    // without luma rows.
    const char* const size = "width of inverse wavelet not even";
    const ReportCase cases[] = {
        {"null handle", run(nullptr, &first, &second, &good), -4, b.name, "null ptr"},
        {"null first", run(bokeh.get(), nullptr, &second, &good), -4, b.name, "null ptr"},
        {"null second", run(bokeh.get(), &first, nullptr, &good), -4, b.name, "null ptr"},
        {"null param", run(bokeh.get(), &first, &second, nullptr), -4, b.name, "null ptr"},
        {"sizes", run(bokeh.get(), &first, &narrow, &over), -5, b.name, "noise size mismatch"},
        {"over", run(bokeh.get(), &first, &second, &over), -5, b.name, "noise threshold invalid"},
        {"negative", run(bokeh.get(), &first, &second, &negative), -5, b.name,
         "noise threshold invalid"},
        {"threshold first", run(bokeh.get(), &first, &second, &both), -5, b.name,
         "noise threshold invalid"},
        {"portion", run(bokeh.get(), &first, &second, &portion), -5, b.name,
         "noise portion invalid"},
        {"portion first", run(bokeh.get(), &wide, &wide, &portion), -5, b.name,
         "noise portion invalid"},
        {"16 bits", run(bokeh.get(), &wide, &wide, &good), -5, b.name, "type isn't U8"},
        {"odd width", run(bokeh.get(), &odd_width, &odd_width, &good), -5, b.inverse, size},
        {"odd height", run(bokeh.get(), &odd_height, &odd_height, &good), -5, b.inverse, size},
        {"no luma", run(bokeh.get(), &one_row, &one_row, &good), -5, b.inverse, size},
    };
    // The targets hold real images rather than a fresh fill, so they are compared with copies
    // taken before the first call.
    const std::vector<std::pair<TestMat*, cv::Mat>> written = {
        {&first, first.cv().clone()},
        {&wide, wide.cv().clone()},
        {&odd_width, odd_width.cv().clone()},
        {&odd_height, odd_height.cv().clone()},
        {&one_row, one_row.cv().clone()}};
    ExpectReports(cases, [&](const ReportCase& c) {
      for (const auto& [mat, before] : written) EXPECT_TRUE(MatsNear(mat->cv(), before)) << c.what;
    });
  }
}

// Seen through the public functions, the refusals come back as ZOLVIC_ERR_UNKNOWN.
TEST_F(EdgeFiltersTest, BadParametersAreRefusedBeforeWriting) {
  const BokehPtr bokeh = StartBokehFor(ZOLVIC_IMPL_NEON);
  TestMat src(RandomMat({7, 6}, CV_8U)), dst({7, 6}, CV_8U), small({6, 6}, CV_8U);
  const ZolvicBokehNoiseParam noise = {1, 1, 1}, too_much = {1, 9, 1};
  EXPECT_EQ(ZolvicDTFilter(bokeh.get(), src.get(), dst.get(), 1, 10, 3), ZOLVIC_ERR_UNKNOWN);
  EXPECT_EQ(ZolvicDTFilter(bokeh.get(), src.get(), dst.get(), 1, 10, 0), ZOLVIC_ERR_UNKNOWN);
  EXPECT_EQ(ZolvicBokehWlsSpatialFilter(bokeh.get(), src.get(), src.get(), small.get(), 1, 1),
            ZOLVIC_ERR_UNKNOWN);
  // The sizes and parameters are acceptable here; the odd width of 7 is what the transform cannot
  // pair. In the next call the 6 x 6 image would do, but a portion of 9 is too large.
  EXPECT_EQ(ZolvicBokehNoise(bokeh.get(), dst.get(), src.get(), &noise), ZOLVIC_ERR_UNKNOWN);
  EXPECT_EQ(ZolvicBokehNoise(bokeh.get(), small.get(), small.get(), &too_much), ZOLVIC_ERR_UNKNOWN);
  EXPECT_TRUE(dst.untouched() && small.untouched());
}

}  // namespace
}  // namespace zolvic
