// The SM8250 target. The caller's `impl` chooses for each call: 1 portable, 2 NEON where there is
// such a kernel, and anything else the DSP or the GPU. A kernel's status is passed on as it is.
#include "algos/bokeh/core/target.h"

#include "algos/bokeh/arm/stereo_bm.h"
#include "algos/bokeh/core/dyn_spot.h"
#include "algos/bokeh/core/fill_judgement.h"
#include "algos/bokeh/none/gather_blur.h"
#include "algos/bokeh/none/hash_coord.h"
#include "algos/bokeh/none/lut.h"
#include "algos/bokeh/none/masked_blur.h"
#include "algos/bokeh/none/stereo_bm.h"
#include "algos/bokeh/opencl/shared_matting.h"
#include "algos/bokeh/sm8250/cdsp.h"
#include "basic/mat/core/operands.h"

namespace zolvic {
namespace {

template <typename Kernel>
Kernel* Choose(uint32_t impl, Kernel* portable, Kernel* neon, Kernel* accelerated) {
  if (impl == ZOLVIC_IMPL_NONE) return portable;
  return impl == ZOLVIC_IMPL_NEON ? neon : accelerated;
}

// For the operations that have no NEON kernel.
bool OnCpu(const uint32_t* impl) {
  return impl && (*impl == ZOLVIC_IMPL_NONE || *impl == ZOLVIC_IMPL_NEON);
}

// The row is the process's, and not const only for this word. A second handle's word replaces the
// first's, and whichever handle goes first frees it.
void SwapRowWord(const ZolvicBokehHandle& handle, void* word) {
  void** priv = &const_cast<ZolvicBokehTarget*>(handle.target_row)->priv;
  ZolvicFree(__atomic_exchange_n(priv, word, __ATOMIC_ACQ_REL));
}

int BokehTargetQcomSM8250Init(ZolvicBokehHandle& handle, const ZolvicBokehInitParam& /*cfg*/) {
  auto* word = static_cast<uint32_t*>(ZolvicAllocateHeap(sizeof(uint32_t)));
  if (!word) {
    Fail(ZOLVIC_ERR_NO_MEM, "ZolvicAllocateHeap fail");
    return ZOLVIC_ERR_UNKNOWN;
  }
  *word = 2;
  SwapRowWord(handle, word);
  ZOLVIC_TRY(OpenBokehCdsp(handle));
  if (handle.thread_num >= 2) ZOLVIC_TRY(StartBokehPool(handle));
  if (AllocateCdspScratch(handle) == ZOLVIC_OK) return ZOLVIC_OK;
  return PassOn(ZOLVIC_ERR_NULL_PTR, "allocte mat failed");
}

int BokehTargetQcomSM8250Unit(ZolvicBokehHandle& handle) {
  CloseBokehCdsp(handle);
  SwapRowWord(handle, nullptr);
  StopBokehPool(handle);
  BokehDeleteScratch(handle);
  return ZOLVIC_OK;
}

int BokehTargetQcomSM8250FillJudgement(ZolvicBokehHandle& handle,
                                       const FillJudgementOperands& operands,
                                       const uint32_t* impl) {
  if (impl && *impl == ZOLVIC_IMPL_NONE) return FillJudgementNone(handle, operands, impl);
  if (impl && *impl == ZOLVIC_IMPL_NEON) return FillJudgementNeon(handle, operands, impl);
  return FillJudgementOpencl(operands);
}

int BokehTargetQcomSM8250DynSpot(ZolvicBokehHandle& handle, const ZolvicDynSpotParam& param) {
  return OnCpu(&param.impl) ? DynSpotNone(handle, param) : DynSpotOpencl(param);
}

int BokehTargetQcomSM8250SharedMatting(ZolvicBokehHandle& handle, MatRef image, MatRef trimap,
                                       const ZolvicSharedMattingParam& param, MatRef matte,
                                       MatRef confidence) {
  const auto kernel = Choose(param.impl, SharedMattingNone, SharedMattingNeon, SharedMattingOpencl);
  return kernel(handle, image, trimap, param, matte, confidence);
}

int BokehTargetQcomSM8250BM(ZolvicBokehHandle& handle, const StereoBMOperands& operands,
                            const ZolvicStereoBMParam& param) {
  return Choose(param.impl, FindStereoCorrespondenceBMNone, FindStereoCorrespondenceBMWPNeon,
                FindStereoCorrespondenceBMCdsp)(handle, operands, param);
}

int BokehTargetQcomSM8250GatherBlur(ZolvicBokehHandle& handle, MatRef src, MatRef weight,
                                    const ZolvicGatherBlurTable& table, MatRef radius,
                                    const ZolvicGatherBlurParam& param, MatRef dst) {
  const auto kernel = OnCpu(&param.impl) ? GatherBlurNone : GatherBlurCdsp;
  return kernel(handle, src, weight, table, radius, param, dst);
}

int BokehTargetQcomSM8250LUT(ZolvicBokehHandle& handle, MatRef src, MatRef lut, MatRef dst,
                             const uint32_t* impl) {
  return OnCpu(impl) ? LUTNone(handle, src, lut, dst, impl) : LUTCdsp(handle, src, lut, dst);
}

int BokehTargetQcomSM8250HashOrderedCoord(ZolvicBokehHandle& handle, MatRef src,
                                          uint32_t block_shift, uint32_t value_shift, MatRef keys,
                                          uint32_t& count, MatRef cells, const uint32_t* impl) {
  if (OnCpu(impl) || (block_shift != 4 && block_shift != 5)) {
    return HashOrderedCoordNone(handle, src, block_shift, value_shift, keys, count, cells, impl);
  }
  return HashOrderedCoordCdsp(handle, src, block_shift, value_shift, keys, count, cells);
}

int BokehTargetQcomSM8250PreviewBlurWithMask(ZolvicBokehHandle& handle,
                                             const PreviewBlurOperands& operands, uint32_t ksize,
                                             const uint32_t* impl, float sigma) {
  return OnCpu(impl) ? PreviewBlurWithMaskNone(handle, operands, ksize, impl, sigma)
                     : PreviewBlurWithMaskCdsp(handle, operands, ksize, sigma);
}

}  // namespace

ZolvicBokehTarget BokehTargetQcomSM8250() {
  ZolvicBokehTarget row = BokehTargetArm();
  row.id = ZOLVIC_BOKEH_TARGET_QCOM_SM8250;
  row.Init = BokehTargetQcomSM8250Init;
  row.Unit = BokehTargetQcomSM8250Unit;
  row.FillJudgement = {BokehTargetQcomSM8250FillJudgement, "BokehTargetQcomSM8250FillJudgement",
                       "FillJudgementOpencl"};
  row.DynSpot = {BokehTargetQcomSM8250DynSpot, "BokehTargetQcomSM8250DynSpot", "DynSpotOpencl"};
  row.SharedMatting = {BokehTargetQcomSM8250SharedMatting, "BokehTargetQcomSM8250SharedMatting",
                       "SharedMattingOpencl"};
  row.BM = {BokehTargetQcomSM8250BM, "BokehTargetQcomSM8250BM", "FindStereoCorrespondenceBMCdsp"};
  row.GatherBlur = {BokehTargetQcomSM8250GatherBlur, "BokehTargetQcomSM8250GatherBlur",
                    "BokehTargetQcomSM8250GatherBlur"};
  row.LUT = {BokehTargetQcomSM8250LUT, "BokehTargetQcomSM8250LUT", "LUTCdsp"};
  row.HashOrderedCoord = {BokehTargetQcomSM8250HashOrderedCoord,
                          "BokehTargetQcomSM8250HashOrderedCoord", "HashOrderedCoordCdsp"};
  row.PreviewBlurWithMask = {BokehTargetQcomSM8250PreviewBlurWithMask,
                             "BokehTargetQcomSM8250PreviewBlurWithMask", "PreviewBlurWithMaskCdsp"};
  return row;
}

}  // namespace zolvic
