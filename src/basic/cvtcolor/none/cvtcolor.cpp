#include "basic/cvtcolor/none/cores.h"
#include "basic/cvtcolor/tables.h"

namespace zolvic {

int ZolvicCvtcolorNone(const ZolvicMat& src, const ZolvicMat& dst, ZolvicCvtCode code) {
  return cvt::ConvertOnePlane<cvt::PortableCores>(src, dst, code);
}

int ZolvicCvtcolorYUVToRGBNone(const ZolvicMat& y, const ZolvicMat& uv, const ZolvicMat& rgb,
                               ZolvicCvtCode code, int /*bands*/) {
  return cvt::ConvertYuvToRgb<cvt::PortableCores>(y, uv, rgb, code, 0);
}

int ZolvicCvtcolorRGBToYUVNone(const ZolvicMat& rgb, const ZolvicMat& y, const ZolvicMat& uv,
                               ZolvicCvtCode code, int /*bands*/) {
  return cvt::ConvertRgbToYuv<cvt::PortableCores>(rgb, y, uv, code, 0);
}

int ZolvicCvtcolorYUVToYUVNone(const ZolvicMat& src_y, const ZolvicMat& src_uv,
                               const ZolvicMat& dst_y, const ZolvicMat& dst_uv,
                               ZolvicCvtCode code) {
  return cvt::ConvertYuvToYuv<cvt::PortableCores>(src_y, src_uv, dst_y, dst_uv, code);
}

}  // namespace zolvic
