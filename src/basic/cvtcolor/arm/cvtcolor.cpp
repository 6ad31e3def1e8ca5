#include <algorithm>

#include "basic/cvtcolor/arm/cores.h"
#include "basic/cvtcolor/tables.h"

namespace zolvic {

int ZolvicCvtcolorNeon(const ZolvicMat& src, const ZolvicMat& dst, ZolvicCvtCode code) {
  return cvt::ConvertOnePlane<cvt::NeonCores>(src, dst, code);
}

int ZolvicCvtcolorYUVToRGBNeon(const ZolvicMat& y, const ZolvicMat& uv, const ZolvicMat& rgb,
                               ZolvicCvtCode code, int bands) {
  // The bands are at least one, all of them on the pool.
  return cvt::ConvertYuvToRgb<cvt::NeonCores>(y, uv, rgb, code, std::max(bands, 1));
}

int ZolvicCvtcolorRGBToYUVNeon(const ZolvicMat& rgb, const ZolvicMat& y, const ZolvicMat& uv,
                               ZolvicCvtCode code, int bands) {
  return cvt::ConvertRgbToYuv<cvt::NeonCores>(rgb, y, uv, code, std::max(bands, 1));
}

int ZolvicCvtcolorYUVToYUVNeon(const ZolvicMat& src_y, const ZolvicMat& src_uv,
                               const ZolvicMat& dst_y, const ZolvicMat& dst_uv,
                               ZolvicCvtCode code) {
  return cvt::ConvertYuvToYuv<cvt::NeonCores>(src_y, src_uv, dst_y, dst_uv, code);
}

}  // namespace zolvic
