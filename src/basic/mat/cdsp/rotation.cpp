/*
 * Rotates an image on the Hexagon cDSP, or passes it to RotationNeon when either side is under 128
 * pixels. The DSP path registers both matrices, finds the remote routine's name by type, layout
 * and channel count, and calls it with the sizes, pitches and angle. A failure there is returned
 * as an error and does not fall back to NEON.
 */
#include "basic/mat/cdsp/rotation.h"

#include <vector>

#include "basic/mat/core/kernel_table.h"
#include "basic/mat/rotation.h"
#include "basic/runtime/hexagon/basic_cdsp.h"
#include "basic/runtime/hexagon/cdsp_mat.h"

namespace zolvic {
namespace {

constexpr int kMinSide = 128;  // A smaller image is not worth the call.

constexpr ZolvicCdspNameRow<3> kNames[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, 1}, "rotation_u8c1"},
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, 3}, "rotation_u8c3"},
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, 4}, "rotation_u8c4"},
};

// Deregisters both matrices on every path once registration has begun.
struct Registered {
  ~Registered() {
    ZolvicRegCdspMem(src, 0);
    ZolvicRegCdspMem(dst, 0);
  }

  ZolvicMat* src;
  ZolvicMat* dst;
};

}  // namespace

int RotationCdsp(const ZolvicMat* src, ZolvicMat* dst, int angle) {
  if (!src || !dst) return FailNull();
  if (src->width() < kMinSide || src->height() < kMinSide) return RotationNeon(src, dst, angle);
  ZolvicRotationCdspParam param = {src->width(),  src->height(), src->pitch, dst->width(),
                                   dst->height(), dst->pitch,    angle};
  const std::vector<ZolvicMat*> in = CdspInputs(src), out = {dst};
  // Declared ahead of the first registration, so that a failure of the second also undoes the
  // first. On success the matrices stay registered until the host call has returned.
  const Registered registered{in[0], dst};
  if (ZolvicRegCdspMem(in[0], 1) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicRegCdspMem srcY fail");
  }
  if (ZolvicRegCdspMem(dst, 1) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "ZolvicRegCdspMem dst fail");
  }
  // The layout must be that of both matrices.
  const auto* row = src->layout() == dst->layout()
                        ? FindRow(kNames, {src->type(), src->layout(), src->channels()})
                        : nullptr;
  // Matrices of unlike layout end here too, as do channel counts without a row, such as 2.
  if (!row) return Fail(ZOLVIC_ERR_UNKNOWN, "get func fail");
  if (BasicCdspHostCall(in, out, "rotation", row->name, &param, sizeof param) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "BasicCdspHostCall fail");
  }
  return ZOLVIC_OK;
}

}  // namespace zolvic
