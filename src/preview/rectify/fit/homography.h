// The steps that the four fitting variants share. A homography takes auxiliary points to main ones.
#pragma once

#include <cfloat>

#include "basic/utils/function_ref.h"
#include "preview/rectify/common.h"
#include "preview/rectify/fit/matrix_ops.h"

namespace zolvic::rectify {

using Matrix3 = matrixLib::Matrix<float>;
using PointMatrix = matrixLib::Matrix<float>;  // One row (x, y, 1) for each point.

// One fit's settings and results, which the homography step builds for each fit. Its H is the
// result, at the scale of the points.
struct TeleWideParam {
  int32_t orientation = 0;  // In degrees; 0 and 180 put the baseline along x.

  // What variant 2 keeps between fits. Its shear pair lives in the caller's RectifyParams.
  int32_t shearReuseState = 0;
  int32_t shearStateB = 0;
  int32_t shearStateC = 0;
  int32_t shearReuseMode = 0;
  float* storedShear = nullptr;
  uint8_t affineFirstStage = 1;

  float Hin[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float H[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

  // Variant 0 stops at this many steps, below this error, or below this weight scale.
  int32_t maxIter = 300;
  double errThd = 0.5;
  double muThd = 0.01;

  float dispRankRatio = 0.1F;  // The share of disparities left on the other side of zero.
  uint8_t bSwap = 1;           // The largest disparities go to zero, not the smallest.
  int32_t width = 0;           // Of the image whose shape the shear keeps.
  int32_t height = 0;
  uint8_t bVerbose = 1;
  int32_t algType = 1;

  // The mean squared error across the baseline, and the shares of pairs within 1, 2 and 3 pixels.
  double score = -DBL_MAX;
  float PAP1 = -FLT_MAX;
  float PAP2 = -FLT_MAX;
  float PAP3 = -FLT_MAX;

  // Variant 3's iteration limit and tolerances, and its starting model.
  int32_t paramMI = 50;
  double paramDT = 1e-8;
  double paramDE = 1e-10;
  double paramBE = 1e-8;
  double paramCE = 1e-5;
  double KMain[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double KAux[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double RAux[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

// The record for one fit from the caller's parameters, whose shear pair it works on in place. The
// camera model stays the identity: the caller copies it in for variant 3.
TeleWideParam TeleWideParamOf(RectifyParams& params, const float Hin[9], int width, int height);

// Row-major.
inline Matrix3 homographyFromArray(const float values[9]) {
  Matrix3 matrix(3, 3);
  std::copy_n(values, 9, matrix.data());
  return matrix;
}

inline Point PointAt(const PointMatrix& points, int i) {
  return {points.at(i, 0), points.at(i, 1)};
}

void applyHomographyToPoints(PointMatrix& points, const Matrix3& H);
PointMatrix Mapped(PointMatrix points, const Matrix3& H);

double acrossBaselineMse(int orientation, const PointMatrix& a, const PointMatrix& b);
// Maps `points` in place. The fits map and measure for themselves.
double evaluateHomography(const int* orientation, const Matrix3& H, const PointMatrix& reference,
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

// Where a variant tells of lists that differ and where it heads its result block: each a line of
// the variant's own, under its name.
struct FitSites {
  CallSite result;
  CallSite unequal_lists;
};

// The frame of every variant: checks the lists, runs `estimate`, scores its H when it returns true,
// and prints. Lists that are empty or unequal leave H as Hin.
void RunFit(TeleWideParam& param, const Points& main, const Points& aux, bool print_angles,
            const FitSites& sites, FunctionRef<bool(Fit&)> estimate);

}  // namespace zolvic::rectify
