// The portable target: every operation on its portable kernel, on the calling thread.
#include "algos/bokeh/core/target.h"

#include "algos/bokeh/core/dyn_spot.h"
#include "algos/bokeh/core/fill_judgement.h"
#include "algos/bokeh/core/match_points.h"
#include "algos/bokeh/none/disk_blur.h"
#include "algos/bokeh/none/dt_filter.h"
#include "algos/bokeh/none/gather_blur.h"
#include "algos/bokeh/none/hash_coord.h"
#include "algos/bokeh/none/lut.h"
#include "algos/bokeh/none/masked_blur.h"
#include "algos/bokeh/none/noise.h"
#include "algos/bokeh/none/scatter_blur.h"
#include "algos/bokeh/none/shared_matting.h"
#include "algos/bokeh/none/splat.h"
#include "algos/bokeh/none/stereo_bm.h"
#include "algos/bokeh/none/wls_filter.h"

namespace zolvic {

// The gather blur's temporaries, so that a blur of an image that fits them allocates nothing.
int BokehTargetNoneInit(ZolvicBokehHandle* handle, const ZolvicBokehInitParam* cfg) {
  if (!handle || !cfg) return FailNull();
  // The matcher's three entries start as null instead of being allocated here. The old pointers
  // are overwritten without being released, so a handle that still holds matcher scratch must not
  // come through here again.
  for (int entry : {kBMPaddedLeft, kBMPaddedRight, kBMCostLine}) handle->scratch[entry] = nullptr;
  if (BokehAllocateGatherScratch(*handle) == ZOLVIC_OK) return ZOLVIC_OK;
  // Whatever code the allocation returned, the failure is passed on as ZOLVIC_ERR_NULL_PTR.
  return PassOn(ZOLVIC_ERR_NULL_PTR, "allocte mat failed");
}

// Counterpart of BokehTargetNoneInit.
int BokehTargetNoneUnit(ZolvicBokehHandle* handle) {
  if (!handle) return FailNull();
  // The walk depends on the order of the scratch constants: it releases kGatherPadded and
  // everything after it, up to kBokehScratchCount. An entry numbered below kGatherPadded is left
  // alone, so a new temporary that should be released here has to be numbered inside that range.
  for (int entry = kGatherPadded; entry < kBokehScratchCount; ++entry) {
    ZolvicDeleteMat(&handle->scratch[entry]);
  }
  return ZOLVIC_OK;
}

// Repacks the caller's parameters into the context that the kernel takes, then runs the kernel
// through RunTargetKernel, which also gets the kernel's name and its failure text.
int BokehTargetNoneSharedMatting(ZolvicBokehHandle* handle, ZolvicMat* image, ZolvicMat* trimap,
                                 const ZolvicSharedMattingParam* param, ZolvicMat* matte,
                                 ZolvicMat* confidence) {
  // Built in the entry itself because __LINE__ and __func__ expand where they are written; inside
  // a shared helper they would name the helper. The null check and the kernel run report the same
  // site.
  const CallSite site(__LINE__, __func__);
  if (!handle || !image || !trimap || !param || !matte || !confidence) return FailNull(site);
  // The values are matched by position, so their order must follow the context's. The context
  // lives in this frame and the lambda captures it by reference, so the lambda must not be kept
  // beyond this call.
  ZolvicSharedMattingCtx ctx{param->width, param->height, param->ki, param->kg, param->kc};
  return RunTargetKernel(handle, "SharedMattingNone", "SharedMattingNone fail", site, [&] {
    return SharedMattingNone(handle, image, trimap, &ctx, matte, confidence);
  });
}

// The kernel is a template argument, so it is bound at compile time. Nothing is tested here: the
// pointers reach the wrapper exactly as the caller gave them, along with the kernel's label, its
// failure text and this call site.
int BokehTargetNoneDiskBlur(ZolvicBokehHandle* handle, ZolvicMat* src, ZolvicMat* mask,
                            ZolvicMat* radius, ZolvicMat* dst, const ZolvicDiskBlurParam* param) {
  return WrappedDiskBlur<DiskBlurNone>(handle, src, mask, radius, dst, param,
                                       {"DiskBlurNone", "DiskBlurNone fail"},
                                       CallSite(__LINE__, __func__));
}

// Both disparity formats enter here, because the kernel named below chooses between the U8 and S16
// matchers itself. The buffer and the bounds dy0 and dy1 are handed on unchanged.
int BokehTargetNoneBM(ZolvicBokehHandle* handle, ZolvicMat* left, ZolvicMat* right,
                      ZolvicMat* disparity, ZolvicMat* cost, const ZolvicStereoBMParam* param,
                      void* buffer, int dy0, int dy1) {
  return WrappedBM<FindStereoCorrespondenceBMNone>(
      handle, left, right, disparity, cost, param, buffer, dy0, dy1,
      {"FindStereoCorrespondenceBMNone", "FindStereoCorrespondenceBMNone fail"},
      CallSite(__LINE__, __func__));
}

// Both images are handed over as mutable, while the parameters are read-only.
int BokehTargetNoneBokehNoise(ZolvicBokehHandle* handle, ZolvicMat* first, ZolvicMat* second,
                              const ZolvicBokehNoiseParam* param) {
  return WrappedBokehNoise<BokehNoiseProcNone>(handle, first, second, param,
                                               {"BokehNoiseProcNone", "BokehNoiseProcNone fail"},
                                               CallSite(__LINE__, __func__));
}

// The table is the output here and a read-only input of BokehTargetNoneScatterBlur, so it has to
// be generated before that blur uses it.
int BokehTargetNoneGenScatterTable(ZolvicBokehHandle* handle, ZolvicScatterTable* table) {
  return WrappedGenScatterTable<GenScatterTableNone>(
      handle, table, {"GenScatterTableNone", "GenScatterTableNone fail"},
      CallSite(__LINE__, __func__));
}

// Takes the table as const, so one generated table can serve several blurs. The destination comes
// last, after the parameters, unlike in the disk blur.
int BokehTargetNoneScatterBlur(ZolvicBokehHandle* handle, const ZolvicScatterTable* table,
                               ZolvicMat* src, ZolvicMat* weight, ZolvicMat* radius,
                               ZolvicMat* kernel_map, const ZolvicScatterBlurParam* param,
                               ZolvicMat* dst) {
  return WrappedScatterBlur<ScatterBlurNone>(handle, table, src, weight, radius, kernel_map, param,
                                             dst, {"ScatterBlurNone", "ScatterBlurNone fail"},
                                             CallSite(__LINE__, __func__));
}

// The filter settings travel by value, so there is no parameter struct that could be null.
int BokehTargetNoneDTFilter(ZolvicBokehHandle* handle, ZolvicMat* src, ZolvicMat* dst,
                            uint32_t iterations, float sigma_s, float sigma_r) {
  return WrappedDTFilter<DtFilterNone>(handle, src, dst, iterations, sigma_s, sigma_r,
                                       {"DTFilterNone", "DTFilterNone fail"},
                                       CallSite(__LINE__, __func__));
}

// The two images are raw byte pointers with their own widths and heights, so they may differ in
// size. No row pitch is passed along with them.
int BokehTargetNoneMatchPoint(ZolvicBokehHandle* handle, const uint8_t* img1, uint32_t width1,
                              uint32_t height1, const uint8_t* img2, uint32_t width2,
                              uint32_t height2, const ZolvicMatchPointParam* param,
                              ZolvicKeyPointArray* points1, ZolvicKeyPointArray* points2) {
  return WrappedMatchPoint<MatchPointsNone>(
      handle, img1, width1, height1, img2, width2, height2, param, points1, points2,
      {"MatchPointNone", "MatchPointsNone fail"}, CallSite(__LINE__, __func__));
}

// The splat parameters are passed as mutable, so callers should not assume that they come back
// unchanged.
int BokehTargetNoneThreadInitSplat(ZolvicBokehHandle* handle, uint32_t base, uint8_t base_field,
                                   ZolvicSplatParam* param, uint32_t* pairs) {
  return WrappedThreadInitSplat<ThreadInitSplatNone>(
      handle, base, base_field, param, pairs, {"ThreadInitSplatNone", "ThreadInitSplatNone fail"},
      CallSite(__LINE__, __func__));
}

// The last argument is unnamed and ignored: null or any other value gives the same result, since
// this target always names the same kernel.
int BokehTargetNoneFillJudgement(ZolvicBokehHandle* handle, const int32_t* points, int32_t* out,
                                 uint32_t height, int width, int radius, int x_min, int x_max,
                                 int count, int32_t* out_count, const uint32_t* /*impl*/) {
  return WrappedFillJudgement<FillJudgementNone>(
      handle, points, out, height, width, radius, x_min, x_max, count, out_count,
      {"FillJudgementNone", "FillJudgementNone fail"}, CallSite(__LINE__, __func__));
}

// As in the fill judgement, the last argument has no effect and may be null.
int BokehTargetNoneLUT(ZolvicBokehHandle* handle, ZolvicMat* src, ZolvicMat* lut, ZolvicMat* dst,
                       const uint32_t* /*impl*/) {
  const CallSite site(__LINE__, __func__);
  if (!handle || !src || !lut || !dst) return FailNull(site);
  return RunTargetKernel(handle, "LUTNone", "LUTNone fail", site,
                         [&] { return LUTNone(handle, src, lut, dst); });
}

int BokehTargetNoneDynSpot(ZolvicBokehHandle* handle, ZolvicDynSpotParam* param) {
  const CallSite site(__LINE__, __func__);
  if (!handle || !param) return FailNull(site);
  // Runs after the null check because it dereferences param, and before the kernel, which is not
  // started when this check fails.
  ZOLVIC_TRY(CheckDynSpotImages(*param, site));
  return RunTargetKernel(handle, "DynSpotNone", "DynSpotNone fail", site,
                         [&] { return DynSpotNone(handle, param); });
}

// Only null pointers are caught here; channels, types and sizes are checked inside the kernel by
// CheckWlsOperands. The kernel does not receive the handle, which serves RunTargetKernel alone,
// yet a null handle is still refused.
int BokehTargetNoneWlsSpatialFilter(ZolvicBokehHandle* handle, ZolvicMat* input, ZolvicMat* guide,
                                    ZolvicMat* output, uint8_t lambda, float sigma) {
  const CallSite site(__LINE__, __func__);
  if (!handle || !input || !guide || !output) return FailNull(site);
  return RunTargetKernel(handle, "WlsSpatialFilterNone", "WlsSpatialFilterNone fail", site,
                         [&] { return WlsSpatialFilterNone(input, guide, output, lambda, sigma); });
}

int BokehTargetNoneHashOrderedCoord(ZolvicBokehHandle* handle, ZolvicMat** src,
                                    uint32_t block_shift, const uint32_t* value_shift,
                                    ZolvicMat* keys, uint32_t* cell_count, ZolvicMat* cells,
                                    const uint32_t* /*impl*/) {
  const CallSite site(__LINE__, __func__);
  // The order matters: src must be known to be non-null before *src is read, and || stops at the
  // first true operand. Only the first image pointer behind src is tested.
  if (!handle || !src || !*src || !value_shift || !keys || !cell_count || !cells) {
    return FailNull(site);
  }
  return RunTargetKernel(handle, "HashOrderedCoordNone", "HashOrderedCoordNone fail", site, [&] {
    return HashOrderedCoordNone(handle, src, block_shift, value_shift, keys, cell_count, cells);
  });
}

// All eleven images must be supplied, since a single null one ends the call before any work. The
// ignored pointer sits between ksize and sigma, so callers must still pass something in that
// place.
int BokehTargetNonePreviewBlurWithMask(ZolvicBokehHandle* handle, ZolvicMat* mask, ZolvicMat* image,
                                       ZolvicMat* background_weight, ZolvicMat* background,
                                       ZolvicMat* blurred_weight, ZolvicMat* blurred_background,
                                       ZolvicMat* full_image, ZolvicMat* composite,
                                       ZolvicMat* composite_up, ZolvicMat* blend_mask,
                                       ZolvicMat* dst, uint32_t ksize, const uint32_t* /*impl*/,
                                       float sigma) {
  const CallSite site(__LINE__, __func__);
  if (!handle || !mask || !image || !background_weight || !background || !blurred_weight ||
      !blurred_background || !full_image || !composite || !composite_up || !blend_mask || !dst) {
    return FailNull(site);
  }
  return RunTargetKernel(
      handle, "PreviewBlurWithMaskNone", "PreviewBlurWithMaskNone fail", site, [&] {
        // The ignored argument is dropped here, which makes sigma follow ksize directly in the
        // kernel's list.
        return PreviewBlurWithMaskNone(handle, mask, image, background_weight, background,
                                       blurred_weight, blurred_background, full_image, composite,
                                       composite_up, blend_mask, dst, ksize, sigma);
      });
}

// The kernel receives the handle because the blur's temporaries, set up by BokehTargetNoneInit,
// belong to it. That call therefore comes first, and BokehTargetNoneUnit only after the last blur.
int BokehTargetNoneGatherBlur(ZolvicBokehHandle* handle, ZolvicMat* src, ZolvicMat* weight,
                              const ZolvicGatherBlurTable* table, ZolvicMat* radius,
                              const ZolvicGatherBlurParam* param, ZolvicMat* dst) {
  const CallSite site(__LINE__, __func__);
  if (!handle || !src || !weight || !table || !radius || !param || !dst) return FailNull(site);
  return RunTargetKernel(handle, "GatherBlurNone", "GatherBlurNone fail", site, [&] {
    return GatherBlurNone(handle, src, weight, table, radius, param, dst);
  });
}

}  // namespace zolvic
