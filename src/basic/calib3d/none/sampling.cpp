/*
 * Draws random samples of four point pairs and hands out the first that could fix a homography.
 * GetSubPoints repeats Draw until neither side has its last point in line with two others and the
 * four triangles agree in orientation, or until the attempts run out. The caller owns the
 * generator's state, so equal states give equal samples.
 */
#include <algorithm>
#include <cfloat>

#include "basic/calib3d/none/estimators.h"
#include "basic/utils/saturate.h"
#include "basic/utils/status.h"

namespace zolvic {
namespace {

// Multiply with carry.
uint32_t NextRandom(uint64_t& state) {
  // The low half is the last number and the high half the carry; the sum always fits in 64 bits. A
  // state of 0 would reproduce itself and leave Draw repeating index 0, so callers must start from
  // another value.
  state = (state & UINT32_MAX) * 4164903690U + (state >> 32);
  return static_cast<uint32_t>(state);
}

// Four distinct pairs into the first four records of the samples.
void Draw(PointPairs pairs, ZolvicKeyPoint* sample_src, ZolvicKeyPoint* sample_dst,
          uint64_t& state) {
  uint32_t drawn[kModelPoints];
  for (int k = 0; k < kModelPoints; ++k) {
    do {
      // An index already drawn for this sample is drawn again, which ends only if there are at
      // least four pairs.
      drawn[k] = NextRandom(state) % static_cast<uint32_t>(pairs.count);
    } while (std::find(drawn, drawn + k, drawn[k]) != drawn + k);
    sample_src[k].x = pairs.src[drawn[k]].x;
    sample_src[k].y = pairs.src[drawn[k]].y;
    sample_dst[k].x = pairs.dst[drawn[k]].x;
    sample_dst[k].y = pairs.dst[drawn[k]].y;
  }
}

// Whether the last point lies on a line with two of the others.
bool IsCollinear(const ZolvicKeyPoint* p) {
  const auto on_line = [&](int a, int b) {
    const float ax = p[a].x - p[3].x, ay = p[a].y - p[3].y;
    const float bx = p[b].x - p[3].x, by = p[b].y - p[3].y;
    // The cross product is zero for points in line: offsets (1, 1) and (2, 2) give 1 * 2 - 1 * 2 =
    // 0. Coinciding points count as in line as well.
    return std::abs(ax * by - ay * bx) <=
           FLT_EPSILON * (std::abs(ax) + std::abs(ay) + std::abs(bx) + std::abs(by));
  };
  return on_line(0, 1) || on_line(0, 2) || on_line(1, 2);
}

// A homography of a visible plane mirrors every triangle or none.
bool KeepsOrientation(const ZolvicKeyPoint* src, const ZolvicKeyPoint* dst) {
  const auto flips = [&](int a, int b, int c) {
    const auto area = [&](const ZolvicKeyPoint* p) -> double {
      return (p[b].x - p[a].x) * (p[c].y - p[a].y) - (p[b].y - p[a].y) * (p[c].x - p[a].x);
    };
    // The signs differ when the triangle is mirrored, and a triangle without area counts as not
    // mirrored. Double keeps a product of two tiny areas from vanishing.
    return area(src) * area(dst) < 0;
  };
  const bool first = flips(0, 1, 2);
  return flips(1, 2, 3) == first && flips(0, 2, 3) == first && flips(0, 1, 3) == first;
}

}  // namespace

int GetSubPoints(const ZolvicKeyPointArray* src, const ZolvicKeyPointArray* dst,
                 ZolvicKeyPointArray* sample_src, ZolvicKeyPointArray* sample_dst, int max_attempts,
                 uint64_t* state) {
  if (!src || !dst || !sample_src || !sample_dst || !state) return FailNull();
  const PointPairs pairs = PairsOf(src, dst);
  // Fewer than four pairs would never give four distinct indices.
  if (max_attempts < 1 || pairs.count < kModelPoints) return ZOLVIC_ERR_UNKNOWN;
  // Written back after success and after exhaustion alike, so the next call goes on with fresh
  // numbers; the early returns above leave the caller's state untouched.
  uint64_t random_state = *state;
  int status = ZOLVIC_ERR_UNKNOWN;
  for (int attempt = 0; attempt < max_attempts && status != ZOLVIC_OK; ++attempt) {
    Draw(pairs, sample_src->points, sample_dst->points, random_state);
    if (!IsCollinear(sample_src->points) && !IsCollinear(sample_dst->points) &&
        KeepsOrientation(sample_src->points, sample_dst->points)) {
      status = ZOLVIC_OK;
    }
  }
  *state = random_state;
  return status;
}

// With 4 points, half of them outliers and a confidence of 0.99, a sample is spoiled with
// probability 1 - 0.5^4 = 0.9375, and log 0.01 / log 0.9375 gives 71 draws. A bound of 50 would
// stay 50.
int UpdateMaxIters(int model_points, int bound, float confidence, float outlier_ratio) {
  return MaxItersFor(model_points, bound, confidence, outlier_ratio);
}

}  // namespace zolvic
