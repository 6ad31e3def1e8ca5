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
ZOLVIC_CVT_KERNEL(CvtBgrToI420U8Neon, LogNull,
                  NeonKernels::template RgbToFrame<kBgr, kI420>(*src, *dst, site))
ZOLVIC_CVT_KERNEL(CvtBgrToNv12U8Neon, RefuseNull,
                  NeonKernels::template RgbToFrame<kBgr, kNv12>(*src, *dst, site))
ZOLVIC_CVT_KERNEL(CvtBgrToNv21U8Neon, RefuseNull,
                  NeonKernels::template RgbToFrame<kBgr, kNv21>(*src, *dst, site))
ZOLVIC_CVT_KERNEL(CvtRgbToNv12U8Neon, RefuseNull,
                  NeonKernels::template RgbToFrame<kRgb, kNv12>(*src, *dst, site))
ZOLVIC_CVT_KERNEL(CvtRgbToNv21U8Neon, RefuseNull,
                  NeonKernels::template RgbToFrame<kRgb, kNv21>(*src, *dst, site))
ZOLVIC_CVT_KERNEL(CvtBgrToGrayU8Neon, RefuseNull, NeonKernels::BgrToGray(*src, *dst, site))
ZOLVIC_CVT_KERNEL(CvtI420ToBgrU8Neon, LogNull,
                  NeonKernels::template FrameToRgb<kI420, kBgr>(*src, *dst, site))
ZOLVIC_CVT_KERNEL(CvtNv12ToBgrU8Neon, RefuseNull,
                  NeonKernels::template FrameToRgb<kNv12, kBgr>(*src, *dst, site))
ZOLVIC_CVT_KERNEL(CvtNv21ToBgrU8Neon, RefuseNull,
                  NeonKernels::template FrameToRgb<kNv21, kBgr>(*src, *dst, site))
ZOLVIC_CVT_KERNEL(CvtNv12ToRgbU8Neon, RefuseNull,
                  NeonKernels::template FrameToRgb<kNv12, kRgb>(*src, *dst, site))
ZOLVIC_CVT_KERNEL(CvtNv21ToRgbU8Neon, RefuseNull,
                  NeonKernels::template FrameToRgb<kNv21, kRgb>(*src, *dst, site))
ZOLVIC_CVT_KERNEL(CvtGrayToBgrU8Neon, LogNull, NeonKernels::GrayToBgr(*src, *dst, site))
ZOLVIC_CVT_KERNEL(CvtNv21ToBgryU8Neon, RefuseNull,
                  NeonKernels::template FrameToRgb<kNv21, kBgrLuma>(*src, *dst, site))
ZOLVIC_CVT_KERNEL(CvtNv12ToBgryU8Neon, RefuseNull,
                  NeonKernels::template FrameToRgb<kNv12, kBgrLuma>(*src, *dst, site))
ZOLVIC_CVT_KERNEL(CvtNv12ToBgrgrayU8Neon, RefuseNull,
                  NeonKernels::template FrameToRgb<kNv12, kBgrGray>(*src, *dst, site))
ZOLVIC_CVT_KERNEL(CvtNv21ToBgrgrayU8Neon, RefuseNull,
                  NeonKernels::template FrameToRgb<kNv21, kBgrGray>(*src, *dst, site))
ZOLVIC_CVT_KERNEL(CvtP010ToNv12U16Neon, RefuseNull, NeonKernels::P010ToNv12(*src, *dst, site))
ZOLVIC_CVT_KERNEL(CvtYUV444ToNv12Neon, RefuseNull,
                  NeonKernels::template Yuv444ToFrame<kNv12>(*src, *dst, site))
ZOLVIC_CVT_KERNEL(CvtYUV444ToNv21Neon, RefuseNull,
                  NeonKernels::template Yuv444ToFrame<kNv21>(*src, *dst, site))
ZOLVIC_CVT_KERNEL(CvtNV12ToYUV444Neon, RefuseNull,
                  NeonKernels::template FrameToYuv444<kNv12>(*src, *dst, site))
ZOLVIC_CVT_KERNEL(CvtNV21ToYUV444Neon, RefuseNull,
                  NeonKernels::template FrameToYuv444<kNv21>(*src, *dst, site))

namespace {

using cvt::KeysOf;

constexpr ZolvicKernelRow4<int(const ZolvicMat*, ZolvicMat*)> kOnePlaneRows[] = {
    {KeysOf(ZOLVIC_CVT_BGR2I420), CvtBgrToI420U8Neon, "Convert BRG to I420 neon impl"},
    {KeysOf(ZOLVIC_CVT_BGR2NV12), CvtBgrToNv12U8Neon, "Convert BRG to NV12 neon impl"},
    {KeysOf(ZOLVIC_CVT_BGR2NV21), CvtBgrToNv21U8Neon, "Convert BRG to NV21 neon impl"},
    {KeysOf(ZOLVIC_CVT_RGB2NV12), CvtRgbToNv12U8Neon, "Convert RGB to NV12 neon impl"},
    {KeysOf(ZOLVIC_CVT_RGB2NV21), CvtRgbToNv21U8Neon, "Convert RGB to NV21 neon impl"},
    {KeysOf(ZOLVIC_CVT_BGR2GRAY), CvtBgrToGrayU8Neon, "Convert BRG to Gray neon impl"},
    {KeysOf(ZOLVIC_CVT_I4202BGR), CvtI420ToBgrU8Neon, "Convert I420 to BGR neon impl"},
    {KeysOf(ZOLVIC_CVT_NV122BGR), CvtNv12ToBgrU8Neon, "Convert NV12 to BGR neon impl"},
    {KeysOf(ZOLVIC_CVT_NV212BGR), CvtNv21ToBgrU8Neon, "Convert NV21 to BGR neon impl"},
    {KeysOf(ZOLVIC_CVT_NV122RGB), CvtNv12ToRgbU8Neon, "Convert NV12 to RGB neon impl"},
    {KeysOf(ZOLVIC_CVT_NV212RGB), CvtNv21ToRgbU8Neon, "Convert NV21 to RGB neon impl"},
    {KeysOf(ZOLVIC_CVT_GRAY2BGR), CvtGrayToBgrU8Neon, "Convert GRAY to BGR neon impl"},
    {KeysOf(ZOLVIC_CVT_NV212BGRY), CvtNv21ToBgryU8Neon, "Convert NV21 to BGRY neon impl"},
    {KeysOf(ZOLVIC_CVT_NV122BGRY), CvtNv12ToBgryU8Neon, "Convert NV12 to BGRY neon impl"},
    {KeysOf(ZOLVIC_CVT_NV122BGRGRAY), CvtNv12ToBgrgrayU8Neon, "Convert NV12 to BGRGray neon impl"},
    {KeysOf(ZOLVIC_CVT_NV212BGRGRAY), CvtNv21ToBgrgrayU8Neon, "Convert NV21 to BGRGray neon impl"},
    {KeysOf(ZOLVIC_CVT_P0102NV12), CvtP010ToNv12U16Neon, "Convert P010 to NV12 neon impl"},
    {KeysOf(ZOLVIC_CVT_YUV4442NV12), CvtYUV444ToNv12Neon, "Convert YUV444 to NV12 neon impl"},
    {KeysOf(ZOLVIC_CVT_YUV4442NV21), CvtYUV444ToNv21Neon, "Convert YUV444 to NV21 neon impl"},
    {KeysOf(ZOLVIC_CVT_NV122YUV444), CvtNV12ToYUV444Neon, "Convert NV12 to YUV444 neon impl"},
    {KeysOf(ZOLVIC_CVT_NV212YUV444), CvtNV21ToYUV444Neon, "Convert NV21 to YUV444 neon impl"},
};

}  // namespace

// The separate-plane conversions: a band kernel for the rows start to end - 1, and a launcher
// that runs it in `n` bands on the worker pool, each a row of the tables below. The band
// kernels stay out of line, so that each band runs the kernel of its name.
ZOLVIC_CVT_TO_RGB_BANDS(YUVSepCvtNv12ToRgbU8Neon, YUVSepCvtNv12ToRgbU8NeonFunc,
                        NeonKernels::template YuvToRgbBand<kNv12, kRgb, kVideo>(*y, *uv, *dst,
                                                                                start, end, site))
ZOLVIC_CVT_TO_RGB_BANDS(YUVSepCvtNv21ToRgbU8Neon, YUVSepCvtNv21ToRgbU8NeonFunc,
                        NeonKernels::template YuvToRgbBand<kNv21, kRgb, kVideo>(*y, *uv, *dst,
                                                                                start, end, site))
ZOLVIC_CVT_TO_RGB_BANDS(YUVSepCvt601Nv12ToRgbU8Neon, YUVSepCvt601Nv12ToRgbU8NeonFunc,
                        NeonKernels::template YuvToRgbBand<kNv12, kRgb, kFull>(*y, *uv, *dst, start,
                                                                               end, site))
ZOLVIC_CVT_TO_RGB_BANDS(YUVSepCvt601Nv21ToRgbU8Neon, YUVSepCvt601Nv21ToRgbU8NeonFunc,
                        NeonKernels::template YuvToRgbBand<kNv21, kRgb, kFull>(*y, *uv, *dst, start,
                                                                               end, site))
ZOLVIC_CVT_TO_RGB_BANDS(YUVSepCvt601Nv12ToBgrU8Neon, YUVSepCvt601Nv12ToBgrU8NeonFunc,
                        NeonKernels::template YuvToRgbBand<kNv12, kBgr, kFull>(*y, *uv, *dst, start,
                                                                               end, site))
ZOLVIC_CVT_TO_RGB_BANDS(YUVSepCvt601Nv21ToBgrU8Neon, YUVSepCvt601Nv21ToBgrU8NeonFunc,
                        NeonKernels::template YuvToRgbBand<kNv21, kBgr, kFull>(*y, *uv, *dst, start,
                                                                               end, site))
ZOLVIC_CVT_TO_RGB_BANDS(YUVSepCvt601Nv12ToBgrgrayU8Neon, YUVSepCvt601Nv12ToBgrgrayU8NeonFunc,
                        NeonKernels::template YuvToRgbBand<kNv12, kBgrGray, kFull>(*y, *uv, *dst,
                                                                                   start, end,
                                                                                   site))
ZOLVIC_CVT_TO_RGB_BANDS(YUVSepCvt601Nv21ToBgrgrayU8Neon, YUVSepCvt601Nv21ToBgrgrayU8NeonFunc,
                        NeonKernels::template YuvToRgbBand<kNv21, kBgrGray, kFull>(*y, *uv, *dst,
                                                                                   start, end,
                                                                                   site))
ZOLVIC_CVT_TO_YUV_BANDS(YUVSepCvtRgbToNv12U8Neon, YUVSepCvtRgbToNv12U8NeonFunc,
                        NeonKernels::template RgbToYuvBand<kRgb, kNv12, kVideo>(*rgb, *y, *uv,
                                                                                start, end, site))
ZOLVIC_CVT_TO_YUV_BANDS(YUVSepCvtRgbToNv21U8Neon, YUVSepCvtRgbToNv21U8NeonFunc,
                        NeonKernels::template RgbToYuvBand<kRgb, kNv21, kVideo>(*rgb, *y, *uv,
                                                                                start, end, site))
ZOLVIC_CVT_TO_YUV_BANDS(YUVSepCvt601RgbToNv12U8Neon, YUVSepCvt601RgbToNv12U8NeonFunc,
                        NeonKernels::template RgbToYuvBand<kRgb, kNv12, kFull>(*rgb, *y, *uv, start,
                                                                               end, site))
ZOLVIC_CVT_TO_YUV_BANDS(YUVSepCvt601RgbToNv21U8Neon, YUVSepCvt601RgbToNv21U8NeonFunc,
                        NeonKernels::template RgbToYuvBand<kRgb, kNv21, kFull>(*rgb, *y, *uv, start,
                                                                               end, site))

namespace {

using ToRgbRow = ZolvicKernelRow4<int(const ZolvicMat*, const ZolvicMat*, ZolvicMat*, int)>;
using ToYuvRow = ZolvicKernelRow4<int(const ZolvicMat*, ZolvicMat*, ZolvicMat*, int)>;

constexpr ToRgbRow kToRgbRows[] = {
    {cvt::KeysOf(ZOLVIC_CVT_NV122RGB), YUVSepCvtNv12ToRgbU8Neon,
     "Convert NV12(YUV sep) to RGB neon impl"},
    {cvt::KeysOf(ZOLVIC_CVT_NV212RGB), YUVSepCvtNv21ToRgbU8Neon,
     "Convert NV21(YUV sep) to RGB neon impl"},
    {cvt::KeysOf(ZOLVIC_CVT_NV122RGB_601), YUVSepCvt601Nv12ToRgbU8Neon,
     "Convert 601 NV12(YUV sep) to RGB neon impl"},
    {cvt::KeysOf(ZOLVIC_CVT_NV212RGB_601), YUVSepCvt601Nv21ToRgbU8Neon,
     "Convert 601 NV21(YUV sep) to RGB neon impl"},
    {cvt::KeysOf(ZOLVIC_CVT_NV122BGR_601), YUVSepCvt601Nv12ToBgrU8Neon,
     "Convert 601 NV12(YUV sep) to BGR neon impl"},
    {cvt::KeysOf(ZOLVIC_CVT_NV212BGR_601), YUVSepCvt601Nv21ToBgrU8Neon,
     "Convert 601 NV21(YUV sep) to BGR neon impl"},
    {cvt::KeysOf(ZOLVIC_CVT_NV122BGRGRAY_601), YUVSepCvt601Nv12ToBgrgrayU8Neon,
     "Convert 601 NV12(YUV sep) to BGRGRAY neon impl"},
    {cvt::KeysOf(ZOLVIC_CVT_NV212BGRGRAY_601), YUVSepCvt601Nv21ToBgrgrayU8Neon,
     "Convert 601 NV21(YUV sep) to BGRGRAY neon impl"},
};

constexpr ToYuvRow kToYuvRows[] = {
    {cvt::KeysOf(ZOLVIC_CVT_RGB2NV12), YUVSepCvtRgbToNv12U8Neon,
     "Convert RGB to NV12(YUV sep) neon impl"},
    {cvt::KeysOf(ZOLVIC_CVT_RGB2NV21), YUVSepCvtRgbToNv21U8Neon,
     "Convert RGB to NV21(YUV sep) neon impl"},
    {cvt::KeysOf(ZOLVIC_CVT_RGB2NV12_601), YUVSepCvt601RgbToNv12U8Neon,
     "Convert 601 RGB to NV12(YUV sep) neon impl"},
    {cvt::KeysOf(ZOLVIC_CVT_RGB2NV21_601), YUVSepCvt601RgbToNv21U8Neon,
     "Convert 601 RGB to NV21(YUV sep) neon impl"},
};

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
