// Shared matting: from three channels of U8, planar or interleaved, and a trimap (0 background, 255
// foreground, anything else unknown) to an alpha matte and its confidence, both scaled to 255.
#pragma once

#include "algos/bokeh/core/target.h"
#include "algos/bokeh/none/matting_steps.h"

namespace zolvic {

// The parameters of the record, as the caller's record gives them.
inline ZolvicSharedMattingParam ParamOf(const ZolvicSharedMattingCtx& ctx) {
  return {ctx.width, ctx.height, ctx.ki, ctx.kg, ctx.kc, 0};
}

// The CPU's drivers take their operands as pointers, and refuse a missing one with -4 "null ptr".
// `ctx` is the wrapper's working record; the driver leaves its lists empty.
using SharedMattingDriver = int(ZolvicBokehHandle* handle, const ZolvicMat* image,
                                const ZolvicMat* trimap, ZolvicSharedMattingCtx* ctx,
                                ZolvicMat* matte, ZolvicMat* confidence);

SharedMattingDriver SharedMattingNone;

// The same on the handle's pool. Among sample pairs of cost 0 it takes the last, not the first.
SharedMattingDriver SharedMattingNeon;

// -4 for operands or parameters that no back end takes.
int CheckSharedMatting(MatRef image, MatRef trimap, const ZolvicSharedMattingParam& param,
                       MatRef matte, MatRef confidence, CallSite site);

}  // namespace zolvic
