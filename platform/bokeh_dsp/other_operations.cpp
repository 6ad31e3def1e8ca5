// The operations that the live preview does not use.
#include "algos/bokeh/none/hash_coord.h"
#include "algos/bokeh/none/lut.h"
#include "algos/bokeh/none/masked_blur.h"
#include "algos/bokeh/sm8250/cdsp_params.h"
#include "skeleton.h"

namespace zolvic::dsp {
namespace {

void LookUpTable(const Call& call) {
  const auto p = call.Params<BokehLutCdspParam>(2, 1);
  const ZolvicMat lut = call.in[1].Mat(ZOLVIC_MAT_U8);
  Expect(lut.channels() == 1 && int64_t{lut.width()} * lut.height() >= 256);
  LookUpPlane(call.in[0].Plane<uint8_t>(p.width, p.height, p.src_pitch), lut.data,
              call.out[0].Plane<uint8_t>(p.width, p.height, p.dst_pitch));
}

void HashCoordinates(const Call& call) {
  const auto p = call.Params<BokehHashCoordCdspParam>(1, 3);
  const ZolvicMat src = call.in[0].Mat(ZOLVIC_MAT_U8);
  const ZolvicMat keys = call.out[0].Mat(call.out[0].type());
  const ZolvicMat cells = call.out[1].Mat(call.out[1].type());
  int32_t& count = *call.out[2].Plane<int32_t>().data;
  Expect(!HashCoordFault(src, p.block_shift, p.value_shift, keys, cells));
  count = NumberCells(PlaneOf<uint8_t>(src), p.block_shift, p.value_shift,
                      PlaneOf<uint32_t>(keys).data, PlaneOf<uint32_t>(cells).data);
}

void BlurPreview(const Call& call) {
  const auto p = call.Params<BokehPreviewCdspParam>(10, 1);
  const auto in = [&](int index) { return call.in[index].Mat(ZOLVIC_MAT_U8); };
  const auto mask = call.in[0].Plane<uint8_t>(p.mask_width, p.mask_height, p.mask_pitch);
  const auto dst = call.out[0].Plane<uint8_t>(p.dst_width, p.dst_height, p.dst_pitch);
  ZolvicMat m[] = {MatOver(mask), in(1), in(2), in(3), in(4),       in(5),
                   in(6),         in(7), in(8), in(9), MatOver(dst)};
  // The portable kernel does not use the handle.
  ExpectOk(PreviewBlurWithMaskNone(nullptr, &m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6], &m[7],
                                   &m[8], &m[9], &m[10], p.ksize, p.sigma));
}

const Operations kOperations = {
    {"bokeh_lut", LookUpTable},
    {"bokeh_hashorderedcoord", HashCoordinates},
    {"bokeh_preview", BlurPreview},
};

}  // namespace
}  // namespace zolvic::dsp
