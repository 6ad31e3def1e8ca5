// The DSP operations that the live preview does not use. None needs scratch.
#include "algos/bokeh/sm8250/cdsp_params.h"
#include "algos/bokeh/sm8250/session.h"
#include "basic/mat/core/operands.h"

namespace zolvic {

int LUTCdsp(ZolvicBokehHandle& handle, MatRef src, MatRef lut, MatRef dst) {
  ZOLVIC_TRY(CheckImageKind({&src, &lut, &dst}));
  ZOLVIC_TRY(Require(src.pitch % kCdspVectorBytes == 0 && dst.pitch % kCdspVectorBytes == 0,
                     "the stride of src or dst should be aligned to 128 bytes"));
  const BokehLutCdspParam block = {src.width(), src.height(), src.pitch, dst.pitch};
  return RunOnBokehCdsp(handle, {&src, &lut, &dst}, {&src, &lut}, {&dst}, "bokeh_lut", block);
}

int HashOrderedCoordCdsp(ZolvicBokehHandle& handle, MatRef src, uint32_t block_shift,
                         uint32_t value_shift, MatRef keys, uint32_t& cell_count, MatRef cells) {
  ZOLVIC_TRY(CheckImageKind({&src, &keys, &cells}));
  const MatPtr count = CreateMat({1, 1}, 1, ZOLVIC_MAT_S32);
  if (!count) {
    const int status = PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicInitMat fail");
    DeregisterBokehCdsp({&src, &keys, &cells});
    return status;
  }
  const BokehHashCoordCdspParam block = {value_shift, {}, block_shift};
  ZOLVIC_TRY(RunOnBokehCdsp(handle, {&src, &keys, &cells, count.get()}, {&src},
                            {&keys, &cells, count.get()}, "bokeh_hashorderedcoord", block));
  cell_count = *PlaneOf<const int32_t>(*count).data;
  return ZOLVIC_OK;
}

int PreviewBlurWithMaskCdsp(ZolvicBokehHandle& handle, const PreviewBlurOperands& operands,
                            uint32_t ksize, float sigma) {
  const PreviewBlurOperands& o = operands;
  ZOLVIC_TRY(CheckImageKind({&o.mask, &o.image, &o.background_weight, &o.background,
                             &o.blurred_weight, &o.blurred_background, &o.full_image, &o.composite,
                             &o.composite_up, &o.blend_mask, &o.dst}));
  const BokehPreviewCdspParam block = {
      o.mask.width(), o.mask.height(), o.dst.width(), o.dst.height(),
      o.mask.pitch,   o.dst.pitch,     ksize,         sigma};
  const ZolvicMat* const inputs[] = {&o.mask,       &o.image,          &o.background_weight,
                                     &o.background, &o.blurred_weight, &o.blurred_background,
                                     &o.full_image, &o.composite,      &o.composite_up,
                                     &o.blend_mask};
  return RunOnBokehCdsp(
      handle,
      {&o.mask, &o.image, &o.background_weight, &o.background, &o.blurred_weight,
       &o.blurred_background, &o.full_image, &o.composite, &o.composite_up, &o.blend_mask, &o.dst},
      {inputs, std::size(inputs)}, {&o.dst}, "bokeh_preview", block);
}

}  // namespace zolvic
