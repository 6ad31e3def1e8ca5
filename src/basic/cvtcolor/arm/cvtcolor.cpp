#include <algorithm>

#include "basic/cvtcolor/arm/cores.h"
#include "basic/cvtcolor/tables.h"

namespace zolvic {

// The 16-bit I420 of separate planes to P010.
int YUVSepCvtI420ToP010U16Neon(const ZolvicMat& src_y, const ZolvicMat& src_uv,
                               const ZolvicMat& dst_y, const ZolvicMat& dst_uv, int /*bands*/) {
  return cvt::Kernels<cvt::NeonCores>::I420ToP010(src_y, src_uv, dst_y, dst_uv,
                                                  {__LINE__, "YUVSepCvtI420ToP010U16Neon"});
}

using cvt::kBgr, cvt::kBgrGray, cvt::kBgrLuma, cvt::kFull, cvt::kI420, cvt::kNv12, cvt::kNv21,
    cvt::kRgb, cvt::kVideo;

// The one-plane kernels, each a row of the table below.
int CvtBgrToI420U8Neon(const ZolvicMat& src, const ZolvicMat& dst) {
  return cvt::Kernels<cvt::NeonCores>::template RgbToFrame<kBgr, kI420>(
      src, dst, {__LINE__, "CvtBgrToI420U8Neon"});
}

int CvtBgrToNv12U8Neon(const ZolvicMat& src, const ZolvicMat& dst) {
  return cvt::Kernels<cvt::NeonCores>::template RgbToFrame<kBgr, kNv12>(
      src, dst, {__LINE__, "CvtBgrToNv12U8Neon"});
}

int CvtBgrToNv21U8Neon(const ZolvicMat& src, const ZolvicMat& dst) {
  return cvt::Kernels<cvt::NeonCores>::template RgbToFrame<kBgr, kNv21>(
      src, dst, {__LINE__, "CvtBgrToNv21U8Neon"});
}

int CvtRgbToNv12U8Neon(const ZolvicMat& src, const ZolvicMat& dst) {
  return cvt::Kernels<cvt::NeonCores>::template RgbToFrame<kRgb, kNv12>(
      src, dst, {__LINE__, "CvtRgbToNv12U8Neon"});
}

int CvtRgbToNv21U8Neon(const ZolvicMat& src, const ZolvicMat& dst) {
  return cvt::Kernels<cvt::NeonCores>::template RgbToFrame<kRgb, kNv21>(
      src, dst, {__LINE__, "CvtRgbToNv21U8Neon"});
}

int CvtBgrToGrayU8Neon(const ZolvicMat& src, const ZolvicMat& dst) {
  return cvt::Kernels<cvt::NeonCores>::BgrToGray(src, dst, {__LINE__, "CvtBgrToGrayU8Neon"});
}

int CvtI420ToBgrU8Neon(const ZolvicMat& src, const ZolvicMat& dst) {
  return cvt::Kernels<cvt::NeonCores>::template FrameToRgb<kI420, kBgr>(
      src, dst, {__LINE__, "CvtI420ToBgrU8Neon"});
}

int CvtNv12ToBgrU8Neon(const ZolvicMat& src, const ZolvicMat& dst) {
  return cvt::Kernels<cvt::NeonCores>::template FrameToRgb<kNv12, kBgr>(
      src, dst, {__LINE__, "CvtNv12ToBgrU8Neon"});
}

int CvtNv21ToBgrU8Neon(const ZolvicMat& src, const ZolvicMat& dst) {
  return cvt::Kernels<cvt::NeonCores>::template FrameToRgb<kNv21, kBgr>(
      src, dst, {__LINE__, "CvtNv21ToBgrU8Neon"});
}

int CvtNv12ToRgbU8Neon(const ZolvicMat& src, const ZolvicMat& dst) {
  return cvt::Kernels<cvt::NeonCores>::template FrameToRgb<kNv12, kRgb>(
      src, dst, {__LINE__, "CvtNv12ToRgbU8Neon"});
}

int CvtNv21ToRgbU8Neon(const ZolvicMat& src, const ZolvicMat& dst) {
  return cvt::Kernels<cvt::NeonCores>::template FrameToRgb<kNv21, kRgb>(
      src, dst, {__LINE__, "CvtNv21ToRgbU8Neon"});
}

int CvtGrayToBgrU8Neon(const ZolvicMat& src, const ZolvicMat& dst) {
  return cvt::Kernels<cvt::NeonCores>::GrayToBgr(src, dst, {__LINE__, "CvtGrayToBgrU8Neon"});
}

int CvtNv21ToBgryU8Neon(const ZolvicMat& src, const ZolvicMat& dst) {
  return cvt::Kernels<cvt::NeonCores>::template FrameToRgb<kNv21, kBgrLuma>(
      src, dst, {__LINE__, "CvtNv21ToBgryU8Neon"});
}

int CvtNv12ToBgryU8Neon(const ZolvicMat& src, const ZolvicMat& dst) {
  return cvt::Kernels<cvt::NeonCores>::template FrameToRgb<kNv12, kBgrLuma>(
      src, dst, {__LINE__, "CvtNv12ToBgryU8Neon"});
}

int CvtNv12ToBgrgrayU8Neon(const ZolvicMat& src, const ZolvicMat& dst) {
  return cvt::Kernels<cvt::NeonCores>::template FrameToRgb<kNv12, kBgrGray>(
      src, dst, {__LINE__, "CvtNv12ToBgrgrayU8Neon"});
}

int CvtNv21ToBgrgrayU8Neon(const ZolvicMat& src, const ZolvicMat& dst) {
  return cvt::Kernels<cvt::NeonCores>::template FrameToRgb<kNv21, kBgrGray>(
      src, dst, {__LINE__, "CvtNv21ToBgrgrayU8Neon"});
}

int CvtP010ToNv12U16Neon(const ZolvicMat& src, const ZolvicMat& dst) {
  return cvt::Kernels<cvt::NeonCores>::P010ToNv12(src, dst, {__LINE__, "CvtP010ToNv12U16Neon"});
}

int CvtYUV444ToNv12Neon(const ZolvicMat& src, const ZolvicMat& dst) {
  return cvt::Kernels<cvt::NeonCores>::template Yuv444ToFrame<kNv12>(
      src, dst, {__LINE__, "CvtYUV444ToNv12Neon"});
}

int CvtYUV444ToNv21Neon(const ZolvicMat& src, const ZolvicMat& dst) {
  return cvt::Kernels<cvt::NeonCores>::template Yuv444ToFrame<kNv21>(
      src, dst, {__LINE__, "CvtYUV444ToNv21Neon"});
}

int CvtNV12ToYUV444Neon(const ZolvicMat& src, const ZolvicMat& dst) {
  return cvt::Kernels<cvt::NeonCores>::template FrameToYuv444<kNv12>(
      src, dst, {__LINE__, "CvtNV12ToYUV444Neon"});
}

int CvtNV21ToYUV444Neon(const ZolvicMat& src, const ZolvicMat& dst) {
  return cvt::Kernels<cvt::NeonCores>::template FrameToYuv444<kNv21>(
      src, dst, {__LINE__, "CvtNV21ToYUV444Neon"});
}

namespace {

using cvt::KeysOf;

constexpr cvt::Row<> kOnePlaneRows[] = {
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
// that runs it in `bands` bands on the worker pool, each a row of the tables below. The band
// kernels stay out of line, so that each band runs the kernel of its name.
[[gnu::noinline]] int YUVSepCvtNv12ToRgbU8NeonFunc(const ZolvicMat& y, const ZolvicMat& uv,
                                                   const ZolvicMat& rgb, int start, int end) {
  return cvt::Kernels<cvt::NeonCores>::template YuvToRgbBand<kNv12, kRgb, kVideo>(y, uv, rgb, start,
                                                                                  end);
}

int YUVSepCvtNv12ToRgbU8Neon(const ZolvicMat& y, const ZolvicMat& uv, const ZolvicMat& rgb,
                             int bands) {
  return cvt::RunSepBands<YUVSepCvtNv12ToRgbU8NeonFunc>(y, uv, rgb, rgb.height(), bands);
}

[[gnu::noinline]] int YUVSepCvtNv21ToRgbU8NeonFunc(const ZolvicMat& y, const ZolvicMat& uv,
                                                   const ZolvicMat& rgb, int start, int end) {
  return cvt::Kernels<cvt::NeonCores>::template YuvToRgbBand<kNv21, kRgb, kVideo>(y, uv, rgb, start,
                                                                                  end);
}

int YUVSepCvtNv21ToRgbU8Neon(const ZolvicMat& y, const ZolvicMat& uv, const ZolvicMat& rgb,
                             int bands) {
  return cvt::RunSepBands<YUVSepCvtNv21ToRgbU8NeonFunc>(y, uv, rgb, rgb.height(), bands);
}

[[gnu::noinline]] int YUVSepCvt601Nv12ToRgbU8NeonFunc(const ZolvicMat& y, const ZolvicMat& uv,
                                                      const ZolvicMat& rgb, int start, int end) {
  return cvt::Kernels<cvt::NeonCores>::template YuvToRgbBand<kNv12, kRgb, kFull>(y, uv, rgb, start,
                                                                                 end);
}

int YUVSepCvt601Nv12ToRgbU8Neon(const ZolvicMat& y, const ZolvicMat& uv, const ZolvicMat& rgb,
                                int bands) {
  return cvt::RunSepBands<YUVSepCvt601Nv12ToRgbU8NeonFunc>(y, uv, rgb, rgb.height(), bands);
}

[[gnu::noinline]] int YUVSepCvt601Nv21ToRgbU8NeonFunc(const ZolvicMat& y, const ZolvicMat& uv,
                                                      const ZolvicMat& rgb, int start, int end) {
  return cvt::Kernels<cvt::NeonCores>::template YuvToRgbBand<kNv21, kRgb, kFull>(y, uv, rgb, start,
                                                                                 end);
}

int YUVSepCvt601Nv21ToRgbU8Neon(const ZolvicMat& y, const ZolvicMat& uv, const ZolvicMat& rgb,
                                int bands) {
  return cvt::RunSepBands<YUVSepCvt601Nv21ToRgbU8NeonFunc>(y, uv, rgb, rgb.height(), bands);
}

[[gnu::noinline]] int YUVSepCvt601Nv12ToBgrU8NeonFunc(const ZolvicMat& y, const ZolvicMat& uv,
                                                      const ZolvicMat& rgb, int start, int end) {
  return cvt::Kernels<cvt::NeonCores>::template YuvToRgbBand<kNv12, kBgr, kFull>(y, uv, rgb, start,
                                                                                 end);
}

int YUVSepCvt601Nv12ToBgrU8Neon(const ZolvicMat& y, const ZolvicMat& uv, const ZolvicMat& rgb,
                                int bands) {
  return cvt::RunSepBands<YUVSepCvt601Nv12ToBgrU8NeonFunc>(y, uv, rgb, rgb.height(), bands);
}

[[gnu::noinline]] int YUVSepCvt601Nv21ToBgrU8NeonFunc(const ZolvicMat& y, const ZolvicMat& uv,
                                                      const ZolvicMat& rgb, int start, int end) {
  return cvt::Kernels<cvt::NeonCores>::template YuvToRgbBand<kNv21, kBgr, kFull>(y, uv, rgb, start,
                                                                                 end);
}

int YUVSepCvt601Nv21ToBgrU8Neon(const ZolvicMat& y, const ZolvicMat& uv, const ZolvicMat& rgb,
                                int bands) {
  return cvt::RunSepBands<YUVSepCvt601Nv21ToBgrU8NeonFunc>(y, uv, rgb, rgb.height(), bands);
}

[[gnu::noinline]] int YUVSepCvt601Nv12ToBgrgrayU8NeonFunc(const ZolvicMat& y, const ZolvicMat& uv,
                                                          const ZolvicMat& rgb, int start,
                                                          int end) {
  return cvt::Kernels<cvt::NeonCores>::template YuvToRgbBand<kNv12, kBgrGray, kFull>(y, uv, rgb,
                                                                                     start, end);
}

int YUVSepCvt601Nv12ToBgrgrayU8Neon(const ZolvicMat& y, const ZolvicMat& uv, const ZolvicMat& rgb,
                                    int bands) {
  return cvt::RunSepBands<YUVSepCvt601Nv12ToBgrgrayU8NeonFunc>(y, uv, rgb, rgb.height(), bands);
}

[[gnu::noinline]] int YUVSepCvt601Nv21ToBgrgrayU8NeonFunc(const ZolvicMat& y, const ZolvicMat& uv,
                                                          const ZolvicMat& rgb, int start,
                                                          int end) {
  return cvt::Kernels<cvt::NeonCores>::template YuvToRgbBand<kNv21, kBgrGray, kFull>(y, uv, rgb,
                                                                                     start, end);
}

int YUVSepCvt601Nv21ToBgrgrayU8Neon(const ZolvicMat& y, const ZolvicMat& uv, const ZolvicMat& rgb,
                                    int bands) {
  return cvt::RunSepBands<YUVSepCvt601Nv21ToBgrgrayU8NeonFunc>(y, uv, rgb, rgb.height(), bands);
}

[[gnu::noinline]] int YUVSepCvtRgbToNv12U8NeonFunc(const ZolvicMat& rgb, const ZolvicMat& y,
                                                   const ZolvicMat& uv, int start, int end) {
  return cvt::Kernels<cvt::NeonCores>::template RgbToYuvBand<kRgb, kNv12, kVideo>(rgb, y, uv, start,
                                                                                  end);
}

int YUVSepCvtRgbToNv12U8Neon(const ZolvicMat& rgb, const ZolvicMat& y, const ZolvicMat& uv,
                             int bands) {
  return cvt::RunSepBands<YUVSepCvtRgbToNv12U8NeonFunc>(rgb, y, uv, y.height(), bands);
}

[[gnu::noinline]] int YUVSepCvtRgbToNv21U8NeonFunc(const ZolvicMat& rgb, const ZolvicMat& y,
                                                   const ZolvicMat& uv, int start, int end) {
  return cvt::Kernels<cvt::NeonCores>::template RgbToYuvBand<kRgb, kNv21, kVideo>(rgb, y, uv, start,
                                                                                  end);
}

int YUVSepCvtRgbToNv21U8Neon(const ZolvicMat& rgb, const ZolvicMat& y, const ZolvicMat& uv,
                             int bands) {
  return cvt::RunSepBands<YUVSepCvtRgbToNv21U8NeonFunc>(rgb, y, uv, y.height(), bands);
}

[[gnu::noinline]] int YUVSepCvt601RgbToNv12U8NeonFunc(const ZolvicMat& rgb, const ZolvicMat& y,
                                                      const ZolvicMat& uv, int start, int end) {
  return cvt::Kernels<cvt::NeonCores>::template RgbToYuvBand<kRgb, kNv12, kFull>(rgb, y, uv, start,
                                                                                 end);
}

int YUVSepCvt601RgbToNv12U8Neon(const ZolvicMat& rgb, const ZolvicMat& y, const ZolvicMat& uv,
                                int bands) {
  return cvt::RunSepBands<YUVSepCvt601RgbToNv12U8NeonFunc>(rgb, y, uv, y.height(), bands);
}

[[gnu::noinline]] int YUVSepCvt601RgbToNv21U8NeonFunc(const ZolvicMat& rgb, const ZolvicMat& y,
                                                      const ZolvicMat& uv, int start, int end) {
  return cvt::Kernels<cvt::NeonCores>::template RgbToYuvBand<kRgb, kNv21, kFull>(rgb, y, uv, start,
                                                                                 end);
}

int YUVSepCvt601RgbToNv21U8Neon(const ZolvicMat& rgb, const ZolvicMat& y, const ZolvicMat& uv,
                                int bands) {
  return cvt::RunSepBands<YUVSepCvt601RgbToNv21U8NeonFunc>(rgb, y, uv, y.height(), bands);
}

namespace {

using SeparateRow = cvt::Row<const ZolvicMat&, int>;

constexpr SeparateRow kToRgbRows[] = {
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

constexpr SeparateRow kToYuvRows[] = {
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

int ZolvicCvtcolorNeon(const ZolvicMat& src, const ZolvicMat& dst, ZolvicCvtCode code) {
  return cvt::ConvertOnePlane(kOnePlaneRows, src, dst, code, {__LINE__, "ZolvicCvtcolorNeon"});
}

int ZolvicCvtcolorYUVToRGBNeon(const ZolvicMat& y, const ZolvicMat& uv, const ZolvicMat& rgb,
                               ZolvicCvtCode code, int bands) {
  return cvt::ConvertYuvToRgb(kToRgbRows, y, uv, rgb, code, bands,
                              {__LINE__, "ZolvicCvtcolorYUVToRGBNeon"});
}

int ZolvicCvtcolorRGBToYUVNeon(const ZolvicMat& rgb, const ZolvicMat& y, const ZolvicMat& uv,
                               ZolvicCvtCode code, int bands) {
  return cvt::ConvertRgbToYuv(kToYuvRows, rgb, y, uv, code, bands,
                              {__LINE__, "ZolvicCvtcolorRGBToYUVNeon"});
}

int ZolvicCvtcolorYUVToYUVNeon(const ZolvicMat& src_y, const ZolvicMat& src_uv,
                               const ZolvicMat& dst_y, const ZolvicMat& dst_uv, ZolvicCvtCode code,
                               int bands) {
  return cvt::ConvertYuvToYuv<cvt::NeonCores, YUVSepCvtI420ToP010U16Neon>(
      src_y, src_uv, dst_y, dst_uv, code, bands, {__LINE__, "ZolvicCvtcolorYUVToYUVNeon"});
}

}  // namespace zolvic
