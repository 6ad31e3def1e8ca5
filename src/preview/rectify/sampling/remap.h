// Moving pixels by a map pair. For each destination pixel `mapXY` (S16, twice as wide) holds the
// whole source position, and `mapFrac` (U16) the 32nds: those of x in bits 0-4, of y in bits 5-9.
#pragma once

#include "basic/utils/saturate.h"
#include "preview/rectify/common.h"

namespace zolvic::rectify {

enum Interpolation : int { kNearest, kBilinear };

// OpenCV's codes. The constant is 0; the transparent border leaves the destination pixel alone.
enum RemapBorder : int { kConstant, kReplicate, kReflect, kWrap, kReflect101, kTransparent };

inline constexpr Point kNoSource = {-1, -1};

// Between two images of one channel and one type. The pixel size is the source's pitch over its
// width: the nearest method moves pixels of 1 or 2 bytes, and of 4 for any other size; the bilinear
// one weighs U8, U16 and F32 pixels of their own size. Anything else, a row of either image that
// cannot hold the pixels, and a map of another size than `dst` are refused.
int remapImage(const ZolvicImg* src, ZolvicImg* dst, const ZolvicImg* mapXY,
               const ZolvicImg* mapFrac, int interpolation, int border);

// Remaps `image` in place under the constant border, through `scratch` of the image's size.
int RemapInPlace(PlaneView<uint8_t> image, PlaneView<uint8_t> scratch, const ZolvicImg* mapXY,
                 const ZolvicImg* mapFrac, Interpolation interpolation, CallSite site = {});

// True when both images fit each other and every pixel is taken whole from its own place, so that
// a remap through them leaves an image as it is.
bool MapMovesNoPixel(const ZolvicImg* mapXY, const ZolvicImg* mapFrac);

// Four weights for each fraction value, as floats or as int16 in units of 2^-15; null for a method
// other than kBilinear.
const void* initBilinearRemapTab(int method, bool fixedPoint);

// The coordinate within `len` that stands at `p`, or -1 for the constant border.
int borderCoord(int p, int len, int border);

// False when either image cannot be made.
bool CreateMapPair(ZolvicSize size, ZolvicImg*& mapXY, ZolvicImg*& mapFrac);
bool MapPairFits(const ZolvicImg* mapXY, const ZolvicImg* mapFrac, ZolvicSize size);
// One map of 16-bit elements, `width` of them to a row.
bool MapFits(const ZolvicImg* map, int64_t width, int height);

// Stores source(x, y), a Point, for each pixel.
template <typename Source>
void FillMapPair(ZolvicImg& mapXY, ZolvicImg& mapFrac, Source source) {
  for (int y = 0; y < mapFrac.height; ++y) {
    int16_t* whole = PlaneOf<int16_t>(mapXY).row(y);
    uint16_t* fraction = PlaneOf<uint16_t>(mapFrac).row(y);
    for (int x = 0; x < mapFrac.width; ++x) {
      Point from = source(x, y);
      if (std::isnan(from.x) || std::isnan(from.y)) from = kNoSource;
      const int fixed_x = RoundEven<int>(32 * from.x);
      const int fixed_y = RoundEven<int>(32 * from.y);
      whole[2 * x] = Saturate<int16_t>(fixed_x >> 5);
      whole[2 * x + 1] = Saturate<int16_t>(fixed_y >> 5);
      fraction[x] = (fixed_x & 31) | (fixed_y & 31) << 5;
    }
  }
}

}  // namespace zolvic::rectify
