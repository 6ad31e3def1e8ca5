// The box filter, the derivatives and Filter2D.
#include "filter_cases.h"
#include "support/report_seam.h"

namespace zolvic {
namespace {

using LinearFilterTest = EngineTest;

// Gives unnormalised sums in double, which hold the sums of integer pixels exactly. Scaling is
// left to the caller because the back ends multiply by constants that differ from 1 / (ksize *
// ksize).
cv::Mat WindowSums(const FilterCase& c, int ksize) {
  return c.Expected(ksize, [&](const cv::Mat& in, cv::Mat& out) {
    // The final false turns off OpenCV's own division by the window area, so a 3x3 window of 255s
    // gives 2295 and not 255. The anchor of -1, -1 is the window's centre.
    cv::boxFilter(in, out, CV_64F, {ksize, ksize}, {-1, -1}, false);
  });
}

// The default tolerance of 0 is what the integer rows use. Float callers pass their own where the
// order of additions may differ from OpenCV's.
void ExpectBox(const Impls& impls, const FilterCase& c, int ksize, const cv::Mat& expected,
               double tolerance = 0) {
  const auto box = [&](ZolvicMat* src, ZolvicMat* dst, int impl) {
    return ZolvicBoxFilterImpl(src, dst, ksize, c.border, case_border_value, impl, nullptr);
  };
  ExpectBackEnds(impls, c.src, expected, box, tolerance);
}

// The multipliers lie slightly above 1 / (ksize * ksize), so a flat window does not fall one short
// when floored: nine pixels of 100 give 900 * 57 / 512 = 100.2, hence 100. For ksize 7 the excess
// is large enough to leave the U8 range, as 49 * 255 * 21 / 1024 = 256.2, so the limit of the type
// matters there.
TEST_F(LinearFilterTest, IntegerBoxScalesTheWindowSumByItsMultiplier) {
  const struct {
    int type;
    int ksize;
    double scale;
    // Added after the scale and before the floor, so 0.5 turns the floor into rounding to the
    // nearest.
    double bias;
    Impls impls;
  } rows[] = {
      {CV_8U, 3, 57 / 512.0, 0, {kNeon, kGpu, kDsp}},
      {CV_8U, 5, 41 / 1024.0, 0, {kNeon, kGpu, kDsp}},
      {CV_8U, 7, 21 / 1024.0, 0, {kNeon, kGpu, kDsp}},
      {CV_8U, 9, 405 / 32768.0, 0.5, {kDsp}},
      {CV_8U, 11, 271 / 32768.0, 0.5, {kDsp}},
      {CV_16U, 5, 41 / 1024.0, 0, {kDsp}},
  };
  for (const auto& row : rows) {
    for (const FilterCase& c : FilterCases(row.type)) {
      const auto dsp_border =
          row.type == CV_8U ? ZOLVIC_BORDER_REPLICATE : ZOLVIC_BORDER_REFLECT_101;
      const cv::Mat expected = Floored(WindowSums(c, row.ksize), row.scale, row.bias, row.type);
      ExpectBox(c.On(row.impls, dsp_border), c, row.ksize, expected);
      // Rows that list kNeon first also go through the entry point that takes no back end. The
      // order inside impls therefore matters: a row with kNeon in a later place would skip this
      // check without notice.
      if (row.impls.front() == kNeon) {
        TestMat src(c.src), dst(c.src.size(), row.type);
        ASSERT_EQ(ZolvicBoxFilter(src.get(), dst.get(), row.ksize, c.border, case_border_value),
                  ZOLVIC_OK);
        EXPECT_TRUE(MatsNear(dst.cv(), expected));
      }
    }
  }
}

// Weights belong to a back end, not just to a size: for ksize 3 NEON uses 0.1111 where the plain
// code uses 1 / 9. On a window of 255s that is 254.97 against 255, far outside the tolerance of
// 1e-4, so one shared expectation would fail.
TEST_F(LinearFilterTest, FloatBoxAveragesEachOfThreeChannels) {
  const std::tuple<int, int, double> rows[] = {{ZOLVIC_IMPL_NONE, 3, 1 / 9.0},
                                               {ZOLVIC_IMPL_NEON, 3, 0.1111},
                                               {ZOLVIC_IMPL_NONE, 5, 0.04},
                                               {ZOLVIC_IMPL_NEON, 5, 0.04}};
  for (const auto& [impl, ksize, weight] : rows) {
    for (const FilterCase& c : FilterCases(CV_32FC3)) {
      cv::Mat expected;
      // The weight is applied to the double sums before they are narrowed to float, and CV_32F
      // sets the depth alone, so the three channels stay.
      WindowSums(c, ksize).convertTo(expected, CV_32F, weight);
      ExpectBox({impl}, c, ksize, expected, 1e-4);
    }
  }
}

// Each channel's window in single precision, its rows summed down each column and then the
// columns across, times the weight; the NEON vector steps and the pixels after them agree.
cv::Mat FloatWindowMeans(const FilterCase& c, int ksize, float weight) {
  // Float addition is not associative, so the order of the loops is part of the expected result.
  // Summing along the rows first could change the last bits, and the caller compares with
  // tolerance 0.
  return c.Expected(ksize, [&](const cv::Mat& in, cv::Mat& out) {
    out = cv::Mat::zeros(in.size(), CV_32FC3);
    // Windows stay wholly inside the bordered input. The outer ksize / 2 rows and columns of out
    // have no full window and keep their zeros.
    for (int y = 0; y + ksize <= in.rows; ++y) {
      for (int x = 0; x + ksize <= in.cols; ++x) {
        for (int ch = 0; ch < 3; ++ch) {
          float sum = 0;
          for (int dx = 0; dx < ksize; ++dx) {
            float column = in.at<cv::Vec3f>(y, x + dx)[ch];
            for (int dy = 1; dy < ksize; ++dy) column += in.at<cv::Vec3f>(y + dy, x + dx)[ch];
            sum = dx == 0 ? column : sum + column;
          }
          // The result goes to the window's centre, and the weight is applied once to the finished
          // sum, which adds a single rounding.
          out.at<cv::Vec3f>(y + ksize / 2, x + ksize / 2)[ch] = sum * weight;
        }
      }
    }
  });
}

// The weights must be the very floats that NEON multiplies by, since nothing is allowed for error.
// With width 1 and ksize 5, all five columns of a window are copies of the same pixel column.
TEST_F(LinearFilterTest, FloatBoxOfNeonIsExactAtEveryWidth) {
  for (const auto& [ksize, weight] : {std::pair{3, 0.1111F}, std::pair{5, 0.04F}}) {
    for (int width = 1; width <= 13; ++width) {
      for (const int height : {1, 4, 6}) {
        const FilterCase c{RandomMat({width, height}, CV_32FC3), ZOLVIC_BORDER_REPLICATE};
        ExpectBox({kNeon}, c, ksize, FloatWindowMeans(c, ksize, weight));
      }
    }
  }
}

TEST_F(LinearFilterTest, LaplacianEqualsOpenCv) {
  for (const int ksize : {1, 3, 5, 7}) {
    // The expected side tests scale_abs for truth, so 2 checks that a nonzero value other than 1
    // also switches the mode on.
    for (const uint8_t scale_abs : {0, 2}) {
      for (const FilterCase& c : FilterCases(CV_8U)) {
        const cv::Mat expected = c.Expected(ksize, [&](const cv::Mat& in, cv::Mat& out) {
          cv::Laplacian(in, out, CV_64F, ksize);
          // Takes the magnitude and saturates it to U8: -3 becomes 3 and -300 becomes 255. The
          // early return keeps the signed conversion below from running on that result.
          if (scale_abs) return cv::convertScaleAbs(out, out);
          // A 7x7 Laplacian can leave the S16 range. Its second derivative has positive taps that
          // add up to 6, and the smoothing across it adds up to 64, so vertical stripes of 0 and
          // 255 can reach 6 * 64 * 255 = 97920.
          out.convertTo(out, ksize == 7 ? CV_32S : CV_16S);
        });
        ExpectBackEnds(c.On({kNeon, kGpu, kDsp}), c.src, expected,
                       [&](ZolvicMat* src, ZolvicMat* dst, int impl) {
                         return ZolvicLaplacianImpl(src, dst, ksize, scale_abs, c.border,
                                                    case_border_value, impl, nullptr);
                       });
        // The destination type follows the expectation: U8 with scale_abs, otherwise S32 for ksize
        // 7 and S16 for the smaller sizes.
        TestMat src(c.src), dst(c.src.size(), expected.type());
        ASSERT_EQ(
            ZolvicLaplacian(src.get(), dst.get(), ksize, scale_abs, c.border, case_border_value),
            ZOLVIC_OK);
        EXPECT_TRUE(MatsNear(dst.cv(), expected));
      }
    }
  }
}

// A derivative as the filter stores it: S16 rounds ties to even, and wraps.
cv::Mat Stored(const cv::Mat& derivative, float scale, int depth) {
  // The product is kept in single precision before any rounding, so that ties are judged on the
  // float value.
  const cv::Mat_<float> scaled = derivative * scale;
  if (depth == CV_32F) return scaled;
  cv::Mat_<int16_t> wrapped(scaled.size());
  // The cast keeps the low 16 bits, where convertTo would saturate at 32767. A 3x3 derivative of
  // U8 pixels reaches 4 * 255 = 1020, and at scale 200 that is 204000, stored as 204000 - 3 *
  // 65536 = 7392.
  std::transform(scaled.begin(), scaled.end(), wrapped.begin(),
                 [](float value) { return static_cast<int16_t>(cvRound(value)); });
  return wrapped;
}

TEST_F(LinearFilterTest, SobelEqualsOpenCv) {
  const struct {
    int src_type;
    int dst_type;
    float scale;
    double tolerance;
  } rows[] = {
      {CV_8U, CV_16S, 0.5, 0},      {CV_8U, CV_16S, 200, 0}, {CV_8U, CV_32F, -0.3F, 0},
      {CV_32F, CV_32F, 0.7F, 1e-4}, {CV_8U, CV_16S, 1, 0},   {CV_8U, CV_32F, 1, 0},
      {CV_32F, CV_32F, 1, 1e-4},
  };
  for (const auto& row : rows) {
    for (const FilterCase& c : FilterCases(row.src_type)) {
      // A ksize of 1 drops the smoothing but still reads one pixel on either side: the derivative
      // is the next pixel minus the previous one.
      for (const int ksize : {1, 3}) {
        // dy is always 1, and counts only when dx is not.
        for (const int dx : {1, 2}) {
          const cv::Mat expected = c.Expected(ksize, [&](const cv::Mat& in, cv::Mat& out) {
            // A dx of 2 asks OpenCV for the plain y derivative, not for a second derivative in x.
            cv::Sobel(in, out, CV_32F, dx == 1, dx != 1, ksize);
            out = Stored(out, row.scale, row.dst_type);
          });
          const auto sobel = [&](ZolvicMat* src, ZolvicMat* dst, int impl) {
            return ZolvicSobelFilterImpl(src, dst, dx, 1, ksize, c.border, row.scale,
                                         case_border_value, impl, nullptr);
          };
          Impls impls = {kNeon, kGpu};
          // The DSP joins only for unsmoothed scale, that is 1, and for the 3x3 kernel; the scaled
          // rows and ksize 1 are left to NEON and the GPU.
          if (ksize == 3 && row.scale == 1) impls.push_back(kDsp);
          ExpectBackEnds(c.On(impls), c.src, expected, sobel, row.tolerance);
        }
      }
    }
  }
}

// Every width from 1 to 26 goes through the vector steps and the outputs after them.
TEST_F(LinearFilterTest, SobelOfNeonIsRightAtEveryWidth) {
  // U8 sources can be held to 0 because their derivatives are integers of at most 1020, exact in
  // float, followed by one multiplication. Sums of F32 pixels round on the way, in an order that
  // may differ from OpenCV's.
  const std::tuple<int, int, double> types[] = {
      {CV_8U, CV_16S, 0}, {CV_8U, CV_32F, 0}, {CV_32F, CV_32F, 1e-4}};
  for (const auto& [src_type, dst_type, tolerance] : types) {
    for (int width = 1; width <= 26; ++width) {
      for (const int height : {1, 5}) {
        const FilterCase c{RandomMat({width, height}, src_type), ZOLVIC_BORDER_REFLECT_101};
        for (const int ksize : {1, 3}) {
          // The filter is called with dy 1 in both turns, so the turn with dx 1 also checks that
          // dy is then ignored.
          for (const int dx : {1, 0}) {
            const cv::Mat expected = c.Expected(ksize, [&](const cv::Mat& in, cv::Mat& out) {
              cv::Sobel(in, out, CV_32F, dx, 1 - dx, ksize);
              out = Stored(out, 0.7F, dst_type);
            });
            const auto sobel = [&](ZolvicMat* src, ZolvicMat* dst, int impl) {
              return ZolvicSobelFilterImpl(src, dst, dx, 1, ksize, c.border, 0.7F,
                                           case_border_value, impl, nullptr);
            };
            ExpectBackEnds({kNeon}, c.src, expected, sobel, tolerance);
          }
        }
      }
    }
  }
}

// Every width from 8 and every height from the least that the GPU takes: the items at the right end
// store only what is left of their row, and every border reaches the first and last rows.
TEST_F(LinearFilterTest, SobelOfGpuIsRightAtEveryWidth) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  const std::tuple<int, int, double> types[] = {
      {CV_8U, CV_16S, 0}, {CV_8U, CV_32F, 0}, {CV_32F, CV_32F, 1e-4}};
  for (const auto& [src_type, dst_type, tolerance] : types) {
    for (int width = 8; width <= 26; ++width) {
      for (const int ksize : {1, 3}) {
        for (const int dx : {1, 0}) {
          // The border type cycles with the width through 1, 2 and 3: width 8 gets 3, width 9 gets
          // 1 and width 10 gets 2. The heights are so small that at ksize 1 both rows of a y
          // derivative read the border, and at ksize 3 just the middle row does not.
          const FilterCase c{RandomMat({width, ksize == 1 ? 2 : 3}, src_type),
                             static_cast<ZolvicBorderType>(1 + width % 3)};
          const cv::Mat expected = c.Expected(ksize, [&](const cv::Mat& in, cv::Mat& out) {
            cv::Sobel(in, out, CV_32F, dx, 1 - dx, ksize);
            out = Stored(out, 0.7F, dst_type);
          });
          const auto sobel = [&](ZolvicMat* src, ZolvicMat* dst, int impl) {
            return ZolvicSobelFilterImpl(src, dst, dx, 1, ksize, c.border, 0.7F, case_border_value,
                                         impl, nullptr);
          };
          ExpectBackEnds({kGpu}, c.src, expected, sobel, tolerance);
        }
      }
    }
  }
}

// A horizontal ramp s(x, y) = x, 16 by 8, and the values that each border gives it. The constant
// is taken into 0 .. 255 for an F32 source, and for a U8 source truncated, also beyond 255.
TEST_F(LinearFilterTest, SobelOfGpuOnARamp) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  cv::Mat_<uint8_t> ramp(8, 16);
  for (int y = 0; y < ramp.rows; ++y) {
    // Values stop at 15, so U8 holds them, and on interior pixels the 3x3 x derivative is 4 * (x +
    // 1 - (x - 1)) = 8.
    for (int x = 0; x < ramp.cols; ++x) ramp(y, x) = x;
  }
  cv::Mat ramp_f32;
  ramp.convertTo(ramp_f32, CV_32F);
  constexpr ZolvicBorderType kConstant = ZOLVIC_BORDER_CONSTANT;
  constexpr ZolvicBorderType kReplicate = ZOLVIC_BORDER_REPLICATE;
  constexpr ZolvicBorderType kReflect = ZOLVIC_BORDER_REFLECT_101;
  // One pixel each: x, y and the result there.
  const struct {
    bool f32_src;
    int ksize;
    int dx;
    ZolvicBorderType border;
    float value;
    // The third coordinate is the expected result. With a constant of 0, the x derivative at x =
    // 15 is 4 * (0 - 14) = -56. At x = 7 in the top row, the smoothing row above is lost, leaving
    // 3 * 2 = 6. The y derivative at x = 5 in that row is 4 + 2 * 5 + 6 = 20.
    std::vector<cv::Point3f> pixels;
  } cases[] = {
      {false, 3, 1, kReflect, 0, {{0, 3, 0}, {7, 3, 8}, {15, 3, 0}, {15, 0, 0}}},
      {false, 3, 1, kReplicate, 0, {{0, 3, 4}, {7, 0, 8}, {15, 7, 4}}},
      {false, 3, 1, kConstant, 0, {{0, 3, 4}, {7, 3, 8}, {15, 3, -56}, {7, 0, 6}, {7, 7, 6}}},
      {false, 3, 0, kReflect, 0, {{0, 0, 0}, {7, 0, 0}, {7, 7, 0}}},
      {false, 3, 0, kReplicate, 0, {{7, 0, 0}, {15, 7, 0}}},
      {false, 3, 0, kConstant, 0, {{5, 0, 20}, {9, 0, 36}, {5, 7, -20}, {5, 3, 0}}},
      {false, 1, 1, kReflect, 0, {{0, 2, 0}, {7, 2, 2}, {15, 2, 0}}},
      {false, 1, 0, kConstant, 300.5F, {{5, 0, 5 - 300}, {5, 7, 300 - 5}}},
      {false, 1, 0, kConstant, 77.9F, {{5, 0, 5 - 77}}},
      {true, 1, 0, kConstant, -5, {{5, 0, 5}}},
      {true, 1, 0, kConstant, 255.5F, {{5, 0, 5 - 255.5F}}},
      {true, 1, 0, kConstant, 300, {{5, 0, 5 - 255}}},
      {true, 3, 1, kConstant, 77.5F, {{0, 3, 4 * (1 - 77.5F)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "ksize " << c.ksize << ", dx " << c.dx << ", border "
                                    << c.border << ", value " << c.value);
    TestMat src(c.f32_src ? ramp_f32 : cv::Mat(ramp), 0, Memory::kIon),
        dst(ramp.size(), CV_32F, 0, Memory::kIon);
    // The expected results follow from the first element. The other three are set to different
    // numbers, so reading one of them by mistake would show up in the results.
    float border_value[4] = {c.value, 1, 2, 3};
    ASSERT_EQ(ZolvicSobelFilterImpl(src.get(), dst.get(), c.dx, 1, c.ksize, c.border, 1,
                                    border_value, kGpu, nullptr),
              ZOLVIC_OK);
    for (const cv::Point3f& pixel : c.pixels) {
      // Mat::at takes the row first, hence y before x.
      EXPECT_FLOAT_EQ(dst.cv().at<float>(pixel.y, pixel.x), pixel.z)
          << "at " << pixel.x << ", " << pixel.y;
    }
  }

  // S16 rounds D * scale to the nearest, ties to even: D = 3, 5 and -3 at x = 1, 3 and 5.
  cv::Mat_<uint8_t> steps = cv::Mat_<uint8_t>::zeros(2, 16);
  // At odd x the derivative reads the even neighbours alone, so the 9s do not enter the checked
  // results: 3 - 0, 8 - 3 and 5 - 8.
  const uint8_t row[] = {0, 9, 3, 9, 8, 9, 5};
  for (int x = 0; x < 7; ++x) steps(0, x) = steps(1, x) = row[x];
  TestMat src(steps, 0, Memory::kIon), dst(steps.size(), CV_16S, 0, Memory::kIon);
  ASSERT_EQ(ZolvicSobelFilterImpl(src.get(), dst.get(), 1, 0, 1, kReflect, 0.5F, no_border_value,
                                  kGpu, nullptr),
            ZOLVIC_OK);
  // Halves are 1.5, 2.5 and -1.5. The 2.5 that becomes 2 rules out rounding ties away from zero,
  // and the -1.5 that becomes -2 rules out rounding them up.
  EXPECT_EQ(dst.cv().at<int16_t>(0, 1), 2);
  EXPECT_EQ(dst.cv().at<int16_t>(0, 3), 2);
  EXPECT_EQ(dst.cv().at<int16_t>(1, 5), -2);
}

// Without a border type the GPU Sobel answers 0 and writes nothing. It finds no row for a border
// type above 3 or an F32 source into S16, and refuses, before it writes, a source that is not the
// destination's size and one channel, which its kernels read, and a destination over its source.
TEST_F(LinearFilterTest, SobelOfGpuAnswersBeforeWriting) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  TestMat u8(RandomMat({24, 12}, CV_8U), 0, Memory::kIon),
      f32(RandomMat({24, 12}, CV_32F), 0, Memory::kIon),
      short_u8(RandomMat({24, 11}, CV_8U), 0, Memory::kIon),
      u8c3(RandomMat({24, 12}, CV_8UC3), 0, Memory::kIon);
  const struct {
    const char* what;
    // A reference, because the in-place case must write to the very matrix it reads.
    TestMat& src;
    int dst_type;  // Or -1: the source itself.
    ZolvicBorderType border;
    int status;
    const char* info;  // Of the last report.
  } cases[] = {
      {"no border", u8, CV_32F, {}, 0, nullptr},
      {"border 4", u8, CV_32F, static_cast<ZolvicBorderType>(4), -1,
       "SobelFilter3x3penclU8C1 opencl impl"},
      {"F32 into S16", f32, CV_16S, ZOLVIC_BORDER_REPLICATE, -1,
       "SobelFilter3x3penclF32C1 opencl impl"},
      {"shorter source", short_u8, CV_32F, ZOLVIC_BORDER_REPLICATE, -5, "mat shape no match"},
      {"three channels", u8c3, CV_32FC3, ZOLVIC_BORDER_REPLICATE, -5, "not support channel"},
      {"in place", f32, -1, ZOLVIC_BORDER_REPLICATE, -5, "bad mat param"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestMat dst({24, 12}, c.dst_type < 0 ? CV_32F : c.dst_type, 0, Memory::kIon);
    // In the in-place case the source itself is the one that must stay unchanged; dst is then made
    // but not used.
    TestMat& written = c.dst_type < 0 ? c.src : dst;
    // A deep copy is needed here, since a plain cv::Mat copy would share the pixels and the
    // comparison after the call could not fail.
    const cv::Mat before = written.cv().clone();
    const Reports reports;
    EXPECT_EQ(ZolvicSobelFilterImpl(c.src.get(), written.get(), 1, 0, 3, c.border, 1,
                                    no_border_value, kGpu, nullptr),
              c.status);
    EXPECT_EQ(cv::norm(written.cv(), before, cv::NORM_INF), 0);
    if (c.info) {
      // Asserted rather than expected, because back() on an empty list would be undefined.
      ASSERT_FALSE(reports.All().empty());
      EXPECT_EQ(reports.All().back().func, "ZolvicSobelFilterOpencl");
      EXPECT_EQ(reports.All().back().info, c.info);
    } else {
      EXPECT_TRUE(reports.All().empty());
    }
  }
}

// Calls add(sum, tap, pixel) for each tap in turn.
template <typename Sum, typename Add>
cv::Mat Correlated(const FilterCase& c, const cv::Mat_<float>& taps, Add add) {
  // The same r serves rows and columns, so taps must be square with an odd side, and the source
  // must be U8. The taps are not flipped: this is correlation, with tap n at row n / cols and
  // column n % cols, so tap 7 of a 3x3 kernel lies at row 2, column 1.
  return c.Expected(taps.rows, [&](const cv::Mat& in, cv::Mat& out) {
    const int r = taps.rows / 2;
    out = cv::Mat_<Sum>::zeros(in.size());
    for (int y = 0; y < c.src.rows; ++y) {
      for (int x = 0; x < c.src.cols; ++x) {
        Sum& sum = out.at<Sum>(y + r, x + r);
        for (int n = 0; n < taps.rows * taps.cols; ++n) {
          sum = add(sum, taps(n), in.at<uint8_t>(y + n / taps.cols, x + n % taps.cols));
        }
      }
    }
  });
}

TEST_F(LinearFilterTest, Filter2DEqualsTheWindowSumWithTapsOfAnySize) {
  for (const int ksize : {3, 5, 7}) {
    // Integer outputs use taps times 4096. A limit of 8 brings these to the edge of int16 at
    // 32768, 12 goes past it, and 1e5 makes single products with a pixel overflow 32 bits.
    for (const double limit : {0.3, 8.0, 12.0, 1e5}) {
      const cv::Mat_<float> taps = RandomMat({ksize, ksize}, CV_32F, -limit / 2, limit);
      for (const FilterCase& c : FilterCases(CV_8U)) {
        const auto filter = [&](ZolvicMat* src, ZolvicMat* dst, int impl) {
          return ZolvicFilter2DImpl(src, dst, ksize, taps[0], c.border, case_border_value, impl,
                                    nullptr);
        };
        // A fused step rounds once, while a separate product and sum would round twice and could
        // differ in the last bits. The row-major order of the taps matters for the same reason.
        const auto fused = [](float sum, float tap, float pixel) {
          return std::fma(tap, pixel, sum);
        };
        ExpectBackEnds(kCpuImpls, c.src, Correlated<float>(c, taps, fused), filter);

        // Taps are cut toward zero, so -0.1 becomes -409 and not -410. Double holds these sums
        // exactly even for the largest limit.
        const cv::Mat sums = Correlated<double>(c, taps, [](double sum, double tap, double pixel) {
          return sum + std::trunc(tap * 4096) * pixel;
        });
        for (const int depth : {CV_8U, CV_16S}) {
          // The plain code floors, while NEON adds half first: a sum of 6144 is 1.5, which gives 1
          // here and 2 below.
          ExpectBackEnds({ZOLVIC_IMPL_NONE}, c.src, Floored(sums, 1 / 4096.0, 0, depth), filter);
          ExpectBackEnds({ZOLVIC_IMPL_NEON}, c.src, Floored(sums, 1 / 4096.0, 0.5, depth), filter);
        }
        // With a limit of 0.3 a tap is at most 1228 after scaling, and 49 * 1228 * 255 = 15343860
        // stays below 2^24, up to which floats hold integers exactly. Larger taps may round, so a
        // difference of 1 is allowed.
        if (c.border == ZOLVIC_BORDER_REPLICATE && c.src.cols >= 8) {
          // The GPU sums in floats, which are exact for small taps.
          ExpectBackEnds({kGpu}, c.src, Floored(sums, 1 / 4096.0, 0.5, CV_8U), filter,
                         limit < 1 ? 0 : 1);
        }
      }
    }
  }
}

// The NEON 3x3 and 5x5 kernels at every width from 1 to 26 and every height to 5: first step,
// later steps, the columns after them, and the rows left over by the passes.
TEST_F(LinearFilterTest, Filter2DOfNeonIsExactAtEveryWidthAndHeight) {
  for (const int ksize : {3, 5}) {
    const cv::Mat_<float> taps = RandomMat({ksize, ksize}, CV_32F, -0.5, 1.5);
    for (int width = 1; width <= 26; ++width) {
      for (int height = 1; height <= 5; ++height) {
        // The replicated border lets images smaller than the kernel work: at height 1, all the
        // rows of a window are the same row.
        const FilterCase c{RandomMat({width, height}, CV_8U), ZOLVIC_BORDER_REPLICATE};
        const auto filter = [&](ZolvicMat* src, ZolvicMat* dst, int impl) {
          return ZolvicFilter2DImpl(src, dst, ksize, taps[0], c.border, case_border_value, impl,
                                    nullptr);
        };
        const auto fused = [](float sum, float tap, float pixel) {
          return std::fma(tap, pixel, sum);
        };
        ExpectBackEnds({kNeon}, c.src, Correlated<float>(c, taps, fused), filter);
        const cv::Mat sums = Correlated<double>(c, taps, [](double sum, double tap, double pixel) {
          return sum + std::trunc(tap * 4096) * pixel;
        });
        for (const int depth : {CV_8U, CV_16S}) {
          // The bias of 0.5 is the rounding that the NEON integer path has in the test above.
          ExpectBackEnds({kNeon}, c.src, Floored(sums, 1 / 4096.0, 0.5, depth), filter);
        }
      }
    }
  }
}

}  // namespace
}  // namespace zolvic
