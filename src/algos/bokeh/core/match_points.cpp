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

int FindCorners(MatRef image, const ZolvicMatchPointParam& param, Pairs& pairs) {
  const int limit = static_cast<int>(1.2 * static_cast<uint16_t>(param.point_budget));
  const auto spacing =
      static_cast<float>(std::min(image.width(), image.height()) / std::sqrt(limit));
  ZolvicKeyPointArray* corners = nullptr;
  const int status =
      ZolvicGoodFeatureToTrack(&image, &corners, limit, 3, 3, 0, param.quality, std::ceil(spacing));
  pairs.first.reset(corners);
  if (status != ZOLVIC_OK) return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicGoodFeatureToTrack failed");
  pairs.second.reset(ZolvicAllocateKeyPointArray(limit));
  return pairs.first && pairs.second ? ZOLVIC_OK
                                     : Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicAllocate failed");
}

int Track(MatRef first, MatRef second, const ZolvicMatchPointParam& param, int impl, int threads,
          Pairs& pairs) {
  pairs.second->count = pairs.first->count;
  std::vector<uint8_t> found(pairs.first->count, 1);
  std::vector<float> errors(found.size());
  if (ZolvicOpticalFlowImpl(&first, &second, pairs.first.get(), pairs.second.get(), found.data(),
                            errors.data(), param.win_size, param.pyramid_levels,
                            {0, 30, 0.01, 1, 0}, 0, 0.0001F, impl, &threads) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicOpticalFlow failed");
  }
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

int DropOutliers(const ZolvicMatchPointParam& param, Pairs& pairs) {
  double values[9];
  ZolvicMat homography = MatOver(TightPlane(values, 3, 3));
  std::vector<int32_t> inliers(pairs.first->count);
  if (ZolvicFindHomographyMask(pairs.second.get(), pairs.first.get(), &homography, inliers.data(),
                               2000, param.ransac_threshold, 0.995F, param.x_scale,
                               param.y_scale) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicFindHomographyMask failed");
  }
  pairs.Keep(inliers);
  return ZOLVIC_OK;
}

int MatchPairs(MatRef first, MatRef second, const ZolvicMatchPointParam& param, int impl,
               int threads, Pairs& pairs) {
  ZOLVIC_TRY(FindCorners(first, param, pairs));
  if (pairs.first->count > 0) ZOLVIC_TRY(Track(first, second, param, impl, threads, pairs));
  if (param.zoom > 0) Unzoom(first.size(), param.zoom, *pairs.second);
  return pairs.first->count >= kMinPairsToFit ? DropOutliers(param, pairs) : ZOLVIC_OK;
}

int OptFlowMatch(MatRef first, MatRef second, const ZolvicMatchPointParam& param, int impl,
                 int threads, MatchedPoints& first_points, MatchedPoints& second_points) {
  ZOLVIC_TRY(
      Require(first.size() == second.size(), "the img1 and img2 data size should be the same!"));
  ZOLVIC_TRY(Require(param.point_budget >= 1 && static_cast<uint16_t>(param.point_budget) >= 1,
                     "bad param"));
  double start = 0;
  ZolvicGetTime(&start);

  Pairs pairs;
  if (MatchPairs(first, second, param, impl, threads, pairs) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN,
                  impl == ZOLVIC_IMPL_NEON ? "OptFlowMatchNeon failed" : "OptFlowMatchNone failed");
  }
  for (uint32_t i = 0; i < pairs.first->count; ++i) {
    first_points.push_back({pairs.first->points[i].x, pairs.first->points[i].y});
    second_points.push_back({pairs.second->points[i].x, pairs.second->points[i].y});
  }

  if (double end = 0; param.verbose && ZolvicGetTime(&end) == ZOLVIC_OK) {
    LOG_INFO("BokehOptflowEffect", "%s use %.2fms\n", "OptFlowMatch", end - start);
  }
  return ZOLVIC_OK;
}

}  // namespace

int MatchPointsNone(ZolvicBokehHandle& /*handle*/, MatRef first, MatRef second,
                    const ZolvicMatchPointParam& param, MatchedPoints& first_points,
                    MatchedPoints& second_points) {
  return OptFlowMatch(first, second, param, ZOLVIC_IMPL_NONE, 1, first_points, second_points);
}

int MatchPointsNeon(ZolvicBokehHandle& handle, MatRef first, MatRef second,
                    const ZolvicMatchPointParam& param, MatchedPoints& first_points,
                    MatchedPoints& second_points) {
  const int threads = param.use_threads ? handle.thread_num : 1;
  return OptFlowMatch(first, second, param, ZOLVIC_IMPL_NEON, threads, first_points, second_points);
}

}  // namespace zolvic
