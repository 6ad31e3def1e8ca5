#pragma once

#include "algos/bokeh/core/target.h"

namespace zolvic {

// The background is blurred with the person weighted out, so that it gets no halo: the blurred
// background over the blurred weight, the sharp person put back, upscaled and blended into the
// full image under the blend mask.
int PreviewBlurWithMaskNone(ZolvicBokehHandle* handle, ZolvicMat* mask, ZolvicMat* image,
                            ZolvicMat* background_weight, ZolvicMat* background,
                            ZolvicMat* blurred_weight, ZolvicMat* blurred_background,
                            ZolvicMat* full_image, ZolvicMat* composite, ZolvicMat* composite_up,
                            ZolvicMat* blend_mask, ZolvicMat* dst, uint32_t ksize, float sigma);

}  // namespace zolvic
