// Shared matting: from three channels of U8, planar or interleaved, and a trimap (0 background, 255
// foreground, anything else unknown) to an alpha matte and its confidence, both scaled to 255.
#pragma once

#include "algos/bokeh/core/target.h"

namespace zolvic {

using SharedMattingKernel = int(ZolvicBokehHandle& handle, MatRef image, MatRef trimap,
                                const ZolvicSharedMattingParam& param, MatRef matte,
                                MatRef confidence);

SharedMattingKernel SharedMattingNone;

// The same on the handle's pool. Among sample pairs of cost 0 it takes the last, not the first.
SharedMattingKernel SharedMattingNeon;

// -4 for operands or parameters that no back end takes.
int CheckSharedMatting(MatRef image, MatRef trimap, const ZolvicSharedMattingParam& param,
                       MatRef matte, MatRef confidence, CallSite site);

}  // namespace zolvic
