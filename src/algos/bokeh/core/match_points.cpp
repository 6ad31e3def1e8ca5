#include "algos/bokeh/core/match_points.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "basic/calib3d/homography.h"
#include "basic/features2d/features2d.h"
#include "basic/mat/core/operands.h"
#include "basic/opticalflow/opticalflow.h"
#include "basic/utils/log.h"
#include "basic/utils/memory.h"
#include "basic/utils/version.h"

namespace zolvic {
namespace {

constexpr uint16_t kMinPairsToFit = 5;

// The two arrays of one match, kept pairwise; their counts are 16-bit values.
struct Pairs {
  uint16_t count() const { return static_cast<uint16_t>(first->count); }

  // Moves the positions of the pairs whose flag is set to the front; a point's other fields stay
  // in place.
  template <typename Flag>
  void Keep(const Flag* flags, uint16_t count) {
    uint16_t kept = 0;
    for (uint16_t i = 0; i < count; ++i) {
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

template <typename Record>
int FindCorners(const ZolvicMat& image, const Record& record, Pairs& pairs, CallSite site) {
  using Count = decltype(record.point_budget);
  const auto limit = static_cast<Count>(static_cast<int>(1.2 * record.point_budget));
  const auto spacing = static_cast<float>(std::min(image.height(), image.width()) /
                                          std::sqrt(static_cast<double>(limit)));
  if (ZolvicGoodFeatureToTrack(&image, &pairs.first, limit, 3, 3, 0, record.quality,
                               std::ceil(spacing)) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicGoodFeatureToTrack failed", site);
  }
  return ZOLVIC_OK;
}

// What the tracking and the fitting write, one entry for each corner, made before either runs.
struct MatchWork {
  Block<float[]> errors;
  Block<uint8_t[]> found;
  Block<int32_t[]> inliers;
  MatPtr homography;
};

int MakeMatchWork(uint16_t corners, MatchWork& work, CallSite site) {
  work.errors = AllocateArray<float>(corners, site);
  work.found = AllocateArray<uint8_t>(corners, site);
  work.inliers = AllocateArray<int32_t>(corners, site);
  // The memory manager has said why. The flags would be written and read through a null array;
  // the tracking does without its errors, which nothing reads.
  if (!work.found || !work.inliers) return ZOLVIC_ERR_NULL_PTR;
  const int shape[] = {1, 3, 3};
  work.homography.reset(ZolvicCreateMat(3, shape, ZOLVIC_MAT_F64, nullptr, 0));
  if (!work.homography) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat fail...\n", site);
  return ZOLVIC_OK;
}

// The portable matcher tracks through the engine's own choice of back end, the NEON one through
// the NEON back end on `threads` bands.
template <typename Record>
int Track(const ZolvicMat& first, const ZolvicMat& second, const Record& record, int impl,
          int threads, Pairs& pairs, MatchWork& work, CallSite site) {
  const uint16_t corners = pairs.count();
  std::fill_n(work.found.get(), corners, uint8_t{1});
  pairs.second->count = pairs.first->count;
  const ZolvicTermCriteria criteria = {0, 30, 0.01, 1, 0};
  const int status =
      impl == ZOLVIC_IMPL_NEON
          ? ZolvicOpticalFlowImpl(&first, &second, pairs.first, pairs.second, work.found.get(),
                                  work.errors.get(), record.win_size, record.pyramid_levels,
                                  criteria, 0, 0.0001F, impl, &threads)
          : ZolvicOpticalFlow(&first, &second, pairs.first, pairs.second, work.found.get(),
                              work.errors.get(), record.win_size, record.pyramid_levels, criteria,
                              0, 0.0001F);
  if (status != ZOLVIC_OK) return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicOpticalFlow failed", site);
  pairs.Keep(work.found.get(), corners);
  return ZOLVIC_OK;
}

// From an image that shows the central 1 / zoom of another, to that other.
void Unzoom(ZolvicSize size, float zoom, ZolvicKeyPointArray& points, uint16_t count) {
  const auto map = [zoom](float at, float length) {
    const float shown = std::ceil(length / zoom);
    return std::fma(at, shown / length, std::floor((length - shown) * 0.5F));
  };
  for (uint16_t i = 0; i < count; ++i) {
    points.points[i].x = map(points.points[i].x, size.w);
    points.points[i].y = map(points.points[i].y, size.h);
  }
}

template <typename Record>
int DropOutliers(const Record& record, Pairs& pairs, MatchWork& work, CallSite site) {
  const uint16_t tracked = pairs.count();
  if (tracked < kMinPairsToFit) return ZOLVIC_OK;
  if (ZolvicFindHomographyMask(pairs.second, pairs.first, work.homography.get(), work.inliers.get(),
                               2000, record.ransac_threshold, 0.995F, record.x_scale,
                               record.y_scale) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicFindHomographyMask failed", site);
  }
  pairs.Keep(work.inliers.get(), tracked);
  return ZOLVIC_OK;
}

// Reports its steps' failures under the name of `site`.
template <typename Record>
int OptFlowMatch(const ZolvicMat& first, const ZolvicMat& second, Pairs pairs, const Record& record,
                 uint8_t verbose, int impl, int threads, CallSite site) {
  double start = 0;
  ZolvicGetTime(&start);
  ZOLVIC_TRY(FindCorners(first, record, pairs, site));
  MatchWork work;
  ZOLVIC_TRY(MakeMatchWork(pairs.count(), work, site));
  ZOLVIC_TRY(Track(first, second, record, impl, threads, pairs, work, site));
  if (record.zoom > 0 && pairs.count() > 0) {
    Unzoom(first.size(), record.zoom, *pairs.second, pairs.count());
  }
  ZOLVIC_TRY(DropOutliers(record, pairs, work, site));
  if (double end = 0; verbose && ZolvicGetTime(&end) == ZOLVIC_OK) {
    LOG_INFO("BokehOptflowEffect", "%s use %.2fms\n", "OptFlowMatch", end - start);
  }
  return ZOLVIC_OK;
}

}  // namespace

int OptFlowMatchNone(ZolvicMat* img1, ZolvicMat* img2, ZolvicKeyPointArray* kp1,
                     ZolvicKeyPointArray* kp2, OptFlowMatchParam record, uint8_t verbose) {
  return OptFlowMatch(*img1, *img2, {kp1, kp2}, record, verbose, ZOLVIC_IMPL_NONE, 1,
                      CallSite(__LINE__, __func__));
}

// Out of line, as the portable matching's copy is.
[[gnu::noinline]] int OptFlowMatchNeon(int32_t threads, ZolvicMat* img1, ZolvicMat* img2,
                                       ZolvicKeyPointArray* kp1, ZolvicKeyPointArray* kp2,
                                       OptFlowMatchNeonParam record, uint8_t verbose) {
  return OptFlowMatch(*img1, *img2, {kp1, kp2}, record, verbose, ZOLVIC_IMPL_NEON,
                      record.use_threads ? threads : 1, CallSite(__LINE__, __func__));
}

namespace {

ZolvicMatchPointParam ReadParam(const uint8_t* bytes) {
  ZolvicMatchPointParam param;
  std::memcpy(&param, bytes, sizeof(param));
  return param;
}

// The matching's own record of the parameter block, its budget read as `Budget`.
template <typename Budget>
OptFlowMatchRecord<Budget> RecordOf(const ZolvicMatchPointParam& block) {
  return {block.zoom,
          block.ransac_threshold,
          block.x_scale,
          block.y_scale,
          block.quality,
          block.pyramid_levels,
          static_cast<Budget>(block.point_budget),
          block.win_size};
}

// A tight U8 copy of `size` bytes of one image.
MatPtr CopyImage(const uint8_t* pixels, ZolvicSize size, int bytes) {
  const int shape[] = {1, size.h, size.w};
  MatPtr mat(ZolvicCreateMat(3, shape, ZOLVIC_MAT_U8, nullptr, ZOLVIC_LAYOUT_CH_LAST));
  if (mat) ZolvicRawCopy(mat->data, pixels, bytes);
  return mat;
}

// The pairs' positions, in order, into the caller's empty arrays.
void Deliver(const ZolvicKeyPointArray& from, ZolvicKeyPointArray& to) {
  const auto count = static_cast<uint16_t>(from.count);
  for (uint16_t i = 0; i < count; ++i) {
    to.points[i].x = from.points[i].x;
    to.points[i].y = from.points[i].y;
  }
  to.count = count;
}

// What both targets' matching do around their matcher, under the name of `site`. `copy2` is the
// size that the second image's copy is made with.
template <typename Matcher>
int MatchPoints(const uint8_t* img1, ZolvicSize size1, const uint8_t* img2, ZolvicSize size2,
                ZolvicSize copy2, uint32_t capacity, ZolvicKeyPointArray* out1,
                ZolvicKeyPointArray* out2, Matcher&& match, const char* failure, CallSite site) {
  ZOLVIC_TRY(Require(size1 == size2, "the img1 and img2 data size should be the same!", site));
  const MatPtr first = CopyImage(img1, size1, size1.w * size1.h);
  if (!first) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat fail...\n", site);
  const MatPtr second = CopyImage(img2, copy2, size2.w * size2.h);
  if (!second) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat fail...\n", site);
  // A budget of 0 leaves the corners unbounded in number but spaced infinitely apart, so one at
  // most is found. The first array has room for it: a detector that had to grow the array, and
  // could not, would release it under this owner.
  const KeyPointArrayPtr kp1(ZolvicAllocateKeyPointArray(std::max(capacity, 1U)));
  if (!kp1) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicAllocate failed", site);
  const KeyPointArrayPtr kp2(ZolvicAllocateKeyPointArray(capacity));
  if (!kp2) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicAllocate failed", site);
  if (match(first.get(), second.get(), kp1.get(), kp2.get()) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, failure, site);
  }
  if (kp1->count != kp2->count) {
    return Fail(ZOLVIC_ERR_UNKNOWN, "match points should be the same.....", site);
  }
  Deliver(*kp1, *out1);
  Deliver(*kp2, *out2);
  return ZOLVIC_OK;
}

}  // namespace

int MatchPointsNone(ZolvicBokehHandle* handle, const uint8_t* img1, int32_t width1, int32_t height1,
                    const uint8_t* img2, int32_t width2, int32_t height2, const uint8_t* param,
                    ZolvicKeyPointArray* out1, ZolvicKeyPointArray* out2) {
  const CallSite site(__LINE__, __func__);
  if (!handle || !img1 || !img2) return FailNull(site);
  const ZolvicMatchPointParam block = ReadParam(param);
  const OptFlowMatchParam record = RecordOf<int16_t>(block);
  const auto match = [&](ZolvicMat* a, ZolvicMat* b, ZolvicKeyPointArray* kp1,
                         ZolvicKeyPointArray* kp2) {
    return OptFlowMatchNone(a, b, kp1, kp2, record, block.verbose);
  };
  return MatchPoints(img1, {width1, height1}, img2, {width2, height2}, {width2, height2},
                     static_cast<uint32_t>(2 * record.point_budget), out1, out2, match,
                     "OptFlowMatchNone failed", site);
}

// Makes both copies with the first image's size.
int MatchPointsNeon(ZolvicBokehHandle* handle, const uint8_t* img1, int32_t width1, int32_t height1,
                    const uint8_t* img2, int32_t width2, int32_t height2, const uint8_t* param,
                    ZolvicKeyPointArray* out1, ZolvicKeyPointArray* out2) {
  const CallSite site(__LINE__, __func__);
  if (!handle || !img1 || !img2) return FailNull(site);
  const ZolvicMatchPointParam block = ReadParam(param);
  const OptFlowMatchNeonParam record = {RecordOf<uint16_t>(block), block.use_threads};
  const auto match = [&](ZolvicMat* a, ZolvicMat* b, ZolvicKeyPointArray* kp1,
                         ZolvicKeyPointArray* kp2) {
    return OptFlowMatchNeon(handle->thread_num, a, b, kp1, kp2, record, block.verbose);
  };
  return MatchPoints(img1, {width1, height1}, img2, {width2, height2}, {width1, height1},
                     2 * uint32_t{record.point_budget}, out1, out2, match,
                     "OptFlowMatchNeon failed", site);
}

}  // namespace zolvic
