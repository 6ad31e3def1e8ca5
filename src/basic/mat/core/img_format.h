// The geometry of each image format, from which images are both made and viewed.
#pragma once

#include <cstdint>

#include "zolvic/types.h"

namespace zolvic {

struct ZolvicImgFormatInfo {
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
  const char* name;
  Planes planes;
  int elem_type = ZOLVIC_MAT_U8;
  int channels = 1;
};

constexpr bool IsNumericCode(uint32_t code) { return (code & 0xfffff) == ZOLVIC_IMG_NUMERIC; }

// Fails when the format code cannot hold the type or the channels, or the header the planes.
int MakeNumericCode(int elem_type, int channels, bool planar, uint32_t& code);

// For a numeric code the type, channels and planes come from its upper bits.
int FindImgFormat(uint32_t code, ZolvicImgFormatInfo& format);

// Fills in all of `img` but its data and memory information. `pitch` is that of the first plane.
int LayOutPlanes(const ZolvicImgFormatInfo& format, ZolvicSize size, int64_t pitch, ZolvicImg& img);

void AttachPlanes(ZolvicImg& img, void* data);
uint64_t TotalBytes(const ZolvicImg& img);

}  // namespace zolvic
