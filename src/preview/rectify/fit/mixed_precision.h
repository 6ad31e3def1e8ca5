// Where float and double matrices meet in the rotation model's optimiser, each result in a new
// matrix and formed in double until it is assigned back to float.
#pragma once

#include "preview/rectify/fit/matrix_ops.h"

namespace zolvic::matrixLib {

// B[i] + A[i], over A's elements.
inline Matrix<double> addF32F64(const IMatrix<float>& a, const IMatrix<double>& b) {
  return Generate(a, [&](int i) { return b[i] + a[i]; });
}

inline Matrix<double> scaleF32ToF64(double s, const IMatrix<float>& m) {
  return Generate(m, [&](int i) { return s * m[i]; });
}

// `d` takes the shape of `s`, with new storage when that differs, and its rounded values.
inline void assignF64ToF32(Matrix<float>& d, const IMatrix<double>& s) {
  if (d.rows() != s.rows() || d.cols() != s.cols()) d = Matrix<float>(s.rows(), s.cols());
  for (int i = 0, n = static_cast<int>(s.numel()); i < n; ++i) d[i] = static_cast<float>(s[i]);
}

// The product in double, by fused multiply-adds.
inline Matrix<double> multiplyF32F64(const IMatrix<float>& a, const IMatrix<double>& b) {
  Matrix<double> product(a.rows(), b.cols());
  for (int i = 0; i < a.rows(); ++i) {
    for (int j = 0; j < b.cols(); ++j) {
      double sum = 0;
      for (int k = 0; k < a.cols(); ++k) sum = std::fma(double{a(i, k)}, b(k, j), sum);
      product(i, j) = sum;
    }
  }
  return product;
}

inline Matrix<double> addF64F32(const IMatrix<double>& a, const IMatrix<float>& b) {
  return Generate(a, [&](int i) { return a[i] + b[i]; });
}

// Row-major.
inline Matrix<float> matrix3x3FromDoubles(double m0, double m1, double m2, double m3, double m4,
                                          double m5, double m6, double m7, double m8) {
  Matrix<float> m(3, 3);
  m << static_cast<float>(m0), static_cast<float>(m1), static_cast<float>(m2),
      static_cast<float>(m3), static_cast<float>(m4), static_cast<float>(m5),
      static_cast<float>(m6), static_cast<float>(m7), static_cast<float>(m8);
  return m;
}

}  // namespace zolvic::matrixLib
