/*
 * Runs the Gaussian blur on its NEON, DSP and OpenCL back ends and compares each result with a
 * reference image computed by the test. There are two references: `Blurred` lets OpenCV filter a
 * case with integer taps, and `FramedByTheGpu` sums the taps by hand where the large OpenCL sizes
 * read a constant border differently. Size, border and back end decide which one applies, so the
 * choice has to follow the code under test. The frame functions of sizes 9 and 11 are also called
 * directly, and the kernel generator is compared with OpenCV's.
 */
#include "basic/filter/opencl/gaussian_large.h"
#include "basic/utils/worker_pool.h"
#include "filter_cases.h"

namespace zolvic {
namespace {

using GaussianTest = EngineTest;

// `taps` run from the centre outwards.
cv::Mat Blurred(const FilterCase& c, const std::vector<double>& taps) {
  // The centre tap must appear once: the reversed copy stops short of it and the forward copy
  // brings it in. {128, 64} gives {64} here and {64, 128, 64} after the insert.
  std::vector<double> kernel(taps.rbegin(), taps.rend() - 1);
  kernel.insert(kernel.end(), taps.begin(), taps.end());
  return c.Expected(static_cast<int>(kernel.size()), [&](const cv::Mat& in, cv::Mat& out) {
    // Double output keeps the sums of both passes unrounded, so the only rounding is the one in
    // the next step.
    cv::sepFilter2D(in, out, CV_64F, kernel, kernel);
    // The taps are in 256ths, so two passes scale by 256 * 256 = 65536. A kernel whose sum is not
    // 256 keeps its gain: a sum of 257 takes a flat 200 to about 201.57 before the half is added.
    out = Floored(out, 1 / 65536.0, 0.5, CV_8U);
  });
}

// The NEON blur and derivative take their size from the destination: a smaller one holds the
// top left of the source's result, read from the source's bordered copy.
TEST_F(GaussianTest, ASmallerNeonDestinationHoldsTheTopLeftOfTheResult) {
  const cv::Mat image = RandomMat({41, 13}, CV_8U);
  const struct {
    const char* what;
    int dst_type;
    std::function<int(ZolvicMat*, ZolvicMat*)> call;
  } calls[] = {
      {"blur", CV_8U,
       [](ZolvicMat* src, ZolvicMat* dst) {
         return ZolvicGaussianBlurImpl(src, dst, 5, 1.5F, 1.5F, ZOLVIC_BORDER_REFLECT_101,
                                       no_border_value, ZOLVIC_IMPL_NEON, nullptr);
       }},
      {"derivative", CV_32F,
       [](ZolvicMat* src, ZolvicMat* dst) {
         return ZolvicSobelFilterImpl(src, dst, 0, 1, 3, ZOLVIC_BORDER_REFLECT_101, 0.5F,
                                      no_border_value, ZOLVIC_IMPL_NEON, nullptr);
       }},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.what);
    // The part is 30 wide and 9 high, against 41 by 13 for the whole.
    TestMat src(image), whole(image.size(), c.dst_type), part({41 - 11, 13 - 4}, c.dst_type);
    ASSERT_EQ(c.call(src.get(), whole.get()), ZOLVIC_OK);
    // Source columns from 30 on and rows from 9 on lie outside the part but still feed its last
    // pixels. Taking the part's own edge for the image border would change its last columns and
    // rows.
    ASSERT_EQ(c.call(src.get(), part.get()), ZOLVIC_OK);
    // Both images come from the same back end, so this checks which pixels are read and not the
    // arithmetic.
    EXPECT_TRUE(MatsNear(part.cv(), whole.cv()(cv::Rect(0, 0, 41 - 11, 13 - 4))));
  }
}

// The length of a row's taps fixes its kernel size, and the sigma is what the blur is given to
// arrive at those taps. The taps are compared through the blurred image, so a wrong tap shows only
// as a wrong pixel.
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
      {1, {102, 62, 14, 1, 0}},
      {2, {52, 46, 32, 17, 7}},
      {0, {51, 45, 31, 17, 7, 2}},
      {1, {102, 62, 14, 1, 0, 0}},
      {2, {51, 45, 31, 17, 7, 2}},  // Size 11 has no row of its own for sigma 2.
      {0, {45, 41, 31, 19, 10, 4, 1}},
      {1, {102, 62, 14, 1, 0, 0, 0}},
      {2, {51, 45, 31, 17, 7, 2, 1}},
      {0, {39, 37, 29, 20, 12, 6, 3, 1}},
      {1, {102, 62, 14, 1, 0, 0, 0, 0}},
      {2, {51, 45, 31, 17, 7, 2, 1, 0}},
  };
  for (const auto& kernel : kernels) {
    // Three taps from the centre outwards make size 2 * 3 - 1 = 5.
    const int ksize = 2 * static_cast<int>(kernel.taps.size()) - 1;
    // The DSP takes part at all sizes in the table, NEON up to 7 and the GPU up to 11.
    Impls impls = {kDsp};
    if (ksize <= 7) impls.push_back(kNeon);
    SCOPED_TRACE(testing::Message() << "size " << ksize << ", sigma " << kernel.sigma);
    for (const FilterCase& c : FilterCases(CV_8U)) {
      // The large sizes frame a constant border in their own way.
      const bool own_frame = ksize > 7 && c.border == ZOLVIC_BORDER_CONSTANT;
      // A fresh copy for each case, because the GPU joins or stays out depending on the border as
      // well as the size.
      Impls these = impls;
      if (ksize <= 11 && !own_frame) these.push_back(kGpu);
      ExpectBackEnds(c.On(these), c.src, Blurred(c, kernel.taps),
                     [&](ZolvicMat* src, ZolvicMat* dst, int impl) {
                       return ZolvicGaussianBlurImpl(src, dst, ksize, kernel.sigma, kernel.sigma,
                                                     c.border, case_border_value, impl, nullptr);
                     });
    }
  }
}

// Rows wider than the CPU's strips of columns, one ending in a strip of a few results, and
// heights that leave rows after the last whole group.
TEST_F(GaussianTest, WideRowsEqualTheSeparableSumOfTheirTaps) {
  const struct {
    float sigma;
    std::vector<double> taps;
  } kernels[] = {{2, {64, 57, 39}}, {2, {55, 49, 34, 18}}};
  for (const auto& kernel : kernels) {
    const int ksize = 2 * static_cast<int>(kernel.taps.size()) - 1;
    // The height of 3 is less than both kernel sizes, 5 and 7, so the middle row's window runs
    // past the top and the bottom at once.
    for (const cv::Size size : {cv::Size(1030, 11), cv::Size(2080, 6), cv::Size(1057, 3)}) {
      SCOPED_TRACE(testing::Message() << "size " << ksize << ", " << size);
      const FilterCase c = {RandomMat(size, CV_8U), ZOLVIC_BORDER_REPLICATE};
      ExpectBackEnds({kNeon}, c.src, Blurred(c, kernel.taps),
                     [&](ZolvicMat* src, ZolvicMat* dst, int impl) {
                       return ZolvicGaussianBlurImpl(src, dst, ksize, kernel.sigma, kernel.sigma,
                                                     c.border, case_border_value, impl, nullptr);
                     });
    }
  }
}

// The large OpenCL blurs' reading of a constant border: outside rows hold the low 8 bits of the
// value's whole part, outside columns sum to S times the value in single precision. `taps` run
// from the centre outwards; the sums wrap as 32-bit unsigned integers.
cv::Mat FramedByTheGpu(const cv::Mat& src, const std::vector<double>& taps, float value) {
  const int r = static_cast<int>(taps.size()) - 1;
  std::vector<uint32_t> t;
  // The tap for offset d sits at t[d + r], with the outermost tap first. Nine entries result from
  // five taps.
  for (int d = -r; d <= r; ++d) t.push_back(static_cast<uint32_t>(taps[std::abs(d)]));
  uint32_t s = 0;
  for (const uint32_t tap : t) s += tap;
  // 77.9 gives 77, 300 gives 300 - 256 = 44, and -2.5 gives -2, whose low byte is 254. The wide
  // signed integer in between keeps the negative case well defined.
  const auto row_byte = static_cast<uint8_t>(static_cast<int64_t>(std::trunc(value)) & 0xFF);
  const float column_product = static_cast<float>(s) * value;
  // A negative float has no defined conversion to an unsigned integer, so it is cut to 0 first.
  // With a sum of 257, 77.9 gives 20020 and -2.5 gives 0.
  const auto column_sum = column_product <= 0 ? 0U : static_cast<uint32_t>(column_product);
  const auto pixel = [&](int y, int x) -> uint32_t {
    return y < 0 || y >= src.rows ? row_byte : src.at<uint8_t>(y, x);
  };
  const auto down = [&](int y, int x) {
    // This test comes before any row is looked at, so the corners take the column sum and not the
    // row byte. It also keeps x in range for `pixel`.
    if (x < 0 || x >= src.cols) return column_sum;
    uint32_t sum = 0;
    for (int d = -r; d <= r; ++d) sum += t[d + r] * pixel(y + d, x);
    return sum;
  };
  cv::Mat out(src.size(), CV_8U);
  for (int y = 0; y < src.rows; ++y) {
    for (int x = 0; x < src.cols; ++x) {
      // 32768 is half of 65536, so the shift below rounds to nearest.
      uint32_t sum = 32768;
      for (int d = -r; d <= r; ++d) sum += t[d + r] * down(y, x + d);
      // The clamp is needed for taps that sum to more than 256: with 257, a flat 255 comes out of
      // the shift as 257.
      out.at<uint8_t>(y, x) = static_cast<uint8_t>(std::min<uint32_t>(sum >> 16, 255));
    }
  }
  return out;
}

// Frame and interior, on the pool and without it, against a brute-force reading.
TEST_F(GaussianTest, LargeGpuSizesFrameAConstantBorderByItsWholePartAndItsProduct) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  const std::pair<int, std::vector<double>> kernels[] = {{9, {61, 51, 30, 13, 4}},
                                                         {11, {51, 45, 31, 17, 7, 2}}};
  const cv::Mat noise = RandomMat({37, 23}, CV_8U);
  for (const auto& [ksize, taps] : kernels) {
    // One value with a fraction, one above a byte and one below zero: in each, the row reading and
    // the column reading part ways.
    for (const float value : {77.9F, 300.0F, -2.5F}) {
      for (const bool pool : {true, false}) {
        SCOPED_TRACE(testing::Message() << ksize << ", value " << value << ", pool " << pool);
        if (!pool) UtilsUnitWorkerPool();
        // On the flat image every deviation near the edge comes from the border value alone.
        for (const cv::Mat& src : {noise, cv::Mat(noise.size(), CV_8U, cv::Scalar(200))}) {
          ExpectBackEnds({kGpu}, src, FramedByTheGpu(src, taps, value),
                         [&](ZolvicMat* in, ZolvicMat* out, int impl) {
                           float border_value[4] = {value, 0, 0, 0};
                           return ZolvicGaussianBlurImpl(in, out, ksize, 0, 0,
                                                         ZOLVIC_BORDER_CONSTANT, border_value, impl,
                                                         nullptr);
                         });
        }
        // The pool is restored before the next round, which expects it to be running.
        if (!pool) {
          ASSERT_EQ(UtilsInitWorkerPool(3, 0), ZOLVIC_OK);
        }
      }
    }
  }
  // The uniform 200 becomes 202 for the 9x9 taps, whose sum is 257, and 198 for the 11x11 ones.
  const cv::Mat uniform(20, 20, CV_8U, cv::Scalar(200));
  // 200 * 257 * 257 + 32768 = 13242568, which shifted right by 16 is 202. At the corner this also
  // shows that both border readings agree when the value is a whole byte.
  EXPECT_EQ(FramedByTheGpu(uniform, {61, 51, 30, 13, 4}, 200).at<uint8_t>(0, 0), 202);
  EXPECT_EQ(FramedByTheGpu(uniform, {51, 45, 31, 17, 7, 2}, 200).at<uint8_t>(10, 10), 198);
}

// The CPU frames alone, on images as short and narrow as they take: with no middle rows, with one,
// and with middle rows only 2r columns wide. They write the frame and nothing else.
TEST_F(GaussianTest, LargeFramesOfTheSmallestImagesEqualTheirBorderedBlur) {
  using Frame = std::function<int(ZolvicMat*, ZolvicMat*, float*)>;
  const struct {
    int ksize;
    std::vector<double> taps;
    Frame frames[3];  // By border type - 1.
  } sizes[] = {
      {9,
       {61, 51, 30, 13, 4},
       {[](ZolvicMat* s, ZolvicMat* d, float* v) {
          return Gaussian9x9NeonU8C1DealBorConst(s, d, 0, v);
        },
        [](ZolvicMat* s, ZolvicMat* d, float*) { return Gaussian9x9NeonU8C1DealBorRep(s, d, 0); },
        [](ZolvicMat* s, ZolvicMat* d, float*) { return Gaussian9x9NeonU8C1DealBorRef(s, d, 0); }}},
      {11,
       {51, 45, 31, 17, 7, 2},
       {[](ZolvicMat* s, ZolvicMat* d, float* v) {
          return Gaussian11x11ConstantBorder(s, d, 0, v);
        },
        // The border value is not read.
        [](ZolvicMat* s, ZolvicMat* d, float*) {
          return Gaussian11x11ReplicateBorder(s, d, 0, nullptr);
        },
        [](ZolvicMat* s, ZolvicMat* d, float*) {
          return Gaussian11x11ReflectBorder(s, d, 0, nullptr);
        }}},
  };
  // A whole value within a byte, so the row reading and the column reading describe the same
  // border.
  float value[4] = {77, 0, 0, 0};
  for (const auto& size : sizes) {
    const int r = size.ksize / 2;
    // For size 9 these are 8 by 8, 17 by 8, 8 by 9 and 11 by 14.
    for (const cv::Size shape : {cv::Size(2 * r, 2 * r), cv::Size(2 * r + 9, 2 * r),
                                 cv::Size(2 * r, size.ksize), cv::Size(2 * r + 3, 2 * r + 6)}) {
      for (const ZolvicBorderType border :
           {ZOLVIC_BORDER_CONSTANT, ZOLVIC_BORDER_REPLICATE, ZOLVIC_BORDER_REFLECT_101}) {
        SCOPED_TRACE(testing::Message() << size.ksize << ", " << shape << ", border " << border);
        const FilterCase c = {RandomMat(shape, CV_8U), border};
        const cv::Mat expected = border == ZOLVIC_BORDER_CONSTANT
                                     ? FramedByTheGpu(c.src, size.taps, value[0])
                                     : Blurred(c, size.taps);
        TestMat src(c.src), dst(shape, CV_8U);
        const cv::Mat before = dst.cv().clone();
        // The index relies on the three border types being numbered 1 to 3 in the table's order.
        ASSERT_EQ(size.frames[border - 1](src.get(), dst.get(), value), ZOLVIC_OK);
        cv::Mat frame(shape, CV_8U, cv::Scalar(1));
        // The mask keeps 1 on the frame. For a shape 2r wide or 2r high the rectangle is empty and
        // the whole image counts as frame.
        frame(cv::Rect(r, r, shape.width - 2 * r, std::max(shape.height - 2 * r, 0))).setTo(0);
        cv::Mat wanted = before.clone();
        // Outside the mask `wanted` keeps what the destination held before the call, so a stray
        // write to the interior fails the comparison.
        expected.copyTo(wanted, frame);
        EXPECT_TRUE(MatsNear(dst.cv(), wanted, 0));
      }
    }
  }
}

TEST_F(GaussianTest, WorksInPlaceInAnyNumberOfBandsAndTakesATinySigmaAsZero) {
  const FilterCase c = {RandomMat({41, 10}, CV_8U), ZOLVIC_BORDER_CONSTANT};
  // The image has 10 rows, so the counts cover none, fewer than the rows, exactly one per row and
  // far more than there are.
  for (int bands : {-1, 0, 1, 3, 10, 1000}) {
    TestMat image(c.src);
    ASSERT_EQ(ZolvicGaussianBlurImpl(image.get(), image.get(), 7, 5e-6F, 0, c.border,
                                     case_border_value, ZOLVIC_IMPL_NEON, &bands),
              ZOLVIC_OK);
    // These are the taps that size 7 has for sigma 0.
    EXPECT_TRUE(MatsNear(image.cv(), Blurred(c, {72, 56, 28, 8}))) << bands;
  }
}

TEST(GaussianKernelTest, EqualsOpenCv) {
  const std::pair<int, float> cases[] = {{1, 0}, {3, NAN}, {5, 0.01F}, {7, -1}, {7, 1}, {15, 0}};
  for (const auto& [n, sigma] : cases) {
    cv::Mat kernel(n, 1, CV_32F);
    ASSERT_EQ(ZolvicGetGaussianKernel(n, kernel.ptr<float>(), sigma), ZOLVIC_OK);
    // NaN fails the comparison with 0 just as a negative sigma does, so OpenCV is given 0 and
    // derives the sigma from the size.
    EXPECT_TRUE(MatsNear(kernel, cv::getGaussianKernel(n, sigma > 0 ? sigma : 0, CV_32F), 1e-7));
  }
  // A size below 1 leaves nothing to write, so the null pointer is accepted.
  EXPECT_EQ(ZolvicGetGaussianKernel(-3, nullptr, 0), ZOLVIC_OK);
}

}  // namespace
}  // namespace zolvic
