#include "basic/cvtcolor/none/cores.h"
#include "basic/cvtcolor/tables.h"

namespace zolvic {
namespace {

using Portable = cvt::Kernels<cvt::PortableCores>;

using cvt::LogNull, cvt::RefuseNull;

}  // namespace

// The 16-bit I420 of separate planes to P010.
int YUVSepCvtI420ToP010U16None(const ZolvicMat* src_y, const ZolvicMat* src_uv, ZolvicMat* dst_y,
                               ZolvicMat* dst_uv, int /*threads*/) {
  const CallSite site = {__LINE__, "YUVSepCvtI420ToP010U16None"};
  ZOLVIC_TRY(RefuseNull(site, src_y, src_uv, dst_y, dst_uv));
  return Portable::I420ToP010(*src_y, *src_uv, *dst_y, *dst_uv, site);
}

using cvt::kBgr, cvt::kBgrGray, cvt::kBgrLuma, cvt::kFull, cvt::kI420, cvt::kNv12, cvt::kNv21,
    cvt::kRgb, cvt::kVideo;

// The one-plane kernels, each a row of the table below. The NV21 ones to BGR and RGB log a
// refusal of their matrices' dimensions instead of reporting it, and the I420 and grey ones to BGR
// log a null matrix.
ZOLVIC_CVT_KERNEL(CvtBgrToI420U8C, RefuseNull,
                  Portable::template RgbToFrame<kBgr, kI420>(*src, *dst, site))
ZOLVIC_CVT_KERNEL(CvtBgrToNv12U8C, RefuseNull,
                  Portable::template RgbToFrame<kBgr, kNv12>(*src, *dst, site))
ZOLVIC_CVT_KERNEL(CvtBgrToNv21U8C, RefuseNull,
                  Portable::template RgbToFrame<kBgr, kNv21>(*src, *dst, site))
ZOLVIC_CVT_KERNEL(CvtRgbToNv12U8C, RefuseNull,
                  Portable::template RgbToFrame<kRgb, kNv12>(*src, *dst, site))
ZOLVIC_CVT_KERNEL(CvtRgbToNv21U8C, RefuseNull,
                  Portable::template RgbToFrame<kRgb, kNv21>(*src, *dst, site))
ZOLVIC_CVT_KERNEL(CvtBgrToGrayU8C, RefuseNull, Portable::BgrToGray(*src, *dst, site))
ZOLVIC_CVT_KERNEL(CvtI420ToBgrU8C, LogNull,
                  Portable::template FrameToRgb<kI420, kBgr>(*src, *dst, site))
ZOLVIC_CVT_KERNEL(CvtNv12ToBgrU8C, RefuseNull,
                  Portable::template FrameToRgb<kNv12, kBgr>(*src, *dst, site))
ZOLVIC_CVT_KERNEL(CvtNv21ToBgrU8C, RefuseNull,
                  Portable::template FrameToRgb<kNv21, kBgr>(*src, *dst, site,
                                                             cvt::DimsRefusal::kLog))
ZOLVIC_CVT_KERNEL(CvtNv12ToRgbU8C, RefuseNull,
                  Portable::template FrameToRgb<kNv12, kRgb>(*src, *dst, site))
ZOLVIC_CVT_KERNEL(CvtNv21ToRgbU8C, RefuseNull,
                  Portable::template FrameToRgb<kNv21, kRgb>(*src, *dst, site,
                                                             cvt::DimsRefusal::kLog))
ZOLVIC_CVT_KERNEL(CvtGrayToBgrU8C, LogNull, Portable::GrayToBgr(*src, *dst, site))
ZOLVIC_CVT_KERNEL(CvtNv21ToBgryU8C, RefuseNull,
                  Portable::template FrameToRgb<kNv21, kBgrLuma>(*src, *dst, site))
ZOLVIC_CVT_KERNEL(CvtNv12ToBgryU8C, RefuseNull,
                  Portable::template FrameToRgb<kNv12, kBgrLuma>(*src, *dst, site))
ZOLVIC_CVT_KERNEL(CvtNv12ToBgrgrayU8C, RefuseNull,
                  Portable::template FrameToRgb<kNv12, kBgrGray>(*src, *dst, site))
ZOLVIC_CVT_KERNEL(CvtNv21ToBgrgrayU8C, RefuseNull,
                  Portable::template FrameToRgb<kNv21, kBgrGray>(*src, *dst, site))
ZOLVIC_CVT_KERNEL(CvtP010ToNv12U16C, RefuseNull, Portable::P010ToNv12(*src, *dst, site))
ZOLVIC_CVT_KERNEL(CvtYUV444ToNv12None, RefuseNull,
                  Portable::template Yuv444ToFrame<kNv12>(*src, *dst, site))
ZOLVIC_CVT_KERNEL(CvtYUV444ToNv21None, RefuseNull,
                  Portable::template Yuv444ToFrame<kNv21>(*src, *dst, site))
ZOLVIC_CVT_KERNEL(CvtNV12ToYUV444None, RefuseNull,
                  Portable::template FrameToYuv444<kNv12>(*src, *dst, site))
ZOLVIC_CVT_KERNEL(CvtNV21ToYUV444None, RefuseNull,
                  Portable::template FrameToYuv444<kNv21>(*src, *dst, site))

namespace {

using cvt::KeysOf;

using OnePlaneRow = ZolvicKernelRow4<int(const ZolvicMat*, ZolvicMat*)>;

constexpr OnePlaneRow kOnePlaneRows[] = {
    {KeysOf(ZOLVIC_CVT_BGR2I420), CvtBgrToI420U8C, "Convert BRG to I420 none impl"},
    {KeysOf(ZOLVIC_CVT_BGR2NV12), CvtBgrToNv12U8C, "Convert BRG to NV12 none impl"},
    {KeysOf(ZOLVIC_CVT_BGR2NV21), CvtBgrToNv21U8C, "Convert BRG to NV21 none impl"},
    {KeysOf(ZOLVIC_CVT_RGB2NV12), CvtRgbToNv12U8C, "Convert RGB to NV12 none impl"},
    {KeysOf(ZOLVIC_CVT_RGB2NV21), CvtRgbToNv21U8C, "Convert RGB to NV21 none impl"},
    {KeysOf(ZOLVIC_CVT_BGR2GRAY), CvtBgrToGrayU8C, "Convert BRG to Gray none impl"},
    {KeysOf(ZOLVIC_CVT_I4202BGR), CvtI420ToBgrU8C, "Convert I420 to BGR none impl"},
    {KeysOf(ZOLVIC_CVT_NV122BGR), CvtNv12ToBgrU8C, "Convert NV12 to BGR none impl"},
    {KeysOf(ZOLVIC_CVT_NV212BGR), CvtNv21ToBgrU8C, "Convert NV21 to BGR none impl"},
    {KeysOf(ZOLVIC_CVT_NV122RGB), CvtNv12ToRgbU8C, "Convert NV12 to RGB none impl"},
    {KeysOf(ZOLVIC_CVT_NV212RGB), CvtNv21ToRgbU8C, "Convert NV21 to RGB none impl"},
    {KeysOf(ZOLVIC_CVT_GRAY2BGR), CvtGrayToBgrU8C, "Convert GRAY to BGR none impl"},
    {KeysOf(ZOLVIC_CVT_NV212BGRY), CvtNv21ToBgryU8C, "Convert NV21 to BGRY none impl"},
    {KeysOf(ZOLVIC_CVT_NV122BGRY), CvtNv12ToBgryU8C, "Convert NV12 to BGRY none impl"},
    {KeysOf(ZOLVIC_CVT_NV122BGRGRAY), CvtNv12ToBgrgrayU8C, "Convert NV12 to BGRGray none impl"},
    {KeysOf(ZOLVIC_CVT_NV212BGRGRAY), CvtNv21ToBgrgrayU8C, "Convert NV21 to BGRGray none impl"},
    {KeysOf(ZOLVIC_CVT_P0102NV12), CvtP010ToNv12U16C, "Convert P010 to NV12 none impl"},
    {KeysOf(ZOLVIC_CVT_YUV4442NV12), CvtYUV444ToNv12None, "Convert YUV444 to NV12 none impl"},
    {KeysOf(ZOLVIC_CVT_YUV4442NV21), CvtYUV444ToNv21None, "Convert YUV444 to NV21 none impl"},
    {KeysOf(ZOLVIC_CVT_NV122YUV444), CvtNV12ToYUV444None, "Convert NV12 to YUV444 none impl"},
    {KeysOf(ZOLVIC_CVT_NV212YUV444), CvtNV21ToYUV444None, "Convert NV21 to YUV444 none impl"},
};

}  // namespace

// The separate-plane kernels, each a row of the tables below. They run on the calling thread.
ZOLVIC_CVT_TO_RGB_KERNEL(YUVSepCvtNv12ToRgbU8C,
                         Portable::template YuvToRgbBand<kNv12, kRgb, kVideo>(*y, *uv, *rgb, 0,
                                                                              rgb->height(), site))

// Logs a refusal of its matrices' dimensions, as its one-plane twin does.
ZOLVIC_CVT_TO_RGB_KERNEL(YUVSepCvtNv21ToRgbU8C,
                         Portable::template YuvToRgbBand<kNv21, kRgb, kVideo>(
                             *y, *uv, *rgb, 0, rgb->height(), site, cvt::DimsRefusal::kLog))
ZOLVIC_CVT_TO_RGB_KERNEL(YUVSepCvt601Nv12ToRgbU8C,
                         Portable::template YuvToRgbBand<kNv12, kRgb, kFull>(*y, *uv, *rgb, 0,
                                                                             rgb->height(), site))
ZOLVIC_CVT_TO_RGB_KERNEL(YUVSepCvt601Nv21ToRgbU8C,
                         Portable::template YuvToRgbBand<kNv21, kRgb, kFull>(*y, *uv, *rgb, 0,
                                                                             rgb->height(), site))
ZOLVIC_CVT_TO_RGB_KERNEL(YUVSepCvt601Nv12ToBgrU8C,
                         Portable::template YuvToRgbBand<kNv12, kBgr, kFull>(*y, *uv, *rgb, 0,
                                                                             rgb->height(), site))
ZOLVIC_CVT_TO_RGB_KERNEL(YUVSepCvt601Nv21ToBgrU8C,
                         Portable::template YuvToRgbBand<kNv21, kBgr, kFull>(*y, *uv, *rgb, 0,
                                                                             rgb->height(), site))
ZOLVIC_CVT_TO_RGB_KERNEL(YUVSepCvt601Nv12ToBgrgrayU8C,
                         Portable::template YuvToRgbBand<kNv12, kBgrGray, kFull>(*y, *uv, *rgb, 0,
                                                                                 rgb->height(),
                                                                                 site))
ZOLVIC_CVT_TO_RGB_KERNEL(YUVSepCvt601Nv21ToBgrgrayU8C,
                         Portable::template YuvToRgbBand<kNv21, kBgrGray, kFull>(*y, *uv, *rgb, 0,
                                                                                 rgb->height(),
                                                                                 site))
ZOLVIC_CVT_TO_YUV_KERNEL(YUVSepCvtRgbToNv12U8C,
                         Portable::template RgbToYuvBand<kRgb, kNv12, kVideo>(*rgb, *y, *uv, 0,
                                                                              y->height(), site))
ZOLVIC_CVT_TO_YUV_KERNEL(YUVSepCvtRgbToNv21U8C,
                         Portable::template RgbToYuvBand<kRgb, kNv21, kVideo>(*rgb, *y, *uv, 0,
                                                                              y->height(), site))
ZOLVIC_CVT_TO_YUV_KERNEL(YUVSepCvt601RgbToNv12U8C,
                         Portable::template RgbToYuvBand<kRgb, kNv12, kFull>(*rgb, *y, *uv, 0,
                                                                             y->height(), site))
ZOLVIC_CVT_TO_YUV_KERNEL(YUVSepCvt601RgbToNv21U8C,
                         Portable::template RgbToYuvBand<kRgb, kNv21, kFull>(*rgb, *y, *uv, 0,
                                                                             y->height(), site))

namespace {

using ToRgbRow = ZolvicKernelRow4<int(const ZolvicMat*, const ZolvicMat*, ZolvicMat*, int)>;
using ToYuvRow = ZolvicKernelRow4<int(const ZolvicMat*, ZolvicMat*, ZolvicMat*, int)>;

constexpr ToRgbRow kToRgbRows[] = {
    {cvt::KeysOf(ZOLVIC_CVT_NV122RGB), YUVSepCvtNv12ToRgbU8C,
     "Convert NV12(YUV sep) to RGB none impl"},
    {cvt::KeysOf(ZOLVIC_CVT_NV212RGB), YUVSepCvtNv21ToRgbU8C,
     "Convert NV21(YUV sep) to RGB none impl"},
    {cvt::KeysOf(ZOLVIC_CVT_NV122RGB_601), YUVSepCvt601Nv12ToRgbU8C,
     "Convert 601 NV12(YUV sep) to RGB none impl"},
    {cvt::KeysOf(ZOLVIC_CVT_NV212RGB_601), YUVSepCvt601Nv21ToRgbU8C,
     "Convert 601 NV21(YUV sep) to RGB none impl"},
    {cvt::KeysOf(ZOLVIC_CVT_NV122BGR_601), YUVSepCvt601Nv12ToBgrU8C,
     "Convert 601 NV12(YUV sep) to BGR none impl"},
    {cvt::KeysOf(ZOLVIC_CVT_NV212BGR_601), YUVSepCvt601Nv21ToBgrU8C,
     "Convert 601 NV21(YUV sep) to BGR none impl"},
    {cvt::KeysOf(ZOLVIC_CVT_NV122BGRGRAY_601), YUVSepCvt601Nv12ToBgrgrayU8C,
     "Convert 601 NV12(YUV sep) to BGRGRAY none impl"},
    {cvt::KeysOf(ZOLVIC_CVT_NV212BGRGRAY_601), YUVSepCvt601Nv21ToBgrgrayU8C,
     "Convert 601 NV21(YUV sep) to BGRGRAY none impl"},
};

constexpr ToYuvRow kToYuvRows[] = {
    {cvt::KeysOf(ZOLVIC_CVT_RGB2NV12), YUVSepCvtRgbToNv12U8C,
     "Convert RGB to NV12(YUV sep) none impl"},
    {cvt::KeysOf(ZOLVIC_CVT_RGB2NV21), YUVSepCvtRgbToNv21U8C,
     "Convert RGB to NV21(YUV sep) none impl"},
    {cvt::KeysOf(ZOLVIC_CVT_RGB2NV12_601), YUVSepCvt601RgbToNv12U8C,
     "Convert 601 RGB to NV12(YUV sep) none impl"},
    {cvt::KeysOf(ZOLVIC_CVT_RGB2NV21_601), YUVSepCvt601RgbToNv21U8C,
     "Convert 601 RGB to NV21(YUV sep) none impl"},
};

}  // namespace

// The dispatchers refuse a null matrix, then hand the kernel their arguments in their order.
int ZolvicCvtcolorNone(ZolvicMat* src, ZolvicMat* dst, ZolvicCvtCode code) {
  const CallSite site = {__LINE__, "ZolvicCvtcolorNone"};
  if (AnyNull(src, dst)) return FailNull(site);
  return cvt::ConvertOnePlane(kOnePlaneRows, src, dst, code, site);
}

int ZolvicCvtcolorYUVToRGBNone(ZolvicMat* y, ZolvicMat* uv, ZolvicMat* rgb, ZolvicCvtCode code,
                               int threads) {
  const CallSite site = {__LINE__, "ZolvicCvtcolorYUVToRGBNone"};
  if (AnyNull(y, uv, rgb)) return FailNull(site);
  return cvt::ConvertYuvToRgb(kToRgbRows, y, uv, rgb, code, threads, site);
}

int ZolvicCvtcolorRGBToYUVNone(ZolvicMat* rgb, ZolvicMat* y, ZolvicMat* uv, ZolvicCvtCode code,
                               int threads) {
  const CallSite site = {__LINE__, "ZolvicCvtcolorRGBToYUVNone"};
  if (AnyNull(rgb, y, uv)) return FailNull(site);
  return cvt::ConvertRgbToYuv(kToYuvRows, rgb, y, uv, code, threads, site);
}

int ZolvicCvtcolorYUVToYUVNone(ZolvicMat* src_y, ZolvicMat* src_uv, ZolvicMat* dst_y,
                               ZolvicMat* dst_uv, ZolvicCvtCode code, int threads) {
  const CallSite site = {__LINE__, "ZolvicCvtcolorYUVToYUVNone"};
  if (AnyNull(src_y, src_uv, dst_y, dst_uv)) return FailNull(site);
  return cvt::ConvertYuvToYuv<cvt::PortableCores, YUVSepCvtI420ToP010U16None>(
      src_y, src_uv, dst_y, dst_uv, code, threads, site);
}

}  // namespace zolvic
