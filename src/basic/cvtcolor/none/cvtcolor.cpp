#include "basic/cvtcolor/none/cores.h"
#include "basic/cvtcolor/tables.h"

namespace zolvic {

// The 16-bit I420 of separate planes to P010.
int YUVSepCvtI420ToP010U16None(const ZolvicMat& src_y, const ZolvicMat& src_uv,
                               const ZolvicMat& dst_y, const ZolvicMat& dst_uv, int /*bands*/) {
  return cvt::Kernels<cvt::PortableCores>::I420ToP010(src_y, src_uv, dst_y, dst_uv,
                                                      {__LINE__, "YUVSepCvtI420ToP010U16None"});
}

using cvt::kBgr, cvt::kBgrGray, cvt::kBgrLuma, cvt::kFull, cvt::kI420, cvt::kNv12, cvt::kNv21,
    cvt::kRgb, cvt::kVideo;

// The one-plane kernels, each a row of the table below. The NV21 ones to BGR and RGB log a
// refusal of their matrices' dimensions instead of reporting it.
int CvtBgrToI420U8C(const ZolvicMat& src, const ZolvicMat& dst) {
  return cvt::Kernels<cvt::PortableCores>::template RgbToFrame<kBgr, kI420>(
      src, dst, {__LINE__, "CvtBgrToI420U8C"});
}

int CvtBgrToNv12U8C(const ZolvicMat& src, const ZolvicMat& dst) {
  return cvt::Kernels<cvt::PortableCores>::template RgbToFrame<kBgr, kNv12>(
      src, dst, {__LINE__, "CvtBgrToNv12U8C"});
}

int CvtBgrToNv21U8C(const ZolvicMat& src, const ZolvicMat& dst) {
  return cvt::Kernels<cvt::PortableCores>::template RgbToFrame<kBgr, kNv21>(
      src, dst, {__LINE__, "CvtBgrToNv21U8C"});
}

int CvtRgbToNv12U8C(const ZolvicMat& src, const ZolvicMat& dst) {
  return cvt::Kernels<cvt::PortableCores>::template RgbToFrame<kRgb, kNv12>(
      src, dst, {__LINE__, "CvtRgbToNv12U8C"});
}

int CvtRgbToNv21U8C(const ZolvicMat& src, const ZolvicMat& dst) {
  return cvt::Kernels<cvt::PortableCores>::template RgbToFrame<kRgb, kNv21>(
      src, dst, {__LINE__, "CvtRgbToNv21U8C"});
}

int CvtBgrToGrayU8C(const ZolvicMat& src, const ZolvicMat& dst) {
  return cvt::Kernels<cvt::PortableCores>::BgrToGray(src, dst, {__LINE__, "CvtBgrToGrayU8C"});
}

int CvtI420ToBgrU8C(const ZolvicMat& src, const ZolvicMat& dst) {
  return cvt::Kernels<cvt::PortableCores>::template FrameToRgb<kI420, kBgr>(
      src, dst, {__LINE__, "CvtI420ToBgrU8C"});
}

int CvtNv12ToBgrU8C(const ZolvicMat& src, const ZolvicMat& dst) {
  return cvt::Kernels<cvt::PortableCores>::template FrameToRgb<kNv12, kBgr>(
      src, dst, {__LINE__, "CvtNv12ToBgrU8C"});
}

int CvtNv21ToBgrU8C(const ZolvicMat& src, const ZolvicMat& dst) {
  return cvt::Kernels<cvt::PortableCores>::template FrameToRgb<kNv21, kBgr>(
      src, dst, {__LINE__, "CvtNv21ToBgrU8C"}, cvt::DimsRefusal::kLog);
}

int CvtNv12ToRgbU8C(const ZolvicMat& src, const ZolvicMat& dst) {
  return cvt::Kernels<cvt::PortableCores>::template FrameToRgb<kNv12, kRgb>(
      src, dst, {__LINE__, "CvtNv12ToRgbU8C"});
}

int CvtNv21ToRgbU8C(const ZolvicMat& src, const ZolvicMat& dst) {
  return cvt::Kernels<cvt::PortableCores>::template FrameToRgb<kNv21, kRgb>(
      src, dst, {__LINE__, "CvtNv21ToRgbU8C"}, cvt::DimsRefusal::kLog);
}

int CvtGrayToBgrU8C(const ZolvicMat& src, const ZolvicMat& dst) {
  return cvt::Kernels<cvt::PortableCores>::GrayToBgr(src, dst, {__LINE__, "CvtGrayToBgrU8C"});
}

int CvtNv21ToBgryU8C(const ZolvicMat& src, const ZolvicMat& dst) {
  return cvt::Kernels<cvt::PortableCores>::template FrameToRgb<kNv21, kBgrLuma>(
      src, dst, {__LINE__, "CvtNv21ToBgryU8C"});
}

int CvtNv12ToBgryU8C(const ZolvicMat& src, const ZolvicMat& dst) {
  return cvt::Kernels<cvt::PortableCores>::template FrameToRgb<kNv12, kBgrLuma>(
      src, dst, {__LINE__, "CvtNv12ToBgryU8C"});
}

int CvtNv12ToBgrgrayU8C(const ZolvicMat& src, const ZolvicMat& dst) {
  return cvt::Kernels<cvt::PortableCores>::template FrameToRgb<kNv12, kBgrGray>(
      src, dst, {__LINE__, "CvtNv12ToBgrgrayU8C"});
}

int CvtNv21ToBgrgrayU8C(const ZolvicMat& src, const ZolvicMat& dst) {
  return cvt::Kernels<cvt::PortableCores>::template FrameToRgb<kNv21, kBgrGray>(
      src, dst, {__LINE__, "CvtNv21ToBgrgrayU8C"});
}

int CvtP010ToNv12U16C(const ZolvicMat& src, const ZolvicMat& dst) {
  return cvt::Kernels<cvt::PortableCores>::P010ToNv12(src, dst, {__LINE__, "CvtP010ToNv12U16C"});
}

int CvtYUV444ToNv12None(const ZolvicMat& src, const ZolvicMat& dst) {
  return cvt::Kernels<cvt::PortableCores>::template Yuv444ToFrame<kNv12>(
      src, dst, {__LINE__, "CvtYUV444ToNv12None"});
}

int CvtYUV444ToNv21None(const ZolvicMat& src, const ZolvicMat& dst) {
  return cvt::Kernels<cvt::PortableCores>::template Yuv444ToFrame<kNv21>(
      src, dst, {__LINE__, "CvtYUV444ToNv21None"});
}

int CvtNV12ToYUV444None(const ZolvicMat& src, const ZolvicMat& dst) {
  return cvt::Kernels<cvt::PortableCores>::template FrameToYuv444<kNv12>(
      src, dst, {__LINE__, "CvtNV12ToYUV444None"});
}

int CvtNV21ToYUV444None(const ZolvicMat& src, const ZolvicMat& dst) {
  return cvt::Kernels<cvt::PortableCores>::template FrameToYuv444<kNv21>(
      src, dst, {__LINE__, "CvtNV21ToYUV444None"});
}

namespace {

using cvt::KeysOf;

constexpr cvt::Row<> kOnePlaneRows[] = {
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
int YUVSepCvtNv12ToRgbU8C(const ZolvicMat& y, const ZolvicMat& uv, const ZolvicMat& rgb,
                          int /*threads*/) {
  return cvt::Kernels<cvt::PortableCores>::template YuvToRgbBand<kNv12, kRgb, kVideo>(y, uv, rgb, 0,
                                                                                      rgb.height());
}

// Logs a refusal of its matrices' dimensions, as its one-plane twin does.
int YUVSepCvtNv21ToRgbU8C(const ZolvicMat& y, const ZolvicMat& uv, const ZolvicMat& rgb,
                          int /*threads*/) {
  return cvt::Kernels<cvt::PortableCores>::template YuvToRgbBand<kNv21, kRgb, kVideo>(
      y, uv, rgb, 0, rgb.height(), {__LINE__, "YUVSepCvtNv21ToRgbU8C"}, cvt::DimsRefusal::kLog);
}

int YUVSepCvt601Nv12ToRgbU8C(const ZolvicMat& y, const ZolvicMat& uv, const ZolvicMat& rgb,
                             int /*threads*/) {
  return cvt::Kernels<cvt::PortableCores>::template YuvToRgbBand<kNv12, kRgb, kFull>(y, uv, rgb, 0,
                                                                                     rgb.height());
}

int YUVSepCvt601Nv21ToRgbU8C(const ZolvicMat& y, const ZolvicMat& uv, const ZolvicMat& rgb,
                             int /*threads*/) {
  return cvt::Kernels<cvt::PortableCores>::template YuvToRgbBand<kNv21, kRgb, kFull>(y, uv, rgb, 0,
                                                                                     rgb.height());
}

int YUVSepCvt601Nv12ToBgrU8C(const ZolvicMat& y, const ZolvicMat& uv, const ZolvicMat& rgb,
                             int /*threads*/) {
  return cvt::Kernels<cvt::PortableCores>::template YuvToRgbBand<kNv12, kBgr, kFull>(y, uv, rgb, 0,
                                                                                     rgb.height());
}

int YUVSepCvt601Nv21ToBgrU8C(const ZolvicMat& y, const ZolvicMat& uv, const ZolvicMat& rgb,
                             int /*threads*/) {
  return cvt::Kernels<cvt::PortableCores>::template YuvToRgbBand<kNv21, kBgr, kFull>(y, uv, rgb, 0,
                                                                                     rgb.height());
}

int YUVSepCvt601Nv12ToBgrgrayU8C(const ZolvicMat& y, const ZolvicMat& uv, const ZolvicMat& rgb,
                                 int /*threads*/) {
  return cvt::Kernels<cvt::PortableCores>::template YuvToRgbBand<kNv12, kBgrGray, kFull>(
      y, uv, rgb, 0, rgb.height());
}

int YUVSepCvt601Nv21ToBgrgrayU8C(const ZolvicMat& y, const ZolvicMat& uv, const ZolvicMat& rgb,
                                 int /*threads*/) {
  return cvt::Kernels<cvt::PortableCores>::template YuvToRgbBand<kNv21, kBgrGray, kFull>(
      y, uv, rgb, 0, rgb.height());
}

int YUVSepCvtRgbToNv12U8C(const ZolvicMat& rgb, const ZolvicMat& y, const ZolvicMat& uv,
                          int /*threads*/) {
  return cvt::Kernels<cvt::PortableCores>::template RgbToYuvBand<kRgb, kNv12, kVideo>(rgb, y, uv, 0,
                                                                                      y.height());
}

int YUVSepCvtRgbToNv21U8C(const ZolvicMat& rgb, const ZolvicMat& y, const ZolvicMat& uv,
                          int /*threads*/) {
  return cvt::Kernels<cvt::PortableCores>::template RgbToYuvBand<kRgb, kNv21, kVideo>(rgb, y, uv, 0,
                                                                                      y.height());
}

int YUVSepCvt601RgbToNv12U8C(const ZolvicMat& rgb, const ZolvicMat& y, const ZolvicMat& uv,
                             int /*threads*/) {
  return cvt::Kernels<cvt::PortableCores>::template RgbToYuvBand<kRgb, kNv12, kFull>(rgb, y, uv, 0,
                                                                                     y.height());
}

int YUVSepCvt601RgbToNv21U8C(const ZolvicMat& rgb, const ZolvicMat& y, const ZolvicMat& uv,
                             int /*threads*/) {
  return cvt::Kernels<cvt::PortableCores>::template RgbToYuvBand<kRgb, kNv21, kFull>(rgb, y, uv, 0,
                                                                                     y.height());
}

namespace {

using SeparateRow = cvt::Row<const ZolvicMat&, int>;

constexpr SeparateRow kToRgbRows[] = {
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

constexpr SeparateRow kToYuvRows[] = {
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

int ZolvicCvtcolorNone(const ZolvicMat& src, const ZolvicMat& dst, ZolvicCvtCode code) {
  return cvt::ConvertOnePlane(kOnePlaneRows, src, dst, code, {__LINE__, "ZolvicCvtcolorNone"});
}

int ZolvicCvtcolorYUVToRGBNone(const ZolvicMat& y, const ZolvicMat& uv, const ZolvicMat& rgb,
                               ZolvicCvtCode code, int /*bands*/) {
  return cvt::ConvertYuvToRgb(kToRgbRows, y, uv, rgb, code, 0,
                              {__LINE__, "ZolvicCvtcolorYUVToRGBNone"});
}

int ZolvicCvtcolorRGBToYUVNone(const ZolvicMat& rgb, const ZolvicMat& y, const ZolvicMat& uv,
                               ZolvicCvtCode code, int /*bands*/) {
  return cvt::ConvertRgbToYuv(kToYuvRows, rgb, y, uv, code, 0,
                              {__LINE__, "ZolvicCvtcolorRGBToYUVNone"});
}

int ZolvicCvtcolorYUVToYUVNone(const ZolvicMat& src_y, const ZolvicMat& src_uv,
                               const ZolvicMat& dst_y, const ZolvicMat& dst_uv, ZolvicCvtCode code,
                               int bands) {
  return cvt::ConvertYuvToYuv<cvt::PortableCores, YUVSepCvtI420ToP010U16None>(
      src_y, src_uv, dst_y, dst_uv, code, bands, {__LINE__, "ZolvicCvtcolorYUVToYUVNone"});
}

}  // namespace zolvic
