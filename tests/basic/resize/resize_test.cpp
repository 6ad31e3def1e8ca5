#include "basic/resize/oracle.h"

namespace zolvic {
namespace {

using ResizeTest = EngineTest;

// For U8 the two back ends must also agree to the bit.
void ExpectOnCpu(int method, const cv::Mat& input, const cv::Mat& expected, double tolerance) {
  ExpectResize(kCpuImpls, method, input, expected, tolerance);
  if (input.depth() != CV_8U) return;
  ExpectResize({ZOLVIC_IMPL_NEON}, method, input, PortableResize(input, expected.size(), method));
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
    for (const auto [from, to] : OddScalingsAnd({2, -2})) {
      cv::Mat_<int> indices(from.height, from.width * CV_MAT_CN(type));
      for (size_t i = 0; i < indices.total(); ++i) indices(i) = i % 251;
      const cv::Mat input = Converted(indices, CV_MAT_DEPTH(type), type == CV_16SC1 ? -130 : 1)
                                .reshape(CV_MAT_CN(type));
      ExpectResize(kCpuImpls, ZOLVIC_RESIZE_NEAREST, input, Nearest(input, to));
    }
  }
}

TEST_F(ResizeTest, BilinearAndBicubicFollowOpenCv) {
  const struct {
    int method, interpolation;
    std::vector<int> types;
  } cases[] = {
      {ZOLVIC_RESIZE_BILINEAR,
       cv::INTER_LINEAR,
       {CV_8U, CV_8UC3, CV_16U, CV_16S, CV_32F, CV_32FC4}},
      {ZOLVIC_RESIZE_BICUBIC, cv::INTER_CUBIC, {CV_8U, CV_32F}},
  };
  for (const auto& c : cases) {
    for (const int type : c.types) {
      for (const auto [from, to] : OddScalingsAnd({2, 4, -2, -4})) {
        const cv::Mat input = RandomMat(from, type);
        ExpectOnCpu(c.method, input, Resized(input, to, c.interpolation),
                    input.depth() == CV_32F ? 1e-3 : 1);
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
        const cv::Mat input = RandomMat(from, c.type);
        ExpectResize(c.impls, c.method, input, Resized(input, to, c.interpolation, kTiesUp));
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

TEST_F(ResizeTest, AreaServesAxesBeyond16Bits) {
  for (const auto [from, to] : {Scaling{{70002, 1}, {23334, 1}}, {{1, 70002}, {1, 35001}}}) {
    const cv::Mat input = RandomMat(from, CV_8U);
    ExpectResize(kCpuImpls, ZOLVIC_RESIZE_AREA, input, Resized(input, to, cv::INTER_AREA), 1);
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
      {CV_8UC3, CV_8U, 1, 0, ZOLVIC_ERR_BAD_ARG},
      {CV_8UC3, CV_8UC3, 1, 0, ZOLVIC_ERR_BAD_ARG, [](auto&, auto& dst) { dst.flag &= ~3U; }},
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
