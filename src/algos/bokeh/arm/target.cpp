// The NEON target: the operations that have NEON kernels run them on the handle's pool; the others
// borrow the portable target's wrappers.
#include "algos/bokeh/core/target.h"

#include "algos/bokeh/arm/dt_filter.h"
#include "algos/bokeh/arm/noise.h"
#include "algos/bokeh/arm/scatter_blur.h"
#include "algos/bokeh/arm/splat.h"
#include "algos/bokeh/arm/stereo_bm.h"
#include "algos/bokeh/arm/wls_filter.h"
#include "algos/bokeh/core/fill_judgement.h"
#include "algos/bokeh/core/match_points.h"
#include "algos/bokeh/none/disk_blur.h"
#include "algos/bokeh/none/scatter_blur.h"
#include "algos/bokeh/none/shared_matting.h"
#include "basic/utils/cpu.h"

#include <utility>

namespace zolvic {

// A pool of `thread_num` workers with a ring of two tasks each, and its token. No gather-blur
// temporaries: the gather blur that this target borrows makes its own.
int BokehTargetArmInit(ZolvicBokehHandle* handle, const ZolvicBokehInitParam* cfg) {
  // Nothing in the handle is touched until both pointers are known to be set.
  if (!handle || !cfg) return FailNull();
  handle->pool.reset();
  handle->token = nullptr;
  // With thread_num below 1 no pool is made and both fields stay null. WlsSpatialFilterNeon, for
  // one, tests pool and token together before it prepares any task records.
  if (handle->thread_num >= 1) {
    // The ring grows with the workers: thread_num 4 asks for 4 workers and 8 tasks.
    handle->pool.reset(
        ZolvicInitWorkerPool(handle->thread_num, 2 * handle->thread_num, ZOLVIC_AFFINITY_BIG, 0));
    if (!handle->pool) return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicInitWorkerPool fail");
    handle->token = ZolvicInitTaskToken();
    // A pool without its token is dropped again, so a failed init leaves the handle with neither,
    // and kernels that test for both see a consistent pair.
    if (!handle->token) {
      handle->pool.reset();
      return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicInitTaskToken fail");
    }
  }
  // Block matching here works in the buffer that the caller hands to BokehTargetArmBM, so these
  // entries hold null instead of allocations.
  for (int entry : {kBMPaddedLeft, kBMPaddedRight, kBMCostLine}) handle->scratch[entry] = nullptr;
  return ZOLVIC_OK;
}

// Tests thread_num just as init does, so it must still hold the value that init saw, or the pool
// and token are passed over. The pool goes first and the token last, the reverse of their making,
// and the exchange clears the handle's copy before the token is released.
int BokehTargetArmUnit(ZolvicBokehHandle* handle) {
  if (!handle) return FailNull();
  if (handle->thread_num >= 1) {
    handle->pool.reset();
    ZolvicUnitTaskToken(std::exchange(handle->token, nullptr));
  }
  return ZOLVIC_OK;
}

int BokehTargetArmSharedMatting(ZolvicBokehHandle* handle, ZolvicMat* image, ZolvicMat* trimap,
                                const ZolvicSharedMattingParam* param, ZolvicMat* matte,
                                ZolvicMat* confidence) {
  // Taken outside the lambda below, where __func__ would name the lambda's own operator().
  const CallSite site(__LINE__, __func__);
  if (!handle || !image || !trimap || !param || !matte || !confidence) return FailNull(site);
  // Built only after the null checks, as it reads param. It lives on this stack frame and goes to
  // the kernel by address, so nothing may keep that address after the return.
  ZolvicSharedMattingCtx ctx{param->width, param->height, param->ki, param->kg, param->kc};
  return RunTargetKernel(handle, "SharedMattingNeon", "SharedMattingarm(neon) fail", site, [&] {
    return SharedMattingNeon(handle, image, trimap, &ctx, matte, confidence);
  });
}

// The kernel is a template argument of the shared wrapper, and the call site is made here so that
// it carries this function's name and not the template's.
int BokehTargetArmDiskBlur(ZolvicBokehHandle* handle, ZolvicMat* src, ZolvicMat* mask,
                           ZolvicMat* radius, ZolvicMat* dst, const ZolvicDiskBlurParam* param) {
  return WrappedDiskBlur<DiskBlurNeon>(handle, src, mask, radius, dst, param,
                                       {"DiskBlurNeon", "DiskBlurarm(none) fail"},
                                       CallSite(__LINE__, __func__));
}

// The caller sizes the buffer by StereoBMBufferBytes for each thread. A window of 15, 64
// candidates and 480 rows give 497 * 64 * 17 + 4 * (497 + 64 + 31808) + 264 = 670476 bytes, so
// four threads need 2681904.
int BokehTargetArmBM(ZolvicBokehHandle* handle, ZolvicMat* left, ZolvicMat* right,
                     ZolvicMat* disparity, ZolvicMat* cost, const ZolvicStereoBMParam* param,
                     void* buffer, int dy0, int dy1) {
  return WrappedBM<FindStereoCorrespondenceBMWPNeon>(
      handle, left, right, disparity, cost, param, buffer, dy0, dy1,
      {"FindStereoCorrespondenceBMWPNeon", "FindStereoCorrespondenceBMWPNeon fail"},
      CallSite(__LINE__, __func__));
}

int BokehTargetArmBokehNoise(ZolvicBokehHandle* handle, ZolvicMat* first, ZolvicMat* second,
                             const ZolvicBokehNoiseParam* param) {
  return WrappedBokehNoise<BokehNoiseProcNeon>(handle, first, second, param,
                                               {"BokehNoiseProcNeon", "BokehNoiseProcNeon fail"},
                                               CallSite(__LINE__, __func__));
}

// Runs the portable generator. BokehTargetArmScatterBlur takes the table as const, so it has to be
// generated before that call.
int BokehTargetArmGenScatterTable(ZolvicBokehHandle* handle, ZolvicScatterTable* table) {
  return WrappedGenScatterTable<GenScatterTableNone>(
      handle, table, {"GenScatterTableNone", "GenScatterTableNone fail"},
      CallSite(__LINE__, __func__));
}

int BokehTargetArmScatterBlur(ZolvicBokehHandle* handle, const ZolvicScatterTable* table,
                              ZolvicMat* src, ZolvicMat* weight, ZolvicMat* radius,
                              ZolvicMat* kernel_map, const ZolvicScatterBlurParam* param,
                              ZolvicMat* dst) {
  return WrappedScatterBlur<ScatterBlurWPNeon>(
      handle, table, src, weight, radius, kernel_map, param, dst,
      {"ScatterBlurWPNeon", "ScatterBlurWPNeon fail"}, CallSite(__LINE__, __func__));
}

// The kernel is DtFilterWPNeon, but it is reported as DTFilterNeon, which is the name to look for
// in logs.
int BokehTargetArmDTFilter(ZolvicBokehHandle* handle, ZolvicMat* src, ZolvicMat* dst,
                           uint32_t iterations, float sigma_s, float sigma_r) {
  return WrappedDTFilter<DtFilterWPNeon>(handle, src, dst, iterations, sigma_s, sigma_r,
                                         {"DTFilterNeon", "DTFilterNeon fail"},
                                         CallSite(__LINE__, __func__));
}

// The images come as bare pointers with a width and a height, so a caller whose rows are padded
// has no way to say so.
int BokehTargetArmMatchPoint(ZolvicBokehHandle* handle, const uint8_t* img1, uint32_t width1,
                             uint32_t height1, const uint8_t* img2, uint32_t width2,
                             uint32_t height2, const ZolvicMatchPointParam* param,
                             ZolvicKeyPointArray* points1, ZolvicKeyPointArray* points2) {
  return WrappedMatchPoint<MatchPointsNeon>(
      handle, img1, width1, height1, img2, width2, height2, param, points1, points2,
      {"MatchPointsNeon", "MatchPointsNeon fail"}, CallSite(__LINE__, __func__));
}

int BokehTargetArmThreadInitSplat(ZolvicBokehHandle* handle, uint32_t base, uint8_t base_field,
                                  ZolvicSplatParam* param, uint32_t* pairs) {
  return WrappedThreadInitSplat<ThreadInitSplatNeon>(
      handle, base, base_field, param, pairs, {"ThreadInitSplatNeon", "ThreadInitSplatNeon fail"},
      CallSite(__LINE__, __func__));
}

// Its failure carries no text of its own.
int BokehTargetArmFillJudgement(ZolvicBokehHandle* handle, const int32_t* points, int32_t* out,
                                uint32_t height, int width, int radius, int x_min, int x_max,
                                int count, int32_t* out_count, const uint32_t* /*impl*/) {
  // The last argument is unnamed and goes no further: FillJudgementNeon runs whatever it holds.
  return WrappedFillJudgement<FillJudgementNeon>(handle, points, out, height, width, radius, x_min,
                                                 x_max, count, out_count, {"FillJudgementNeon", ""},
                                                 CallSite(__LINE__, __func__));
}

// The kernel solves columns only: it transposes input and guide, solves the rows as columns, turns
// the result back and solves again with the upright guide. Weights are looked up by guide
// difference: sigma 8 and a difference of 20 give index 1000 - 12.5 * 20 = 750, and lambda scales
// the entry. Without a pool, a pass over 100 columns takes 96 in vector lanes and 4 singly.
int BokehTargetArmWlsSpatialFilter(ZolvicBokehHandle* handle, ZolvicMat* input, ZolvicMat* guide,
                                   ZolvicMat* output, uint8_t lambda, float sigma) {
  return WrappedWlsSpatialFilter<WlsSpatialFilterNeon>(
      handle, input, guide, output, lambda, sigma,
      {"WlsSpatialFilterNeon", "WlsSpatialFilterNeon fail"}, CallSite(__LINE__, __func__));
}

}  // namespace zolvic
