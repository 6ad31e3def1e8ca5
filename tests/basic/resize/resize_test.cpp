#include "basic/resize/oracle.h"
#include "basic/resize/reference.h"
#include "support/report_cases.h"

namespace zolvic {
namespace {

using ResizeTest = EngineTest;

// One axis's footprints by the area rule, as (source, destination, weight) entries in 1/4096 of
// the footprint, the weights truncated.
std::vector<std::array<int, 3>> AreaEntries(int from, int to) {
  std::vector<std::array<int, 3>> entries;
  const double scale = static_cast<double>(from) / to;
  for (int d = 0; d < to; ++d) {
    const double f1 = d * scale, f2 = f1 + scale;
    const double cw = std::min(from - f1, scale);
    const double s2 = std::min(std::floor(f2), from - 1.0);
    const double s1 = std::min(std::ceil(f1), s2);
    const double k = 4096.0 / cw;
    const auto add = [&](double s, double weight) {
      entries.push_back({static_cast<int>(s), d, static_cast<int>(static_cast<float>(weight))});
    };
    if (s1 - f1 > 0.001) add(s1 - 1, (s1 - f1) * k);
    for (double s = std::ceil(f1); s < s2; ++s) add(s, k);
    if (f2 - s2 > 0.001) add(s2, std::min(std::min(f2 - s2, 1.0), cw) * k);
  }
  return entries;
}

// The integer sums of the U8 area decimation. Empty when a shortcut, or the interpolation of two
// growing axes, takes the resize instead.
std::vector<uint32_t> AreaSumsU8(const cv::Mat& input, cv::Size size) {
  const auto table = AreaEntries;
  const auto near = [](double scale, int factor) {
    return scale + 1e-5 > factor && scale - 1e-5 < factor;
  };
  const double scale_x = static_cast<double>(input.cols) / size.width;
  const double scale_y = static_cast<double>(input.rows) / size.height;
  const bool grows = static_cast<float>(input.cols) / static_cast<float>(size.width) < 1 &&
                     static_cast<float>(input.rows) / static_cast<float>(size.height) < 1;
  for (const int factor : {4, 2, 8}) {
    if (near(scale_x, factor) && near(scale_y, factor)) return {};
  }
  if (grows) return {};
  std::vector<uint32_t> sums(size.area());
  for (const auto& [sy, dy, wy] : table(input.rows, size.height)) {
    for (const auto& [sx, dx, wx] : table(input.cols, size.width)) {
      sums[dy * size.width + dx] +=
          static_cast<uint32_t>(wy) * (input.at<uint8_t>(sy, sx) * static_cast<uint32_t>(wx));
    }
  }
  return sums;
}

// For U8 each back end also gives its own rounding of the area sums to the bit: the portable one
// scales them in double precision and rounds halves away from zero, NEON shifts them, but hands
// horizontal factors above 7 to the portable one. Elsewhere the two agree to the bit.
void ExpectOnCpu(int method, const cv::Mat& input, const cv::Mat& expected, double tolerance) {
  ExpectResize(kCpuImpls, method, input, expected, tolerance);
  if (input.depth() != CV_8U) return;
  const std::vector<uint32_t> sums =
      method == ZOLVIC_RESIZE_AREA ? AreaSumsU8(input, expected.size()) : std::vector<uint32_t>();
  if (sums.empty()) {
    ExpectResize({ZOLVIC_IMPL_NEON}, method, input, PortableResize(input, expected.size(), method));
    return;
  }
  cv::Mat portable(expected.size(), CV_8U), shifted(expected.size(), CV_8U);
  for (size_t i = 0; i < sums.size(); ++i) {
    portable.at<uint8_t>(static_cast<int>(i)) =
        static_cast<uint8_t>(std::min(std::round(sums[i] * 5.9604645e-8), 255.0));
    shifted.at<uint8_t>(static_cast<int>(i)) = static_cast<uint8_t>((sums[i] + (1U << 23)) >> 24);
  }
  const bool handed_over = static_cast<double>(input.cols) / expected.cols > 7.0;
  ExpectResize({ZOLVIC_IMPL_NONE}, method, input, portable);
  ExpectResize({ZOLVIC_IMPL_NEON}, method, input, handed_over ? portable : shifted);
}

// Row i holds the share of each source pixel in the footprint of destination pixel i.
cv::Mat Coverage(int from, int to) {
  cv::Mat_<double> shares(to, from);
  for (int i = 0; i < to; ++i) {
    for (int j = 0; j < from; ++j) {
      const int overlap = std::min((i + 1) * from, (j + 1) * to) - std::max(i * from, j * to);
      shares(i, j) = std::max(overlap, 0) / static_cast<double>(from);
    }
  }
  return shares;
}

cv::Mat CoverageIntegral(const cv::Mat& input, cv::Size size) {
  const cv::Mat exact = Coverage(input.rows, size.height) * Converted(input, CV_64F) *
                        Coverage(input.cols, size.width).t();
  return Converted(exact, input.depth());
}

TEST_F(ResizeTest, NearestTakesThePixelUnderTheCorner) {
  for (const int type : {CV_8UC1, CV_8UC3, CV_16UC1, CV_16SC1}) {
    // Wide rows as well, where whole steps of 32 bytes are gathered together: by two each way,
    // between sizes with no common factor, and reductions whose steps spread too far for one.
    std::vector<Scaling> scalings = OddScalingsAnd({2, -2});
    for (const Scaling wide : std::initializer_list<Scaling>{{{720, 5}, {360, 3}},
                                                             {{360, 3}, {720, 5}},
                                                             {{413, 2}, {200, 3}},
                                                             {{200, 3}, {413, 2}},
                                                             {{101, 2}, {41, 2}},
                                                             {{257, 1}, {64, 1}},
                                                             {{32, 1}, {33, 1}}}) {
      scalings.push_back(wide);
    }
    for (const auto [from, to] : scalings) {
      cv::Mat_<int> indices(from.height, from.width * CV_MAT_CN(type));
      for (size_t i = 0; i < indices.total(); ++i) indices(i) = i % 251;
      const cv::Mat input = Converted(indices, CV_MAT_DEPTH(type), type == CV_16SC1 ? -130 : 1)
                                .reshape(CV_MAT_CN(type));
      ExpectResize(kCpuImpls, ZOLVIC_RESIZE_NEAREST, input, Nearest(input, to));
    }
  }
}

// Exact against the kernels' own rules, on each back end; where a fixed factor takes another road
// in float, OpenCV bounds the result instead.
TEST_F(ResizeTest, BilinearAndBicubicAreExact) {
  const struct {
    int method, type;
    Impls impls;
    bool fixed_factors_exact;
  } cases[] = {
      {ZOLVIC_RESIZE_BILINEAR, CV_8U, kCpuImpls, true},
      {ZOLVIC_RESIZE_BILINEAR, CV_8UC3, kCpuImpls, true},
      {ZOLVIC_RESIZE_BILINEAR, CV_16U, kCpuImpls, false},
      {ZOLVIC_RESIZE_BILINEAR, CV_16S, kCpuImpls, false},
      {ZOLVIC_RESIZE_BILINEAR, CV_32S, {ZOLVIC_IMPL_NONE}, false},
      {ZOLVIC_RESIZE_BILINEAR, CV_32F, kCpuImpls, false},
      {ZOLVIC_RESIZE_BILINEAR, CV_32FC4, kCpuImpls, false},
      {ZOLVIC_RESIZE_BICUBIC, CV_8U, kCpuImpls, true},
      {ZOLVIC_RESIZE_BICUBIC, CV_32F, kCpuImpls, false},
  };
  for (const auto& c : cases) {
    for (const auto [from, to] :
         c.fixed_factors_exact ? OddScalingsAnd({2, 4, -2, -4}) : kOddScalings) {
      // The cubic folding needs four pixels each way.
      if (c.method == ZOLVIC_RESIZE_BICUBIC && (from.width < 4 || from.height < 4)) continue;
      const cv::Mat input = RandomMat(from, c.type);
      for (const int impl : c.impls) {
        const bool neon = impl == ZOLVIC_IMPL_NEON;
        ExpectResize({impl}, c.method, input,
                     c.method == ZOLVIC_RESIZE_BILINEAR ? reference::Bilinear(input, to, impl)
                                                        : reference::Bicubic(input, to, neon));
      }
    }
    if (CV_MAT_DEPTH(c.type) != CV_32F) continue;
    const int interpolation =
        c.method == ZOLVIC_RESIZE_BILINEAR ? cv::INTER_LINEAR : cv::INTER_CUBIC;
    for (const int factor : {2, 4, -2, -4}) {
      for (const auto [from, to] : ScalingsBy(factor)) {
        const cv::Mat input = RandomMat(from, c.type);
        ExpectResize(kCpuImpls, c.method, input, Resized(input, to, interpolation), 1e-3);
      }
    }
  }
}

TEST_F(ResizeTest, FixedFactorsAreExactAndRoundTiesUp) {
  const struct {
    int method, interpolation, type;
    Impls impls;
    std::vector<int> factors;
  } cases[] = {
      {ZOLVIC_RESIZE_BILINEAR, cv::INTER_LINEAR, CV_8U, kCpuImpls, {2, 4, -2, -4}},
      {ZOLVIC_RESIZE_BILINEAR, cv::INTER_LINEAR, CV_16U, kCpuImpls, {2, 4, -2, -4}},
      {ZOLVIC_RESIZE_BILINEAR, cv::INTER_LINEAR, CV_16S, kCpuImpls, {2, 4, -2, -4}},
      {ZOLVIC_RESIZE_BILINEAR,
       cv::INTER_LINEAR,
       CV_32S,
       {ZOLVIC_IMPL_NONE},
       {2, 4, -2, -4, -8, -16}},
      {ZOLVIC_RESIZE_BICUBIC, cv::INTER_CUBIC, CV_8U, kCpuImpls, {2, 4}},
      {ZOLVIC_RESIZE_AREA, cv::INTER_AREA, CV_8U, kCpuImpls, {2, 4, 8, -2, -3}},
      {ZOLVIC_RESIZE_AREA, cv::INTER_AREA, CV_16U, kCpuImpls, {2, 4, 8}},
      {ZOLVIC_RESIZE_AREA, cv::INTER_AREA, CV_16S, kCpuImpls, {2, 4, 8}},
  };
  for (const auto& c : cases) {
    for (const int factor : c.factors) {
      for (const auto [from, to] : ScalingsBy(factor)) {
        // NEON halves U8 by area in blocks of 8 and refuses narrower destinations.
        const bool narrow_halving =
            c.method == ZOLVIC_RESIZE_AREA && c.type == CV_8U && factor == 2 && to.width < 8;
        const cv::Mat input = RandomMat(from, c.type);
        ExpectResize(narrow_halving ? Impls{ZOLVIC_IMPL_NONE} : c.impls, c.method, input,
                     Resized(input, to, c.interpolation, kTiesUp));
      }
    }
  }
}

// Enlarged rows of every width from the first that a vector kernel takes in whole blocks on, so
// that its last block meets the row's end at each place.
TEST_F(ResizeTest, EnlargedRowsOfEveryWidthAreExact) {
  for (const int factor : {2, 4}) {
    for (int width = 17; width <= 56; ++width) {
      const cv::Mat input = RandomMat({width, 3}, CV_8U);
      ExpectResize(kCpuImpls, ZOLVIC_RESIZE_BILINEAR, input,
                   Resized(input, {factor * width, factor * 3}, cv::INTER_LINEAR, kTiesUp));
    }
  }
}

// Halved and quartered rows up to and beyond the stretches that a kernel takes a row in, and their
// edges.
TEST_F(ResizeTest, HalvingOfWideRowsIsExact) {
  for (const int factor : {2, 4}) {
    for (const int width : {544, 545, 1056, 1057, 2100}) {
      const cv::Mat input = RandomMat({factor * width, 2 * factor}, CV_8U);
      for (const auto& [method, interpolation] : {std::pair{ZOLVIC_RESIZE_AREA, cv::INTER_AREA},
                                                  {ZOLVIC_RESIZE_BILINEAR, cv::INTER_LINEAR}}) {
        ExpectResize(kCpuImpls, method, input, Resized(input, {width, 2}, interpolation, kTiesUp));
      }
      // The cubic halving keeps its horizontal sums in rows of 32 bits, the tables' values.
      for (const int impl : kCpuImpls) {
        ExpectResize({impl}, ZOLVIC_RESIZE_BICUBIC, input,
                     reference::Bicubic(input, {width, 2}, impl == ZOLVIC_IMPL_NEON));
      }
    }
  }
}

TEST_F(ResizeTest, Bilinear32BitIsExactOnlyAtFixedFactors) {
  for (const int factor : {2, 4, -2, -4, -8, 3}) {
    const auto [from, to] = ScalingsBy(factor).back();
    const cv::Mat input = RandomMat(from, CV_32S);
    const cv::Mat expected = Resized(input, to, cv::INTER_LINEAR, kTiesUp);
    const double tolerance = factor == 3 ? 256 : 0;
    ExpectBilinearU32({ZOLVIC_IMPL_NONE}, input, expected, tolerance);
    ExpectResize({ZOLVIC_IMPL_NONE}, ZOLVIC_RESIZE_BILINEAR, input, expected, tolerance);
  }
}

TEST_F(ResizeTest, AreaIsTheCoverageIntegral) {
  std::vector<Scaling> scalings = OddScalingsAnd({3, 7});
  scalings.push_back({{150, 8}, {20, 4}});     // Too many pixels for the vector kernel's slots.
  scalings.push_back({{139, 50}, {20, 150}});  // Fills them.
  for (const int type : {CV_8U, CV_16U, CV_16S}) {
    for (const auto [from, to] : scalings) {
      const cv::Mat input = RandomMat(from, type);
      ExpectOnCpu(ZOLVIC_RESIZE_AREA, input, CoverageIntegral(input, to), 1);
    }
  }
}

// The NEON enlargement of 16-bit pixels by areas, read from the text: blocks of eight columns,
// the last one at the width less 8, whose upper four lanes blend down first.
template <typename T>
cv::Mat AreaEnlargedByNeon(const cv::Mat& input, cv::Size size) {
  const auto source = [](int d, int from, int to) {
    const double inverse = static_cast<double>(to) / from, step = 1 / inverse;
    const int s = static_cast<int>(std::floor(d * step));
    float f = static_cast<float>(std::fma(-(s + 1.0), inverse, d + 1.0));
    f = f <= 0 ? 0 : f - std::floor(f);
    return std::pair(s, f);
  };
  cv::Mat output(size, input.type());
  for (int dy = 0; dy < size.height; ++dy) {
    const auto [sy, fy] = source(dy, input.rows, size.height);
    const int r1 = sy > input.rows - 2 ? input.rows - 1 : sy + 1;
    for (int dx = 0; dx < size.width; ++dx) {
      auto [sx, fx] = source(dx, input.cols, size.width);
      if (sx < 0) sx = 0, fx = 0;
      if (sx + 1 >= input.cols) sx = input.cols - 1, fx = 0;
      const int x1 = std::min(sx + 1, input.cols - 1);
      const auto at = [&](int y, int x) { return static_cast<float>(input.at<T>(y, x)); };
      const float tl = at(sy, sx), tr = at(sy, x1), bl = at(r1, sx), br = at(r1, x1);
      const int last_block = size.width - 8;
      const int lane = dx >= last_block ? dx - last_block : dx % 8;
      float v;
      if (lane < 4) {
        const float top = std::fma(1 - fx, tl, fx * tr);
        const float bottom = std::fma(fx, br, (1 - fx) * bl);
        v = std::fma(bottom, fy, top * (1 - fy));
      } else {
        const float left = std::fma(fy, bl, (1 - fy) * tl);
        const float right = std::fma(fy, br, (1 - fy) * tr);
        v = std::fma(right, fx, std::fma(-fx, left, left));
      }
      output.at<T>(dy, dx) = cv::saturate_cast<T>(std::nearbyint(v));
    }
  }
  return output;
}

TEST_F(ResizeTest, NeonAreaEnlargesTheUpperLanesOf16BitBlocksDownFirst) {
  for (const auto [from, to] :
       {Scaling{{5, 3}, {21, 7}}, {{9, 4}, {33, 10}}, {{3, 2}, {17, 9}}, {{61, 37}, {250, 201}}}) {
    const cv::Mat u16 = RandomMat(from, CV_16U), s16 = RandomMat(from, CV_16S);
    ExpectResize({ZOLVIC_IMPL_NEON}, ZOLVIC_RESIZE_AREA, u16,
                 AreaEnlargedByNeon<uint16_t>(u16, to));
    ExpectResize({ZOLVIC_IMPL_NEON}, ZOLVIC_RESIZE_AREA, s16, AreaEnlargedByNeon<int16_t>(s16, to));
  }
}

// Bilinear F32 enlargement by whole quarters or eighths and one scaling, pixel by pixel.
cv::Mat EnlargedByWholeParts(const cv::Mat_<float>& s, int factor) {
  const int ws = s.cols, hs = s.rows, wd = ws * factor, hd = hs * factor;
  const auto h = [&](int r, int x) -> float {
    const int edge = factor / 2;
    if (x < edge) return static_cast<float>(2 * factor) * s(r, 0);
    if (x >= wd - edge) return static_cast<float>(2 * factor) * s(r, ws - 1);
    const int i = (x - edge) / factor, m = (x - edge) % factor;
    const float a = s(r, i), b = s(r, i + 1);
    if (factor == 2) {
      if (r == 0) return m == 0 ? std::fma(a, 3.0F, b) : std::fma(b, 3.0F, a);
      const float three_a = 3 * a, three_b = 3 * b;
      return m == 0 ? b + three_a : three_b + a;
    }
    const float five_a = 5 * a, three_a = 3 * a;
    const float parts[] = {std::fma(a, 7.0F, b), std::fma(b, 3.0F, five_a),
                           std::fma(b, 5.0F, three_a), std::fma(b, 7.0F, a)};
    return parts[m];
  };
  cv::Mat_<float> out(hd, wd);
  for (int y = 0; y < hd; ++y) {
    for (int x = 0; x < wd; ++x) {
      const int edge = factor / 2;
      const float scale = factor == 2 ? 0.25F : 0.125F;
      if (y < edge) {
        out(y, x) = h(0, x) * scale;
      } else if (y >= hd - edge) {
        out(y, x) = h(hs - 1, x) * scale;
      } else {
        const int k = (y - edge) / factor, j = (y - edge) % factor;
        const float u = h(k, x), d = h(k + 1, x);
        const float five_u = 5 * u, three_u = 3 * u;
        const float doubled[] = {std::fma(u, 3.0F, d) * 0.0625F, std::fma(d, 3.0F, u) * 0.0625F};
        const float quadrupled[] = {
            std::fma(u, 7.0F, d) * 0.015625F, std::fma(d, 3.0F, five_u) * 0.015625F,
            std::fma(d, 5.0F, three_u) * 0.015625F, std::fma(d, 7.0F, u) * 0.015625F};
        out(y, x) = factor == 2 ? doubled[j] : quadrupled[j];
      }
    }
  }
  return out;
}

TEST_F(ResizeTest, PortableF32EnlargementWeighsByWholePartsAsNeonOnNarrowRows) {
  for (const int factor : {2, 4}) {
    for (const cv::Size from : {cv::Size(1, 1), {2, 3}, {4, 2}, {7, 5}, {16, 3}}) {
      const cv::Mat input = RandomMat(from, CV_32F, -1000, 2000);
      const cv::Mat expected = EnlargedByWholeParts(input, factor);
      Impls impls = {ZOLVIC_IMPL_NONE};
      if (from.width <= 4) impls.push_back(ZOLVIC_IMPL_NEON);
      ExpectResize(impls, ZOLVIC_RESIZE_BILINEAR, input, expected);
    }
  }
}

// NEON's U8 tables hold 16-bit fields: a source whose indices or row entries pass them takes the
// same tables with 32-bit indices, while a destination of 32768 rows or more is refused (see the
// reports test).
TEST_F(ResizeTest, AreaServesAxesBeyond16Bits) {
  const struct {
    Scaling scaling;
    Impls impls;
  } cases[] = {{{{70002, 1}, {23334, 1}}, kCpuImpls},
               {{{9, 40000}, {8, 30000}}, kCpuImpls},
               {{{1, 70002}, {1, 35001}}, {ZOLVIC_IMPL_NONE}}};
  for (const auto& [scaling, impls] : cases) {
    const cv::Mat input = RandomMat(scaling.from, CV_8U);
    ExpectResize(impls, ZOLVIC_RESIZE_AREA, input, Resized(input, scaling.to, cv::INTER_AREA), 1);
  }
}

// A footprint of 0.001 row or less takes no source pixel, and its row is 0 on both back ends,
// whatever the type; the rows about it take the source row they lie in.
TEST_F(ResizeTest, AreaRowsThatTakeNoPixelAreZero) {
  const cv::Size to(1, 4000);
  std::vector<int> taken(to.height, -1);
  for (const auto& [s, d, weight] : AreaEntries(2, to.height)) {
    if (taken[d] < 0 || weight > 2048) taken[d] = s;
  }
  ASSERT_EQ(taken[2000], -1);
  for (const int type : {CV_8U, CV_16U, CV_16S}) {
    cv::Mat input(2, 2, type), expected(to, type);
    input.row(0).setTo(100);
    input.row(1).setTo(200);
    for (int d = 0; d < to.height; ++d)
      expected.row(d).setTo(taken[d] < 0 ? 0 : 100 + 100 * taken[d]);
    ExpectResize(kCpuImpls, ZOLVIC_RESIZE_AREA, input, expected, 1);
  }
}

TEST_F(ResizeTest, RoundsAsEachKernelDoes) {
  using Bytes = cv::Mat_<uint8_t>;
  using Words = cv::Mat_<uint16_t>;
  ExpectResize(kCpuImpls, ZOLVIC_RESIZE_AREA, Bytes({1, 2}, {10, 11}), Bytes(1, 1, 11));
  ExpectResize(kCpuImpls, ZOLVIC_RESIZE_AREA, Bytes({1, 2}, {10, 11}),
               Bytes({2, 3}, {10, 10, 11, 10, 10, 11}));
  ExpectResize(kCpuImpls, ZOLVIC_RESIZE_BILINEAR, Words({1, 2}, {0, 1}), Words({1, 3}, {0, 0, 1}));
  // Truncated weights lose a level over a long footprint.
  ExpectResize(kCpuImpls, ZOLVIC_RESIZE_AREA, Bytes(1, 50, 255), Bytes(1, 1, 252));
  for (const int method : {ZOLVIC_RESIZE_AREA, ZOLVIC_RESIZE_BILINEAR}) {
    ExpectResize(kCpuImpls, method, Words(9, 45, 65535), Words(6, 31, 65535));
  }
}

TEST_F(ResizeTest, CopiesEqualShapesByRowsWhateverTheMethod) {
  const cv::Mat input = RandomMat({11, 4}, CV_32FC2).colRange(0, 9);
  const ZolvicMat src = AsMat(input);
  TestMat dst(input.size(), CV_32FC2, 4);
  EXPECT_EQ(ZolvicResizeImpl(&src, dst.get(), 9, 7, nullptr), ZOLVIC_OK);
  EXPECT_TRUE(MatsNear(dst.cv(), input));
}

TEST_F(ResizeTest, TakesImagesAndRunsOnThePool) {
  const cv::Mat input = RandomMat({64, 48}, CV_8U);
  TestMat src(input), dst({16, 12}, CV_8U);
  ZolvicImg from = src.img(), to = dst.img();
  int threads = 1;
  EXPECT_EQ(ZolvicResizeImpl(&from, &to, ZOLVIC_RESIZE_AREA, ZOLVIC_IMPL_NEON, &threads),
            ZOLVIC_OK);
  EXPECT_TRUE(MatsNear(dst.cv(), Resized(input, {16, 12}, cv::INTER_AREA, kTiesUp)));
}

// The rows of every table of both CPU back ends, by method and type.
constexpr struct {
  int method;
  int type;
} kTableRows[] = {
    {ZOLVIC_RESIZE_NEAREST, CV_8UC1},   {ZOLVIC_RESIZE_NEAREST, CV_8UC3},
    {ZOLVIC_RESIZE_NEAREST, CV_16UC1},  {ZOLVIC_RESIZE_NEAREST, CV_16SC1},
    {ZOLVIC_RESIZE_BILINEAR, CV_8UC1},  {ZOLVIC_RESIZE_BILINEAR, CV_8UC3},
    {ZOLVIC_RESIZE_BILINEAR, CV_16UC1}, {ZOLVIC_RESIZE_BILINEAR, CV_16SC1},
    {ZOLVIC_RESIZE_BILINEAR, CV_32FC1}, {ZOLVIC_RESIZE_BILINEAR, CV_32FC4},
    {ZOLVIC_RESIZE_BICUBIC, CV_8UC1},   {ZOLVIC_RESIZE_BICUBIC, CV_32FC1},
    {ZOLVIC_RESIZE_AREA, CV_8UC1},      {ZOLVIC_RESIZE_AREA, CV_16UC1},
    {ZOLVIC_RESIZE_AREA, CV_16SC1},
};

// The dispatchers hand on a destination of any channels. Each kernel writes the elements of its
// own channels for each destination pixel, the first ones of each row, and leaves the rest of the
// row as it was.
TEST_F(ResizeTest, KernelsWriteTheirOwnChannelsOfADestinationWithMore) {
  const cv::Size from(24, 16);
  for (const auto& row : kTableRows) {
    const cv::Mat input = RandomMat(from, row.type);
    const int depth = CV_MAT_DEPTH(row.type), channels = CV_MAT_CN(row.type);
    for (const int impl : kCpuImpls) {
      for (const cv::Size to : {cv::Size(12, 8), {6, 4}, {48, 32}, {96, 64}, {7, 5}, {31, 9}}) {
        SCOPED_TRACE(testing::Message() << cv::typeToString(row.type) << " method " << row.method
                                        << " impl " << impl << " to " << to);
        // Rows that differ from each other, so that any row copied over another shows.
        const cv::Mat before = RandomMat(to, CV_MAKETYPE(depth, channels + 1), 7).reshape(1);
        TestMat src(input), exact(to, row.type), wider(before.reshape(channels + 1));
        ASSERT_EQ(ZolvicResizeImpl(src.get(), exact.get(), row.method, impl, nullptr), ZOLVIC_OK);
        ASSERT_EQ(ZolvicResizeImpl(src.get(), wider.get(), row.method, impl, nullptr), ZOLVIC_OK);
        const int length = channels * to.width;
        const cv::Mat written = wider.cv().reshape(1);
        EXPECT_TRUE(MatsNear(written.colRange(0, length), exact.cv().reshape(1)));
        EXPECT_TRUE(
            MatsNear(written.colRange(length, written.cols), before.colRange(length, before.cols)));
      }
    }
  }
}

// The dispatchers hand an empty destination to the kernel too, which writes nothing and succeeds,
// from a source of any size.
TEST_F(ResizeTest, KernelsTakeAnEmptyDestination) {
  for (const auto& row : kTableRows) {
    for (const int impl : kCpuImpls) {
      for (const cv::Size from : {cv::Size(24, 16), {7, 5}, {1, 1}}) {
        for (const cv::Size to : {cv::Size(0, 8), {6, 0}, {0, 0}}) {
          SCOPED_TRACE(testing::Message() << cv::typeToString(row.type) << " method " << row.method
                                          << " impl " << impl << " from " << from << " to " << to);
          TestMat src(RandomMat(from, row.type)), dst({7, 5}, row.type);
          dst->shape.img.w = to.width;
          dst->shape.img.h = to.height;
          const Reports reports;
          EXPECT_EQ(ZolvicResizeImpl(src.get(), dst.get(), row.method, impl, nullptr), ZOLVIC_OK);
          ExpectReported(reports, {});
          EXPECT_TRUE(dst.untouched());
        }
      }
    }
  }
}

TEST_F(ResizeTest, RefusesBadOperandsBeforeWriting) {
  using Spoil = void (*)(ZolvicMat & src, ZolvicMat & dst);
  const struct {
    int src_type, dst_type, method, impl, status;
    Spoil spoil = [](ZolvicMat&, ZolvicMat&) {};
  } cases[] = {
      {CV_8U, CV_8U, 5, 0, ZOLVIC_ERR_UNKNOWN},
      {CV_32S, CV_32S, ZOLVIC_RESIZE_BILINEAR, 0, ZOLVIC_ERR_UNKNOWN},
      {CV_8UC3, CV_8UC3, ZOLVIC_RESIZE_AREA, 1, ZOLVIC_ERR_UNKNOWN},
      {CV_8U, CV_8U, 1, 0, ZOLVIC_ERR_UNKNOWN, [](auto& src, auto&) { src.flag &= ~3U; }},
      {CV_8U, CV_8U, 1, -1, ZOLVIC_ERR_BAD_ARG},
      {CV_8U, CV_16U, 1, 0, ZOLVIC_ERR_BAD_ARG},
      // Rows of fewer elements than the kernel writes: its refusal, which the dispatcher passes on.
      {CV_8UC3, CV_8U, 1, 0, ZOLVIC_ERR_UNKNOWN},
      {CV_8UC3, CV_8UC3, 1, 0, ZOLVIC_ERR_UNKNOWN, [](auto&, auto& dst) { dst.flag &= ~3U; }},
      {CV_8U, CV_8U, 1, 0, ZOLVIC_ERR_BAD_ARG, [](auto& src, auto&) { src.shape.img.w = 0; }},
      {CV_8U, CV_8U, 1, 0, ZOLVIC_ERR_BAD_ARG,
       [](auto&, auto& dst) { dst.flag |= ZOLVIC_MAT_KIND_NUMERIC; }},
      {CV_8U, CV_8U, 1, 0, ZOLVIC_OK, [](auto&, auto& dst) { dst.shape.img.h = 0; }},
  };
  for (const auto& c : cases) {
    TestMat src(RandomMat({8, 6}, c.src_type)), dst({5, 4}, c.dst_type);
    c.spoil(*src.get(), *dst.get());
    EXPECT_EQ(ZolvicResizeImpl(src.get(), dst.get(), c.method, c.impl, nullptr), c.status)
        << "case " << &c - cases;
    EXPECT_TRUE(dst.untouched());
  }
  EXPECT_EQ(ZolvicResize(nullptr, nullptr, 1), ZOLVIC_ERR_NULL_PTR);
}

}  // namespace
}  // namespace zolvic
