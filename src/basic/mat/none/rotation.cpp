/*
 * Rotates interleaved U8 images clockwise by 90, 180 or 270 degrees. RotationNone finds the kernel
 * by type, layout and angle; the kernel checks the shapes and hands both planes to RotatePlane.
 */
#include "basic/mat/none/rotation.h"

#include "basic/mat/core/kernel_table.h"
#include "basic/mat/core/operands.h"
#include "basic/mat/rotation.h"

namespace zolvic {
namespace {

template <int kAngle>
int RotationC(const ZolvicMat* src, ZolvicMat* dst, const char* name) {
  if (!src || !dst) return FailNull({__LINE__, name});
  ZOLVIC_TRY(CheckRotationShapes(*src, *dst, kAngle, {__LINE__, name}));
  // For 90 degrees, pixel (0, 0) of a source 3 rows high moves to row 2 in the flip and to column
  // 2 in the transpose, the top right corner.
  RotatePlane<kAngle>(PlaneOf<const uint8_t>(*src), PlaneOf<uint8_t>(*dst));
  return ZOLVIC_OK;
}

// The angle is a template argument here; the parameter only fits the table's signature.
int RotationClock90U8C(const ZolvicMat* src, ZolvicMat* dst, int /*angle*/) {
  return RotationC<90>(src, dst, "RotationClock90U8C");
}
int RotationClock180U8C(const ZolvicMat* src, ZolvicMat* dst, int /*angle*/) {
  return RotationC<180>(src, dst, "RotationClock180U8C");
}
int RotationClock270U8C(const ZolvicMat* src, ZolvicMat* dst, int /*angle*/) {
  return RotationC<270>(src, dst, "RotationClock270U8C");
}

// The fourth key of each row is not compared.
constexpr ZolvicKernelRow4<int(const ZolvicMat* src, ZolvicMat* dst, int angle)> kRows[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, 90, 0}, RotationClock90U8C, "RotationClock90U8C"},
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, 180, 0}, RotationClock180U8C, "RotationClock180U8C"},
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST, 270, 0}, RotationClock270U8C, "RotationClock270U8C"},
};

}  // namespace

int CheckRotationShapes(const ZolvicMat& src, const ZolvicMat& dst, int angle, CallSite site) {
  // A quarter turn swaps the sides: 640 by 480 needs a destination of 480 by 640. Every angle but
  // 180 is treated as a quarter turn.
  const ZolvicSize size = angle == 180 ? src.size() : ZolvicSize{src.height(), src.width()};
  if (!HasShape(dst, size, src.channels())) {
    return Fail(ZOLVIC_ERR_UNKNOWN, "the size between src and dst should be same!\n", site);
  }
  if (src.type() != ZOLVIC_MAT_U8 || dst.type() != ZOLVIC_MAT_U8) {
    return Fail(ZOLVIC_ERR_BAD_ARG, "wrong elem_type!\n", site);
  }
  return ZOLVIC_OK;
}

int RotationNone(const ZolvicMat* src, ZolvicMat* dst, int angle) {
  if (!src || !dst) return FailNull();
  ZOLVIC_TRY(CheckImageKind({src, dst}));
  // Angles are compared as given, so 0, 360 or -90 finds no row.
  const auto* row = FindRotationRow(kRows, *src, *dst, angle);
  if (row && !row->kernel) return Fail(ZOLVIC_ERR_UNKNOWN, "the null func got");
  return RunKernel(row, "failed to get func", src, dst, angle);
}

}  // namespace zolvic
