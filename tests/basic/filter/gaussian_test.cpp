#include "filter_cases.h"

namespace zolvic {
namespace {

using GaussianTest = EngineTest;

// `taps` run from the centre outwards.
cv::Mat Blurred(const FilterCase& c, const std::vector<double>& taps) {
  std::vector<double> kernel(taps.rbegin(), taps.rend() - 1);
  kernel.insert(kernel.end(), taps.begin(), taps.end());
  return c.Expected(static_cast<int>(kernel.size()), [&](const cv::Mat& in, cv::Mat& out) {
    cv::sepFilter2D(in, out, CV_64F, kernel, kernel);
    out = Floored(out, 1 / 65536.0, 0.5, CV_8U);
  });
}

TEST_F(GaussianTest, EqualsTheSeparableSumOfItsIntegerTaps) {
  const struct {
    float sigma;
    std::vector<double> taps;
  } kernels[] = {
      {0, {128, 64}},
      {0.5, {201, 27}},
      {1, {116, 70}},
      {2, {93, 82}},
      {-1, {96, 64, 16}},
      {0.01F, {256, 0, 0}},
      {1, {103, 63, 14}},
      {2, {64, 57, 39}},
      {0, {72, 56, 28, 8}},
      {1.5, {69, 55, 28, 9}},
      {2, {55, 49, 34, 18}},
      {1e9, {37, 37, 37, 37}},  // The largest sum, 259.
      {0, {61, 51, 30, 13, 4}},
      {2, {52, 46, 32, 17, 7}},
      {0, {51, 45, 31, 17, 7, 2}},
      {0, {45, 41, 31, 19, 10, 4, 1}},
      {0, {39, 37, 29, 20, 12, 6, 3, 1}},
      {2, {51, 45, 31, 17, 7, 2, 1, 0}},
  };
  for (const auto& kernel : kernels) {
    const int ksize = 2 * static_cast<int>(kernel.taps.size()) - 1;
    Impls impls = {kDsp};
    if (ksize <= 7) impls.push_back(kNeon);
    if (ksize <= 11) impls.push_back(kGpu);
    SCOPED_TRACE(testing::Message() << "size " << ksize << ", sigma " << kernel.sigma);
    for (const FilterCase& c : FilterCases(CV_8U)) {
      ExpectBackEnds(c.On(impls), c.src, Blurred(c, kernel.taps),
                     [&](ZolvicMat* src, ZolvicMat* dst, int impl) {
                       return ZolvicGaussianBlurImpl(src, dst, ksize, kernel.sigma, kernel.sigma,
                                                     c.border, kBorderValue, impl, nullptr);
                     });
    }
  }
}

TEST_F(GaussianTest, WorksInPlaceInAnyNumberOfBandsAndTakesATinySigmaAsZero) {
  const FilterCase c = {RandomMat({41, 10}, CV_8U), ZOLVIC_BORDER_CONSTANT};
  for (int bands : {-1, 0, 1, 3, 10, 1000}) {
    TestMat image(c.src);
    ASSERT_EQ(ZolvicGaussianBlurImpl(image.get(), image.get(), 7, 5e-6F, 0, c.border, kBorderValue,
                                     ZOLVIC_IMPL_NEON, &bands),
              ZOLVIC_OK);
    EXPECT_TRUE(MatsNear(image.cv(), Blurred(c, {72, 56, 28, 8}))) << bands;
  }
}

TEST(GaussianKernelTest, EqualsOpenCv) {
  const std::pair<int, float> cases[] = {{1, 0}, {3, NAN}, {5, 0.01F}, {7, -1}, {7, 1}, {15, 0}};
  for (const auto& [n, sigma] : cases) {
    cv::Mat kernel(n, 1, CV_32F);
    ASSERT_EQ(ZolvicGetGaussianKernel(n, kernel.ptr<float>(), sigma), ZOLVIC_OK);
    EXPECT_TRUE(MatsNear(kernel, cv::getGaussianKernel(n, sigma > 0 ? sigma : 0, CV_32F), 1e-7));
  }
  EXPECT_EQ(ZolvicGetGaussianKernel(-3, nullptr, 0), ZOLVIC_OK);
}

}  // namespace
}  // namespace zolvic
