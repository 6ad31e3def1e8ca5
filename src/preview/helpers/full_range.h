#pragma once

#include "basic/cvtcolor/cvtcolor.h"
#include "basic/mat/core/img.h"

namespace zolvic::helpers {

// The full-range codes take separate planes: grey headers over those of an NV12 or NV21 image,
// each with its own pitch, the chroma `chroma_rows` high.
inline int WrapLuma(const ZolvicImg& yuv, ZolvicImg* y) {
  return ZolvicInitImg(y, SizeOf(yuv), 1, {ZOLVIC_IMG_GRAY}, -1, yuv.data[0], yuv.pitch[0]);
}

inline int WrapChroma(const ZolvicImg& yuv, int chroma_rows, ZolvicImg* uv) {
  return ZolvicInitImg(uv, {yuv.width, chroma_rows}, 1, {ZOLVIC_IMG_GRAY}, -1, yuv.data[1],
                       yuv.pitch[1]);
}

}  // namespace zolvic::helpers
