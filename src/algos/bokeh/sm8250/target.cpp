// The SM8250 target. The caller's `impl` chooses for each call: 1 portable, 2 NEON where there is
// such a kernel, and anything else the DSP or the GPU. A kernel's status is passed on as it is.
#include "algos/bokeh/core/target.h"

#include <utility>

#include "algos/bokeh/arm/stereo_bm.h"
#include "algos/bokeh/core/dyn_spot.h"
#include "algos/bokeh/core/fill_judgement.h"
#include "algos/bokeh/none/gather_blur.h"
#include "algos/bokeh/none/hash_coord.h"
#include "algos/bokeh/none/lut.h"
#include "algos/bokeh/none/masked_blur.h"
#include "algos/bokeh/none/shared_matting.h"
#include "algos/bokeh/none/stereo_bm.h"
#include "algos/bokeh/opencl/shared_matting.h"
#include "algos/bokeh/sm8250/cdsp.h"
#include "basic/mat/core/operands.h"
#include "basic/utils/cpu.h"

namespace zolvic {
namespace {

// Where the selector may be absent, its absence means the accelerated back end.
uint32_t ImplOf(const uint32_t* impl) { return impl ? *impl : uint32_t{ZOLVIC_IMPL_CDSP}; }

// For the operations without a NEON kernel here: a request for NEON then runs the portable one
// instead of going to the DSP or GPU.
bool OnCpu(uint32_t impl) { return impl == ZOLVIC_IMPL_NONE || impl == ZOLVIC_IMPL_NEON; }

// The row is the process's, and not const only for this word. A second handle's word replaces the
// first's (which is freed), and whichever handle goes first frees the one that is left.
void SwapRowWord(const ZolvicBokehHandle& handle, void* word) {
  void** priv = &const_cast<ZolvicBokehTarget*>(handle.target_row)->priv;
  // The exchange is atomic, so each old word is handed to exactly one caller and freed once, even
  // when two handles start or stop together.
  ZolvicFree(__atomic_exchange_n(priv, word, __ATOMIC_ACQ_REL));
}

// Undoes StartTarget, both for Unit and for a start that failed part of the way, so it has to cope
// with a handle whose later members were never made.
void ReleaseTarget(ZolvicBokehHandle& handle) {
  CloseBokehCdsp(handle);
  SwapRowWord(handle, nullptr);
  // The same condition as in StartTarget, so thread_num must not change while the handle is in
  // use, or a pool and token would be left behind.
  if (handle.thread_num >= 2) {
    handle.pool.reset();
    ZolvicUnitTaskToken(std::exchange(handle.token, nullptr));
  }
  BokehDeleteScratch(handle);
}

// Takes its resources in the order word, session, pool, token, scratch. After the word has been
// stored in the row, a failure just returns, and Init releases what was made.
int StartTarget(ZolvicBokehHandle& handle, CallSite site) {
  auto* word = static_cast<uint32_t*>(ZolvicAllocateHeap(sizeof(uint32_t)));
  if (!word) {
    Fail(ZOLVIC_ERR_NO_MEM, "ZolvicAllocateHeap fail", site);
    // The failure is reported as a lack of memory, but the status returned is the general one.
    return ZOLVIC_ERR_UNKNOWN;
  }
  if (OpenBokehCdsp(handle, site) != ZOLVIC_OK) {
    // The word is still local at this point and ReleaseTarget cannot see it, so it is freed by
    // hand.
    ZolvicFree(word);
    return ZOLVIC_ERR_UNKNOWN;
  }
  *word = 2;
  // From here on the row owns the word, and a later failure must not free it here as well.
  SwapRowWord(handle, word);
  handle.pool.reset();
  handle.token = nullptr;
  // With 0 or 1 threads the pool and token stay empty, and the start still succeeds.
  if (handle.thread_num >= 2) {
    handle.pool.reset(
        ZolvicInitWorkerPool(handle.thread_num, 2 * handle.thread_num, ZOLVIC_AFFINITY_BIG, 0));
    if (!handle.pool) return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicInitWorkerPool fail", site);
    handle.token = ZolvicInitTaskToken();
    if (!handle.token) return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicInitTaskToken fail", site);
  }
  // The scratch comes last. Its failure is the one that makes the start return -4; the earlier
  // ones return the general error.
  if (AllocateCdspScratch(handle) == ZOLVIC_OK) return ZOLVIC_OK;
  return PassOn(ZOLVIC_ERR_NULL_PTR, "allocte mat failed", site);
}

}  // namespace

// What it made before a failure it releases again: the library drops a handle whose start
// failed without calling Unit.
int BokehTargetQcomSM8250Init(ZolvicBokehHandle* handle, const ZolvicBokehInitParam* cfg) {
  if (!handle || !cfg) return FailNull();
  // The site is taken here, so failures inside the start carry Init's name.
  const int status = StartTarget(*handle, CallSite(__LINE__, __func__));
  // The status is kept apart from the release, so the caller sees why the start failed.
  if (status != ZOLVIC_OK) ReleaseTarget(*handle);
  return status;
}

int BokehTargetQcomSM8250Unit(ZolvicBokehHandle* handle) {
  if (!handle) return FailNull();
  ReleaseTarget(*handle);
  return ZOLVIC_OK;
}

int BokehTargetQcomSM8250SharedMatting(ZolvicBokehHandle* handle, ZolvicMat* image,
                                       ZolvicMat* trimap, const ZolvicSharedMattingParam* param,
                                       ZolvicMat* matte, ZolvicMat* confidence) {
  const CallSite site(__LINE__, __func__);
  // Tested before the selector is read, since `param` is dereferenced on the next line.
  if (!handle || !image || !trimap || !param || !matte || !confidence) return FailNull(site);
  const uint32_t impl = static_cast<uint32_t>(param->impl);
  // The first four values and the fifth of the caller's record, empty lists and the table of
  // ten pairs, for whichever back end runs.
  ZolvicSharedMattingCtx ctx{param->width, param->height, param->ki, param->kg, param->kc};
  // The name given is the GPU kernel's, even when a CPU driver is chosen inside.
  return RunChosenKernel(handle, "SharedMattingOpencl", site, [&] {
    if (impl == ZOLVIC_IMPL_NONE || impl == ZOLVIC_IMPL_NEON) {
      // Both CPU drivers take the same arguments, so only the function differs. The GPU call below
      // adds 0 and null, which leave its local sizes untuned.
      const auto driver = impl == ZOLVIC_IMPL_NONE ? SharedMattingNone : SharedMattingNeon;
      return driver(handle, image, trimap, &ctx, matte, confidence);
    }
    return SharedMattingOpencl(handle, image, trimap, &ctx, matte, confidence, 0, nullptr);
  });
}

int BokehTargetQcomSM8250BM(ZolvicBokehHandle* handle, ZolvicMat* left, ZolvicMat* right,
                            ZolvicMat* disparity, ZolvicMat* cost, const ZolvicStereoBMParam* param,
                            void* buffer, int dy0, int dy1) {
  const CallSite site(__LINE__, __func__);
  // `cost` is not tested and may be null. `buffer` is required whichever back end is chosen,
  // although the DSP makes no use of it.
  if (!handle || !left || !right || !disparity || !param || !buffer) return FailNull(site);
  return RunChosenKernel(handle, "FindStereoCorrespondenceBMCdsp", site, [&] {
    if (param->impl == ZOLVIC_IMPL_NONE || param->impl == ZOLVIC_IMPL_NEON) {
      const auto kernel = param->impl == ZOLVIC_IMPL_NONE ? FindStereoCorrespondenceBMNone
                                                          : FindStereoCorrespondenceBMWPNeon;
      return kernel(handle, left, right, disparity, cost, param, buffer, dy0, dy1);
    }
    // Chooses once more by the type of the disparity map, between the U8 and the S16 kernel.
    return FindStereoCorrespondenceBMCdsp(handle, left, right, disparity, cost, param, buffer, dy0,
                                          dy1);
  });
}

int BokehTargetQcomSM8250FillJudgement(ZolvicBokehHandle* handle, const int32_t* points,
                                       int32_t* out, uint32_t height, int width, int radius,
                                       int x_min, int x_max, int count, int32_t* out_count,
                                       const uint32_t* impl) {
  const CallSite site(__LINE__, __func__);
  // `impl` is left out of the test because ImplOf gives a null selector a meaning: the accelerated
  // back end.
  if (!handle || !points || !out || !out_count) return FailNull(site);
  return RunChosenKernel(handle, "FillJudgementOpencl", site, [&] {
    switch (ImplOf(impl)) {
      case ZOLVIC_IMPL_NONE:
        return FillJudgementNone(handle, points, out, height, width, radius, x_min, x_max, count,
                                 out_count);
      case ZOLVIC_IMPL_NEON:
        return FillJudgementNeon(handle, points, out, height, width, radius, x_min, x_max, count,
                                 out_count);
      // Any selector other than the two CPU ones lands here, as does a null one.
      default:
        // The GPU kernel is given these values as unsigned, while the CPU kernels receive them as
        // they came.
        return FillJudgementOpencl(handle, points, out, height, static_cast<uint32_t>(width),
                                   static_cast<uint32_t>(radius), static_cast<uint32_t>(x_min),
                                   static_cast<uint32_t>(x_max), static_cast<uint32_t>(count),
                                   out_count);
    }
  });
}

int BokehTargetQcomSM8250LUT(ZolvicBokehHandle* handle, ZolvicMat* src, ZolvicMat* lut,
                             ZolvicMat* dst, const uint32_t* impl) {
  const CallSite site(__LINE__, __func__);
  if (!handle || !src || !lut || !dst) return FailNull(site);
  return RunChosenKernel(handle, "LUTCdsp", site, [&] {
    // Only the DSP kernel asks for pitches that are multiples of 128, so an image refused there
    // may still be usable with a CPU selector.
    return OnCpu(ImplOf(impl)) ? LUTNone(handle, src, lut, dst) : LUTCdsp(handle, src, lut, dst);
  });
}

int BokehTargetQcomSM8250DynSpot(ZolvicBokehHandle* handle, ZolvicDynSpotParam* param) {
  const CallSite site(__LINE__, __func__);
  if (!handle || !param) return FailNull(site);
  // The images are checked once for both back ends, before either is chosen, and a failure returns
  // without running a kernel.
  ZOLVIC_TRY(CheckDynSpotImages(*param, site));
  return RunChosenKernel(handle, "DynSpotOpencl", site, [&] {
    return OnCpu(param->impl) ? DynSpotNone(handle, param) : DynSpotOpencl(handle, param);
  });
}

int BokehTargetQcomSM8250HashOrderedCoord(ZolvicBokehHandle* handle, ZolvicMat** src,
                                          uint32_t block_shift, const uint32_t* value_shift,
                                          ZolvicMat* keys, uint32_t* cell_count, ZolvicMat* cells,
                                          const uint32_t* impl) {
  const CallSite site(__LINE__, __func__);
  if (!handle || !src || !*src || !value_shift || !keys || !cell_count || !cells) {
    return FailNull(site);
  }
  return RunChosenKernel(handle, "HashOrderedCoordCdsp", site, [&] {
    // The DSP is used for block shifts of 4 and 5 only. A shift of 6 runs the portable kernel even
    // when the DSP was asked for, and the caller is not told.
    if (OnCpu(ImplOf(impl)) || (block_shift != 4 && block_shift != 5)) {
      // This kernel adds to *cell_count where the DSP sets it: with 5 in it and 100 cells found,
      // the results are 105 and 100. Callers should zero it first, since the block shift can also
      // bring them here.
      return HashOrderedCoordNone(handle, src, block_shift, value_shift, keys, cell_count, cells);
    }
    return HashOrderedCoordCdsp(handle, src, block_shift, value_shift, keys, cell_count, cells);
  });
}

int BokehTargetQcomSM8250PreviewBlurWithMask(ZolvicBokehHandle* handle, ZolvicMat* mask,
                                             ZolvicMat* image, ZolvicMat* background_weight,
                                             ZolvicMat* background, ZolvicMat* blurred_weight,
                                             ZolvicMat* blurred_background, ZolvicMat* full_image,
                                             ZolvicMat* composite, ZolvicMat* composite_up,
                                             ZolvicMat* blend_mask, ZolvicMat* dst, uint32_t ksize,
                                             const uint32_t* impl, float sigma) {
  const CallSite site(__LINE__, __func__);
  // All twelve pointers are needed by either back end. `impl` alone may be null.
  if (AnyNull(handle, mask, image, background_weight, background, blurred_weight,
              blurred_background, full_image, composite, composite_up, blend_mask, dst)) {
    return FailNull(site);
  }
  // The two kernels share a signature, so the choice can be made once, outside the lambda. The
  // selector ends here and is not passed on.
  const auto kernel = OnCpu(ImplOf(impl)) ? PreviewBlurWithMaskNone : PreviewBlurWithMaskCdsp;
  return RunChosenKernel(handle, "PreviewBlurWithMaskCdsp", site, [&] {
    return kernel(handle, mask, image, background_weight, background, blurred_weight,
                  blurred_background, full_image, composite, composite_up, blend_mask, dst, ksize,
                  sigma);
  });
}

int BokehTargetQcomSM8250GatherBlur(ZolvicBokehHandle* handle, ZolvicMat* src, ZolvicMat* weight,
                                    const ZolvicGatherBlurTable* table, ZolvicMat* radius,
                                    const ZolvicGatherBlurParam* param, ZolvicMat* dst) {
  const CallSite site(__LINE__, __func__);
  if (!handle || !src || !weight || !table || !radius || !param || !dst) return FailNull(site);
  // Unlike the other operations, this one passes its own name and not that of the accelerated
  // kernel.
  return RunChosenKernel(handle, "BokehTargetQcomSM8250GatherBlur", site, [&] {
    // The selector comes from the parameter record, so it is always present. Both kernels take the
    // same arguments, and the radius matrix is separate from the single radius in `param` that
    // sets the DSP's padding.
    return OnCpu(param->impl) ? GatherBlurNone(handle, src, weight, table, radius, param, dst)
                              : GatherBlurCdsp(handle, src, weight, table, radius, param, dst);
  });
}

}  // namespace zolvic
