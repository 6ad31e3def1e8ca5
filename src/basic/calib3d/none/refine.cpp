/*
 * Refines a homography by damped least squares over its first eight elements. LMSolver linearises
 * the residuals at the current h into an 8 x 8 system, has Damping solve that for a step, and
 * judges the moved homography by its sum of squares. A step that lowers the error is kept and
 * linearised anew; any other leaves h and the sums as they were and changes at most the damping.
 * The turns share one set of heap buffers, and each trial overwrites the Jacobian, so a step must
 * be built from the sums in Linearization alone.
 */
#include <algorithm>
#include <cfloat>
#include <numeric>
#include <type_traits>

#include "basic/calib3d/none/estimators.h"
#include "basic/calib3d/none/jacobi.h"
#include "basic/utils/memory.h"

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

// The sums that a step needs, from the residuals r and their Jacobian J at one point.
template <typename T>
struct Linearization {
  Matrix<T> normal{};    // J'J
  Vector<T> gradient{};  // J'r
  T error = 0;           // r'r
  T largest_residual = 0;
};

// Residuals and Jacobian, two rows a pair; the step keeps them on the heap.
template <typename T>
struct Residuals {
  explicit Residuals(int pairs)
      : rows(2 * std::max(pairs, 0)),
        r(AllocateArray<T>(rows)),
        trial(AllocateArray<T>(rows)),
        jacobian(AllocateArray<Vector<T>>(rows)) {}
  bool complete() const { return r && trial && jacobian; }

  // Must stay declared ahead of the blocks: members are initialised in order of declaration, and
  // the sizes of the blocks read it.
  size_t rows;
  Block<T[]> r, trial;
  Block<Vector<T>[]> jacobian;
};

template <typename T>
void LMCompute(PointPairs pairs, const T x[kFree], T* r, Vector<T>* jacobian) {
  for (int i = 0; i < pairs.count; ++i) {
    const T px = pairs.src[i].x, py = pairs.src[i].y;
    // When w is within epsilon of zero, s becomes 0. The projection then counts as (0, 0) and both
    // Jacobian rows vanish, so the pair adds to the error but pulls on no element.
    const T w = x[6] * px + x[7] * py + 1;
    // In single precision too the reciprocal is formed in double.
    const T s = std::abs(w) > kEpsilon<T> ? static_cast<T>(1 / static_cast<double>(w)) : 0;
    const T u = (x[0] * px + x[1] * py + x[2]) * s, v = (x[3] * px + x[4] * py + x[5]) * s;
    r[2 * i] = u - pairs.dst[i].x;
    r[2 * i + 1] = v - pairs.dst[i].y;
    // By the quotient rule the derivative of u by x[6] is -u * px * s, where u already holds one
    // factor s. With px = 2, s = 0.5 and u = 3 it is -3.
    jacobian[2 * i] = {px * s, py * s, s, 0, 0, 0, -u * px * s, -u * py * s};
    jacobian[2 * i + 1] = {0, 0, 0, px * s, py * s, s, -v * px * s, -v * py * s};
  }
}

// Over `rows` rows of J; `transposed` gets J' when it is not null.
template <typename T>
int TransposeJacobian(int rows, const Vector<T>* jacobian, Block<T[]>& transposed, CallSite site) {
  // Asks for at least one row's worth, so that without pairs there is still a block to request and
  // the products come out as zero.
  transposed = AllocateArray<T>(size_t{kFree} * std::max(rows, 1));
  if (!transposed) return FailNull(site);
  for (int k = 0; k < rows; ++k) {
    // The derivatives by element i lie together from i * rows on, so the callers' inner loops walk
    // consecutive memory.
    for (int i = 0; i < kFree; ++i) transposed[static_cast<size_t>(i) * rows + k] = jacobian[k][i];
  }
  return ZOLVIC_OK;
}

template <typename T>
int MulTransposedOf(int m, const Vector<T>* jacobian, Matrix<T>& a, CallSite site) {
  Block<T[]> jt;
  // The count m is of pairs, and each pair has a row for x and a row for y.
  const int rows = 2 * m;
  ZOLVIC_TRY(TransposeJacobian(rows, jacobian, jt, site));
  for (int i = 0; i < kFree; ++i) {
    for (int j = 0; j < kFree; ++j) {
      T sum = 0;
      for (int k = 0; k < rows; ++k)
        sum += jt[static_cast<size_t>(i) * rows + k] * jt[static_cast<size_t>(j) * rows + k];
      a[i][j] = sum;
    }
  }
  return ZOLVIC_OK;
}

template <typename T>
int Gemm1TransOf(int m, const Vector<T>* jacobian, const T* r, Vector<T>& v, CallSite site) {
  Block<T[]> jt;
  const int rows = 2 * m;
  ZOLVIC_TRY(TransposeJacobian(rows, jacobian, jt, site));
  for (int i = 0; i < kFree; ++i) {
    T sum = 0;
    for (int k = 0; k < rows; ++k) sum += jt[static_cast<size_t>(i) * rows + k] * r[k];
    v[i] = sum;
  }
  return ZOLVIC_OK;
}

template <typename T>
void SumSquares(const T* r, size_t rows, Linearization<T>& at) {
  at.error = 0;
  at.largest_residual = 0;
  for (size_t k = 0; k < rows; ++k) {
    at.error += r[k] * r[k];
    at.largest_residual = std::max(at.largest_residual, std::abs(r[k]));
  }
}

// Calls visit(value, vector) for the eigenpairs that rise above rounding. Overwrites the upper
// triangle of `symmetric`.
template <typename T, typename Visit>
void ForEachEigenpair(Matrix<T>& symmetric, Visit visit) {
  Vector<T> values;
  Matrix<T> vectors;
  DecomposeJacobi(symmetric, values, vectors);
  // Directions that the pairs hardly determine are left out, since dividing by their tiny values
  // would blow up the result; the callers thus get a pseudo-inverse. In single precision, values
  // that sum to 1000 give a floor of about 0.00024. A zero matrix gives no visit at all.
  const T floor = std::accumulate(values.begin(), values.end(), T{0}) * (2 * kEpsilon<T>);
  for (int i = 0; i < kFree; ++i) {
    if (std::abs(values[i]) > floor) visit(values[i], vectors[i]);
  }
}

template <typename T>
T LargestDiagonalOfInverse(const Matrix<T>& symmetric) {
  Vector<T> diagonal{};
  // The decomposition destroys the upper triangle, and the caller still needs its matrix.
  Matrix<T> copy = symmetric;
  ForEachEigenpair(copy, [&](T value, const Vector<T>& vector) {
    for (int i = 0; i < kFree; ++i) diagonal[i] += 1 / value * vector[i] * vector[i];
  });
  // Starting from epsilon rather than 0 keeps the reciprocal that Adapt takes finite, even when no
  // eigenpair was visited.
  T largest = kEpsilon<T>;
  for (const T element : diagonal) largest = std::max(largest, std::abs(element));
  return largest;
}

template <typename T>
class Damping {
 public:
  explicit Damping(const Matrix<T>& first_normal) {
    // Taken once, from the starting point: later steps scale the damping by these same values, not
    // by the diagonal of their own normal matrix.
    for (int i = 0; i < kFree; ++i) scales_[i] = first_normal[i][i];
  }

  // What to subtract from the homography.
  Vector<T> Step(const Linearization<T>& at) const {
    // Solves (J'J + lambda D) step = J'r, with D the diagonal in scales_, by summing the
    // gradient's share along each eigenvector divided by its value. It works on a copy because
    // Adapt and later steps still read at.normal.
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
      // Sums to the fall in r'r that the linear model predicts: step · (2 J'r - J'J step).
      promise += step[i] * (2 * at.gradient[i] - Dot(at.normal[i], step));
    }
    const T ratio = over(gain, promise);
    if (ratio > 0.75) {
      lambda_ /= 2;
      // With the starting values the first good step halves 1 to 0.5, which is below 0.75, so the
      // damping goes straight to 0. Steps are then plain Gauss-Newton until one gains too little.
      if (lambda_ < cutoff_) lambda_ = 0;
    } else if (ratio < 0.25) {
      // The worse the step, the larger the factor, from 2 to 10. A gain of -3 where step · J'r is
      // 1 gives 3 + 2 = 5.
      const T factor = std::clamp<T>(over(-gain, Dot(step, at.gradient)) + 2, 2, 10);
      if (lambda_ == 0) {
        // Multiplying could never lift a lambda_ of 0, so it restarts from the scale of the
        // current matrix, at one to five times the new cutoff.
        cutoff_ = 1 / LargestDiagonalOfInverse(at.normal);
        lambda_ = cutoff_ * (factor * T{0.5});
      } else {
        lambda_ *= factor;
      }
    }
  }

 private:
  Vector<T> scales_;
  T lambda_ = 1;
  T cutoff_ = 0.75;  // Below it the damping is dropped.
};

}  // namespace

void LMComputeF32(const ZolvicKeyPointArray* src, const ZolvicKeyPointArray* dst, const float x[8],
                  float* r, float* jacobian) {
  // The flat buffer is taken as rows of eight, so it needs 16 elements for each pair, and r needs
  // two.
  LMCompute(PairsOf(src, dst), x, r, reinterpret_cast<Vector<float>*>(jacobian));
}

void LMComputeF64(const ZolvicKeyPointArray* src, const ZolvicKeyPointArray* dst, const double x[8],
                  double* r, double* jacobian) {
  LMCompute(PairsOf(src, dst), x, r, reinterpret_cast<Vector<double>*>(jacobian));
}

namespace {

// The computation of the variant's precision.
template <typename T>
void Compute(const ZolvicKeyPointArray* src, const ZolvicKeyPointArray* dst, const T x[kFree], T* r,
             Vector<T>* jacobian) {
  if constexpr (std::is_same_v<T, float>) {
    LMComputeF32(src, dst, x, r, jacobian->data());
  } else {
    LMComputeF64(src, dst, x, r, jacobian->data());
  }
}

// The residuals at `x` into r, and the sums of a step from them.
template <typename T>
int Linearize(const ZolvicKeyPointArray* src, const ZolvicKeyPointArray* dst, const T x[kFree],
              Residuals<T>& at, Linearization<T>& sums) {
  const int pairs = static_cast<int>(src->count);
  // Has to come first, as the sums below read the residuals and the Jacobian that it writes.
  Compute(src, dst, x, at.r.get(), at.jacobian.get());
  SumSquares(at.r.get(), at.rows, sums);
  if (MulTransposed(pairs, at.jacobian.get(), sums.normal) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_BAD_OP, "mul transposed error", {__LINE__, "LMSolver"});
  }
  if (Gemm1Trans(pairs, at.jacobian.get(), at.r.get(), sums.gradient) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_BAD_OP, "genm 1_trans error", {__LINE__, "LMSolver"});
  }
  return ZOLVIC_OK;
}

}  // namespace

int MulTransposed(int m, const std::array<float, 8>* jacobian,
                  std::array<std::array<float, 8>, 8>& a) {
  return MulTransposedOf(m, jacobian, a, {__LINE__, "MulTransposed"});
}

int MulTransposed(int m, const std::array<double, 8>* jacobian,
                  std::array<std::array<double, 8>, 8>& a) {
  return MulTransposedOf(m, jacobian, a, {__LINE__, "MulTransposed"});
}

int Gemm1Trans(int m, const std::array<float, 8>* jacobian, const float* r,
               std::array<float, 8>& v) {
  return Gemm1TransOf(m, jacobian, r, v, {__LINE__, "Gemm1Trans"});
}

int Gemm1Trans(int m, const std::array<double, 8>* jacobian, const double* r,
               std::array<double, 8>& v) {
  return Gemm1TransOf(m, jacobian, r, v, {__LINE__, "Gemm1Trans"});
}

template <typename T>
int LMSolver(const ZolvicKeyPointArray* src, const ZolvicKeyPointArray* dst, Homography<T>& h) {
  if (!src || !dst) return FailNull({__LINE__, "LMSolver"});
  Residuals<T> at(static_cast<int>(src->count));
  if (!at.complete()) return FailNull({__LINE__, "LMSolver"});
  Linearization<T> current;
  ZOLVIC_TRY(Linearize(src, dst, h.data(), at, current));
  // Needs the first linearisation to be complete, because it keeps that diagonal for the whole
  // search.
  Damping<T> damping(current.normal);
  for (int turn = 0; turn < kMaxSteps; ++turn) {
    const Vector<T> step = damping.Step(current);
    // Copies h[8] along with the rest; the loop below never moves it.
    Homography<T> moved = h;
    T longest = 0;
    for (int i = 0; i < kFree; ++i) {
      moved[i] -= step[i];
      longest = std::max(longest, std::abs(step[i]));
    }
    // The trial needs its sum of squares alone.
    Compute(src, dst, moved.data(), at.trial.get(), at.jacobian.get());
    Linearization<T> trial;
    SumSquares(at.trial.get(), at.rows, trial);
    damping.Adapt(current, step, current.error - trial.error);
    // A trial whose error is equal or not a number fails this test too, so h keeps the best
    // homography found so far.
    if (trial.error < current.error) {
      h = moved;
      // The buffers hold the residuals of the previous point in r, so both r and the sums are
      // rebuilt at the new h. If this fails, h already holds the accepted step.
      ZOLVIC_TRY(Linearize(src, dst, h.data(), at, current));
    }
    // Stops when no element moved noticeably, when there are no pairs, or when every residual is
    // negligible. The limits are those of float in double precision too.
    if (longest < FLT_EPSILON || at.rows == 0 || current.largest_residual < FLT_EPSILON) break;
  }
  return ZOLVIC_OK;
}

template int LMSolver(const ZolvicKeyPointArray*, const ZolvicKeyPointArray*, Homography<float>&);
template int LMSolver(const ZolvicKeyPointArray*, const ZolvicKeyPointArray*, Homography<double>&);

}  // namespace zolvic
