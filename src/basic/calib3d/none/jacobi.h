// The eigen-decomposition of a small symmetric matrix by Jacobi rotations.
#pragma once

#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace zolvic {

template <typename T>
inline constexpr T kEpsilon = std::numeric_limits<T>::epsilon();

template <typename T, int kSize>
class JacobiEigen {
 public:
  using Vector = std::array<T, kSize>;
  using Matrix = std::array<Vector, kSize>;

  // Reads the diagonal and the upper triangle, and overwrites the upper triangle: a caller that
  // needs the matrix afterwards hands in a copy.
  explicit JacobiEigen(Matrix& symmetric) : a_(symmetric) {
    for (int k = 0; k < kSize; ++k) {
      vectors_[k][k] = 1;
      values_[k] = a_[k][k];
      FindLargest(k);
    }
    for (int turn = 0; turn < 30 * kSize * kSize; ++turn) {
      const auto [k, l] = Pivot();
      if (std::abs(a_[k][l]) <= kEpsilon<T>) break;
      Rotate(k, l);
      FindLargest(k);
      FindLargest(l);
    }
    Sort();
  }

  // In descending order, each with its unit vector.
  const Vector& values() const { return values_; }
  const Matrix& vectors() const { return vectors_; }

 private:
  // Notes the largest element off the diagonal in row `k`, and in column `k`.
  void FindLargest(int k) {
    row_max_[k] = k + 1;
    for (int m = k + 2; m < kSize; ++m) {
      if (std::abs(a_[k][m]) > std::abs(a_[k][row_max_[k]])) row_max_[k] = m;
    }
    column_max_[k] = 0;
    for (int m = 1; m < k; ++m) {
      if (std::abs(a_[m][k]) > std::abs(a_[column_max_[k]][k])) column_max_[k] = m;
    }
  }

  std::pair<int, int> Pivot() const {
    std::pair<int, int> best = {0, row_max_[0]};
    const auto consider = [&](int row, int column) {
      if (std::abs(a_[row][column]) > std::abs(a_[best.first][best.second])) best = {row, column};
    };
    for (int i = 1; i < kSize - 1; ++i) consider(i, row_max_[i]);
    for (int i = 1; i < kSize; ++i) consider(column_max_[i], i);
    return best;
  }

  // Clears the element (k, l), where k < l.
  void Rotate(int k, int l) {
    const T p = std::exchange(a_[k][l], T{0});
    const T y = (values_[l] - values_[k]) / 2;
    const T sign = y < 0 ? -1 : 1;
    const T t = std::abs(y) + std::hypot(p, y);
    const T length = std::hypot(p, t);
    const T cosine = t / length, sine = sign * (p / length), shift = sign * (p / t * p);
    values_[k] -= shift;
    values_[l] += shift;

    const auto turn = [&](T& a, T& b) {
      const T old = a;
      a = old * cosine - b * sine;
      b = old * sine + b * cosine;
    };
    for (int i = 0; i < k; ++i) turn(a_[i][k], a_[i][l]);
    for (int i = k + 1; i < l; ++i) turn(a_[k][i], a_[i][l]);
    for (int i = l + 1; i < kSize; ++i) turn(a_[k][i], a_[l][i]);
    for (int i = 0; i < kSize; ++i) turn(vectors_[k][i], vectors_[l][i]);
  }

  void Sort() {
    for (int k = 0; k < kSize - 1; ++k) {
      int largest = k;
      for (int i = k + 1; i < kSize; ++i) {
        if (values_[i] > values_[largest]) largest = i;
      }
      std::swap(values_[k], values_[largest]);
      std::swap(vectors_[k], vectors_[largest]);
    }
  }

  Matrix& a_;
  Vector values_{};
  Matrix vectors_{};
  std::array<int, kSize> row_max_{};
  std::array<int, kSize> column_max_{};
};

// The decomposition of an 8 x 8 symmetric matrix into values W, descending, and unit vectors, the
// rows of V. The upper triangle of `a` is overwritten.
inline void JacobiEigenF32(std::array<std::array<float, 8>, 8>& a, std::array<float, 8>& w,
                           std::array<std::array<float, 8>, 8>& v) {
  const JacobiEigen<float, 8> eigen(a);
  w = eigen.values();
  v = eigen.vectors();
}

inline void JacobiEigenF64(std::array<std::array<double, 8>, 8>& a, std::array<double, 8>& w,
                           std::array<std::array<double, 8>, 8>& v) {
  const JacobiEigen<double, 8> eigen(a);
  w = eigen.values();
  v = eigen.vectors();
}

inline void DecomposeJacobi(std::array<std::array<float, 8>, 8>& a, std::array<float, 8>& w,
                            std::array<std::array<float, 8>, 8>& v) {
  JacobiEigenF32(a, w, v);
}

inline void DecomposeJacobi(std::array<std::array<double, 8>, 8>& a, std::array<double, 8>& w,
                            std::array<std::array<double, 8>, 8>& v) {
  JacobiEigenF64(a, w, v);
}

}  // namespace zolvic
