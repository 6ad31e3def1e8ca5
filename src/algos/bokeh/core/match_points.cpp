#include "algos/bokeh/core/match_points.h"

#include <cmath>

#include "basic/calib3d/homography.h"
#include "basic/features2d/features2d.h"
#include "basic/mat/core/operands.h"
#include "basic/opticalflow/opticalflow.h"
#include "basic/utils/log.h"
#include "basic/utils/version.h"

namespace zolvic {
namespace {

constexpr uint32_t kMinPairsToFit = 5;

struct Pairs {
  template <typename Flag>
  void Keep(const std::vector<Flag>& flags) {
    uint32_t kept = 0;
    for (size_t i = 0; i < flags.size(); ++i) {
      first->points[kept] = first->points[i];
      second->points[kept] = second->points[i];
      kept += flags[i] != 0;
    }
    first->count = second->count = kept;
  }

  KeyPointArrayPtr first;
  KeyPointArrayPtr second;
};

int FindCorners(MatRef image, const ZolvicMatchPointParam& param, Pairs& pairs, CallSite site) {
  const int limit = static_cast<int>(1.2 * static_cast<uint16_t>(param.point_budget));
  const auto spacing =
      static_cast<float>(std::min(image.width(), image.height()) / std::sqrt(limit));
  ZolvicKeyPointArray* corners = nullptr;
  const int status =
      ZolvicGoodFeatureToTrack(&image, &corners, limit, 3, 3, 0, param.quality, std::ceil(spacing));
  pairs.first.reset(corners);
  if (status != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicGoodFeatureToTrack failed", site);
  }
  pairs.second.reset(ZolvicAllocateKeyPointArray(limit));
  return pairs.first && pairs.second ? ZOLVIC_OK
                                     : Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicAllocate failed", site);
}

// The portable matcher tracks through the engine's own choice of back end, the NEON one through
// the NEON back end on `threads` bands.
int Track(MatRef first, MatRef second, const ZolvicMatchPointParam& param, int impl, int threads,
          Pairs& pairs, CallSite site) {
  pairs.second->count = pairs.first->count;
  std::vector<uint8_t> found(pairs.first->count, 1);
  std::vector<float> errors(found.size());
  const ZolvicTermCriteria criteria = {0, 30, 0.01, 1, 0};
  const int status =
      impl == ZOLVIC_IMPL_NEON
          ? ZolvicOpticalFlowImpl(&first, &second, pairs.first.get(), pairs.second.get(),
                                  found.data(), errors.data(), param.win_size, param.pyramid_levels,
                                  criteria, 0, 0.0001F, impl, &threads)
          : ZolvicOpticalFlow(&first, &second, pairs.first.get(), pairs.second.get(), found.data(),
                              errors.data(), param.win_size, param.pyramid_levels, criteria, 0,
                              0.0001F);
  if (status != ZOLVIC_OK) return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicOpticalFlow failed", site);
  pairs.Keep(found);
  return ZOLVIC_OK;
}

// From an image that shows the central 1 / zoom of another, to that other.
void Unzoom(ZolvicSize size, float zoom, ZolvicKeyPointArray& points) {
  const auto map = [zoom](float at, float length) {
    const float shown = std::ceil(length / zoom);
    return std::fma(at, shown / length, std::floor((length - shown) * 0.5F));
  };
  for (uint32_t i = 0; i < points.count; ++i) {
    points.points[i].x = map(points.points[i].x, size.w);
    points.points[i].y = map(points.points[i].y, size.h);
  }
}

int DropOutliers(const ZolvicMatchPointParam& param, Pairs& pairs, CallSite site) {
  double values[9];
  ZolvicMat homography = MatOver(TightPlane(values, 3, 3));
  std::vector<int32_t> inliers(pairs.first->count);
  if (ZolvicFindHomographyMask(pairs.second.get(), pairs.first.get(), &homography, inliers.data(),
                               2000, param.ransac_threshold, 0.995F, param.x_scale,
                               param.y_scale) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicFindHomographyMask failed", site);
  }
  pairs.Keep(inliers);
  return ZOLVIC_OK;
}

int MatchPairs(MatRef first, MatRef second, const ZolvicMatchPointParam& param, int impl,
               int threads, Pairs& pairs, CallSite site) {
  ZOLVIC_TRY(FindCorners(first, param, pairs, site));
  if (pairs.first->count > 0) ZOLVIC_TRY(Track(first, second, param, impl, threads, pairs, site));
  if (param.zoom > 0) Unzoom(first.size(), param.zoom, *pairs.second);
  return pairs.first->count >= kMinPairsToFit ? DropOutliers(param, pairs, site) : ZOLVIC_OK;
}

// Reports its steps' failures under the name of `site`.
int OptFlowMatch(MatRef first, MatRef second, const ZolvicMatchPointParam& param, int impl,
                 int threads, MatchedPoints& first_points, MatchedPoints& second_points,
                 CallSite site) {
  double start = 0;
  ZolvicGetTime(&start);
  Pairs pairs;
  ZOLVIC_TRY(MatchPairs(first, second, param, impl, threads, pairs, site));
  for (uint32_t i = 0; i < pairs.first->count; ++i) {
    first_points.push_back({pairs.first->points[i].x, pairs.first->points[i].y});
    second_points.push_back({pairs.second->points[i].x, pairs.second->points[i].y});
  }
  if (double end = 0; param.verbose && ZolvicGetTime(&end) == ZOLVIC_OK) {
    LOG_INFO("BokehOptflowEffect", "%s use %.2fms\n", "OptFlowMatch", end - start);
  }
  return ZOLVIC_OK;
}

int CheckMatchPoints(MatRef first, MatRef second, const ZolvicMatchPointParam& param,
                     CallSite site) {
  ZOLVIC_TRY(Require(first.size() == second.size(),
                     "the img1 and img2 data size should be the same!", site));
  return Require(param.point_budget >= 1 && static_cast<uint16_t>(param.point_budget) >= 1,
                 "bad param", site);
}

}  // namespace

int OptFlowMatchNone(MatRef first, MatRef second, const ZolvicMatchPointParam& param,
                     MatchedPoints& first_points, MatchedPoints& second_points) {
  return OptFlowMatch(first, second, param, ZOLVIC_IMPL_NONE, 1, first_points, second_points,
                      CallSite(__LINE__, __func__));
}

int OptFlowMatchNeon(int threads, MatRef first, MatRef second, const ZolvicMatchPointParam& param,
                     MatchedPoints& first_points, MatchedPoints& second_points) {
  return OptFlowMatch(first, second, param, ZOLVIC_IMPL_NEON, threads, first_points, second_points,
                      CallSite(__LINE__, __func__));
}

int MatchPointsNone(ZolvicBokehHandle& /*handle*/, MatRef first, MatRef second,
                    const ZolvicMatchPointParam& param, MatchedPoints& first_points,
                    MatchedPoints& second_points) {
  ZOLVIC_TRY(CheckMatchPoints(first, second, param, CallSite(__LINE__, __func__)));
  if (OptFlowMatchNone(first, second, param, first_points, second_points) == ZOLVIC_OK) {
    return ZOLVIC_OK;
  }
  return PassOn(ZOLVIC_ERR_UNKNOWN, "OptFlowMatchNone failed");
}

int MatchPointsNeon(ZolvicBokehHandle& handle, MatRef first, MatRef second,
                    const ZolvicMatchPointParam& param, MatchedPoints& first_points,
                    MatchedPoints& second_points) {
  ZOLVIC_TRY(CheckMatchPoints(first, second, param, CallSite(__LINE__, __func__)));
  const int threads = param.use_threads ? handle.thread_num : 1;
  if (OptFlowMatchNeon(threads, first, second, param, first_points, second_points) == ZOLVIC_OK) {
    return ZOLVIC_OK;
  }
  return PassOn(ZOLVIC_ERR_UNKNOWN, "OptFlowMatchNeon failed");
}

}  // namespace zolvic
