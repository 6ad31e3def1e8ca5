#include <algorithm>
#include <cfloat>
#include <numeric>

#include "basic/calib3d/none/estimators.h"
#include "basic/calib3d/none/jacobi.h"

namespace zolvic {
namespace {

constexpr int kFree = 8;  // The last element of a homography stays 1.
constexpr int kMaxSteps = 10;

template <typename T>
using Vector = std::array<T, kFree>;
template <typename T>
using Matrix = std::array<Vector<T>, kFree>;

template <typename T>
T Dot(const Vector<T>& a, const Vector<T>& b) {
  return std::inner_product(a.begin(), a.end(), b.begin(), T{0});
}

// What a step needs of the residuals r and their Jacobian J, gathered row by row.
template <typename T>
struct Linearization {
  void Add(const Vector<T>& jacobian_row, T residual) {
    for (int i = 0; i < kFree; ++i) {
      for (int j = 0; j < kFree; ++j) normal[i][j] += jacobian_row[i] * jacobian_row[j];
      gradient[i] += jacobian_row[i] * residual;
    }
    error += residual * residual;
    largest_residual = std::max(largest_residual, std::abs(residual));
  }

  Matrix<T> normal{};    // J'J
  Vector<T> gradient{};  // J'r
  T error = 0;           // r'r
  T largest_residual = 0;
};

template <typename T>
Linearization<T> LMCompute(PointPairs pairs, const Homography<T>& h) {
  Linearization<T> sums;
  for (int i = 0; i < pairs.count; ++i) {
    const T x = pairs.src[i].x, y = pairs.src[i].y;
    const T w = h[6] * x + h[7] * y + 1;
    const T s = std::abs(w) > kEpsilon<T> ? 1 / w : 0;
    const T u = (h[0] * x + h[1] * y + h[2]) * s, v = (h[3] * x + h[4] * y + h[5]) * s;
    sums.Add({x * s, y * s, s, 0, 0, 0, -u * x * s, -u * y * s}, u - pairs.dst[i].x);
    sums.Add({0, 0, 0, x * s, y * s, s, -v * x * s, -v * y * s}, v - pairs.dst[i].y);
  }
  return sums;
}

// Calls visit(value, vector) for the eigenpairs that rise above rounding.
template <typename T, typename Visit>
void ForEachEigenpair(const Matrix<T>& symmetric, Visit visit) {
  const JacobiEigen<T, kFree> eigen(symmetric);
  const T floor =
      std::accumulate(eigen.values().begin(), eigen.values().end(), T{0}) * (2 * kEpsilon<T>);
  for (int i = 0; i < kFree; ++i) {
    if (std::abs(eigen.values()[i]) > floor) visit(eigen.values()[i], eigen.vectors()[i]);
  }
}

template <typename T>
T LargestDiagonalOfInverse(const Matrix<T>& symmetric) {
  Vector<T> diagonal{};
  ForEachEigenpair(symmetric, [&](T value, const Vector<T>& vector) {
    for (int i = 0; i < kFree; ++i) diagonal[i] += 1 / value * vector[i] * vector[i];
  });
  T largest = kEpsilon<T>;
  for (const T element : diagonal) largest = std::max(largest, std::abs(element));
  return largest;
}

template <typename T>
class Damping {
 public:
  explicit Damping(const Matrix<T>& first_normal) {
    for (int i = 0; i < kFree; ++i) scales_[i] = first_normal[i][i];
  }

  // What to subtract from the homography.
  Vector<T> Step(const Linearization<T>& at) const {
    Matrix<T> damped = at.normal;
    for (int i = 0; i < kFree; ++i) damped[i][i] += lambda_ * scales_[i];
    Vector<T> step{};
    ForEachEigenpair(damped, [&](T value, const Vector<T>& vector) {
      const T along = Dot(vector, at.gradient) / value;
      for (int i = 0; i < kFree; ++i) step[i] += along * vector[i];
    });
    return step;
  }

  // Damps less when a step gained about what it promised, and more when it gained little.
  void Adapt(const Linearization<T>& at, const Vector<T>& step, T gain) {
    const auto over = [](T value, T by) { return std::abs(by) > kEpsilon<T> ? value / by : value; };
    T promise = 0;
    for (int i = 0; i < kFree; ++i) {
      promise += step[i] * (2 * at.gradient[i] - Dot(at.normal[i], step));
    }
    const T ratio = over(gain, promise);
    if (ratio > 0.75) {
      lambda_ /= 2;
      if (lambda_ < cutoff_) lambda_ = 0;
    } else if (ratio < 0.25) {
      const T factor = std::clamp<T>(over(-gain, Dot(step, at.gradient)) + 2, 2, 10);
      if (lambda_ == 0) {
        cutoff_ = 1 / LargestDiagonalOfInverse(at.normal);
        lambda_ = cutoff_ / 2;
      }
      lambda_ *= factor;
    }
  }

 private:
  Vector<T> scales_;
  T lambda_ = 1;
  T cutoff_ = 0.75;  // Below it the damping is dropped.
};

}  // namespace

template <typename T>
void LMSolver(PointPairs pairs, Homography<T>& h) {
  Linearization<T> current = LMCompute(pairs, h);
  Damping<T> damping(current.normal);
  for (int turn = 0; turn < kMaxSteps; ++turn) {
    const Vector<T> step = damping.Step(current);
    Homography<T> moved = h;
    T longest = 0;
    for (int i = 0; i < kFree; ++i) {
      moved[i] -= step[i];
      longest = std::max(longest, std::abs(step[i]));
    }
    const Linearization<T> trial = LMCompute(pairs, moved);
    damping.Adapt(current, step, current.error - trial.error);
    if (trial.error < current.error) {
      h = moved;
      current = trial;
    }
    if (longest < FLT_EPSILON || current.largest_residual < FLT_EPSILON) break;
  }
}

template void LMSolver(PointPairs, Homography<float>&);
template void LMSolver(PointPairs, Homography<double>&);

}  // namespace zolvic
