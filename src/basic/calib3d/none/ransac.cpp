#include <algorithm>
#include <type_traits>

#include "basic/calib3d/none/estimators.h"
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

// Returns the inlier count of the best model, whose mask is in `best_mask`; 0 without a model, and
// -1 when the first draw finds no sample.
template <typename T>
int Search(PointPairs pairs, const FindHomographyRansacParam& param, int32_t* mask,
           int32_t* best_mask, CallSite site) {
  uint64_t random_state = UINT64_MAX;  // Fixed, so that equal inputs give equal results.
  const bool draws = pairs.count > kModelPoints;
  const float share = 1 / static_cast<float>(pairs.count);
  int best = 0;
  for (int turn = 0, bound = draws ? param.max_iters : 1; turn < bound; ++turn) {
    PairSample sample;
    if (draws && GetSubPoints(pairs, sample, kAttemptsPerDraw, random_state) != ZOLVIC_OK) {
      if (turn == 0) return ZOLVIC_ERR_UNKNOWN;
      break;
    }
    Homography<T> model;
    const PointPairs chosen = draws ? PointPairs{sample.src, sample.dst, kModelPoints} : pairs;
    if (CalHomographyNone(chosen, model, site) != ZOLVIC_OK) continue;

    const int inliers = MarkInliers(pairs, param, model, mask);
    if (inliers < std::max(best, kModelPoints)) continue;
    best = inliers;
    std::copy_n(mask, pairs.count, best_mask);
    bound = UpdateMaxIters(kModelPoints, bound, param.confidence,
                           static_cast<float>(pairs.count - inliers) * share);
  }
  return best;
}

}  // namespace

template <typename T>
int FindHomographyMaskRansacNone(PointPairs pairs, const FindHomographyRansacParam& param,
                                 Homography<T>& h, CallSite site) {
  if (pairs.count < kModelPoints) return Fail(ZOLVIC_ERR_BAD_ARG, "keypoints num error", site);
  const size_t count = pairs.count;
  const Block<int32_t[]> masks = AllocateArray<int32_t>(2 * count);
  const Block<ZolvicKeyPoint[]> kept = AllocateArray<ZolvicKeyPoint>(2 * count);
  if (!masks || !kept) {
    FailNull(site);
    return ZOLVIC_ERR_UNKNOWN;
  }
  int32_t* const best_mask = param.mask ? param.mask : &masks[count];

  const int found = Search<T>(pairs, param, masks.get(), best_mask, site);
  if (found < 0) return ZOLVIC_ERR_UNKNOWN;
  const PointPairs inliers = {&kept[0], &kept[count], found};
  for (int from = 0, to = 0; to < inliers.count; ++from) {
    if (best_mask[from] == 0) continue;
    kept[to] = pairs.src[from];
    kept[count + to++] = pairs.dst[from];
  }
  if (CalHomographyNone(inliers, h, site) != ZOLVIC_OK) {
    PassOn(ZOLVIC_ERR_BAD_OP,
           std::is_same_v<T, float> ? "cal homography error" : "CalHomographyNoneF64Func error",
           site);
    return ZOLVIC_ERR_UNKNOWN;
  }
  if (LMSolver(inliers, h) != ZOLVIC_OK) {
    PassOn(ZOLVIC_ERR_BAD_OP, "L-M solve error", site);
    return ZOLVIC_ERR_UNKNOWN;
  }
  return ZOLVIC_OK;
}

template int FindHomographyMaskRansacNone(PointPairs, const FindHomographyRansacParam&,
                                          Homography<float>&, CallSite);
template int FindHomographyMaskRansacNone(PointPairs, const FindHomographyRansacParam&,
                                          Homography<double>&, CallSite);

}  // namespace zolvic
