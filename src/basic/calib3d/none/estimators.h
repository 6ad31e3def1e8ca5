// The ways to a homography, each for T of float and of double.
#pragma once

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

#include "basic/features2d/key_points.h"
#include "basic/mat/core/mat.h"
#include "basic/utils/saturate.h"
#include "basic/utils/status.h"

namespace zolvic {

// Row by row. The last element is 1, or within a rounding of it.
template <typename T>
using Homography = std::array<T, 9>;

// Multiplies every element by 1 / h8, h8 itself too, so that h8 may come out a bit off 1.
template <typename T>
void ScaleByLast(Homography<T>& h) {
  const T scale = 1 / h[8];
  for (T& element : h) element *= scale;
}

struct PointPairs {
  const ZolvicKeyPoint* src;
  const ZolvicKeyPoint* dst;
  int count;
};

inline constexpr int kModelPoints = 4;

// The normalised direct linear transform, reported under `site`'s name. Fails without a report
// for pairs whose coordinates do not spread.
template <typename T>
int CalHomographyNone(PointPairs pairs, Homography<T>& h, CallSite site = {});

// The direct solve of each precision, on all pairs, into `h` row by row at its pitch.
int CalHomographyNoneF32(const ZolvicKeyPointArray* src, const ZolvicKeyPointArray* dst,
                         ZolvicMat* h);
int CalHomographyNoneF64(const ZolvicKeyPointArray* src, const ZolvicKeyPointArray* dst,
                         ZolvicMat* h);

// Lowers the sum of the squared reprojection errors of h0 to h7, by up to ten Levenberg-Marquardt
// steps. Fails only when its memory cannot be had.
template <typename T>
int LMSolver(const ZolvicKeyPointArray* src, const ZolvicKeyPointArray* dst, Homography<T>& h);

// The pieces of a step. The residuals r and the Jacobian J (two rows of eight for each pair) at
// the free elements x; J'J; and J'r, both from a transposed copy of J.
void LMComputeF32(const ZolvicKeyPointArray* src, const ZolvicKeyPointArray* dst, const float x[8],
                  float* r, float* jacobian);
void LMComputeF64(const ZolvicKeyPointArray* src, const ZolvicKeyPointArray* dst, const double x[8],
                  double* r, double* jacobian);
int MulTransposed(int m, const std::array<float, 8>* jacobian,
                  std::array<std::array<float, 8>, 8>& a);
int MulTransposed(int m, const std::array<double, 8>* jacobian,
                  std::array<std::array<double, 8>, 8>& a);
int Gemm1Trans(int m, const std::array<float, 8>* jacobian, const float* r,
               std::array<float, 8>& v);
int Gemm1Trans(int m, const std::array<double, 8>* jacobian, const double* r,
               std::array<double, 8>& v);

// What carries one search into its task.
struct FindHomographyRansacParam {
  const ZolvicKeyPointArray* src;
  const ZolvicKeyPointArray* dst;
  const ZolvicMat* hm;
  int32_t* mask;  // May be null.
  float reproj_threshold;
  int max_iters;
  float confidence;
  float x_scale;
  float y_scale;
  int status;  // -1 until the task has run.
};

// The body of either precision, reported under `site`'s name.
template <typename T>
int FindHomographyMaskRansacNone(const FindHomographyRansacParam& param, CallSite site);

// The launchers, which run their body on the big pool, and the bodies. A body stores nine
// consecutive elements at `hm`'s data, so that H's rows must be three elements apart.
using FindHomographyMaskRansac = int(const ZolvicKeyPointArray* src, const ZolvicKeyPointArray* dst,
                                     const ZolvicMat* hm, int32_t* mask, int max_iters,
                                     float reproj_threshold, float confidence, float x_scale,
                                     float y_scale);
FindHomographyMaskRansac FindHomographyMaskRansacNoneF32, FindHomographyMaskRansacNoneF64,
    FindHomographyMaskRansacNoneF32Func, FindHomographyMaskRansacNoneF64Func;

// The draws that find a sample without outliers with this confidence, but at most `bound`.
int UpdateMaxIters(int model_points, int bound, float confidence, float outlier_ratio);

// The same rule, for a body that computes it in place.
inline int MaxItersFor(int model_points, int bound, float confidence, float outlier_ratio) {
  const double inlier_ratio = 1.0 - std::clamp(outlier_ratio, 0.0F, 1.0F);
  const auto spoiled = static_cast<float>(1 - std::pow(inlier_ratio, model_points));
  if (spoiled < FLT_MIN) return 0;

  const auto risk = static_cast<float>(1.0 - std::clamp(confidence, 0.0F, 1.0F));
  const float log_risk = std::log(std::max(risk, FLT_MIN));
  const float log_spoiled = std::log(spoiled);
  const bool shrinks = log_spoiled < 0 && log_risk > log_spoiled * static_cast<float>(bound);
  return shrinks ? RoundEven<int>(log_risk / log_spoiled) : bound;
}

// Draws four of the pairs into the first four records of the samples, until they could fix a
// homography; -1 when the attempts are used up.
int GetSubPoints(const ZolvicKeyPointArray* src, const ZolvicKeyPointArray* dst,
                 ZolvicKeyPointArray* sample_src, ZolvicKeyPointArray* sample_dst, int max_attempts,
                 uint64_t* state);

inline PointPairs PairsOf(const ZolvicKeyPointArray* src, const ZolvicKeyPointArray* dst) {
  return {src->points, dst->points, static_cast<int>(src->count)};
}

}  // namespace zolvic
