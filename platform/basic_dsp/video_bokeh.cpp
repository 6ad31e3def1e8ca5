// The groups "bokeh_imgfusion", "bokeh_mask_binary" and "bokeh_divid_and_imgfusion".
#include "basic/video_bokeh/video_bokeh.h"

#include "basic/mat/core/operands.h"
#include "basic/video_bokeh/cdsp/block.h"
#include "skeleton.h"

namespace zolvic::dsp {
namespace {

// The inputs, then the outputs. Their records must agree with the block.
std::vector<ZolvicMat> Operands(const Call& call, size_t inputs, size_t outputs) {
  const auto p = call.Params<CdspPixelOpBlock>(inputs, outputs);
  std::vector<ZolvicMat> mats;
  // Inputs go first because the callers below index the result in that order.
  for (const auto* side : {&call.in, &call.out}) {
    for (const Buffer& buffer : *side) mats.push_back(buffer.Mat(ZOLVIC_MAT_U8));
  }
  // The front is the first input and the back the last output. The block has one pitch for each
  // side, and only these two matrices are compared with it; the others are checked against their
  // own buffers.
  Expect(mats.front().size() == ZolvicSize{p.width, p.height} && mats.front().pitch == p.in_pitch &&
         mats.back().pitch == p.out_pitch);
  return mats;
}

void Fuse(const Call& call) {
  // Three inputs, so `m[3]` is the output.
  auto m = Operands(call, 3, 1);
  ExpectOk(ZolvicVideoBokehImgFusionImpl(&m[0], &m[1], &m[2], &m[3], ZOLVIC_IMPL_NONE));
}

void InvertMask(const Call& call) {
  // Two inputs and two outputs: the core writes its results through `m[2]` and `m[3]`.
  auto m = Operands(call, 2, 2);
  ExpectOk(ZolvicVideoBokehMaskBinarImpl(&m[0], &m[1], &m[2], &m[3], ZOLVIC_IMPL_NONE));
}

void DivideAndFuse(const Call& call) {
  // The fourth input moves the output to `m[4]`.
  auto m = Operands(call, 4, 1);
  ExpectOk(
      ZolvicVideoBokehDivideAndImgFusionImpl(&m[0], &m[1], &m[2], &m[3], &m[4], ZOLVIC_IMPL_NONE));
}

const Operations kGroups = {
    {"bokeh_imgfusion:imgfusion", Fuse},
    {"bokeh_mask_binary:mask_binary", InvertMask},
    {"bokeh_divid_and_imgfusion:divid_and_imgfusion", DivideAndFuse},
};

}  // namespace
}  // namespace zolvic::dsp
