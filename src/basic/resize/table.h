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
inline constexpr int kLast = ZOLVIC_LAYOUT_CH_LAST;

// Keys: element type, layout, channels (or frame format), method.
using ResizeRow = ZolvicKernelRow4<int(const ZolvicMat* src, ZolvicMat* dst)>;
using ResizeRoiRow = ZolvicKernelRow4<int(const ZolvicMat* src, ZolvicPoint origin, ZolvicSize size,
                                          ZolvicMat* dst)>;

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

// Once a row is found, an empty source is refused: its kernel would read outside it.
inline int CheckRowSource(const ZolvicMat& src, CallSite site = {}) {
  return Require(!src.empty(), "bad mat param", site);
}

// A kernel writes `channels` elements for each pixel of a destination row. A destination whose rows
// hold fewer, having fewer channels or its channels first, is refused, as the kernel would write
// past its rows.
inline int RefuseNarrowRows(const ZolvicMat& dst, int channels, CallSite site = {}) {
  return Require((dst.planar() ? 1 : dst.channels()) >= channels, "bad mat param", site);
}

// What the frame dispatchers check: image matrices and one element type. The frame kernels take
// each view as rows of its width in bytes, whatever its channels and layout, and refuse a frame
// without pixels themselves.
inline int CheckFrameOperands(const ZolvicMat& src, const ZolvicMat& dst, CallSite site = {}) {
  ZOLVIC_TRY(CheckImageKind({&src, &dst}, site));
  return Require(dst.type() == src.type(), "bad mat param", site);
}

template <typename Row, size_t kRowCount>
const Row* FindResizeRow(const Row (&rows)[kRowCount], const ZolvicMat& src, int form, int method) {
  return FindRow(rows, {src.type(), src.layout(), form, method});
}

}  // namespace zolvic
