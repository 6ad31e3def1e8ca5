#include "basic/cvtcolor/arm/cores.h"
#include "basic/cvtcolor/tables.h"

namespace zolvic {

// The 16-bit I420 of separate planes to P010.
int YUVSepCvtI420ToP010U16Neon(const ZolvicMat& src_y, const ZolvicMat& src_uv,
                               const ZolvicMat& dst_y, const ZolvicMat& dst_uv) {
  return cvt::Kernels<cvt::NeonCores>::I420ToP010(src_y, src_uv, dst_y, dst_uv);
}

int ZolvicCvtcolorNeon(const ZolvicMat& src, const ZolvicMat& dst, ZolvicCvtCode code) {
  return cvt::ConvertOnePlane<cvt::NeonCores>(src, dst, code, {__LINE__, "ZolvicCvtcolorNeon"});
}

int ZolvicCvtcolorYUVToRGBNeon(const ZolvicMat& y, const ZolvicMat& uv, const ZolvicMat& rgb,
                               ZolvicCvtCode code, int bands) {
  return cvt::ConvertYuvToRgb<cvt::NeonCores>(y, uv, rgb, code, bands,
                                              {__LINE__, "ZolvicCvtcolorYUVToRGBNeon"});
}

int ZolvicCvtcolorRGBToYUVNeon(const ZolvicMat& rgb, const ZolvicMat& y, const ZolvicMat& uv,
                               ZolvicCvtCode code, int bands) {
  return cvt::ConvertRgbToYuv<cvt::NeonCores>(rgb, y, uv, code, bands,
                                              {__LINE__, "ZolvicCvtcolorRGBToYUVNeon"});
}

int ZolvicCvtcolorYUVToYUVNeon(const ZolvicMat& src_y, const ZolvicMat& src_uv,
                               const ZolvicMat& dst_y, const ZolvicMat& dst_uv,
                               ZolvicCvtCode code) {
  return cvt::ConvertYuvToYuv<cvt::NeonCores, YUVSepCvtI420ToP010U16Neon>(
      src_y, src_uv, dst_y, dst_uv, code, {__LINE__, "ZolvicCvtcolorYUVToYUVNeon"});
}

}  // namespace zolvic
