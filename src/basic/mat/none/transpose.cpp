/*
 * Swaps rows and columns of one-channel U8 and S16 images. TransposeNone picks a kernel by type
 * and layout, and the kernel checks the shapes. The kernels do not compare element types, so a
 * direct caller must pass matrices of the kernel's own type.
 */
#include "basic/mat/none/transpose.h"

#include "basic/mat/core/kernel_table.h"
#include "basic/mat/core/operands.h"
#include "basic/mat/transpose.h"

namespace zolvic {
namespace {

template <typename T>
int TransposeC(const ZolvicMat* src, ZolvicMat* dst, const char* name) {
  if (!src || !dst) return FailNull({__LINE__, name});
  ZOLVIC_TRY(CheckTransposeShapes(*src, *dst, {__LINE__, name}));
  // ElementRows rounds the pitch down to whole elements: 101 bytes become 100 for int16_t, while
  // uint8_t keeps 101.
  TransposePlane(ElementRows<const T>(*src), ElementRows<T>(*dst));
  return ZOLVIC_OK;
}

constexpr ZolvicKernelRow<2, int(const ZolvicMat* src, ZolvicMat* dst)> kRows[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST}, TransposeU8C, "TransposeU8C"},
    {{ZOLVIC_MAT_S16, ZOLVIC_LAYOUT_CH_LAST}, TransposeS16C, "TransposeS16C"},
};

}  // namespace

int CheckTransposeShapes(const ZolvicMat& src, const ZolvicMat& dst, CallSite site) {
  // TransposePlane loops over the source's size without looking at the destination's, so this test
  // keeps its writes inside.
  if (src.height() != dst.width() || src.width() != dst.height()) {
    return Fail(ZOLVIC_ERR_UNKNOWN, "the size between src and dst should be same!\n", site);
  }
  // The limit is set here; TransposePlane itself copies any number of channels.
  if (src.channels() != 1 || dst.channels() != 1) {
    return Fail(ZOLVIC_ERR_BAD_ARG, "the channel should be 1!\n", site);
  }
  return ZOLVIC_OK;
}

int TransposeU8C(const ZolvicMat* src, ZolvicMat* dst) {
  return TransposeC<uint8_t>(src, dst, "TransposeU8C");
}

int TransposeS16C(const ZolvicMat* src, ZolvicMat* dst) {
  return TransposeC<int16_t>(src, dst, "TransposeS16C");
}

int TransposeNone(const ZolvicMat* src, ZolvicMat* dst) {
  if (!src || !dst) return FailNull();
  ZOLVIC_TRY(CheckImageKind({src, dst}));
  const auto* row = FindTransposeRow(kRows, *src, *dst);
  if (row && !row->kernel) return Fail(ZOLVIC_ERR_UNKNOWN, "the null func got");
  return RunKernel(row, "failed to get func", src, dst);
}

}  // namespace zolvic
