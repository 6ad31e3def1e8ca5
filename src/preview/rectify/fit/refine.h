// Reweighted least squares on some of a homography's entries. No pair is dropped: one whose squared
// residual is large beside the scale mu only loses weight.
#pragma once

#include "preview/rectify/fit/homography.h"

namespace zolvic::rectify {

// 3 x 3: the entries that a step may change.
using EntryMask = matrixLib::Matrix<bool>;

// Weighted normal equations.
class LeastSquares {
 public:
  explicit LeastSquares(int unknowns) : normal_(unknowns, unknowns), right_(unknowns, 1) {}

  void Add(const double* row, double target, double weight);
  matrixLib::Matrix<double> Solve() const { return inverse(normal_) * right_; }

 private:
  matrixLib::Matrix<double> normal_;
  matrixLib::Matrix<double> right_;
};

inline double RobustWeight(double mu, float residual) {
  const double root = mu / (residual * residual + mu);
  return root * root;
}

// The scale after a step that took the mean squared error from `previous` to `error`.
inline double NextScale(double mu, double previous, double error) {
  if (previous > error) return mu * 0.85;
  return (mu > previous ? std::sqrt(previous) : mu) * 0.5;
}

// The update that brings `current` closer to `main`; it is the identity outside the mask.
Matrix3 weightedHomographyStep(const TeleWideParam& param, const PointMatrix& main,
                               const PointMatrix& current, double mu, const EntryMask& mask);

// What the stages of one fit hand on.
struct Refinement {
  explicit Refinement(const Fit& fit)
      : mapped(Mapped(fit.aux, fit.H)),
        mu(acrossBaselineMse(fit.param.orientation, fit.main, mapped)) {}

  PointMatrix mapped;  // The auxiliary points under the fit's H.
  double mu;
  double previous = DBL_MAX;  // The figure of the last step that was taken.
};

// One stage of up to `limit` steps, each of which must lower the figure `prev`, the first only
// with `must_improve`. The figure is the mean squared error, or the share of pairs a pixel or more
// off. A step taken maps `current` on, composes `H` and counts itself in `counter`.
void refineByMse(const TeleWideParam& param, double* mu, double* prev, const PointMatrix& main,
                 PointMatrix& current, Matrix3& H, uint32_t* counter, const EntryMask& mask,
                 int limit, bool must_improve, bool verbose);
void refineByPap(const TeleWideParam& param, double* mu, double* prev, const PointMatrix& main,
                 PointMatrix& current, Matrix3& H, uint32_t* counter, const EntryMask& mask,
                 int limit, bool must_improve, bool verbose);

}  // namespace zolvic::rectify
