/*
 * Runs the gather blur on the DSP. The public entry checks for null pointers and passes references
 * on to one function, which packs the table and parameters into a wire block, obtains two padded
 * U32 temporaries and makes the call. The temporaries are windows of the handle's scratch when the
 * padded image fits, and matrices of their own otherwise, so calls on one handle that use the
 * scratch work in the same memory.
 */
#include "algos/bokeh/none/gather_blur.h"

#include <iterator>

#include "algos/bokeh/sm8250/cdsp_params.h"
#include "algos/bokeh/sm8250/session.h"
#include "basic/mat/core/operands.h"
#include "basic/utils/saturate.h"

namespace zolvic {
namespace {

BokehGatherBlurCdspParam BlockOf(const ZolvicGatherBlurTable& table,
                                 const ZolvicGatherBlurParam& p) {
  // Modes 1 and 2 pass through and any other value is sent as 0, so a mode of 3 becomes 0. A
  // thread count outside 1 to 4 becomes 4.
  return {p.radius,
          p.first_level,
          p.blend_threshold,
          p.weight_scale,
          CdspDiscTable::From(table),
          p.scale,
          p.outer_weight,
          p.inner_weight,
          static_cast<uint8_t>(p.mode == 1 || p.mode == 2 ? p.mode : 0),
          {},
          CdspThreads(p.dsp_threads)};
}

// Slot 3's shape is the limit of the two temporaries. A negative padded size the crops refuse, and
// one beyond 32 bits cannot be made.
int Prepare(CdspTemporary& values, CdspTemporary& weights, const ZolvicBokehHandle& handle,
            ZolvicSize image, int radius, CallSite site) {
  // One more than the radius on each side, in 64 bits so that a huge radius cannot overflow: a
  // radius of 20 gives 42, and a 1000 by 750 image becomes 1042 by 792.
  const int64_t margins = 2 * (int64_t{radius} + 1);
  const int64_t width = image.w + margins, height = image.h + margins;
  const ZolvicMat& limit = *handle.scratch[kGatherPadded];
  if (width <= limit.width() && height <= limit.height()) {
    const ZolvicSize size = {Saturate<int>(width), Saturate<int>(height)};
    ZOLVIC_TRY(values.Crop(*handle.scratch[kGatherValuePrefixes], size, site));
    return weights.Crop(*handle.scratch[kGatherWeightPrefixes], size, site);
  }
  if (width > INT32_MAX || height > INT32_MAX) {
    return Fail(ZOLVIC_ERR_UNKNOWN, "ZolvicCreateMat failed", site);
  }
  const ZolvicSize size = {static_cast<int>(width), static_cast<int>(height)};
  ZOLVIC_TRY(values.Create(size, ZOLVIC_MAT_U32, kCdspVectorBytes, site));
  return weights.Create(size, ZOLVIC_MAT_U32, kCdspVectorBytes, site);
}

int BlurOnCdsp(ZolvicBokehHandle& handle, MatRef src, MatRef weight,
               const ZolvicGatherBlurTable& table, MatRef radius,
               const ZolvicGatherBlurParam& param, MatRef dst, CallSite site) {
  ZOLVIC_TRY(CheckImageKind({&src, &weight, &dst, &radius}, site));

  StepTimer timer(handle.prof, site.func);
  BokehGatherBlurCdspParam block = BlockOf(table, param);
  int status = ZOLVIC_OK;
  {
    // The inner block ends the temporaries' lives before the last lap, so that their release is
    // timed too.
    CdspTemporary values, weights;
    // The list takes the temporaries' addresses before they have data. Prepare fills the same
    // objects, so the list sees the finished headers.
    const ZolvicMat* const registered[] = {&src,         &weight,       &radius,
                                           values.get(), weights.get(), &dst};
    status = Prepare(values, weights, handle, src.size(), param.radius, site);
    if (status == ZOLVIC_OK) {
      timer.Lap("Init Param and CropMat");
      status = CallBokehCdsp(handle, &timer, {registered, std::size(registered)},
                             {&src, &weight, &radius, values.get(), weights.get()}, {&dst},
                             "bokeh_gather_blur", block, {"AlgoCdspHostCall fail"}, site);
    } else {
      // CallBokehCdsp deregisters for itself, so only the path that never reaches it needs this. A
      // temporary that was not made has no data and is skipped.
      DeregisterBokehCdsp({registered, std::size(registered)});
    }
  }
  timer.Lap("ZolvicDeleteMat");
  return status;
}

}  // namespace

int GatherBlurCdsp(ZolvicBokehHandle* handle, ZolvicMat* src, ZolvicMat* weight,
                   const ZolvicGatherBlurTable* table, ZolvicMat* radius,
                   const ZolvicGatherBlurParam* param, ZolvicMat* dst) {
  const CallSite site(__LINE__, __func__);
  if (!handle || !src || !weight || !table || !radius || !param || !dst) return FailNull(site);
  return BlurOnCdsp(*handle, *src, *weight, *table, *radius, *param, *dst, site);
}

}  // namespace zolvic
