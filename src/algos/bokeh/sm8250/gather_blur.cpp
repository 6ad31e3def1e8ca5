#include "algos/bokeh/none/gather_blur.h"

#include "algos/bokeh/sm8250/cdsp_params.h"
#include "algos/bokeh/sm8250/session.h"
#include "basic/mat/core/operands.h"

namespace zolvic {
namespace {

BokehGatherBlurCdspParam BlockOf(const ZolvicGatherBlurTable& table,
                                 const ZolvicGatherBlurParam& p) {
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

// Slot 3's shape is the limit of the two temporaries.
int Prepare(CdspTemporary& sums, const ZolvicBokehHandle& handle, BokehScratch entry,
            ZolvicSize size) {
  const ZolvicMat& limit = *handle.scratch[kGatherPadded];
  if (size.w <= limit.width() && size.h <= limit.height()) {
    return sums.Crop(*handle.scratch[entry], size);
  }
  return sums.Create(size, ZOLVIC_MAT_U32, kCdspVectorBytes);
}

}  // namespace

int GatherBlurCdsp(ZolvicBokehHandle& handle, MatRef src, MatRef weight,
                   const ZolvicGatherBlurTable& table, MatRef radius,
                   const ZolvicGatherBlurParam& param, MatRef dst) {
  ZOLVIC_TRY(CheckImageKind({&src, &weight, &dst, &radius}));

  StepTimer timer(handle.prof, __func__);
  // A radius that leaves no padded size in range cannot be made.
  const int64_t margins = 2 * (int64_t{param.radius} + 1);
  const int64_t width = src.width() + margins, height = src.height() + margins;
  if (margins < 0 || width > INT32_MAX || height > INT32_MAX) {
    return Fail(ZOLVIC_ERR_UNKNOWN, "ZolvicCreateMat failed");
  }
  const ZolvicSize padded = {static_cast<int>(width), static_cast<int>(height)};
  int status = ZOLVIC_OK;
  {
    CdspTemporary values, weights;
    ZOLVIC_TRY(Prepare(values, handle, kGatherValuePrefixes, padded));
    ZOLVIC_TRY(Prepare(weights, handle, kGatherWeightPrefixes, padded));
    timer.Lap("Init Param and CropMat");
    status = RunOnBokehCdsp(handle, {&src, &weight, &radius, values.get(), weights.get(), &dst},
                            {&src, &weight, &radius, values.get(), weights.get()}, {&dst},
                            "bokeh_gather_blur", BlockOf(table, param), {"AlgoCdspHostCall fail"});
  }
  timer.Lap("ZolvicDeleteMat");
  return status;
}

}  // namespace zolvic
