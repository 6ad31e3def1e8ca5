#include "basic/mat/core/img_format.h"

#include "basic/mat/core/mat.h"

namespace zolvic {
namespace {

using Format = ZolvicImgFormatInfo;

constexpr Format kFormats[] = {
    {ZOLVIC_IMG_GRAY, "gray", Format::kInterleaved},
    {ZOLVIC_IMG_NV12, "nv12", Format::kSemiPlanar},
    {ZOLVIC_IMG_NV21, "nv21", Format::kSemiPlanar},
    {ZOLVIC_IMG_I420, "i420", Format::kTriPlanar},
    {ZOLVIC_IMG_NV1216, "nv1216", Format::kSemiPlanar, ZOLVIC_MAT_U16},
    {ZOLVIC_IMG_NV2116, "nv2116", Format::kSemiPlanar, ZOLVIC_MAT_U16},
    {ZOLVIC_IMG_I42016, "i42016", Format::kTriPlanar, ZOLVIC_MAT_U16},
    {ZOLVIC_IMG_P010, "p010", Format::kSemiPlanar, ZOLVIC_MAT_U16},
    {ZOLVIC_IMG_RGB, "rgb", Format::kInterleaved, ZOLVIC_MAT_U8, 3},
    {ZOLVIC_IMG_PRGB, "prgb", Format::kPlanar, ZOLVIC_MAT_U8, 3},
    {ZOLVIC_IMG_RAW, "raw", Format::kInterleaved},
    {ZOLVIC_IMG_MIPIRAWPACK10, "mipirawpack10", Format::kPacked10},
    {ZOLVIC_IMG_MIPIRAWUNPACK8, "mipirawunpack8", Format::kInterleaved},
    {ZOLVIC_IMG_MIPIRAWUNPACK16, "mipirawunpack16", Format::kInterleaved, ZOLVIC_MAT_U16},
};

int CheckNumeric(int elem_type, int channels, bool planar) {
  if (ElemBytes(elem_type) == 0) return Fail(ZOLVIC_ERR_UNKNOWN, "get elem type fail");
  if (channels < 1 || channels > (planar ? 4 : 7)) return Fail(ZOLVIC_ERR_BAD_ARG, "bad param");
  return ZOLVIC_OK;
}

}  // namespace

int MakeNumericCode(int elem_type, int channels, bool planar, uint32_t& code) {
  ZOLVIC_TRY(CheckNumeric(elem_type, channels, planar));
  code = ZOLVIC_IMG_NUMERIC | elem_type << 20 | channels << 24 | (planar ? 1 << 27 : 0);
  return ZOLVIC_OK;
}

int FindImgFormat(uint32_t code, Format& format) {
  if (IsNumericCode(code)) {
    const bool planar = code >> 27 & 1;
    format = {code, "numeric", planar ? Format::kPlanar : Format::kInterleaved,
              static_cast<int>(code >> 20 & 15), static_cast<int>(code >> 24 & 7)};
    return CheckNumeric(format.elem_type, format.channels, planar);
  }
  for (const Format& row : kFormats) {
    if (row.code != code) continue;
    format = row;
    return ZOLVIC_OK;
  }
  return Fail(ZOLVIC_ERR_UNKNOWN, "get func fail");
}

int LayOutPlanes(const Format& format, ZolvicSize size, int64_t pitch, ZolvicImg& img) {
  if (size.w < 0 || size.h < 0 || pitch > INT32_MAX) return Fail(ZOLVIC_ERR_BAD_ARG, "bad param");
  img = {format.code, size.w, size.h, {}, {}, {}, {}};
  // Chroma bytes are a share of the luma bytes, so an odd height leaves a part of a row.
  const auto set_planes = [&](int begin, int end, int pitch_divisor, int bytes_divisor) {
    for (int i = begin; i < end; ++i) {
      img.pitch[i] = static_cast<int>(pitch / pitch_divisor);
      img.plane[i] = pitch * size.h / bytes_divisor;
    }
  };
  set_planes(0, format.planes == Format::kPlanar ? format.channels : 1, 1, 1);
  if (format.planes == Format::kSemiPlanar) set_planes(1, 2, 1, 2);
  if (format.planes == Format::kTriPlanar) set_planes(1, 3, 2, 4);
  return TotalBytes(img) > INT32_MAX ? Fail(ZOLVIC_ERR_BAD_ARG, "bad param") : ZOLVIC_OK;
}

void AttachPlanes(ZolvicImg& img, void* data) {
  img.data[0] = static_cast<uint8_t*>(data);
  for (int i = 1; i < 4 && img.pitch[i] > 0; ++i) img.data[i] = img.data[i - 1] + img.plane[i - 1];
}

uint64_t TotalBytes(const ZolvicImg& img) {
  return img.plane[0] + img.plane[1] + img.plane[2] + img.plane[3];
}

}  // namespace zolvic
