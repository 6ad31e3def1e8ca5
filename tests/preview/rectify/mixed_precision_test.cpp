// The optimiser's mixed-precision operations, element by element.
#include "preview/rectify/fit/mixed_precision.h"

#include <gtest/gtest.h>

namespace zolvic::matrixLib {
namespace {

// Each result is compared for exact equality with its formula written out in double, so a float
// operand must be widened before the arithmetic and not after it.
TEST(MixedPrecisionTest, ResultsAreFormedInDouble) {
  Matrix<float> a(2, 3);
  a << 0.1F, -2.5F, 3.25F, 1e-8F, 7, -0.3F;
  Matrix<double> b(2, 3);
  b << 1e-12, 0.5, -1.0 / 3, 2, 1e10, 0.1;
  const Matrix<double> sum = addF32F64(a, b);
  const Matrix<double> other = addF64F32(b, a);
  const Matrix<double> scaled = scaleF32ToF64(1.0 / 7, a);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(sum[i], b[i] + static_cast<double>(a[i])) << i;
    EXPECT_EQ(other[i], sum[i]) << i;
    EXPECT_EQ(scaled[i], (1.0 / 7) * static_cast<double>(a[i])) << i;
  }
  // Floats near 0.1 lie about 7e-9 apart, so a sum formed in float would lose the 1e-12 and equal
  // the right side.
  EXPECT_NE(sum[0], static_cast<double>(0.1F + static_cast<float>(1e-12)));

  Matrix<double> c(3, 2);
  c << 1.0 / 3, 2, -1, 1e-9, 0.25, 4;
  const Matrix<double> product = multiplyF32F64(a, c);
  ASSERT_EQ(product.rows(), 2);
  ASSERT_EQ(product.cols(), 2);
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) {
      double expected = 0;
      // A fused step rounds once, so the reference has to fuse too and add k = 0, 1, 2 in that
      // order to match bit for bit.
      for (int k = 0; k < 3; ++k) expected = std::fma(double{a(i, k)}, c(k, j), expected);
      EXPECT_EQ(product(i, j), expected) << i << " " << j;
    }
  }

  // Starting at 1 x 1 makes the assignment give its target the source's 3 x 2 shape.
  Matrix<float> target(1, 1);
  assignF64ToF32(target, c);
  ASSERT_EQ(target.rows(), 3);
  ASSERT_EQ(target.cols(), 2);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(target[i], static_cast<float>(c[i])) << i;

  // The nine values go in row by row, so the sixth, 5, lands at (1, 2).
  const Matrix<float> m = matrix3x3FromDoubles(0.1, 1, 2, 3, 4, 5, 6, 7, 1.0 / 3);
  EXPECT_EQ(m(0, 0), 0.1F);
  EXPECT_EQ(m(1, 2), 5.0F);
  EXPECT_EQ(m(2, 2), static_cast<float>(1.0 / 3));
}

}  // namespace
}  // namespace zolvic::matrixLib
