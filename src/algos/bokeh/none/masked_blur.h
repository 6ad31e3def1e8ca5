#pragma once

#include "algos/bokeh/core/target.h"

namespace zolvic {

// The background is blurred with the person weighted out, so that it gets no halo. Every failure
// is reported under `site`, the operation's, or else the caller's.
int BlurWithMask(const PreviewBlurOperands& operands, uint32_t ksize, float sigma,
                 CallSite site = {});

inline int PreviewBlurWithMaskNone(ZolvicBokehHandle& /*handle*/,
                                   const PreviewBlurOperands& operands, uint32_t ksize,
                                   float sigma) {
  return BlurWithMask(operands, ksize, sigma, CallSite(__LINE__, __func__));
}

}  // namespace zolvic
