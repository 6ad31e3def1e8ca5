#include "algos/bokeh/none/matting_expand.h"

namespace zolvic::matting {

int ExpandKnownNone2(const ColorImage& image, PlaneView<const uint8_t> trimap, MattingCall& ctx) {
  return ExpandKnownWith<RootReach>(image, trimap, ctx, CallSite(__LINE__, __func__));
}

}  // namespace zolvic::matting
