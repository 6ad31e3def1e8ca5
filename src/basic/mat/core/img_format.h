// The format table: the geometry of each image format and the four functions of its row, through
// which images are made, laid over memory and viewed as matrices.
#pragma once

#include <cstdint>

#include "basic/mat/core/img.h"
#include "basic/utils/status.h"

namespace zolvic {

// How the planes of a format lie, from which its rows are laid out and viewed.
struct ZolvicImgGeometry {
  enum Planes {
    kInterleaved,
    kPlanar,      // One full plane for each channel.
    kSemiPlanar,  // 4:2:0 with one plane of chroma pairs.
    kTriPlanar,   // 4:2:0 with a plane each for U and V.
    kPacked10,    // Four pixels in five bytes.
  };

  // The samples in a row of `width` pixels.
  int64_t ViewWidth(int width) const {
    return planes == kPacked10 ? int64_t{width} * 5 / 4 : width;
  }

  uint32_t code;
  Planes planes;
  int elem_type = ZOLVIC_MAT_U8;
  int channels = 1;
};

struct ZolvicImgFormatInfo {
  uint32_t code;
  int (*create)(ZolvicImg* img, int width, int height, float pitch);
  int (*init)(ZolvicImg* img, int width, int height, void* data, float pitch);
  int (*img_2_mat)(const ZolvicImg* img, ZolvicMat* mat);
  int (*mat_2_img)(const ZolvicMat* mat, ZolvicImg* img);
  char name[128];
};

constexpr bool IsNumericCode(uint32_t code) { return (code & 0xfffff) == ZOLVIC_IMG_NUMERIC; }

// The row of a code, the numeric one for every numeric code; null when there is none.
const ZolvicImgFormatInfo* ImgFormatRow(uint32_t code);

// The geometry of a numeric code, from its upper bits.
ZolvicImgGeometry NumericGeometry(uint32_t code);

// The tight row bytes of the first plane, which a pitch request can only widen.
int64_t MinRowBytes(const ZolvicImgGeometry& geometry, int width);

// The pitch of the first plane from a request: the larger of the two by the maxNum rule, taken
// toward zero, and never below the tight bytes, which a float cannot always hold.
int64_t PitchOf(float request, int64_t min_row_bytes);

// Fills in the format, size, pitches and plane bytes of `img`. Sizes beyond what the 32-bit plane
// arithmetic holds are refused with -5 "bad param" under `site`.
int LayOutPlanes(const ZolvicImgGeometry& geometry, ZolvicSize size, int64_t pitch, ZolvicImg& img,
                 CallSite site = {});

// The planes that the format has, up to the header's four.
int PlanesOf(const ZolvicImgGeometry& geometry);

// The planes of the format one after another from `data`.
void AttachPlanes(const ZolvicImgGeometry& geometry, ZolvicImg& img, void* data);
uint64_t TotalBytes(const ZolvicImg& img);

// What every row's create and init do, for its geometry, reporting under `site`.
int CreateLaidOut(const ZolvicImgGeometry& geometry, ZolvicImg* img, ZolvicSize size, float pitch,
                  CallSite site = {});
int InitLaidOut(const ZolvicImgGeometry& geometry, ZolvicImg* img, ZolvicSize size, void* data,
                float pitch, CallSite site = {});

// What every row's view and inverse do.
int ViewLaidOut(const ZolvicImgGeometry& geometry, const ZolvicImg* img, ZolvicMat* mat,
                CallSite site = {});
int ImgLaidOut(const ZolvicImgGeometry& geometry, const ZolvicMat* mat, ZolvicImg* img,
               CallSite site = {});

}  // namespace zolvic
