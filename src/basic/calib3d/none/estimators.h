// The ways to a homography, each for T of float and of double.
#pragma once

#include <array>

#include "basic/features2d/key_points.h"
#include "basic/utils/status.h"

namespace zolvic {

// Row by row. The last element is 1.
template <typename T>
using Homography = std::array<T, 9>;

struct PointPairs {
  const ZolvicKeyPoint* src;
  const ZolvicKeyPoint* dst;
  int count;
};

inline constexpr int kModelPoints = 4;

// The normalised direct linear transform. Fails for pairs that give no finite result.
template <typename T>
int CalHomographyNone(PointPairs pairs, Homography<T>& h, CallSite site = {});

// Lowers the sum of the squared reprojection errors, by up to ten Levenberg-Marquardt steps. Fails
// only when its memory cannot be had.
template <typename T>
int LMSolver(PointPairs pairs, Homography<T>& h);

// The pieces of a step. The residuals r and the Jacobian J (two rows of eight for each pair) at
// the free elements x; J'J; and J'r, both from a transposed copy of J.
void LMComputeF32(PointPairs pairs, const float x[8], float* r, float* jacobian);
void LMComputeF64(PointPairs pairs, const double x[8], double* r, double* jacobian);
int MulTransposed(int m, const std::array<float, 8>* jacobian,
                  std::array<std::array<float, 8>, 8>& a);
int MulTransposed(int m, const std::array<double, 8>* jacobian,
                  std::array<std::array<double, 8>, 8>& a);
int Gemm1Trans(int m, const std::array<float, 8>* jacobian, const float* r,
               std::array<float, 8>& v);
int Gemm1Trans(int m, const std::array<double, 8>* jacobian, const double* r,
               std::array<double, 8>& v);

struct FindHomographyRansacParam {
  int32_t* mask;  // May be null.
  int max_iters;
  float reproj_threshold;
  float confidence;
  float x_scale;
  float y_scale;
};

// Reports under `site`'s name. A first draw that finds no sample fails with -1 and no report.
template <typename T>
int FindHomographyMaskRansacNone(PointPairs pairs, const FindHomographyRansacParam& param,
                                 Homography<T>& h, CallSite site = {});

// The draws that find a sample without outliers with this confidence, but at most `bound`.
int UpdateMaxIters(int model_points, int bound, float confidence, float outlier_ratio);

struct PairSample {
  ZolvicKeyPoint src[kModelPoints];
  ZolvicKeyPoint dst[kModelPoints];
};

// Draws four of the pairs until they could fix a homography; -1 when the attempts are used up.
int GetSubPoints(PointPairs pairs, PairSample& sample, int max_attempts, uint64_t& random_state);

}  // namespace zolvic
