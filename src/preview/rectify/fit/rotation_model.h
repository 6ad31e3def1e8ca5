// Variant 3's camera model: a main point is KMain R^-1 KAux^-1 times its auxiliary point.
#pragma once

#include "preview/rectify/fit/homography.h"

namespace zolvic::rectify {

// Refines R and KAux's focal length and principal point until the pairs agree across the baseline:
// Levenberg-Marquardt, with pairs dropped under a shrinking threshold. Counts its steps in `steps`.
void optimizeRotationModel(const TeleWideParam& param, const Points& main, const Points& aux,
                           const Matrix3& KMain, Matrix3& KAux, Matrix3& R, uint32_t& steps);

// A robust loss of the squared residual `s` at the scale `a`, and its first two derivatives, in
// that order.
void huberLoss(double out[3], double s, double a);
void cauchyLoss(double out[3], double s, double a);

}  // namespace zolvic::rectify
