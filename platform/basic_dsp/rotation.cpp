/*
 * Decodes rotations of 8-bit images, with the channel count fixed by the operation's name and the
 * angle read from the parameter block.
 */
#include "basic/mat/cdsp/rotation.h"

#include "basic/mat/none/rotation.h"
#include "skeleton.h"

namespace zolvic::dsp {
namespace {

template <int kChannels>
void Rotate(const Call& call) {
  const auto p = call.Params<ZolvicRotationCdspParam>(1, 1);
  // Widths count pixels: 100 of them with three channels need a pitch of at least 300 bytes.
  const auto src =
      call.in[0].Plane<const uint8_t>(p.src_width, p.src_height, p.src_pitch, kChannels);
  const auto dst = call.out[0].Plane<uint8_t>(p.dst_width, p.dst_height, p.dst_pitch, kChannels);
  if (p.angle == 180) {
    Expect(dst.size() == src.size());
    RotatePlane<180>(src, dst);
  } else {
    // A quarter turn swaps the sides: 640x480 needs a 480x640 result.
    Expect((p.angle == 90 || p.angle == 270) && dst.size() == ZolvicSize{src.height, src.width});
    p.angle == 90 ? RotatePlane<90>(src, dst) : RotatePlane<270>(src, dst);
  }
}

const Operations kGroup = {
    {"rotation:rotation_u8c1", Rotate<1>},
    {"rotation:rotation_u8c3", Rotate<3>},
    {"rotation:rotation_u8c4", Rotate<4>},
};

}  // namespace
}  // namespace zolvic::dsp
