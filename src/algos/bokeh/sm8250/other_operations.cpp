// The DSP operations that the live preview does not use. None needs scratch, and none times its
// steps: only the target's wrapper times the call.
#include <iterator>

#include "algos/bokeh/sm8250/cdsp_params.h"
#include "algos/bokeh/sm8250/session.h"
#include "basic/mat/core/operands.h"

namespace zolvic {

// All three matrices are registered, but only the source and the table are inputs. The block
// carries no more than the source's size and the two pitches.
int LUTCdsp(ZolvicBokehHandle* handle, ZolvicMat* src, ZolvicMat* lut, ZolvicMat* dst) {
  if (AnyNull(handle, src, lut, dst)) return FailNull();
  ZOLVIC_TRY(CheckImageKind({src, lut, dst}));
  // A pitch of 1024 passes, being 8 times 128. A pitch of 1000 leaves 104 and is refused before
  // anything is registered.
  ZOLVIC_TRY(Require(src->pitch % kCdspVectorBytes == 0 && dst->pitch % kCdspVectorBytes == 0,
                     "the stride of src or dst should be aligned to 128 bytes"));
  BokehLutCdspParam block = {src->width(), src->height(), src->pitch, dst->pitch};
  return CallBokehCdsp(*handle, nullptr, {src, lut, dst}, {src, lut}, {dst}, "bokeh_lut", block);
}

// The DSP returns the number of cells in a 1 by 1 S32 matrix, as one more output. It is copied to
// the caller's word after the call has succeeded, so a failure leaves *cell_count as it was.
int HashOrderedCoordCdsp(ZolvicBokehHandle* handle, ZolvicMat** src, uint32_t block_shift,
                         const uint32_t* value_shift, ZolvicMat* keys, uint32_t* cell_count,
                         ZolvicMat* cells) {
  // Both levels of `src` are tested, and the order matters: `*src` is read only once `src` itself
  // is known not to be null.
  if (AnyNull(handle, src, value_shift, keys, cell_count, cells) || !*src) return FailNull();
  const ZolvicMat* const source = *src;
  ZOLVIC_TRY(CheckImageKind({source, keys, cells}));
  const MatPtr count = CreateMat({1, 1}, 1, ZOLVIC_MAT_S32);
  if (!count) {
    // The caller's three matrices are deregistered here because CallBokehCdsp, which would
    // otherwise do it, is not reached.
    const int status = PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicInitMat fail");
    DeregisterBokehCdsp({source, keys, cells});
    return status;
  }
  // Only the first value shift is sent, and the reserved words are zero.
  BokehHashCoordCdspParam block = {*value_shift, {}, block_shift};
  // The count matrix has to outlive this call. Its registration ends inside CallBokehCdsp, before
  // the value is read and before `count` frees the matrix on return.
  ZOLVIC_TRY(CallBokehCdsp(*handle, nullptr, {source, keys, cells, count.get()}, {source},
                           {keys, cells, count.get()}, "bokeh_hashorderedcoord", block));
  *cell_count = *PlaneOf<const int32_t>(*count).data;
  return ZOLVIC_OK;
}

int PreviewBlurWithMaskCdsp(ZolvicBokehHandle* handle, ZolvicMat* mask, ZolvicMat* image,
                            ZolvicMat* background_weight, ZolvicMat* background,
                            ZolvicMat* blurred_weight, ZolvicMat* blurred_background,
                            ZolvicMat* full_image, ZolvicMat* composite, ZolvicMat* composite_up,
                            ZolvicMat* blend_mask, ZolvicMat* dst, uint32_t ksize, float sigma) {
  // The handle as well: the call goes through its session.
  if (AnyNull(handle, mask, image, background_weight, background, blurred_weight,
              blurred_background, full_image, composite, composite_up, blend_mask, dst)) {
    return FailNull();
  }
  ZOLVIC_TRY(
      CheckImageKind({mask, image, background_weight, background, blurred_weight,
                      blurred_background, full_image, composite, composite_up, blend_mask, dst}));
  // The block holds the sizes and pitches of the mask and the result only. The other nine matrices
  // reach the DSP through the input list alone.
  BokehPreviewCdspParam block = {mask->width(), mask->height(), dst->width(), dst->height(),
                                 mask->pitch,   dst->pitch,     ksize,        sigma};
  // The ten inputs and then the result.
  const ZolvicMat* const mats[] = {mask,
                                   image,
                                   background_weight,
                                   background,
                                   blurred_weight,
                                   blurred_background,
                                   full_image,
                                   composite,
                                   composite_up,
                                   blend_mask,
                                   dst};
  // Ten of the eleven. `dst` must stay at the end of `mats`: a matrix added after it would turn
  // `dst` into an input.
  constexpr size_t kInputs = std::size(mats) - 1;
  return CallBokehCdsp(*handle, nullptr, {mats, std::size(mats)}, {mats, kInputs}, {dst},
                       "bokeh_preview", block);
}

}  // namespace zolvic
