// The group "morph".
#include "basic/morph/morph.h"

#include "basic/morph/cdsp/block.h"
#include "skeleton.h"

namespace zolvic::dsp {
namespace {

template <ZolvicMorphOp kOp, int kSize>
void Morph(const Call& call) {
  const auto p = call.Params<CdspMorphBlock>(1, 1);
  Expect(p.ksize == kSize);
  const ZolvicMat src = MatOver(call.in[0].Plane<const uint8_t>(p.width, p.height, p.src_pitch));
  ZolvicMat dst = MatOver(call.out[0].Plane<uint8_t>(p.width, p.height, p.dst_pitch));
  ExpectOk(
      MorphNone(&src, &dst, kOp, kSize, ZOLVIC_RECT, {-1, -1}, 1, ZOLVIC_BORDER_REPLICATE, {}));
}

const Operations kGroup = {
    {"morph:dilate3x3", Morph<ZOLVIC_MORPH_DILATE, 3>},
    {"morph:dilate5x5", Morph<ZOLVIC_MORPH_DILATE, 5>},
    {"morph:dilate7x7", Morph<ZOLVIC_MORPH_DILATE, 7>},
    {"morph:dilate9x9", Morph<ZOLVIC_MORPH_DILATE, 9>},
    {"morph:erode3x3", Morph<ZOLVIC_MORPH_ERODE, 3>},
    {"morph:erode5x5", Morph<ZOLVIC_MORPH_ERODE, 5>},
    {"morph:erode7x7", Morph<ZOLVIC_MORPH_ERODE, 7>},
    {"morph:erode9x9", Morph<ZOLVIC_MORPH_ERODE, 9>},
};

}  // namespace
}  // namespace zolvic::dsp
