// The kernel tables of resize. Their keys are the element type, the channel count or the frame
// format, and the method.
#pragma once

#include "basic/mat/core/kernel_table.h"
#include "basic/mat/core/operands.h"
#include "basic/resize/resize.h"

namespace zolvic {

inline constexpr int kNearest = ZOLVIC_RESIZE_NEAREST;
inline constexpr int kBilinear = ZOLVIC_RESIZE_BILINEAR;
inline constexpr int kBicubic = ZOLVIC_RESIZE_BICUBIC;
inline constexpr int kArea = ZOLVIC_RESIZE_AREA;

using ResizeRow = ZolvicKernelRow<3, int(const ZolvicMat& src, const ZolvicMat& dst)>;
using ResizeRoiRow = ZolvicKernelRow<3, int(const ZolvicMat& src, ZolvicPoint origin,
                                            ZolvicSize size, const ZolvicMat& dst)>;

inline constexpr int kAnyChannels = 0;

// Four keys and five: the 4:2:0 normalising table also keys on the destination's channels.
template <typename Kernel>
using ZolvicKernelRow5 = ZolvicKernelRow<5, Kernel>;

// What a table dispatcher checks before its look-up, reported under its name: image matrices, and
// the element type that the destination must have.
inline int CheckTableOperands(const ZolvicMat& src, const ZolvicMat& dst, int dst_type,
                              CallSite site = {}) {
  ZOLVIC_TRY(CheckImageKind({&src, &dst}, site));
  return Require(dst.type() == dst_type, "bad mat param", site);
}

// Once a row is found: an empty source, and a destination of other channels or layout than
// `channels` and the source's, are refused, since its kernel would read outside the one, or write
// past the rows of the other.
inline int CheckRowOperands(const ZolvicMat& src, const ZolvicMat& dst, int channels,
                            CallSite site = {}) {
  const bool fits =
      src.planar() || (!dst.planar() && (channels == kAnyChannels || dst.channels() == channels));
  return Require(!src.empty() && fits, "bad mat param", site);
}

// What the frame dispatchers check: image matrices, one element type and a source with pixels. The
// frame kernels take each view as rows of its width in bytes, whatever its channels and layout.
inline int CheckFrameOperands(const ZolvicMat& src, const ZolvicMat& dst, CallSite site = {}) {
  ZOLVIC_TRY(CheckImageKind({&src, &dst}, site));
  return Require(dst.type() == src.type() && !src.empty(), "bad mat param", site);
}

// The kernel of `row`, or -1 without one; an empty destination has nothing to write.
template <typename Row, typename... Args>
int RunResizeRow(const Row* row, const ZolvicMat& dst, LookupFailure missing, Args&&... args) {
  if (row && dst.empty()) return ZOLVIC_OK;
  return RunKernel(row, missing, std::forward<Args>(args)...);
}

// Every row is for interleaved channels.
template <typename Row, size_t kRowCount>
const Row* FindResizeRow(const Row (&rows)[kRowCount], const ZolvicMat& src, int form, int method) {
  return src.layout() == ZOLVIC_LAYOUT_CH_LAST ? FindRow(rows, {src.type(), form, method})
                                               : nullptr;
}

}  // namespace zolvic
