// Arithmetic on matrices. Where float and double meet, the result is formed in double.
#pragma once

#include <array>
#include <cmath>
#include <ostream>
#include <type_traits>

#include "preview/rectify/fit/matrix.h"

namespace zolvic::matrixLib {

// A matrix of the size of `like` whose element i is element(i).
template <typename Element>
auto Generate(const HasSize& like, Element element) {
  // decltype takes only the type of element(0), without a call, so float with double gives a
  // double matrix. The result is new storage, which is why an operand may also be the target of
  // the assignment.
  Matrix<decltype(element(0))> result(like.size().h, like.size().w);
  for (int i = 0, count = static_cast<int>(result.numel()); i < count; ++i)
    result.data()[i] = element(i);
  return result;
}

template <typename To, typename From>
Matrix<To> Convert(const IMatrix<From>& a) {
  return Generate(a, [&](int i) { return static_cast<To>(a[i]); });
}

template <typename A, typename B>
auto operator+(const IMatrix<A>& a, const IMatrix<B>& b) {
  // The size comes from `a` and elements pair by linear index, so `b` needs the same shape;
  // nothing checks it.
  return Generate(a, [&](int i) { return a[i] + b[i]; });
}

template <typename T>
Matrix<T> operator-(const IMatrix<T>& a, const IMatrix<T>& b) {
  return Generate(a, [&](int i) { return a[i] - b[i]; });
}

template <typename T>
Matrix<T> operator-(const IMatrix<T>& a) {
  return Generate(a, [&](int i) { return -a[i]; });
}

template <typename T>
Matrix<T> elementwiseProduct(const IMatrix<T>& a, const IMatrix<T>& b) {
  return Generate(a, [&](int i) { return a[i] * b[i]; });
}

template <typename T, typename Scalar, typename = std::enable_if_t<std::is_arithmetic_v<Scalar>>>
auto operator*(const IMatrix<T>& a, Scalar s) {
  return Generate(a, [&](int i) { return a[i] * s; });
}

template <typename T>
Matrix<T> operator/(const IMatrix<T>& a, std::common_type_t<T> s) {
  // One reciprocal scales each element, so the last digit may differ from a true division, and s =
  // 0 gives infinities or NaNs.
  return a * (1 / s);
}

template <typename A, typename B>
auto operator*(const IMatrix<A>& a, const IMatrix<B>& b) {
  using T = std::common_type_t<A, B>;
  Matrix<T> product(a.rows(), b.cols());
  for (int i = 0; i < a.rows(); ++i) {
    for (int j = 0; j < b.cols(); ++j) {
      T sum = 0;
      // Needs a.cols() equal to b.rows(). For [ 1 2 ] times the column (3, 4) the sum goes 0, 3,
      // 11, and fma rounds once for each step.
      for (int k = 0; k < a.cols(); ++k) sum = std::fma(T{a(i, k)}, T{b(k, j)}, sum);
      product(i, j) = sum;
    }
  }
  return product;
}

// Gauss-Jordan elimination with partial pivoting on [a | I], n x 2n; ties keep the upper row. A
// singular matrix gives infinities and NaNs.
template <typename T>
Matrix<T> inverse(const IMatrix<T>& a) {
  const int n = a.rows();
  Matrix<T> m(n, 2 * n);
  const MatrixView<T> left = m.colRange(0, n);
  const MatrixView<T> right = m.colRange(n, n);
  // The halves are views, so these writes land in m.
  for (int i = 0, count = static_cast<int>(left.numel()); i < count; ++i) left[i] = a[i];
  const Matrix<T> identity = Matrix<T>::Identity(n);
  for (int i = 0, count = static_cast<int>(right.numel()); i < count; ++i) right[i] = identity[i];

  // In the calls below `from` is a finished matrix, even where it was computed from the row being
  // written, so no element is read after it changes.
  const auto assign = [](const IMatrix<T>& to, const IMatrix<T>& from) {
    for (int i = 0, count = static_cast<int>(to.numel()); i < count; ++i) to[i] = from[i];
  };
  for (int c = 0; c < n; ++c) {
    int p = c;
    T pivot = m(c, c);
    for (int r = c; r < n; ++r) {
      if (std::abs(m(r, c)) > std::abs(pivot)) pivot = m(r, c), p = r;
    }
    if (p != c) {
      // Swaps across both halves, so the right one goes through the same steps as the left.
      for (int j = 0; j < 2 * n; ++j) std::swap(m(p, j), m(c, j));
    }
    // The pivot becomes 1 here, which lets eliminate use m(r, c) itself as the factor. For [ 2 0;
    // 0 4 ] the rows are scaled by 0.5 and 0.25, which end up as the inverse's diagonal.
    assign(m.row(c), m.row(c) * (1 / pivot));
    const auto eliminate = [&](int r) {
      const T factor = m(r, c);
      assign(m.row(r), m.row(r) - m.row(c) * factor);
    };
    for (int r = c + 1; r < n; ++r) eliminate(r);
    for (int r = c - 1; r >= 0; --r) eliminate(r);
  }
  // The return type makes this a copy, taken before m, which the view reads, is destroyed.
  return right;
}

// Like "[ 1 2; 3 4 ]".
inline std::ostream& operator<<(std::ostream& stream, const IMatrix<float>& m) {
  stream << "[";
  for (int r = 0; r < m.rows(); ++r) {
    for (int c = 0; c < m.cols(); ++c) stream << " " << m(r, c);
    stream << (r + 1 < m.rows() ? ";" : " ");
  }
  return stream << "]";
}

// Products with a 3 x 3 matrix for the loops over points: the same sums, without an allocation.

using Vector3 = std::array<float, 3>;

// In a row-major 3 x 3 matrix, a step of 1 walks along a row and a step of 3 down a column.
inline float Dot(const float* a, int step, const Vector3& v) {
  return std::fma(a[2 * step], v[2], std::fma(a[step], v[1], a[0] * v[0]));
}

inline Vector3 TimesColumn(const float* m, const Vector3& v) {
  return {Dot(m, 1, v), Dot(m + 3, 1, v), Dot(m + 6, 1, v)};
}

inline Vector3 RowTimes(const Vector3& v, const float* m) {
  return {Dot(m, 3, v), Dot(m + 1, 3, v), Dot(m + 2, 3, v)};
}

}  // namespace zolvic::matrixLib
