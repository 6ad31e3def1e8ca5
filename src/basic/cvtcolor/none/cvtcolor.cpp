#include "basic/cvtcolor/none/cores.h"
#include "basic/cvtcolor/tables.h"

namespace zolvic {

// The 16-bit I420 of separate planes to P010.
int YUVSepCvtI420ToP010U16None(const ZolvicMat& src_y, const ZolvicMat& src_uv,
                               const ZolvicMat& dst_y, const ZolvicMat& dst_uv) {
  return cvt::Kernels<cvt::PortableCores>::I420ToP010(src_y, src_uv, dst_y, dst_uv);
}

int ZolvicCvtcolorNone(const ZolvicMat& src, const ZolvicMat& dst, ZolvicCvtCode code) {
  return cvt::ConvertOnePlane<cvt::PortableCores>(src, dst, code, {__LINE__, "ZolvicCvtcolorNone"});
}

int ZolvicCvtcolorYUVToRGBNone(const ZolvicMat& y, const ZolvicMat& uv, const ZolvicMat& rgb,
                               ZolvicCvtCode code, int /*bands*/) {
  return cvt::ConvertYuvToRgb<cvt::PortableCores>(y, uv, rgb, code, 1,
                                                  {__LINE__, "ZolvicCvtcolorYUVToRGBNone"});
}

int ZolvicCvtcolorRGBToYUVNone(const ZolvicMat& rgb, const ZolvicMat& y, const ZolvicMat& uv,
                               ZolvicCvtCode code, int /*bands*/) {
  return cvt::ConvertRgbToYuv<cvt::PortableCores>(rgb, y, uv, code, 1,
                                                  {__LINE__, "ZolvicCvtcolorRGBToYUVNone"});
}

int ZolvicCvtcolorYUVToYUVNone(const ZolvicMat& src_y, const ZolvicMat& src_uv,
                               const ZolvicMat& dst_y, const ZolvicMat& dst_uv,
                               ZolvicCvtCode code) {
  return cvt::ConvertYuvToYuv<cvt::PortableCores, YUVSepCvtI420ToP010U16None>(
      src_y, src_uv, dst_y, dst_uv, code, {__LINE__, "ZolvicCvtcolorYUVToYUVNone"});
}

}  // namespace zolvic
