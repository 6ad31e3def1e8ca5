/*
 * Fits a homography to four or more point pairs by a linear solve. Each axis of each side is first
 * shifted and scaled on its own, so that the 9 x 9 normal matrix sums terms of similar size. The
 * eigenvector of its smallest eigenvalue is the homography between the normalised points, which
 * two matrix products then carry back to the input coordinates.
 */
#include <algorithm>
#include <optional>

#include "basic/calib3d/none/estimators.h"
#include "basic/calib3d/none/jacobi.h"
#include "basic/utils/status.h"

namespace zolvic {
namespace {

// Brings one coordinate of some points to a mean of 0 and a mean absolute deviation of 1.
template <typename T>
struct Normalizer {
  T operator()(float value) const { return (value - mean) * scale; }

  T mean;
  T scale;
};

template <typename T>
std::optional<Normalizer<T>> Normalize(const ZolvicKeyPoint* points, int count,
                                       float ZolvicKeyPoint::*axis) {
  T mean = 0, spread = 0;
  for (int i = 0; i < count; ++i) mean += points[i].*axis;
  mean /= count;
  for (int i = 0; i < count; ++i) spread += std::abs(points[i].*axis - mean);
  // The values 0, 0, 4, 4 have mean 2 and spread 8, so the scale is 4 / 8 and they become -1, -1,
  // 1, 1. Points that share one coordinate give no result, which also keeps the division below
  // finite.
  if (spread < kEpsilon<T>) return std::nullopt;
  return Normalizer<T>{mean, count / spread};
}

template <typename T>
Homography<T> Multiply(const Homography<T>& a, const Homography<T>& b) {
  Homography<T> product{};
  for (int i = 0; i < 9; ++i) {
    for (int k = 0; k < 3; ++k) product[i] += a[i / 3 * 3 + k] * b[3 * k + i % 3];
  }
  return product;
}

}  // namespace

template <typename T>
int CalHomographyNone(PointPairs pairs, Homography<T>& h, CallSite site) {
  if (pairs.count < kModelPoints) {
    return Fail(ZOLVIC_ERR_BAD_ARG, "points number must no less than 4", site);
  }
  const auto src_x = Normalize<T>(pairs.src, pairs.count, &ZolvicKeyPoint::x);
  const auto src_y = Normalize<T>(pairs.src, pairs.count, &ZolvicKeyPoint::y);
  const auto dst_x = Normalize<T>(pairs.dst, pairs.count, &ZolvicKeyPoint::x);
  const auto dst_y = Normalize<T>(pairs.dst, pairs.count, &ZolvicKeyPoint::y);
  if (!src_x || !src_y || !dst_x || !dst_y) return ZOLVIC_ERR_UNKNOWN;

  typename JacobiEigen<T, 9>::Matrix normal{};
  for (int i = 0; i < pairs.count; ++i) {
    const T x = (*src_x)(pairs.src[i].x), y = (*src_y)(pairs.src[i].y);
    const T u = (*dst_x)(pairs.dst[i].x), v = (*dst_y)(pairs.dst[i].y);
    // Each row times the nine unknowns is zero when the pair fits exactly; for_u states h0 x + h1
    // y + h2 = u (h6 x + h7 y + h8).
    const T for_u[] = {x, y, 1, 0, 0, 0, -u * x, -u * y, -u};
    const T for_v[] = {0, 0, 0, x, y, 1, -v * x, -v * y, -v};
    for (int j = 0; j < 9; ++j) {
      // The upper triangle is enough, as JacobiEigen reads nothing below the diagonal.
      for (int k = j; k < 9; ++k) normal[j][k] += for_u[j] * for_u[k] + for_v[j] * for_v[k];
    }
  }

  const Homography<T> from_src = {src_x->scale,
                                  0,
                                  -src_x->mean * src_x->scale,  //
                                  0,
                                  src_y->scale,
                                  -src_y->mean * src_y->scale,  //
                                  0,
                                  0,
                                  1};
  // The inverse of the normalisation of dst: u / scale + mean.
  const Homography<T> to_dst = {1 / dst_x->scale,
                                0,
                                dst_x->mean,  //
                                0,
                                1 / dst_y->scale,
                                dst_y->mean,  //
                                0,
                                0,
                                1};
  // The vectors come in descending order of their values, so back() belongs to the smallest. The
  // rightmost factor, from_src, acts on a point first.
  h = Multiply(Multiply(to_dst, JacobiEigen<T, 9>(normal).vectors().back()), from_src);
  ScaleByLast(h);
  return ZOLVIC_OK;
}

template int CalHomographyNone(PointPairs, Homography<float>&, CallSite);
template int CalHomographyNone(PointPairs, Homography<double>&, CallSite);

}  // namespace zolvic
