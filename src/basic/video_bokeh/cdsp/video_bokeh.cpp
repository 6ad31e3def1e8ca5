/*
 * Hands three of the operators to the DSP: each entry checks its operands on the CPU, describes
 * the geometry in a CdspPixelOpBlock and passes the matrices on through Send to RunOnCdsp.
 * Operands that fail the check are never registered.
 */
#include "basic/video_bokeh/video_bokeh.h"

#include <vector>

#include "basic/runtime/hexagon/basic_cdsp.h"
#include "basic/video_bokeh/cdsp/block.h"

namespace zolvic {
namespace {

// One width and height serve for all operands, because the checks have required equal sizes before
// this is called. The pitches may differ, so both are sent.
CdspPixelOpBlock BlockOf(const ZolvicMat* in, const ZolvicMat* out) {
  return {in->width(), in->height(), in->pitch, out->pitch};
}

// Registers the inputs, then the outputs, up to the first refusal, calls, and then releases every
// operand, also one that was never registered.
template <typename Block>
int Send(const std::vector<ZolvicMat*>& in, const std::vector<ZolvicMat*>& out, const char* group,
         const char* function, const Block& block, CallSite site = {}) {
  return RunOnCdsp(in, out, group, function, block, {}, site, CdspRelease::kEvery);
}

}  // namespace

int BokehImgFusionCdsp(const ZolvicMat* a, const ZolvicMat* b, const ZolvicMat* mask,
                       ZolvicMat* dst) {
  ZOLVIC_TRY(CheckBokehImgFusion(a, b, mask, dst, /*neon=*/false));
  return Send(CdspInputs(a, b, mask), {dst}, "bokeh_imgfusion", "imgfusion", BlockOf(a, dst));
}

int BokehMaskBinarCdsp(const ZolvicMat* mask, const ZolvicMat* src, ZolvicMat* inv,
                       ZolvicMat* out) {
  ZOLVIC_TRY(CheckBokehMaskBinar(mask, src, inv, out));
  return Send(CdspInputs(mask, src), {inv, out}, "bokeh_mask_binary", "mask_binary",
              BlockOf(mask, out));
}

int BokehDivideAndImgFusionCdsp(const ZolvicMat* num, const ZolvicMat* den, const ZolvicMat* img,
                                const ZolvicMat* mask, ZolvicMat* dst) {
  ZOLVIC_TRY(CheckBokehDivideAndImgFusion(num, den, img, mask, dst));
  // The spelling "divid" is part of the strings that RunOnCdsp receives, so tidying it here alone
  // would ask for another name.
  return Send(CdspInputs(num, den, img, mask), {dst}, "bokeh_divid_and_imgfusion",
              "divid_and_imgfusion", BlockOf(num, dst));
}

}  // namespace zolvic
