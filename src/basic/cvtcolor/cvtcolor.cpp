#include "basic/cvtcolor/cvtcolor.h"

#include <algorithm>

#include "basic/mat/core/operands.h"
#include "basic/utils/bands.h"

namespace zolvic {
namespace {

// OpenCL has one back end for both directions, whose code gives the direction: given a code of
// the other one it would write the source. Codes of neither direction it refuses itself.
bool WritesYuv(ZolvicCvtCode code) {
  return code == ZOLVIC_CVT_RGB2NV12_601 || code == ZOLVIC_CVT_RGB2NV21_601;
}
bool WritesRgb(ZolvicCvtCode code) {
  return code == ZOLVIC_CVT_NV122RGB_601 || code == ZOLVIC_CVT_NV212RGB_601;
}

}  // namespace

int ZolvicCvtcolor(void* src, void* dst, ZolvicCvtCode code) {
  return ZolvicCvtcolorImpl(src, dst, code, ZOLVIC_IMPL_DEFAULT, nullptr);
}

int ZolvicCvtcolorImpl(void* src, void* dst, ZolvicCvtCode code, int impl, void* extra) {
  ZolvicMat in, out;
  ZOLVIC_TRY(ViewOperands({{src, in}, {dst, out}}));
  switch (impl) {
    case ZOLVIC_IMPL_DEFAULT:
    case ZOLVIC_IMPL_NEON:
      return ZolvicCvtcolorNeon(&in, &out, code);
    case ZOLVIC_IMPL_NONE:
      return ZolvicCvtcolorNone(&in, &out, code);
    case ZOLVIC_IMPL_OPENCL:
      return ZolvicCvtcolorOpenCL(&in, &out, code, 0, extra);
    default:
      return FailImpl();
  }
}

int ZolvicCvtcolorYUVToRGB(void* y, void* uv, void* rgb, ZolvicCvtCode code) {
  return ZolvicCvtcolorYUVToRGBImpl(y, uv, rgb, code, ZOLVIC_IMPL_DEFAULT, nullptr);
}

int ZolvicCvtcolorYUVToRGBImpl(void* y, void* uv, void* rgb, ZolvicCvtCode code, int impl,
                               void* extra) {
  ZolvicMat luma, chroma, out;
  ZOLVIC_TRY(ViewOperands({{y, luma}, {uv, chroma}, {rgb, out}}));
  switch (impl) {
    case ZOLVIC_IMPL_DEFAULT:
    case ZOLVIC_IMPL_NEON:
      return ZolvicCvtcolorYUVToRGBNeon(&luma, &chroma, &out, code, std::max(BandCount(extra), 1));
    case ZOLVIC_IMPL_NONE:
      return ZolvicCvtcolorYUVToRGBNone(&luma, &chroma, &out, code, 0);
    case ZOLVIC_IMPL_OPENCL:
      if (WritesYuv(code)) return Fail(ZOLVIC_ERR_UNKNOWN, "get func fail");
      return ZolvicCvtRgbYuv420Opencl(&out, &luma, &chroma, code, 0, extra);
    case ZOLVIC_IMPL_CDSP:
      return YuvSepCvtYuvToRgbCdsp(&luma, &chroma, &out, code);
    default:
      return FailImpl();
  }
}

int ZolvicCvtcolorRGBToYUV(void* rgb, void* y, void* uv, ZolvicCvtCode code) {
  return ZolvicCvtcolorRGBToYUVImpl(rgb, y, uv, code, ZOLVIC_IMPL_DEFAULT, nullptr);
}

int ZolvicCvtcolorRGBToYUVImpl(void* rgb, void* y, void* uv, ZolvicCvtCode code, int impl,
                               void* extra) {
  ZolvicMat in, luma, chroma;
  ZOLVIC_TRY(ViewOperands({{rgb, in}, {y, luma}, {uv, chroma}}));
  switch (impl) {
    case ZOLVIC_IMPL_DEFAULT:
    case ZOLVIC_IMPL_NEON:
      return ZolvicCvtcolorRGBToYUVNeon(&in, &luma, &chroma, code, std::max(BandCount(extra), 1));
    case ZOLVIC_IMPL_NONE:
      return ZolvicCvtcolorRGBToYUVNone(&in, &luma, &chroma, code, 0);
    case ZOLVIC_IMPL_OPENCL:
      if (WritesRgb(code)) return Fail(ZOLVIC_ERR_UNKNOWN, "get func fail");
      return ZolvicCvtRgbYuv420Opencl(&in, &luma, &chroma, code, 0, extra);
    case ZOLVIC_IMPL_CDSP:
      return YuvSepCvtRgbToYuvCdsp(&in, &luma, &chroma, code);
    default:
      return FailImpl();
  }
}

int ZolvicCvtcolorYUVToYUV(void* src_y, void* src_uv, void* dst_y, void* dst_uv,
                           ZolvicCvtCode code) {
  return ZolvicCvtcolorYUVToYUVImpl(src_y, src_uv, dst_y, dst_uv, code, ZOLVIC_IMPL_DEFAULT,
                                    nullptr);
}

int ZolvicCvtcolorYUVToYUVImpl(void* src_y, void* src_uv, void* dst_y, void* dst_uv,
                               ZolvicCvtCode code, int impl, void* extra) {
  ZolvicMat in_y, in_uv, out_y, out_uv;
  ZOLVIC_TRY(ViewOperands({{src_y, in_y}, {src_uv, in_uv}, {dst_y, out_y}, {dst_uv, out_uv}}));
  switch (impl) {
    case ZOLVIC_IMPL_DEFAULT:
    case ZOLVIC_IMPL_NEON:
      return ZolvicCvtcolorYUVToYUVNeon(&in_y, &in_uv, &out_y, &out_uv, code,
                                        std::max(BandCount(extra), 1));
    case ZOLVIC_IMPL_NONE:
      return ZolvicCvtcolorYUVToYUVNone(&in_y, &in_uv, &out_y, &out_uv, code, 0);
    default:
      return FailImpl();
  }
}

}  // namespace zolvic
