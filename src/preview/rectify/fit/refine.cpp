#include "preview/rectify/fit/refine.h"

#include "preview/rectify/diagnostics.h"

namespace zolvic::rectify {
namespace {

struct Verdict {
  double figure;
  double next_mu;
  const char* label;
  double printed;
};

void Refine(Fit& fit, Refinement& state, const EntryMask& mask, int limit, bool must_improve,
            FunctionRef<Verdict(const PointMatrix&)> judge) {
  for (int step = 0; step < limit; ++step) {
    const Matrix3 update =
        weightedHomographyStep(fit.param, fit.main, state.mapped, state.mu, mask);
    PointMatrix moved = Mapped(state.mapped, update);
    const Verdict verdict = judge(moved);
    if ((must_improve || step > 0) && !(state.previous > verdict.figure)) return;

    if (fit.param.bVerbose) {
      Diagnostics() << "[" << fit.steps << "] " << verdict.label << verdict.printed << std::endl;
    }
    ++fit.steps;
    fit.H = update * fit.H;
    state.mapped = std::move(moved);
    state.mu = verdict.next_mu;
    state.previous = verdict.figure;
  }
}

}  // namespace

void LeastSquares::Add(const double* row, double target, double weight) {
  const int n = right_.rows();
  for (int i = 0; i < n; ++i) {
    // w a a^T, the weight taken into a first.
    const double weighted = weight * row[i];
    for (int j = 0; j < n; ++j) normal_.at(i, j) += weighted * row[j];
    right_.at(i) += weight * target * row[i];
  }
}

Matrix3 weightedHomographyStep(const TeleWideParam& param, const PointMatrix& main,
                               const PointMatrix& current, double mu, const EntryMask& mask) {
  Matrix3 update = Matrix3::Identity(3);
  int entries[9];
  int unknowns = 0;
  for (int entry = 0; entry < 9; ++entry) {
    if (mask[entry]) entries[unknowns++] = entry;
  }
  if (unknowns == 0) return update;

  LeastSquares equations(unknowns);
  for (int i = 0; i < main.rows(); ++i) {
    const Point to = PointAt(main, i);
    const Point p = PointAt(current, i);
    const double weight = RobustWeight(mu, AcrossBaseline(param.orientation, to, p));
    const auto add = [&](const std::array<float, 9>& full_row, float target) {
      double row[9];
      for (int k = 0; k < unknowns; ++k) row[k] = full_row[entries[k]];
      equations.Add(row, target, weight);
    };
    // (I + delta) p = to, multiplied out by its denominator.
    add({p.x, p.y, 1, 0, 0, 0, -to.x * p.x, -to.x * p.y, -to.x}, to.x - p.x);
    add({0, 0, 0, p.x, p.y, 1, -to.y * p.x, -to.y * p.y, -to.y}, to.y - p.y);
  }
  const auto delta = equations.Solve();
  for (int k = 0; k < unknowns; ++k) update[entries[k]] += static_cast<float>(delta[k]);
  return update;
}

void refineByMse(Fit& fit, Refinement& state, const EntryMask& mask, int limit, bool must_improve) {
  Refine(fit, state, mask, limit, must_improve, [&](const PointMatrix& moved) {
    const double error = acrossBaselineMse(fit.param.orientation, fit.main, moved);
    return Verdict{error, NextScale(state.mu, state.previous, error), "curMSE = ", error};
  });
}

void refineByPap(Fit& fit, Refinement& state, const EntryMask& mask, int limit, bool must_improve) {
  Refine(fit, state, mask, limit, must_improve, [&](const PointMatrix& moved) {
    const double near = CountWithin(fit.param.orientation, fit.main, moved, 1);
    const double share = near / moved.rows();
    return Verdict{1 - share, state.mu * (1 - share), "PAP0 = ", share};
  });
}

}  // namespace zolvic::rectify
