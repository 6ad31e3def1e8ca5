/*
 * Runs the shared ExpandKnownWith with RootReach, passing this function's own call site.
 */
#include "algos/bokeh/none/matting_expand.h"

namespace zolvic::matting {

int ExpandKnownNone2(const ZolvicMat& image, ZolvicMat& trimap, ZolvicSharedMattingCtx& ctx) {
  return ExpandKnownWith<RootReach>(image, trimap, ctx, CallSite(__LINE__, __func__));
}

}  // namespace zolvic::matting
