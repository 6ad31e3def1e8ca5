// The steps that the four fitting variants share. A homography takes auxiliary points to main ones.
#pragma once

#include <cfloat>

#include "basic/utils/function_ref.h"
#include "preview/rectify/common.h"
#include "preview/rectify/fit/matrix_ops.h"

namespace zolvic::rectify {

using Matrix3 = matrixLib::Matrix<float>;
using PointMatrix = matrixLib::Matrix<float>;  // One row (x, y, 1) for each point.

// One fit's settings and results. Its H is the result, at the scale of the points.
struct TeleWideParam : RectifyParams {
  float Hin[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  int32_t width = 0;  // Of the image whose shape the shear keeps.
  int32_t height = 0;

  // Variant 0 stops at this many steps, below this error, or below this weight scale.
  int32_t maxIter = 300;
  double errThd = 0.5;
  double muThd = 0.01;

  // The mean squared error across the baseline, and the shares of pairs within 1, 2 and 3 pixels.
  double score = -DBL_MAX;
  float PAP1 = -FLT_MAX;
  float PAP2 = -FLT_MAX;
  float PAP3 = -FLT_MAX;
};

template <typename T>
Matrix3 homographyFromArray(const T* values) {
  Matrix3 matrix(3, 3);
  std::transform(values, values + 9, matrix.data(), [](T v) { return static_cast<float>(v); });
  return matrix;
}

inline Point PointAt(const PointMatrix& points, int i) {
  return {points.at(i, 0), points.at(i, 1)};
}

void applyHomographyToPoints(PointMatrix& points, const Matrix3& H);
PointMatrix Mapped(PointMatrix points, const Matrix3& H);

double acrossBaselineMse(int orientation, const PointMatrix& a, const PointMatrix& b);
// Maps `points` in place.
double evaluateHomography(int orientation, const Matrix3& H, const PointMatrix& reference,
                          PointMatrix& points);

// The pairs that are not `limit` or more apart across the baseline, which includes every NaN.
int CountWithin(int orientation, const PointMatrix& a, const PointMatrix& b, float limit);
void pointAccuracyFractions(TeleWideParam& param, const PointMatrix& a, const PointMatrix& b);

// The shear of x, or else of y, after which H keeps the image's midlines square and in proportion.
Matrix3 ShearOf(int width, int height, const Matrix3& H, bool of_x);
void distortionShear(int width, int height, Matrix3& H);

// Shifts H along the baseline so that the disparity of the rank `dispRankRatio` becomes 0, counted
// from the largest with `bSwap`.
void disparityOffsetCorrection(const PointMatrix& main, const PointMatrix& aux, bool bSwap,
                               Matrix3& H, bool bVerbose, int orientation, float dispRankRatio);

// What a variant works on. H starts as Hin.
struct Fit {
  void Normalize() { H = H / H(2, 2); }
  void CorrectOffset() {
    disparityOffsetCorrection(main, aux, param.bSwap, H, param.bVerbose, param.orientation,
                              param.dispRankRatio);
  }
  bool Enlarges() const { return H(0, 0) > 1 && H(1, 1) > 1; }

  TeleWideParam& param;
  const PointMatrix main;
  const PointMatrix aux;
  Matrix3 H;
  uint32_t steps = 0;
};

// The frame of every variant: checks the lists, runs `estimate`, scores its H when it returns true,
// and prints. Lists that are empty or unequal leave H as Hin.
void RunFit(TeleWideParam& param, const Points& main, const Points& aux, bool print_angles,
            FunctionRef<bool(Fit&)> estimate, CallSite variant = {});

}  // namespace zolvic::rectify
