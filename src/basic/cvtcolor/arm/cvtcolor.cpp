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
int CvtBgrToI420U8Neon(const ZolvicMat* src, ZolvicMat* dst) {
  const CallSite site = {__LINE__, "CvtBgrToI420U8Neon"};
  ZOLVIC_TRY(cvt::LogNull({__LINE__, site.func}, src, dst));
  return NeonKernels::template RgbToFrame<kBgr, kI420>(*src, *dst, site);
}

int CvtBgrToNv12U8Neon(const ZolvicMat* src, ZolvicMat* dst) {
  const CallSite site = {__LINE__, "CvtBgrToNv12U8Neon"};
  ZOLVIC_TRY(cvt::RefuseNull({__LINE__, site.func}, src, dst));
  return NeonKernels::template RgbToFrame<kBgr, kNv12>(*src, *dst, site);
}

int CvtBgrToNv21U8Neon(const ZolvicMat* src, ZolvicMat* dst) {
  const CallSite site = {__LINE__, "CvtBgrToNv21U8Neon"};
  ZOLVIC_TRY(cvt::RefuseNull({__LINE__, site.func}, src, dst));
  return NeonKernels::template RgbToFrame<kBgr, kNv21>(*src, *dst, site);
}

int CvtRgbToNv12U8Neon(const ZolvicMat* src, ZolvicMat* dst) {
  const CallSite site = {__LINE__, "CvtRgbToNv12U8Neon"};
  ZOLVIC_TRY(cvt::RefuseNull({__LINE__, site.func}, src, dst));
  return NeonKernels::template RgbToFrame<kRgb, kNv12>(*src, *dst, site);
}

int CvtRgbToNv21U8Neon(const ZolvicMat* src, ZolvicMat* dst) {
  const CallSite site = {__LINE__, "CvtRgbToNv21U8Neon"};
  ZOLVIC_TRY(cvt::RefuseNull({__LINE__, site.func}, src, dst));
  return NeonKernels::template RgbToFrame<kRgb, kNv21>(*src, *dst, site);
}

int CvtBgrToGrayU8Neon(const ZolvicMat* src, ZolvicMat* dst) {
  const CallSite site = {__LINE__, "CvtBgrToGrayU8Neon"};
  ZOLVIC_TRY(cvt::RefuseNull({__LINE__, site.func}, src, dst));
  return NeonKernels::BgrToGray(*src, *dst, site);
}

int CvtI420ToBgrU8Neon(const ZolvicMat* src, ZolvicMat* dst) {
  const CallSite site = {__LINE__, "CvtI420ToBgrU8Neon"};
  ZOLVIC_TRY(cvt::LogNull({__LINE__, site.func}, src, dst));
  return NeonKernels::template FrameToRgb<kI420, kBgr>(*src, *dst, site);
}

int CvtNv12ToBgrU8Neon(const ZolvicMat* src, ZolvicMat* dst) {
  const CallSite site = {__LINE__, "CvtNv12ToBgrU8Neon"};
  ZOLVIC_TRY(cvt::RefuseNull({__LINE__, site.func}, src, dst));
  return NeonKernels::template FrameToRgb<kNv12, kBgr>(*src, *dst, site);
}

int CvtNv21ToBgrU8Neon(const ZolvicMat* src, ZolvicMat* dst) {
  const CallSite site = {__LINE__, "CvtNv21ToBgrU8Neon"};
  ZOLVIC_TRY(cvt::RefuseNull({__LINE__, site.func}, src, dst));
  return NeonKernels::template FrameToRgb<kNv21, kBgr>(*src, *dst, site);
}

int CvtNv12ToRgbU8Neon(const ZolvicMat* src, ZolvicMat* dst) {
  const CallSite site = {__LINE__, "CvtNv12ToRgbU8Neon"};
  ZOLVIC_TRY(cvt::RefuseNull({__LINE__, site.func}, src, dst));
  return NeonKernels::template FrameToRgb<kNv12, kRgb>(*src, *dst, site);
}

int CvtNv21ToRgbU8Neon(const ZolvicMat* src, ZolvicMat* dst) {
  const CallSite site = {__LINE__, "CvtNv21ToRgbU8Neon"};
  ZOLVIC_TRY(cvt::RefuseNull({__LINE__, site.func}, src, dst));
  return NeonKernels::template FrameToRgb<kNv21, kRgb>(*src, *dst, site);
}

int CvtGrayToBgrU8Neon(const ZolvicMat* src, ZolvicMat* dst) {
  const CallSite site = {__LINE__, "CvtGrayToBgrU8Neon"};
  ZOLVIC_TRY(cvt::LogNull({__LINE__, site.func}, src, dst));
  return NeonKernels::GrayToBgr(*src, *dst, site);
}

int CvtNv21ToBgryU8Neon(const ZolvicMat* src, ZolvicMat* dst) {
  const CallSite site = {__LINE__, "CvtNv21ToBgryU8Neon"};
  ZOLVIC_TRY(cvt::RefuseNull({__LINE__, site.func}, src, dst));
  return NeonKernels::template FrameToRgb<kNv21, kBgrLuma>(*src, *dst, site);
}

int CvtNv12ToBgryU8Neon(const ZolvicMat* src, ZolvicMat* dst) {
  const CallSite site = {__LINE__, "CvtNv12ToBgryU8Neon"};
  ZOLVIC_TRY(cvt::RefuseNull({__LINE__, site.func}, src, dst));
  return NeonKernels::template FrameToRgb<kNv12, kBgrLuma>(*src, *dst, site);
}

int CvtNv12ToBgrgrayU8Neon(const ZolvicMat* src, ZolvicMat* dst) {
  const CallSite site = {__LINE__, "CvtNv12ToBgrgrayU8Neon"};
  ZOLVIC_TRY(cvt::RefuseNull({__LINE__, site.func}, src, dst));
  return NeonKernels::template FrameToRgb<kNv12, kBgrGray>(*src, *dst, site);
}

int CvtNv21ToBgrgrayU8Neon(const ZolvicMat* src, ZolvicMat* dst) {
  const CallSite site = {__LINE__, "CvtNv21ToBgrgrayU8Neon"};
  ZOLVIC_TRY(cvt::RefuseNull({__LINE__, site.func}, src, dst));
  return NeonKernels::template FrameToRgb<kNv21, kBgrGray>(*src, *dst, site);
}

int CvtP010ToNv12U16Neon(const ZolvicMat* src, ZolvicMat* dst) {
  const CallSite site = {__LINE__, "CvtP010ToNv12U16Neon"};
  ZOLVIC_TRY(cvt::RefuseNull({__LINE__, site.func}, src, dst));
  return NeonKernels::P010ToNv12(*src, *dst, site);
}

int CvtYUV444ToNv12Neon(const ZolvicMat* src, ZolvicMat* dst) {
  const CallSite site = {__LINE__, "CvtYUV444ToNv12Neon"};
  ZOLVIC_TRY(cvt::RefuseNull({__LINE__, site.func}, src, dst));
  return NeonKernels::template Yuv444ToFrame<kNv12>(*src, *dst, site);
}

int CvtYUV444ToNv21Neon(const ZolvicMat* src, ZolvicMat* dst) {
  const CallSite site = {__LINE__, "CvtYUV444ToNv21Neon"};
  ZOLVIC_TRY(cvt::RefuseNull({__LINE__, site.func}, src, dst));
  return NeonKernels::template Yuv444ToFrame<kNv21>(*src, *dst, site);
}

int CvtNV12ToYUV444Neon(const ZolvicMat* src, ZolvicMat* dst) {
  const CallSite site = {__LINE__, "CvtNV12ToYUV444Neon"};
  ZOLVIC_TRY(cvt::RefuseNull({__LINE__, site.func}, src, dst));
  return NeonKernels::template FrameToYuv444<kNv12>(*src, *dst, site);
}

int CvtNV21ToYUV444Neon(const ZolvicMat* src, ZolvicMat* dst) {
  const CallSite site = {__LINE__, "CvtNV21ToYUV444Neon"};
  ZOLVIC_TRY(cvt::RefuseNull({__LINE__, site.func}, src, dst));
  return NeonKernels::template FrameToYuv444<kNv21>(*src, *dst, site);
}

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
[[gnu::noinline]] int YUVSepCvtNv12ToRgbU8NeonFunc(const ZolvicMat* y, const ZolvicMat* uv,
                                                   ZolvicMat* dst, int start, int end) {
  const CallSite site = {__LINE__, "YUVSepCvtNv12ToRgbU8NeonFunc"};
  ZOLVIC_TRY(cvt::RefuseNull({__LINE__, site.func}, y, uv, dst));
  return NeonKernels::template YuvToRgbBand<kNv12, kRgb, kVideo>(*y, *uv, *dst, start, end, site);
}

int YUVSepCvtNv12ToRgbU8Neon(const ZolvicMat* y, const ZolvicMat* uv, ZolvicMat* dst, int n) {
  return cvt::RunSepBands<YUVSepCvtNv12ToRgbU8NeonFunc>(y, uv, dst, dst->height(), n,
                                                        {__LINE__, "YUVSepCvtNv12ToRgbU8Neon"});
}

[[gnu::noinline]] int YUVSepCvtNv21ToRgbU8NeonFunc(const ZolvicMat* y, const ZolvicMat* uv,
                                                   ZolvicMat* dst, int start, int end) {
  const CallSite site = {__LINE__, "YUVSepCvtNv21ToRgbU8NeonFunc"};
  ZOLVIC_TRY(cvt::RefuseNull({__LINE__, site.func}, y, uv, dst));
  return NeonKernels::template YuvToRgbBand<kNv21, kRgb, kVideo>(*y, *uv, *dst, start, end, site);
}

int YUVSepCvtNv21ToRgbU8Neon(const ZolvicMat* y, const ZolvicMat* uv, ZolvicMat* dst, int n) {
  return cvt::RunSepBands<YUVSepCvtNv21ToRgbU8NeonFunc>(y, uv, dst, dst->height(), n,
                                                        {__LINE__, "YUVSepCvtNv21ToRgbU8Neon"});
}

[[gnu::noinline]] int YUVSepCvt601Nv12ToRgbU8NeonFunc(const ZolvicMat* y, const ZolvicMat* uv,
                                                      ZolvicMat* dst, int start, int end) {
  const CallSite site = {__LINE__, "YUVSepCvt601Nv12ToRgbU8NeonFunc"};
  ZOLVIC_TRY(cvt::RefuseNull({__LINE__, site.func}, y, uv, dst));
  return NeonKernels::template YuvToRgbBand<kNv12, kRgb, kFull>(*y, *uv, *dst, start, end, site);
}

int YUVSepCvt601Nv12ToRgbU8Neon(const ZolvicMat* y, const ZolvicMat* uv, ZolvicMat* dst, int n) {
  return cvt::RunSepBands<YUVSepCvt601Nv12ToRgbU8NeonFunc>(
      y, uv, dst, dst->height(), n, {__LINE__, "YUVSepCvt601Nv12ToRgbU8Neon"});
}

[[gnu::noinline]] int YUVSepCvt601Nv21ToRgbU8NeonFunc(const ZolvicMat* y, const ZolvicMat* uv,
                                                      ZolvicMat* dst, int start, int end) {
  const CallSite site = {__LINE__, "YUVSepCvt601Nv21ToRgbU8NeonFunc"};
  ZOLVIC_TRY(cvt::RefuseNull({__LINE__, site.func}, y, uv, dst));
  return NeonKernels::template YuvToRgbBand<kNv21, kRgb, kFull>(*y, *uv, *dst, start, end, site);
}

int YUVSepCvt601Nv21ToRgbU8Neon(const ZolvicMat* y, const ZolvicMat* uv, ZolvicMat* dst, int n) {
  return cvt::RunSepBands<YUVSepCvt601Nv21ToRgbU8NeonFunc>(
      y, uv, dst, dst->height(), n, {__LINE__, "YUVSepCvt601Nv21ToRgbU8Neon"});
}

[[gnu::noinline]] int YUVSepCvt601Nv12ToBgrU8NeonFunc(const ZolvicMat* y, const ZolvicMat* uv,
                                                      ZolvicMat* dst, int start, int end) {
  const CallSite site = {__LINE__, "YUVSepCvt601Nv12ToBgrU8NeonFunc"};
  ZOLVIC_TRY(cvt::RefuseNull({__LINE__, site.func}, y, uv, dst));
  return NeonKernels::template YuvToRgbBand<kNv12, kBgr, kFull>(*y, *uv, *dst, start, end, site);
}

int YUVSepCvt601Nv12ToBgrU8Neon(const ZolvicMat* y, const ZolvicMat* uv, ZolvicMat* dst, int n) {
  return cvt::RunSepBands<YUVSepCvt601Nv12ToBgrU8NeonFunc>(
      y, uv, dst, dst->height(), n, {__LINE__, "YUVSepCvt601Nv12ToBgrU8Neon"});
}

[[gnu::noinline]] int YUVSepCvt601Nv21ToBgrU8NeonFunc(const ZolvicMat* y, const ZolvicMat* uv,
                                                      ZolvicMat* dst, int start, int end) {
  const CallSite site = {__LINE__, "YUVSepCvt601Nv21ToBgrU8NeonFunc"};
  ZOLVIC_TRY(cvt::RefuseNull({__LINE__, site.func}, y, uv, dst));
  return NeonKernels::template YuvToRgbBand<kNv21, kBgr, kFull>(*y, *uv, *dst, start, end, site);
}

int YUVSepCvt601Nv21ToBgrU8Neon(const ZolvicMat* y, const ZolvicMat* uv, ZolvicMat* dst, int n) {
  return cvt::RunSepBands<YUVSepCvt601Nv21ToBgrU8NeonFunc>(
      y, uv, dst, dst->height(), n, {__LINE__, "YUVSepCvt601Nv21ToBgrU8Neon"});
}

[[gnu::noinline]] int YUVSepCvt601Nv12ToBgrgrayU8NeonFunc(const ZolvicMat* y, const ZolvicMat* uv,
                                                          ZolvicMat* dst, int start, int end) {
  const CallSite site = {__LINE__, "YUVSepCvt601Nv12ToBgrgrayU8NeonFunc"};
  ZOLVIC_TRY(cvt::RefuseNull({__LINE__, site.func}, y, uv, dst));
  return NeonKernels::template YuvToRgbBand<kNv12, kBgrGray, kFull>(*y, *uv, *dst, start, end,
                                                                    site);
}

int YUVSepCvt601Nv12ToBgrgrayU8Neon(const ZolvicMat* y, const ZolvicMat* uv, ZolvicMat* dst,
                                    int n) {
  return cvt::RunSepBands<YUVSepCvt601Nv12ToBgrgrayU8NeonFunc>(
      y, uv, dst, dst->height(), n, {__LINE__, "YUVSepCvt601Nv12ToBgrgrayU8Neon"});
}

[[gnu::noinline]] int YUVSepCvt601Nv21ToBgrgrayU8NeonFunc(const ZolvicMat* y, const ZolvicMat* uv,
                                                          ZolvicMat* dst, int start, int end) {
  const CallSite site = {__LINE__, "YUVSepCvt601Nv21ToBgrgrayU8NeonFunc"};
  ZOLVIC_TRY(cvt::RefuseNull({__LINE__, site.func}, y, uv, dst));
  return NeonKernels::template YuvToRgbBand<kNv21, kBgrGray, kFull>(*y, *uv, *dst, start, end,
                                                                    site);
}

int YUVSepCvt601Nv21ToBgrgrayU8Neon(const ZolvicMat* y, const ZolvicMat* uv, ZolvicMat* dst,
                                    int n) {
  return cvt::RunSepBands<YUVSepCvt601Nv21ToBgrgrayU8NeonFunc>(
      y, uv, dst, dst->height(), n, {__LINE__, "YUVSepCvt601Nv21ToBgrgrayU8Neon"});
}

[[gnu::noinline]] int YUVSepCvtRgbToNv12U8NeonFunc(const ZolvicMat* rgb, ZolvicMat* y,
                                                   ZolvicMat* uv, int start, int end) {
  const CallSite site = {__LINE__, "YUVSepCvtRgbToNv12U8NeonFunc"};
  ZOLVIC_TRY(cvt::RefuseNull({__LINE__, site.func}, rgb, y, uv));
  return NeonKernels::template RgbToYuvBand<kRgb, kNv12, kVideo>(*rgb, *y, *uv, start, end, site);
}

int YUVSepCvtRgbToNv12U8Neon(const ZolvicMat* rgb, ZolvicMat* y, ZolvicMat* uv, int n) {
  return cvt::RunSepBands<YUVSepCvtRgbToNv12U8NeonFunc>(rgb, y, uv, y->height(), n,
                                                        {__LINE__, "YUVSepCvtRgbToNv12U8Neon"});
}

[[gnu::noinline]] int YUVSepCvtRgbToNv21U8NeonFunc(const ZolvicMat* rgb, ZolvicMat* y,
                                                   ZolvicMat* uv, int start, int end) {
  const CallSite site = {__LINE__, "YUVSepCvtRgbToNv21U8NeonFunc"};
  ZOLVIC_TRY(cvt::RefuseNull({__LINE__, site.func}, rgb, y, uv));
  return NeonKernels::template RgbToYuvBand<kRgb, kNv21, kVideo>(*rgb, *y, *uv, start, end, site);
}

int YUVSepCvtRgbToNv21U8Neon(const ZolvicMat* rgb, ZolvicMat* y, ZolvicMat* uv, int n) {
  return cvt::RunSepBands<YUVSepCvtRgbToNv21U8NeonFunc>(rgb, y, uv, y->height(), n,
                                                        {__LINE__, "YUVSepCvtRgbToNv21U8Neon"});
}

[[gnu::noinline]] int YUVSepCvt601RgbToNv12U8NeonFunc(const ZolvicMat* rgb, ZolvicMat* y,
                                                      ZolvicMat* uv, int start, int end) {
  const CallSite site = {__LINE__, "YUVSepCvt601RgbToNv12U8NeonFunc"};
  ZOLVIC_TRY(cvt::RefuseNull({__LINE__, site.func}, rgb, y, uv));
  return NeonKernels::template RgbToYuvBand<kRgb, kNv12, kFull>(*rgb, *y, *uv, start, end, site);
}

int YUVSepCvt601RgbToNv12U8Neon(const ZolvicMat* rgb, ZolvicMat* y, ZolvicMat* uv, int n) {
  return cvt::RunSepBands<YUVSepCvt601RgbToNv12U8NeonFunc>(
      rgb, y, uv, y->height(), n, {__LINE__, "YUVSepCvt601RgbToNv12U8Neon"});
}

[[gnu::noinline]] int YUVSepCvt601RgbToNv21U8NeonFunc(const ZolvicMat* rgb, ZolvicMat* y,
                                                      ZolvicMat* uv, int start, int end) {
  const CallSite site = {__LINE__, "YUVSepCvt601RgbToNv21U8NeonFunc"};
  ZOLVIC_TRY(cvt::RefuseNull({__LINE__, site.func}, rgb, y, uv));
  return NeonKernels::template RgbToYuvBand<kRgb, kNv21, kFull>(*rgb, *y, *uv, start, end, site);
}

int YUVSepCvt601RgbToNv21U8Neon(const ZolvicMat* rgb, ZolvicMat* y, ZolvicMat* uv, int n) {
  return cvt::RunSepBands<YUVSepCvt601RgbToNv21U8NeonFunc>(
      rgb, y, uv, y->height(), n, {__LINE__, "YUVSepCvt601RgbToNv21U8Neon"});
}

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
