/*
 * Fits H in four ways, each as a body that RunFit calls with the Fit holding H and the step count.
 * The first loops over a scale-and-shift solve, the next two run the same masked stages under
 * different judges, and the last composes H from refined camera matrices. Each body then adjusts H
 * by normalising it and correcting its offset, in an order that differs between them, and returns
 * a bool to RunFit.
 */
#include "preview/rectify/fit/variants.h"

#include "preview/rectify/fit/mixed_precision.h"
#include "preview/rectify/fit/refine.h"
#include "preview/rectify/fit/rotation_model.h"

namespace zolvic::rectify {
namespace {

// Its weights follow the y residual at every orientation.
Matrix3 ScaleAndShiftStep(const PointMatrix& main, const PointMatrix& current, double mu) {
  // The unknowns are the change of the x scale, the change of the y scale and the y shift. No
  // equation mixes the first with the other two; they share only the weights.
  LeastSquares equations(3);
  for (int i = 0; i < main.rows(); ++i) {
    const Point to = PointAt(main, i);
    const Point p = PointAt(current, i);
    const double weight = RobustWeight(mu, to.y - p.y);
    const double row_x[] = {p.x, 0, 0};
    const double row_y[] = {0, p.y, 1};
    equations.Add(row_x, to.x - p.x, weight);
    equations.Add(row_y, to.y - p.y, weight);
  }
  const auto delta = equations.Solve();
  const float update[] = {
      static_cast<float>(1 + delta[0]), 0, 0, 0, static_cast<float>(1 + delta[1]),
      static_cast<float>(delta[2]),     0, 0, 1};
  return homographyFromArray(update);
}

// Takes at least one step and keeps each one, even if the error rises; only the scale reacts. A
// NaN error fails the first loop condition and ends the loop.
void FitScaleAndShift(Fit& fit) {
  const TeleWideParam& param = fit.param;
  Refinement state(fit);
  do {
    const Matrix3 update = ScaleAndShiftStep(fit.main, state.mapped, state.mu);
    applyHomographyToPoints(state.mapped, update);
    const double error = acrossBaselineMse(param.orientation, fit.main, state.mapped);
    ++fit.steps;
    fit.H = update * fit.H;
    // Must come before `previous` is overwritten, as it compares the old error with the new one.
    // On the first pass `previous` is DBL_MAX, so a finite error shrinks mu by the factor 0.85.
    state.mu = NextScale(state.mu, state.previous, error);
    state.previous = error;
  } while (state.previous >= param.errThd && fit.steps < static_cast<uint32_t>(param.maxIter) &&
           state.mu >= param.muThd);
}

EntryMask MaskOf(std::initializer_list<int> entries) {
  EntryMask mask(3, 3);
  for (const int entry : entries) mask[entry] = true;
  return mask;
}

// `refine` is either of the two stage functions, whose signatures match. Scale and figure carry
// over between the stages, so a judge must not be swapped midway: the figures would not compare.
void RunStages(Fit& fit, Refinement& state, decltype(refineByMse) refine, bool both_rows) {
  const auto stage = [&](const EntryMask& mask, int limit, bool must_improve) {
    refine(fit.param, &state.mu, &state.previous, fit.main, state.mapped, fit.H, &fit.steps, mask,
           limit, must_improve, fit.param.bVerbose);
  };
  // Entries count row by row, so 3, 4 and 5 are the y row. Its first step is taken whatever the
  // figure.
  stage(both_rows ? MaskOf({0, 1, 2, 3, 4, 5}) : MaskOf({3, 4, 5}), 30, false);
  // Each perspective entry is solved together with the y shift, and even the first step must beat
  // the figure left by the stage before.
  stage(MaskOf({5, 6}), 3, true);
  stage(MaskOf({5, 7}), 3, true);
}

// Shears the coordinate along the baseline, by the stored pair if the record asks for that.
void ShearAlongBaseline(Fit& fit) {
  TeleWideParam& param = fit.param;
  const bool of_x = BaselineAlongX(param.orientation);
  const int row = of_x ? 0 : 3;
  // The stored pair is kept only when both reuse fields are 1 and the affine first stage is off;
  // otherwise it is computed afresh and stays in the record for later calls.
  if (param.shearReuseState != 1 || param.shearReuseMode != 1 || param.affineFirstStage) {
    std::copy_n(ShearOf(param.width, param.height, fit.H, of_x).data() + row, 2, param.storedShear);
  }
  const Matrix3 shear = Matrix3::Identity(3);
  // With the baseline along x this fills entries 0 and 1, so x becomes s0 x + s1 y while y, the
  // coordinate the fit aligned, is unchanged.
  std::copy_n(param.storedShear, 2, shear.data() + row);
  fit.H = shear * fit.H;
}

}  // namespace

void findHomography_TeleWide_v0(TeleWideParam& param, const Points& main, const Points& aux) {
  const CallSite result;         // Heads the result block.
  const CallSite unequal_lists;  // Tells of lists that differ.
  RunFit(param, main, aux, /*print_angles=*/false, {result, unequal_lists}, [&](Fit& fit) {
    FitScaleAndShift(fit);
    distortionShear(param.width, param.height, fit.H);
    fit.CorrectOffset();
    fit.Normalize();
    return true;
  });
}

void findHomography_TeleWide_v1(TeleWideParam& param, const Points& main, const Points& aux) {
  const CallSite result;         // Heads the result block.
  const CallSite unequal_lists;  // Tells of lists that differ.
  RunFit(param, main, aux, /*print_angles=*/true, {result, unequal_lists}, [&](Fit& fit) {
    Refinement state(fit);
    RunStages(fit, state, refineByMse, /*both_rows=*/true);
    distortionShear(param.width, param.height, fit.H);
    fit.Normalize();
    fit.CorrectOffset();
    // Falls back to the identity if either diagonal entry is below 1, say 0.98, or is NaN, which
    // the negated test also catches.
    if (!(fit.H(0, 0) >= 1 && fit.H(1, 1) >= 1)) fit.H = Matrix3::Identity(3);
    return true;
  });
}

void findHomography_TeleWide_v2(TeleWideParam& param, const Points& main, const Points& aux) {
  const CallSite result;         // Heads the result block.
  const CallSite unequal_lists;  // Tells of lists that differ.
  RunFit(param, main, aux, /*print_angles=*/true, {result, unequal_lists}, [&](Fit& fit) {
    Refinement state(fit);
    // The scale starts as a mean squared error; 25 becomes 5 here. Afterwards each step taken
    // multiplies it by the share of pairs that are off.
    state.mu = std::sqrt(state.mu);
    // Without the affine first stage the x row is left out of the solve.
    RunStages(fit, state, refineByPap, param.affineFirstStage);
    ShearAlongBaseline(fit);
    fit.Normalize();
    fit.CorrectOffset();
    return fit.Enlarges();
  });
}

void findHomography_TeleWide_v3(TeleWideParam& param, const Points& main, const Points& aux) {
  const CallSite result;         // Heads the result block.
  const CallSite unequal_lists;  // Tells of lists that differ.
  RunFit(param, main, aux, /*print_angles=*/true, {result, unequal_lists}, [&](Fit& fit) {
    const auto single = [](const double(&m)[9]) {
      return matrixLib::matrix3x3FromDoubles(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
    };
    const Matrix3 k_main = single(param.KMain);
    Matrix3 k_aux = single(param.KAux);
    Matrix3 rotation = single(param.RAux);
    // Refines the local copies `k_aux` and `rotation` in place, so the record's own matrices keep
    // their values. H has to be composed afterwards.
    optimizeRotationModel(param, main, aux, k_main, k_aux, rotation, fit.steps);
    fit.H = k_main * inverse(rotation) * inverse(k_aux);
    fit.Normalize();
    fit.CorrectOffset();
    return fit.Enlarges();
  });
}

}  // namespace zolvic::rectify
