/*
 * Finds the table row of a format code and does the layout arithmetic that the rows share. Making
 * an image or laying one over memory goes from the tight row bytes to the pitch, then the plane
 * sizes, then the plane pointers, each step using what the one before worked out. Going back from
 * a matrix to an image skips the first steps and reuses the matrix's pitch and memory.
 */
#include "basic/mat/core/img_format.h"

#include <algorithm>
#include <cmath>

#include "basic/mat/core/img_format_entries.h"
#include "basic/utils/memory.h"
#include "basic/utils/saturate.h"

namespace zolvic {
namespace {

using Geometry = ZolvicImgGeometry;

#define ZOLVIC_FORMAT_ROW(name, code) \
  { code, img_##name##_create, img_##name##_init, img_##name##_2_mat, mat_2_##name##_img, #name }

// The numeric row must stay first, since ImgFormatRow returns it by position. Its create and init
// are null because their signature has no room for a type or channels.
constexpr ZolvicImgFormatInfo kFormats[] = {
    {ZOLVIC_IMG_NUMERIC, nullptr, nullptr, img_numeric_2_mat, mat_2_numeric_img, "numeric"},
    ZOLVIC_FORMAT_ROW(gray, ZOLVIC_IMG_GRAY),
    ZOLVIC_FORMAT_ROW(nv12, ZOLVIC_IMG_NV12),
    ZOLVIC_FORMAT_ROW(nv21, ZOLVIC_IMG_NV21),
    ZOLVIC_FORMAT_ROW(i420, ZOLVIC_IMG_I420),
    ZOLVIC_FORMAT_ROW(nv1216, ZOLVIC_IMG_NV1216),
    ZOLVIC_FORMAT_ROW(nv2116, ZOLVIC_IMG_NV2116),
    ZOLVIC_FORMAT_ROW(i42016, ZOLVIC_IMG_I42016),
    ZOLVIC_FORMAT_ROW(p010, ZOLVIC_IMG_P010),
    ZOLVIC_FORMAT_ROW(rgb, ZOLVIC_IMG_RGB),
    ZOLVIC_FORMAT_ROW(prgb, ZOLVIC_IMG_PRGB),
    ZOLVIC_FORMAT_ROW(raw, ZOLVIC_IMG_RAW),
    ZOLVIC_FORMAT_ROW(mipirawpack10, ZOLVIC_IMG_MIPIRAWPACK10),
    ZOLVIC_FORMAT_ROW(mipirawunpack8, ZOLVIC_IMG_MIPIRAWUNPACK8),
    ZOLVIC_FORMAT_ROW(mipirawunpack16, ZOLVIC_IMG_MIPIRAWUNPACK16),
};

#undef ZOLVIC_FORMAT_ROW

}  // namespace

const ZolvicImgFormatInfo* ImgFormatRow(uint32_t code) {
  // Tested by the low 20 bits, because a full numeric code carries type, channel and plane bits
  // above them and would match no row.
  if (IsNumericCode(code)) return &kFormats[0];
  for (const ZolvicImgFormatInfo& row : kFormats) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

Geometry NumericGeometry(uint32_t code) {
  return {code, code >> 27 & 1 ? Geometry::kPlanar : Geometry::kInterleaved,
          static_cast<int>(code >> 20 & 15), static_cast<int>(code >> 24 & 7)};
}

// 100 pixels take 300 bytes as 8-bit interleaved RGB, 100 in each plane as planar RGB, and 125 as
// packed ten-bit.
int64_t MinRowBytes(const Geometry& geometry, int width) {
  return geometry.ViewWidth(width) * ElemBytes(geometry.elem_type) *
         (geometry.planes == Geometry::kPlanar ? 1 : geometry.channels);
}

int64_t PitchOf(float request, int64_t min_row_bytes) {
  // fmax drops a NaN request. A tight row of 16777217 bytes becomes 16777216 as a float, and the
  // integer maximum below restores the lost byte.
  const float larger = std::fmax(request, static_cast<float>(min_row_bytes));
  return std::max<int64_t>(min_row_bytes, Saturate<int>(larger));
}

int LayOutPlanes(const Geometry& geometry, ZolvicSize size, int64_t pitch, ZolvicImg& img,
                 CallSite site) {
  // Tested before the header is written and before set_planes narrows the pitch to int; a refusal
  // here leaves `img` as it was.
  if (pitch > INT32_MAX) return Fail(ZOLVIC_ERR_BAD_ARG, "bad param", site);
  img = {geometry.code, size.w, size.h, {}, {}, {}, {}};
  // Chroma bytes are a share of the luma bytes, so an odd height leaves a part of a row.
  const auto set_planes = [&](int begin, int end, int pitch_divisor, int bytes_divisor) {
    for (int i = begin; i < std::min(end, 4); ++i) {
      img.pitch[i] = static_cast<int>(pitch / pitch_divisor);
      img.plane[i] = pitch * size.h / bytes_divisor;
    }
  };
  set_planes(0, geometry.planes == Geometry::kPlanar ? geometry.channels : 1, 1, 1);
  // At 640x480 with a pitch of 640 the luma takes 307200 bytes and the chroma pairs 153600, at the
  // same pitch.
  if (geometry.planes == Geometry::kSemiPlanar) set_planes(1, 2, 1, 2);
  // The same size gives two planes of 76800 bytes at a pitch of 320.
  if (geometry.planes == Geometry::kTriPlanar) set_planes(1, 3, 2, 4);
  if (TotalBytes(img) > INT32_MAX) return Fail(ZOLVIC_ERR_BAD_ARG, "bad param", site);
  return ZOLVIC_OK;
}

int PlanesOf(const Geometry& geometry) {
  switch (geometry.planes) {
    case Geometry::kPlanar:
      return std::clamp(geometry.channels, 1, 4);
    case Geometry::kSemiPlanar:
      return 2;
    case Geometry::kTriPlanar:
      return 3;
    default:
      return 1;
  }
}

void AttachPlanes(const Geometry& geometry, ZolvicImg& img, void* data) {
  // Null is stored too, so that a failed allocation shows in data[0]; the return below then keeps
  // offsets from being added to null.
  img.data[0] = static_cast<uint8_t*>(data);
  if (!data) return;
  // Every plane that the format has follows the one before, also one of no bytes (the chroma of an
  // image one pixel wide and less than four high).
  for (int i = 1; i < PlanesOf(geometry); ++i) img.data[i] = img.data[i - 1] + img.plane[i - 1];
}

uint64_t TotalBytes(const ZolvicImg& img) {
  return img.plane[0] + img.plane[1] + img.plane[2] + img.plane[3];
}

int CreateLaidOut(const Geometry& geometry, ZolvicImg* img, ZolvicSize size, float pitch,
                  CallSite site) {
  if (!img) return FailNull(site);
  ZOLVIC_TRY(
      LayOutPlanes(geometry, size, PitchOf(pitch, MinRowBytes(geometry, size.w)), *img, site));
  // Not tested here: without a block the caller finds no memory information.
  AttachPlanes(geometry, *img, ZolvicAllocate(TotalBytes(*img), site));
  return ZOLVIC_OK;
}

int InitLaidOut(const Geometry& geometry, ZolvicImg* img, ZolvicSize size, void* data, float pitch,
                CallSite site) {
  if (!img) return FailNull(site);
  ZOLVIC_TRY(
      LayOutPlanes(geometry, size, PitchOf(pitch, MinRowBytes(geometry, size.w)), *img, site));
  // Tested after the layout, so the header already holds format, size, pitch and plane bytes when
  // this fails.
  if (!data) return FailNull(site);
  AttachPlanes(geometry, *img, data);
  return ZOLVIC_OK;
}

int ViewLaidOut(const Geometry& geometry, const ZolvicImg* img, ZolvicMat* mat, CallSite site) {
  // An image without data would get a block of its own that nothing frees.
  if (!img || !mat || !img->data[0]) return FailNull(site);
  int64_t rows = img->height;
  if (geometry.planes == Geometry::kSemiPlanar) rows += rows / 2;
  // U and V rows are half a luma pitch long, so a quarter of the height in full rows holds each
  // plane: 480 rows grow to 720.
  if (geometry.planes == Geometry::kTriPlanar) rows += rows / 4 * 2;
  const int shape[3] = {geometry.channels, Saturate<int>(rows),
                        Saturate<int>(geometry.ViewWidth(img->width))};
  const int pitch[3] = {0, 0, img->pitch[0]};
  const uint32_t layout =
      geometry.planes == Geometry::kPlanar ? ZOLVIC_LAYOUT_CH_FIRST : ZOLVIC_LAYOUT_CH_LAST;
  if (MatInitHeader(mat, 3, shape, geometry.elem_type, pitch, layout) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "init mat header fail", site);
  }
  if (MatInitData(mat, img->data[0]) != ZOLVIC_OK) {
    return PassOn(ZOLVIC_ERR_UNKNOWN, "init mat data fail", site);
  }
  return ZOLVIC_OK;
}

int ImgLaidOut(const Geometry& geometry, const ZolvicMat* mat, ZolvicImg* img, CallSite site) {
  if (!mat || !img) return FailNull(site);
  ZolvicSize size = mat->size();
  // Undoes ViewWidth: 800 bytes in a row are 640 pixels.
  if (geometry.planes == Geometry::kPacked10) size.w = static_cast<int>(int64_t{size.w} * 4 / 5);
  if (geometry.planes == Geometry::kSemiPlanar || geometry.planes == Geometry::kTriPlanar) {
    size.h = static_cast<int>(int64_t{size.h} * 2 / 3);
  }
  ZOLVIC_TRY(LayOutPlanes(geometry, size, mat->pitch, *img, site));
  AttachPlanes(geometry, *img, mat->data);
  return ZOLVIC_OK;
}

}  // namespace zolvic
