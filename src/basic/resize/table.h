// The kernel tables of resize. Their keys are the element type, the channel count or the frame
// format, and the method.
#pragma once

#include "basic/mat/core/kernel_table.h"
#include "basic/resize/resize.h"

namespace zolvic {

inline constexpr int kNearest = ZOLVIC_RESIZE_NEAREST;
inline constexpr int kBilinear = ZOLVIC_RESIZE_BILINEAR;
inline constexpr int kBicubic = ZOLVIC_RESIZE_BICUBIC;
inline constexpr int kArea = ZOLVIC_RESIZE_AREA;

using ResizeRow = ZolvicKernelRow<3, int(const ZolvicMat& src, const ZolvicMat& dst)>;
using ResizeRoiRow = ZolvicKernelRow<3, int(const ZolvicMat& src, ZolvicPoint origin,
                                            ZolvicSize size, const ZolvicMat& dst)>;

// Every row is for interleaved channels.
template <typename Row, size_t kRowCount>
const Row* FindResizeRow(const Row (&rows)[kRowCount], const ZolvicMat& src, int form, int method) {
  return src.layout() == ZOLVIC_LAYOUT_CH_LAST ? FindRow(rows, {src.type(), form, method})
                                               : nullptr;
}

}  // namespace zolvic
