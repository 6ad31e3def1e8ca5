/*
 * Decodes resize calls into a checked source and destination view, and runs the bilinear or area
 * core that the table binds to the name.
 */
#include "basic/resize/area.h"
#include "basic/resize/bilinear.h"
#include "basic/resize/cdsp/params.h"
#include "basic/resize/none/rows.h"
#include "skeleton.h"

namespace zolvic::dsp {
namespace {

template <auto kCore>
void Resize(const Call& call) {
  const auto p = call.Params<CdspResizeParam>(/*inputs=*/1, /*outputs=*/1);
  // The geometry comes from the parameter block; the buffers supply the data and its length.
  ExpectOk(kCore(call.in[0].Plane<const uint8_t>(p.src_width, p.src_height, p.src_pitch),
                 call.out[0].Plane<uint8_t>(p.dst_width, p.dst_height, p.dst_pitch)));
}

const Operations kGroup = {
    {"resize:bilinear_u8c1", Resize<ResizeBilinear<ZOLVIC_IMPL_NONE, uint8_t>>},
    {"resize:area_u8c1", Resize<ResizeArea<ZOLVIC_IMPL_NONE, uint8_t>>},
};

}  // namespace
}  // namespace zolvic::dsp
