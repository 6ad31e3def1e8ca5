#pragma once

#include "basic/cvtcolor/cvtcolor.h"
#include "basic/mat/core/img.h"

namespace zolvic::helpers {

// The full-range codes take separate planes; this gives them those of an NV12 or NV21 image.
inline int ConvertPlanesOf(const ZolvicImg& yuv, void* rgb, ZolvicCvtCode code) {
  const ZolvicMat y = MatOver(PlaneOf(yuv));
  const ZolvicMat uv =
      MatOver(PlaneView<uint8_t>{yuv.data[1], yuv.width, yuv.height / 2, 1, yuv.pitch[1]});
  return ZolvicCvtcolorYUVToRGB(&y, &uv, rgb, code);
}

}  // namespace zolvic::helpers
