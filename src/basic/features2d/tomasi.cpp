/*
 * Holds what the back ends share: the public entry points, the checks before a kernel, and the
 * frame that turns a back end's steps into points. A call goes from ZolvicGoodFeatureToTrackImpl
 * to one dispatcher, through RunTomasi to its kernel, and on into DetectCorners, which calls back
 * into the steps the kernel supplied. DilateBordered serves as the dilate step of the CPU back
 * ends.
 */
#include "basic/features2d/tomasi.h"

#include "basic/features2d/features2d.h"
#include "basic/mat/core/operands.h"

namespace zolvic {

int DetectCorners(const ZolvicMat* src, ZolvicKeyPointArray*& out, const CornerParam& param,
                  const TomasiSteps& steps, CallSite site) {
  // Comes before the source is looked at, so a null or unsuitable source still leaves the array
  // sized.
  if (!ReserveKeyPoints(out, param.max_corners)) {
    return Fail(ZOLVIC_ERR_NULL_PTR, steps.reserve_failed, site);
  }
  if (!src) return FailNull(site);
  if (src->type() != ZOLVIC_MAT_U8 || src->channels() != 1) {
    return Fail(ZOLVIC_ERR_UNKNOWN, "the src data type should be ZOLVIC_MAT_U8 & single channel!\n",
                site);
  }
  const MatPtr measure = CreateMat(src->size(), 1, ZOLVIC_MAT_F32, src->flag);
  if (!measure) return FailCornerMap(site);
  const MatPtr dilated = CreateMat(src->size(), 1, ZOLVIC_MAT_F32, src->flag);
  if (!dilated) return FailCornerMap(site);

  ZOLVIC_TRY(steps.measure(*measure));
  // Clearing has to come before the dilation so that the two maps agree: a weak value is then 0 in
  // `measure` and no longer raises `dilated` around it.
  steps.keep_strong(PlaneOf<float>(*measure), param.quality);
  ZOLVIC_TRY(steps.dilate(*measure, *dilated));
  return Guarded(
      [&] {
        return SelectCorners(PlaneOf<float>(*measure), PlaneOf<float>(*dilated), param, out, site);
      },
      site);
}

int DilateBordered(const ZolvicMat& measure, const ZolvicMat& dilated, BorderedDilate dilate,
                   CallSite site) {
  // One more pixel on each side, so a 640x480 map needs 642x482, and a window at the edge reads
  // zeros instead of memory outside the map.
  const MatPtr bordered =
      CreateMat({measure.width() + 2, measure.height() + 2}, 1, ZOLVIC_MAT_F32, measure.flag);
  if (!bordered) {
    Fail(ZOLVIC_ERR_BAD_ARG, "ZolvicCreateMat fail...", site);
    return ZOLVIC_ERR_NO_MEM;
  }
  if (ZolvicMakeBorder(&measure, bordered.get(), 1, 1, 1, 1, ZOLVIC_BORDER_CONSTANT, 0, 0, 0, 0) !=
      ZOLVIC_OK) {
    PassOn(ZOLVIC_ERR_BAD_ARG, "ZolvicMakeBorder fail...", site);
    return ZOLVIC_ERR_UNKNOWN;
  }
  dilate(PlaneOf<const float>(*bordered), PlaneOf<float>(dilated));
  return ZOLVIC_OK;
}

int ZolvicGoodFeatureToTrack(const void* src, ZolvicKeyPointArray** out, int max_corners,
                             int block_size, int aperture, int harris, double quality,
                             float min_distance) {
  // Only bit 0 of `harris` survives: 3 arrives as 1, which RunTomasi refuses, and 2 as 0, which
  // passes.
  return ZolvicGoodFeatureToTrackImpl(src, out, max_corners, block_size, aperture, harris & 1,
                                      ZOLVIC_IMPL_DEFAULT, nullptr, quality, min_distance);
}

int ZolvicGoodFeatureToTrackImpl(const void* src, ZolvicKeyPointArray** out, int max_corners,
                                 int block_size, int aperture, int harris, int impl,
                                 const void* lws_param, double quality, float min_distance) {
  ZolvicMat view;
  ZolvicMat* in = nullptr;
  ZOLVIC_TRY(GetOperandMats({{src, view, in}}));
  // Every back end writes through `out`.
  if (!out) return FailNull();
  // The default is the Neon back end, and `lws_param` reaches OpenCL alone.
  switch (impl) {
    case ZOLVIC_IMPL_DEFAULT:
    case ZOLVIC_IMPL_NEON:
      return GoodFeaturesToTrackNeon(in, out, max_corners, block_size, aperture, harris, quality,
                                     min_distance);
    case ZOLVIC_IMPL_NONE:
      return GoodFeaturesToTrackNone(in, out, max_corners, block_size, aperture, harris, quality,
                                     min_distance);
    case ZOLVIC_IMPL_OPENCL:
      return GoodFeaturesToTrackOpencl(in, out, max_corners, block_size, aperture, harris,
                                       /*tune=*/0, lws_param, quality, min_distance);
    default:
      return FailImpl();
  }
}

int RunTomasi(const ZolvicMat& src, const CornerParam& param, const char* name,
              FunctionRef<int()> kernel, CallSite site) {
  ZOLVIC_TRY(CheckImageKind({&src}, site));
  // The order of the tests decides the report: a source without a row that also asks for harris
  // ends as "bad operation", not "get func fail".
  ZOLVIC_TRY(Require((param.harris & 1) == 0, "bad operation", site));
  if (!name) return Fail(ZOLVIC_ERR_UNKNOWN, "get func fail", site);
  // The array would be sized for some four billion points.
  ZOLVIC_TRY(Require(param.max_corners >= 0, "arg/param is bad", site));
  // Whatever code the kernel failed with, the caller is not given it; the row's name goes into the
  // report instead.
  if (kernel() == ZOLVIC_OK) return ZOLVIC_OK;
  return PassOn(ZOLVIC_ERR_UNKNOWN, name, site);
}

}  // namespace zolvic
