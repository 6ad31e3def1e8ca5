#pragma once

#include "algos/bokeh/core/target.h"

namespace zolvic {

// The background is blurred with the person weighted out, so that it gets no halo.
int BlurWithMask(const PreviewBlurOperands& operands, uint32_t ksize, float sigma);

inline int PreviewBlurWithMaskNone(ZolvicBokehHandle& /*handle*/,
                                   const PreviewBlurOperands& operands, uint32_t ksize,
                                   float sigma) {
  return BlurWithMask(operands, ksize, sigma);
}

}  // namespace zolvic
