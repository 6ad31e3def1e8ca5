#include <algorithm>
#include <cstring>
#include <type_traits>

#include "basic/calib3d/none/estimators.h"
#include "basic/mat/core/mat.h"
#include "basic/utils/memory.h"

namespace zolvic {
namespace {

constexpr int kAttemptsPerDraw = 10000;

// Writes 1 or 0 for each pair, and returns the number of inliers.
template <typename T>
int MarkInliers(PointPairs pairs, const FindHomographyRansacParam& param, const Homography<T>& h,
                int32_t* mask) {
  const float limit = param.reproj_threshold * param.reproj_threshold;
  int inliers = 0;
  for (int i = 0; i < pairs.count; ++i) {
    const T x = pairs.src[i].x, y = pairs.src[i].y;
    // In double precision w is (h6 X + 1) + h7 Y; in single precision 1 / w is formed in double
    // from (h6 X + h7 Y) + 1.
    T scale;
    if constexpr (std::is_same_v<T, double>) {
      scale = 1 / (h[6] * x + 1 + h[7] * y);
    } else {
      scale = static_cast<T>(1 / (h[6] * x + h[7] * y + 1.0));
    }
    const T ex = ((h[0] * x + h[2] + h[1] * y) * scale - pairs.dst[i].x) * param.x_scale;
    const T ey = ((h[3] * x + h[5] + h[4] * y) * scale - pairs.dst[i].y) * param.y_scale;
    mask[i] = static_cast<float>(ey * ey + ex * ex) <= limit;
    inliers += mask[i];
  }
  return inliers;
}

// The direct solve of the body's precision into M, whose h0 to h7 it then reads.
template <typename T>
int Fit(const ZolvicKeyPointArray* src, const ZolvicKeyPointArray* dst, ZolvicMat* model,
        Homography<T>& h) {
  constexpr auto solve = std::is_same_v<T, float> ? CalHomographyNoneF32 : CalHomographyNoneF64;
  ZOLVIC_TRY(solve(src, dst, model));
  const PlaneView<const T> m = PlaneOf<const T>(*model);
  for (int i = 0; i < 9; ++i) h[i] = m.row(i / 3)[i % 3];
  return ZOLVIC_OK;
}

struct RansacState {
  KeyPointArrayPtr sample_src{ZolvicAllocateKeyPointArray(kModelPoints)};
  KeyPointArrayPtr sample_dst{ZolvicAllocateKeyPointArray(kModelPoints)};
  Block<int32_t[]> mask;
  Block<int32_t[]> own_best_mask;  // Unless the caller gives one.
  MatPtr model;
};

// Returns the inlier count of the best model, whose mask is in `best_mask`; 0 without a model, and
// -1 when the first draw finds no sample.
template <typename T>
int Search(const ZolvicKeyPointArray* src, const ZolvicKeyPointArray* dst,
           const FindHomographyRansacParam& param, RansacState& state, int32_t* best_mask) {
  const PointPairs pairs = PairsOf(src, dst);
  uint64_t random_state = UINT64_MAX;  // Fixed, so that equal inputs give equal results.
  const bool draws = pairs.count > kModelPoints;
  ZolvicKeyPointArray* const sample_src = state.sample_src.get();
  ZolvicKeyPointArray* const sample_dst = state.sample_dst.get();
  sample_src->count = sample_dst->count = kModelPoints;
  if (!draws) {
    for (int k = 0; k < kModelPoints; ++k) {
      sample_src->points[k].x = pairs.src[k].x;
      sample_src->points[k].y = pairs.src[k].y;
      sample_dst->points[k].x = pairs.dst[k].x;
      sample_dst->points[k].y = pairs.dst[k].y;
    }
  }
  const float share = 1 / static_cast<float>(pairs.count);
  int best = 0;
  for (int turn = 0, bound = draws ? param.max_iters : 1; turn < bound; ++turn) {
    if (draws && GetSubPoints(src, dst, sample_src, sample_dst, kAttemptsPerDraw, &random_state) !=
                     ZOLVIC_OK) {
      if (turn == 0) return ZOLVIC_ERR_UNKNOWN;
      break;
    }
    Homography<T> model;
    if (Fit(sample_src, sample_dst, state.model.get(), model) != ZOLVIC_OK) continue;

    const int inliers = MarkInliers(pairs, param, model, state.mask.get());
    if (inliers < std::max(best, kModelPoints)) continue;
    best = inliers;
    std::copy_n(state.mask.get(), pairs.count, best_mask);
    const float outlier_ratio = static_cast<float>(pairs.count - inliers) * share;
    // The single-precision body asks for the bound; the double-precision one computes it here.
    bound = std::is_same_v<T, float>
                ? UpdateMaxIters(kModelPoints, bound, param.confidence, outlier_ratio)
                : MaxItersFor(kModelPoints, bound, param.confidence, outlier_ratio);
  }
  return best;
}

}  // namespace

template <typename T>
int FindHomographyMaskRansacNone(const FindHomographyRansacParam& param, CallSite site) {
  if (!param.src || !param.dst || !param.hm) return FailNull(site);
  if (static_cast<int>(param.src->count) <= 3) {
    return Fail(ZOLVIC_ERR_BAD_ARG, "keypoints num error", site);
  }
  const size_t count = param.src->count;
  RansacState state;
  state.mask = AllocateArray<int32_t>(count);
  if (!param.mask) state.own_best_mask = AllocateArray<int32_t>(count);
  state.model = CreateMat({3, 3}, 1, std::is_same_v<T, float> ? ZOLVIC_MAT_F32 : ZOLVIC_MAT_F64,
                          ZOLVIC_LAYOUT_CH_LAST);
  if (!state.model || !state.mask || (!param.mask && !state.own_best_mask) || !state.sample_src ||
      !state.sample_dst) {
    FailNull(site);
    return ZOLVIC_ERR_UNKNOWN;
  }
  int32_t* const best_mask = param.mask ? param.mask : state.own_best_mask.get();

  const int found = Search<T>(param.src, param.dst, param, state, best_mask);
  if (found < 0) return ZOLVIC_ERR_UNKNOWN;
  // Without a model the mask counts as empty, whatever a caller's holds. The best count starts at
  // four.
  const auto room = static_cast<uint32_t>(std::max(found, kModelPoints));
  const KeyPointArrayPtr inlier_src(ZolvicAllocateKeyPointArray(room));
  const KeyPointArrayPtr inlier_dst(ZolvicAllocateKeyPointArray(room));
  if (!inlier_src || !inlier_dst) {
    FailNull(site);
    return ZOLVIC_ERR_UNKNOWN;
  }
  for (uint32_t from = 0; inlier_src->count < static_cast<uint32_t>(found); ++from) {
    if (best_mask[from] != 1) continue;
    ZolvicKeyPoint& to_src = inlier_src->points[inlier_src->count++];
    ZolvicKeyPoint& to_dst = inlier_dst->points[inlier_dst->count++];
    to_src.x = param.src->points[from].x;
    to_src.y = param.src->points[from].y;
    to_dst.x = param.dst->points[from].x;
    to_dst.y = param.dst->points[from].y;
  }
  Homography<T> h;
  if (Fit(inlier_src.get(), inlier_dst.get(), state.model.get(), h) != ZOLVIC_OK) {
    PassOn(ZOLVIC_ERR_BAD_OP,
           std::is_same_v<T, float> ? "cal homography error" : "CalHomographyNoneF64Func error",
           site);
    return ZOLVIC_ERR_UNKNOWN;
  }
  if (LMSolver(inlier_src.get(), inlier_dst.get(), h) != ZOLVIC_OK) {
    PassOn(ZOLVIC_ERR_BAD_OP, "L-M solve error", site);
    return ZOLVIC_ERR_UNKNOWN;
  }
  h[8] = 1;
  // Nine consecutive elements, whatever H's pitch; the dispatcher has seen that H holds 3 x 3.
  std::memcpy(param.hm->data, h.data(), sizeof h);
  return ZOLVIC_OK;
}

template int FindHomographyMaskRansacNone<float>(const FindHomographyRansacParam&, CallSite);
template int FindHomographyMaskRansacNone<double>(const FindHomographyRansacParam&, CallSite);

}  // namespace zolvic
