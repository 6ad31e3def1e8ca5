#include <algorithm>

#include "basic/cvtcolor/arm/cores.h"
#include "basic/cvtcolor/tables.h"

namespace zolvic {
namespace {

using NeonKernels = cvt::Kernels<cvt::NeonCores>;

}  // namespace

// The 16-bit I420 of separate planes to P010.
int YUVSepCvtI420ToP010U16Neon(const ZolvicMat* src_y, const ZolvicMat* src_uv, ZolvicMat* dst_y,
                               ZolvicMat* dst_uv, int /*n*/) {
  const CallSite site = {__LINE__, "YUVSepCvtI420ToP010U16Neon"};
  ZOLVIC_TRY(cvt::RefuseNull({__LINE__, site.func}, src_y, src_uv, dst_y, dst_uv));
  return NeonKernels::I420ToP010(*src_y, *src_uv, *dst_y, *dst_uv, site);
}

using cvt::kBgr, cvt::kBgrGray, cvt::kBgrLuma, cvt::kFull, cvt::kI420, cvt::kNv12, cvt::kNv21,
    cvt::kRgb, cvt::kVideo;

// The one-plane kernels, each a row of the table below. The I420 ones and the grey one to BGR log a
// null matrix instead of reporting it.
#define ZOLVIC_CVT_NEON_KERNEL(code, op, none, none_refusal, none_extra, none_text, name, refusal, \
                               ...)                                                                \
  ZOLVIC_CVT_KERNEL(name, refusal, NeonKernels::ZOLVIC_CVT_UNWRAP op(*src, *dst, site))

// The separate-plane conversions: a band kernel for the rows start to end - 1, and a launcher
// that runs it in `n` bands on the worker pool, each a row of the tables below. The band
// kernels stay out of line, so that each band runs the kernel of its name.
#define ZOLVIC_CVT_NEON_TO_RGB(code, op, none, none_extra, none_text, name, band, text) \
  ZOLVIC_CVT_TO_RGB_BANDS(name, band,                                                   \
                          NeonKernels::ZOLVIC_CVT_UNWRAP op(*y, *uv, *dst, start, end, site))
#define ZOLVIC_CVT_NEON_TO_YUV(code, op, none, none_extra, none_text, name, band, text) \
  ZOLVIC_CVT_TO_YUV_BANDS(name, band,                                                   \
                          NeonKernels::ZOLVIC_CVT_UNWRAP op(*rgb, *y, *uv, start, end, site))
#define ZOLVIC_CVT_ONE_PLANE(...) ZOLVIC_CVT_NEON_KERNEL(__VA_ARGS__)
#define ZOLVIC_CVT_TO_RGB_PLANES(...) ZOLVIC_CVT_NEON_TO_RGB(__VA_ARGS__)
#define ZOLVIC_CVT_TO_YUV_PLANES(...) ZOLVIC_CVT_NEON_TO_YUV(__VA_ARGS__)
#include "basic/cvtcolor/kernel_list.h"
#undef ZOLVIC_CVT_ONE_PLANE
#undef ZOLVIC_CVT_TO_RGB_PLANES
#undef ZOLVIC_CVT_TO_YUV_PLANES
#undef ZOLVIC_CVT_NEON_KERNEL
#undef ZOLVIC_CVT_NEON_TO_YUV
#undef ZOLVIC_CVT_NEON_TO_RGB

namespace {

using cvt::KeysOf;
#define ZOLVIC_CVT_NEON_ROW(code, op, none, none_refusal, none_extra, none_text, name, refusal, \
                            text)                                                               \
  {KeysOf(code), name, text},

constexpr ZolvicKernelRow4<int(const ZolvicMat*, ZolvicMat*)> kOnePlaneRows[] = {
#define ZOLVIC_CVT_ONE_PLANE(...) ZOLVIC_CVT_NEON_ROW(__VA_ARGS__)
#define ZOLVIC_CVT_TO_RGB_PLANES(...)
#define ZOLVIC_CVT_TO_YUV_PLANES(...)
#include "basic/cvtcolor/kernel_list.h"
#undef ZOLVIC_CVT_ONE_PLANE
#undef ZOLVIC_CVT_TO_RGB_PLANES
#undef ZOLVIC_CVT_TO_YUV_PLANES
};
#undef ZOLVIC_CVT_NEON_ROW

using ToRgbRow = ZolvicKernelRow4<int(const ZolvicMat*, const ZolvicMat*, ZolvicMat*, int)>;
using ToYuvRow = ZolvicKernelRow4<int(const ZolvicMat*, ZolvicMat*, ZolvicMat*, int)>;

#define ZOLVIC_CVT_NEON_SEP_ROW(code, op, none, none_extra, none_text, name, band, text) \
  {cvt::KeysOf(code), name, text},
constexpr ToRgbRow kToRgbRows[] = {
#define ZOLVIC_CVT_ONE_PLANE(...)
#define ZOLVIC_CVT_TO_RGB_PLANES(...) ZOLVIC_CVT_NEON_SEP_ROW(__VA_ARGS__)
#define ZOLVIC_CVT_TO_YUV_PLANES(...)
#include "basic/cvtcolor/kernel_list.h"
#undef ZOLVIC_CVT_ONE_PLANE
#undef ZOLVIC_CVT_TO_RGB_PLANES
#undef ZOLVIC_CVT_TO_YUV_PLANES
};

constexpr ToYuvRow kToYuvRows[] = {
#define ZOLVIC_CVT_ONE_PLANE(...)
#define ZOLVIC_CVT_TO_RGB_PLANES(...)
#define ZOLVIC_CVT_TO_YUV_PLANES(...) ZOLVIC_CVT_NEON_SEP_ROW(__VA_ARGS__)
#include "basic/cvtcolor/kernel_list.h"
#undef ZOLVIC_CVT_ONE_PLANE
#undef ZOLVIC_CVT_TO_RGB_PLANES
#undef ZOLVIC_CVT_TO_YUV_PLANES
};
#undef ZOLVIC_CVT_NEON_SEP_ROW

}  // namespace

// The dispatchers refuse a null matrix, then hand the kernel their arguments in their order.
int ZolvicCvtcolorNeon(ZolvicMat* src, ZolvicMat* dst, ZolvicCvtCode code) {
  const CallSite site = {__LINE__, "ZolvicCvtcolorNeon"};
  if (AnyNull(src, dst)) return FailNull(site);
  return cvt::ConvertOnePlane(kOnePlaneRows, src, dst, code, site);
}

int ZolvicCvtcolorYUVToRGBNeon(ZolvicMat* y, ZolvicMat* uv, ZolvicMat* rgb, ZolvicCvtCode code,
                               int n) {
  const CallSite site = {__LINE__, "ZolvicCvtcolorYUVToRGBNeon"};
  if (AnyNull(y, uv, rgb)) return FailNull(site);
  return cvt::ConvertYuvToRgb(kToRgbRows, y, uv, rgb, code, n, site);
}

int ZolvicCvtcolorRGBToYUVNeon(ZolvicMat* rgb, ZolvicMat* y, ZolvicMat* uv, ZolvicCvtCode code,
                               int n) {
  const CallSite site = {__LINE__, "ZolvicCvtcolorRGBToYUVNeon"};
  if (AnyNull(rgb, y, uv)) return FailNull(site);
  return cvt::ConvertRgbToYuv(kToYuvRows, rgb, y, uv, code, n, site);
}

int ZolvicCvtcolorYUVToYUVNeon(ZolvicMat* src_y, ZolvicMat* src_uv, ZolvicMat* dst_y,
                               ZolvicMat* dst_uv, ZolvicCvtCode code, int n) {
  const CallSite site = {__LINE__, "ZolvicCvtcolorYUVToYUVNeon"};
  if (AnyNull(src_y, src_uv, dst_y, dst_uv)) return FailNull(site);
  return cvt::ConvertYuvToYuv<cvt::NeonCores, YUVSepCvtI420ToP010U16Neon>(src_y, src_uv, dst_y,
                                                                          dst_uv, code, n, site);
}

}  // namespace zolvic
