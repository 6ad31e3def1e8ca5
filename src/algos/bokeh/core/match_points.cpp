#include "algos/bokeh/core/match_points.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "basic/calib3d/homography.h"
#include "basic/features2d/features2d.h"
#include "basic/mat/core/operands.h"
#include "basic/opticalflow/opticalflow.h"
#include "basic/utils/log.h"
#include "basic/utils/version.h"

namespace zolvic {
namespace {

constexpr uint32_t kMinPairsToFit = 5;

// The two arrays of one match, kept pairwise.
struct Pairs {
  // Moves the positions of the flagged pairs to the front; a point's other fields stay in place.
  template <typename Flag>
  void Keep(const std::vector<Flag>& flags) {
    uint32_t kept = 0;
    for (size_t i = 0; i < flags.size(); ++i) {
      if (flags[i] == 0) continue;
      for (ZolvicKeyPointArray* points : {first, second}) {
        points->points[kept].x = points->points[i].x;
        points->points[kept].y = points->points[i].y;
      }
      ++kept;
    }
    first->count = second->count = kept;
  }

  ZolvicKeyPointArray* first;
  ZolvicKeyPointArray* second;
};

int FindCorners(const ZolvicMat& image, const ZolvicMatchPointParam& param, Pairs& pairs,
                CallSite site) {
  const auto limit = static_cast<uint16_t>(static_cast<int>(1.2 * param.point_budget));
  const auto spacing = static_cast<float>(std::min(image.height(), image.width()) /
                                          std::sqrt(static_cast<double>(limit)));
  if (ZolvicGoodFeatureToTrack(&image, &pairs.first, limit, 3, 3, 0, param.quality,
                               std::ceil(spacing)) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicGoodFeatureToTrack failed", site);
  }
  return ZOLVIC_OK;
}

// What the tracking and the fitting write, made before either runs.
struct MatchWork {
  std::vector<float> errors;
  std::vector<uint8_t> found;
  std::vector<int32_t> inliers;
  MatPtr homography;
};

int MakeMatchWork(uint32_t corners, MatchWork& work, CallSite site) {
  work.errors.resize(corners);
  work.found.resize(corners);
  work.inliers.resize(corners);
  const int shape[] = {1, 3, 3};
  work.homography.reset(ZolvicCreateMat(3, shape, ZOLVIC_MAT_F64, nullptr, 0));
  if (!work.homography) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat fail...\n", site);
  return ZOLVIC_OK;
}

// The portable matcher tracks through the engine's own choice of back end, the NEON one through
// the NEON back end on `threads` bands.
int Track(const ZolvicMat& first, const ZolvicMat& second, const ZolvicMatchPointParam& param,
          int impl, int threads, Pairs& pairs, MatchWork& work, CallSite site) {
  std::vector<uint8_t>& found = work.found;
  std::vector<float>& errors = work.errors;
  std::fill(found.begin(), found.end(), uint8_t{1});
  pairs.second->count = pairs.first->count;
  const ZolvicTermCriteria criteria = {0, 30, 0.01, 1, 0};
  const int status =
      impl == ZOLVIC_IMPL_NEON
          ? ZolvicOpticalFlowImpl(&first, &second, pairs.first, pairs.second, found.data(),
                                  errors.data(), param.win_size, param.pyramid_levels, criteria, 0,
                                  0.0001F, impl, &threads)
          : ZolvicOpticalFlow(&first, &second, pairs.first, pairs.second, found.data(),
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

int DropOutliers(const ZolvicMatchPointParam& param, Pairs& pairs, MatchWork& work, CallSite site) {
  if (pairs.first->count < kMinPairsToFit) return ZOLVIC_OK;
  std::vector<int32_t>& inliers = work.inliers;
  inliers.resize(pairs.first->count);
  if (ZolvicFindHomographyMask(pairs.second, pairs.first, work.homography.get(), inliers.data(),
                               2000, param.ransac_threshold, 0.995F, param.x_scale,
                               param.y_scale) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicFindHomographyMask failed", site);
  }
  pairs.Keep(inliers);
  return ZOLVIC_OK;
}

// Reports its steps' failures under the name of `site`.
int OptFlowMatch(const ZolvicMat& first, const ZolvicMat& second, Pairs pairs,
                 const ZolvicMatchPointParam& record, uint8_t verbose, int impl, int threads,
                 CallSite site) {
  double start = 0;
  ZolvicGetTime(&start);
  ZOLVIC_TRY(FindCorners(first, record, pairs, site));
  MatchWork work;
  ZOLVIC_TRY(MakeMatchWork(pairs.first->count, work, site));
  ZOLVIC_TRY(Track(first, second, record, impl, threads, pairs, work, site));
  if (record.zoom > 0 && pairs.first->count > 0) Unzoom(first.size(), record.zoom, *pairs.second);
  ZOLVIC_TRY(DropOutliers(record, pairs, work, site));
  if (double end = 0; verbose && ZolvicGetTime(&end) == ZOLVIC_OK) {
    LOG_INFO("BokehOptflowEffect", "%s use %.2fms\n", "OptFlowMatch", end - start);
  }
  return ZOLVIC_OK;
}

// A tight U8 copy of one image.
MatPtr CopyImage(const uint8_t* pixels, int width, int height) {
  const int shape[] = {1, height, width};
  MatPtr mat(ZolvicCreateMat(3, shape, ZOLVIC_MAT_U8, nullptr, ZOLVIC_LAYOUT_CH_LAST));
  if (mat) ZolvicRawCopy(mat->data, pixels, width * height);
  return mat;
}

using Matcher = int (*)(ZolvicMat* img1, ZolvicMat* img2, ZolvicKeyPointArray* kp1,
                        ZolvicKeyPointArray* kp2, const ZolvicMatchPointParam& record,
                        uint8_t verbose, int threads);

// `size` is the size of both copies.
int MatchPoints(const uint8_t* img1, ZolvicSize size1, const uint8_t* img2, ZolvicSize size2,
                ZolvicSize size, uint32_t budget, const ZolvicMatchPointParam& param,
                ZolvicKeyPointArray* out1, ZolvicKeyPointArray* out2, Matcher match, int threads,
                const char* failure, CallSite site) {
  ZOLVIC_TRY(Require(size1 == size2, "the img1 and img2 data size should be the same!", site));
  const MatPtr first = CopyImage(img1, size.w, size.h);
  const MatPtr second = CopyImage(img2, size.w, size.h);
  if (!first || !second) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat fail...\n", site);
  const KeyPointArrayPtr kp1(ZolvicAllocateKeyPointArray(2 * budget));
  const KeyPointArrayPtr kp2(ZolvicAllocateKeyPointArray(2 * budget));
  if (!kp1 || !kp2) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicAllocate failed", site);
  if (match(first.get(), second.get(), kp1.get(), kp2.get(), param, param.verbose, threads) !=
      ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, failure, site);
  }
  if (kp1->count != kp2->count) {
    return Fail(ZOLVIC_ERR_UNKNOWN, "match points should be the same.....", site);
  }
  for (auto [from, to] : {std::pair(kp1.get(), out1), {kp2.get(), out2}}) {
    // The caller's arrays hold twice the budget; more corners than that are never sought.
    if (to->capacity - to->count < from->count) return FailNoMem(site);
    for (uint32_t i = 0; i < from->count; ++i) {
      to->points[to->count].x = from->points[i].x;
      to->points[to->count++].y = from->points[i].y;
    }
  }
  return ZOLVIC_OK;
}

}  // namespace

int OptFlowMatchNone(ZolvicMat* img1, ZolvicMat* img2, ZolvicKeyPointArray* kp1,
                     ZolvicKeyPointArray* kp2, const ZolvicMatchPointParam& record,
                     uint8_t verbose) {
  return OptFlowMatch(*img1, *img2, {kp1, kp2}, record, verbose, ZOLVIC_IMPL_NONE, 1,
                      CallSite(__LINE__, __func__));
}

// Out of line, as the portable matching's copy is.
[[gnu::noinline]] int OptFlowMatchNeon(int threads, ZolvicMat* img1, ZolvicMat* img2,
                                       ZolvicKeyPointArray* kp1, ZolvicKeyPointArray* kp2,
                                       const ZolvicMatchPointParam& record, uint8_t verbose) {
  return OptFlowMatch(*img1, *img2, {kp1, kp2}, record, verbose, ZOLVIC_IMPL_NEON, threads,
                      CallSite(__LINE__, __func__));
}

namespace {

// What both targets' matching do around their matcher: the checks, then the sizes, the point
// budget (read as 16 bits by the NEON target) and the threads.
int MatchPointsWith(ZolvicBokehHandle* handle, const uint8_t* img1, uint32_t width1,
                    uint32_t height1, const uint8_t* img2, uint32_t width2, uint32_t height2,
                    const ZolvicMatchPointParam* param, ZolvicKeyPointArray* out1,
                    ZolvicKeyPointArray* out2, const Matcher& match, bool neon, const char* failure,
                    CallSite site) {
  if (!handle || !img1 || !img2) return FailNull(site);
  const ZolvicSize size1 = {static_cast<int>(width1), static_cast<int>(height1)};
  const ZolvicSize size2 = {static_cast<int>(width2), static_cast<int>(height2)};
  const uint32_t budget = neon ? static_cast<uint16_t>(param->point_budget)
                               : static_cast<uint32_t>(param->point_budget);
  const int threads = neon && param->use_threads ? handle->thread_num : 1;
  return MatchPoints(img1, size1, img2, size2, size1, budget, *param, out1, out2, match, threads,
                     failure, site);
}

}  // namespace

int MatchPointsNone(ZolvicBokehHandle* handle, const uint8_t* img1, uint32_t width1,
                    uint32_t height1, const uint8_t* img2, uint32_t width2, uint32_t height2,
                    const ZolvicMatchPointParam* param, ZolvicKeyPointArray* out1,
                    ZolvicKeyPointArray* out2) {
  const Matcher match = [](ZolvicMat* a, ZolvicMat* b, ZolvicKeyPointArray* kp1,
                           ZolvicKeyPointArray* kp2, const ZolvicMatchPointParam& record,
                           uint8_t verbose, int /*threads*/) {
    return OptFlowMatchNone(a, b, kp1, kp2, record, verbose);
  };
  return MatchPointsWith(handle, img1, width1, height1, img2, width2, height2, param, out1, out2,
                         match, false, "OptFlowMatchNone failed", CallSite(__LINE__, __func__));
}

// Reads the budget as 16 bits, and sizes both copies by the first image.
int MatchPointsNeon(ZolvicBokehHandle* handle, const uint8_t* img1, uint32_t width1,
                    uint32_t height1, const uint8_t* img2, uint32_t width2, uint32_t height2,
                    const ZolvicMatchPointParam* param, ZolvicKeyPointArray* out1,
                    ZolvicKeyPointArray* out2) {
  const Matcher match = [](ZolvicMat* a, ZolvicMat* b, ZolvicKeyPointArray* kp1,
                           ZolvicKeyPointArray* kp2, const ZolvicMatchPointParam& record,
                           uint8_t verbose, int threads) {
    return OptFlowMatchNeon(threads, a, b, kp1, kp2, record, verbose);
  };
  return MatchPointsWith(handle, img1, width1, height1, img2, width2, height2, param, out1, out2,
                         match, true, "OptFlowMatchNeon failed", CallSite(__LINE__, __func__));
}

}  // namespace zolvic
