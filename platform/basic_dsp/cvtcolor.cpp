// The group "cvtcolor".
#include "basic/cvtcolor/cvtcolor.h"

#include "basic/cvtcolor/cdsp/block.h"
#include "skeleton.h"

namespace zolvic::dsp {
namespace {

template <ZolvicCvtCode kCode, int kChannels = 3>
void ToRgb(const Call& call) {
  const auto p = call.Params<CdspCvtcolorBlock>(2, 1);
  ZolvicMat y = MatOver(call.in[0].Plane<const uint8_t>(p.width, p.height, p.src_pitch));
  ZolvicMat uv = MatOver(call.in[1].Plane<const uint8_t>(p.width, p.height / 2, p.src_pitch));
  ZolvicMat rgb = MatOver(call.out[0].Plane<uint8_t>(p.width, p.height, p.dst_pitch, kChannels));
  ExpectOk(ZolvicCvtcolorYUVToRGBNone(&y, &uv, &rgb, kCode, 0));
}

template <ZolvicCvtCode kCode>
void ToYuv(const Call& call) {
  const auto p = call.Params<CdspCvtcolorBlock>(1, 2);
  ZolvicMat rgb = MatOver(call.in[0].Plane<const uint8_t>(p.width, p.height, p.src_pitch, 3));
  ZolvicMat y = MatOver(call.out[0].Plane<uint8_t>(p.width, p.height, p.dst_pitch));
  ZolvicMat uv = MatOver(call.out[1].Plane<uint8_t>(p.width, p.height / 2, p.dst_pitch));
  ExpectOk(ZolvicCvtcolorRGBToYUVNone(&rgb, &y, &uv, kCode, 0));
}

const Operations kGroup = {
    {"cvtcolor:rgb2nv12_601", ToYuv<ZOLVIC_CVT_RGB2NV12_601>},
    {"cvtcolor:rgb2nv21_601", ToYuv<ZOLVIC_CVT_RGB2NV21_601>},
    {"cvtcolor:nv122rgb_601", ToRgb<ZOLVIC_CVT_NV122RGB_601>},
    {"cvtcolor:nv212rgb_601", ToRgb<ZOLVIC_CVT_NV212RGB_601>},
    {"cvtcolor:nv122bgr_601", ToRgb<ZOLVIC_CVT_NV122BGR_601>},
    {"cvtcolor:nv212bgr_601", ToRgb<ZOLVIC_CVT_NV212BGR_601>},
    {"cvtcolor:nv122bgrgray_601", ToRgb<ZOLVIC_CVT_NV122BGRGRAY_601, 4>},
    {"cvtcolor:nv212bgrgray_601", ToRgb<ZOLVIC_CVT_NV212BGRGRAY_601, 4>},
};

}  // namespace
}  // namespace zolvic::dsp
