/*
 * Improves a homography by iteratively reweighted least squares on a masked subset of its entries.
 * Each pass solves for a small update, maps the points with it and asks a judge for a figure; only
 * an accepted pass reaches the caller's points, scale, figure, count and H. The two public stages
 * share that loop and differ in their judge. Because the state is the caller's, a later stage
 * continues where the last one stopped.
 */
#include "preview/rectify/fit/refine.h"

#include "preview/rectify/diagnostics.h"

namespace zolvic::rectify {
namespace {

// `figure` has to fall and `printed` is what the log shows: a share of 0.9 prints as 0.9 but is
// judged as 0.1.
struct Verdict {
  double figure;
  double next_mu;
  const char* label;
  double printed;
};

// The stage's state, as its caller keeps it.
struct Stage {
  const TeleWideParam& param;
  double* mu;
  double* prev;
  const PointMatrix& main;
  PointMatrix& current;
  Matrix3& H;
  uint32_t* counter;
};

void Refine(const Stage& stage, const EntryMask& mask, int limit, bool must_improve, bool verbose,
            FunctionRef<Verdict(const PointMatrix&)> judge) {
  for (int step = 0; step < limit; ++step) {
    const Matrix3 update =
        weightedHomographyStep(stage.param, stage.main, stage.current, *stage.mu, mask);
    PointMatrix moved = Mapped(stage.current, update);
    const Verdict verdict = judge(moved);
    // Written as a negation so that a NaN figure stops the stage too. Nothing has been stored yet,
    // so a rejected step leaves no trace.
    if ((must_improve || step > 0) && !(*stage.prev > verdict.figure)) return;

    if (verbose) {
      Diagnostics() << "[" << *stage.counter << "] " << verdict.label << verdict.printed
                    << std::endl;
    }
    ++*stage.counter;
    stage.current = std::move(moved);
    *stage.mu = verdict.next_mu;
    *stage.prev = verdict.figure;
    // The update was solved on points already under H, so it multiplies from the left.
    stage.H = update * stage.H;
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
  // Packs the chosen entries: a mask of 5 and 6 gives two unknowns, with column 0 standing for
  // entry 5.
  for (int entry = 0; entry < 9; ++entry) {
    if (mask[entry]) entries[unknowns++] = entry;
  }
  if (unknowns == 0) return update;

  LeastSquares equations(unknowns);
  for (int i = 0; i < main.rows(); ++i) {
    const Point to = PointAt(main, i);
    const Point p = PointAt(current, i);
    // Both equations of a pair share this weight. With mu 4 and a residual of 2 it is (4 / 8)^2 =
    // 0.25.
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

void refineByMse(const TeleWideParam& param, double* mu, double* prev, const PointMatrix& main,
                 PointMatrix& current, Matrix3& H, uint32_t* counter, const EntryMask& mask,
                 int limit, bool must_improve, bool verbose) {
  const Stage stage{param, mu, prev, main, current, H, counter};
  Refine(stage, mask, limit, must_improve, verbose, [&](const PointMatrix& moved) {
    // The judge runs before Refine stores anything, so NextScale sees the old scale and figure: mu
    // 4 with an error falling from 10 to 8 gives 3.4.
    const double error = acrossBaselineMse(param.orientation, main, moved);
    return Verdict{error, NextScale(*mu, *prev, error), "curMSE = ", error};
  });
}

void refineByPap(const TeleWideParam& param, double* mu, double* prev, const PointMatrix& main,
                 PointMatrix& current, Matrix3& H, uint32_t* counter, const EntryMask& mask,
                 int limit, bool must_improve, bool verbose) {
  const Stage stage{param, mu, prev, main, current, H, counter};
  Refine(stage, mask, limit, must_improve, verbose, [&](const PointMatrix& moved) {
    const double near = CountWithin(param.orientation, main, moved, 1);
    // A double, so the division below keeps its fraction.
    const double share = near / moved.rows();
    return Verdict{1 - share, *mu * (1 - share), "PAP0 = ", share};
  });
}

}  // namespace zolvic::rectify
