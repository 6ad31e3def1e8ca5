#include "preview/rectify/sampling/remap.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "basic/mat/border.h"
#include "basic/mat/core/operands.h"
#include "preview/rectify/sampling/taps.h"

namespace zolvic::rectify {
namespace {

struct Maps {
  PlaneView<const int16_t> xy;
  PlaneView<const uint16_t> fraction;
};

Maps ViewMaps(const ZolvicImg& xy, const ZolvicImg& fraction) {
  return {PlaneOf<const int16_t>(xy), PlaneOf<const uint16_t>(fraction)};
}

template <typename Weight>
using WeightTable = std::array<std::array<Weight, 4>, 1024>;

// Built once, by initBilinearRemapTab at library load, and only read after; the flag records it.
WeightTable<float> g_floatWeights;
WeightTable<int16_t> g_fixedWeights;
bool g_bilinearBuilt = false;

// Entry (fy, fx) holds the products of the 1-D weights (1 - k/32, k/32) of both fractions; the
// fixed-point products, multiples of 1/1024, are exact in 15 bits and sum to 32768.
void BuildBilinearTables() {
  float along[32][2];
  for (int k = 0; k < 32; ++k) along[k][0] = 1 - k / 32.0F, along[k][1] = k / 32.0F;
  for (int i = 0; i < 1024; ++i) {
    const float* a = along[i & 31];
    const float* c = along[i >> 5];
    const float weights[] = {c[0] * a[0], c[0] * a[1], c[1] * a[0], c[1] * a[1]};
    for (int tap = 0; tap < 4; ++tap) {
      g_floatWeights[i][tap] = weights[tap];
      g_fixedWeights[i][tap] = Saturate<int16_t>(std::nearbyint(weights[tap] * 32768));
    }
  }
}

// Half a pixel or more moves on to the next; the division truncates toward zero.
constexpr int NearestCoord(int whole, int fraction) { return (16 * whole + (fraction & 31)) / 16; }

// The two kernels of every frame.

void NearestU8Constant(GrayView src, PlaneView<uint8_t> dst, Maps maps) {
  int16_t nearest[2 * Taps::kCapacity] = {};
  ForEachSpan(dst.size(), [&](int x, int y, int count) {
    const int16_t* xy = maps.xy.row(y) + 2 * x;
    const uint16_t* fraction = maps.fraction.row(y) + x;
    for (int i = 0; i < count; ++i) {
      nearest[2 * i] = static_cast<int16_t>(NearestCoord(xy[2 * i], fraction[i]));
      nearest[2 * i + 1] = static_cast<int16_t>(NearestCoord(xy[2 * i + 1], fraction[i] >> 5));
    }
    Taps taps;
    GatherTaps(src, nearest, count, taps);
    uint8_t* out = dst.row(y) + x;
    for (int i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(taps.upper[i]);
  });
}

// The table's weights are products of 32nds, so blending along x and then along y gives the same.
// The second blend is split at bit 5 so that all of it fits 16-bit lanes.
uint8_t BlendPairs(uint16_t upper, uint16_t lower, uint16_t fraction) {
  const uint16_t a = fraction & 31;
  const uint16_t c = fraction >> 5 & 31;
  const uint16_t top = (upper & 255) * (32 - a) + (upper >> 8) * a;
  const uint16_t bottom = (lower & 255) * (32 - a) + (lower >> 8) * a;
  const uint16_t coarse = (top >> 5) * (32 - c) + (bottom >> 5) * c;
  const uint16_t fine = (top & 31) * (32 - c) + (bottom & 31) * c;
  return static_cast<uint16_t>(coarse + (fine >> 5) + 16) >> 5;
}

void BilinearU8Constant(GrayView src, PlaneView<uint8_t> dst, Maps maps) {
  ForEachSpan(dst.size(), [&](int x, int y, int count) {
    Taps taps;
    GatherTaps(src, maps.xy.row(y) + 2 * x, count, taps);
    const uint16_t* fraction = maps.fraction.row(y) + x;
    uint8_t* out = dst.row(y) + x;
    for (int i = 0; i < count; ++i) out[i] = BlendPairs(taps.upper[i], taps.lower[i], fraction[i]);
  });
}

// Every pixel taken whole from its own place: both methods then copy, so there is nothing to do in
// place. With a zero distortion table the undistortion maps are such.
bool IsIdentity(Maps maps) {
  for (int y = 0; y < maps.fraction.height; ++y) {
    const int16_t* xy = maps.xy.row(y);
    const uint16_t* fraction = maps.fraction.row(y);
    int differs = 0;
    for (int x = 0; x < maps.fraction.width; ++x) {
      differs |= (xy[2 * x] ^ x) | (xy[2 * x + 1] ^ y) | fraction[x];
    }
    if (differs != 0) return false;
  }
  return true;
}

void RemapU8Constant(GrayView src, PlaneView<uint8_t> dst, Maps maps, int interpolation) {
  (interpolation == kNearest ? NearestU8Constant : BilinearU8Constant)(src, dst, maps);
}

// Every other type and border.

template <typename T>
T Sample(PlaneView<T> src, int x, int y, int border) {
  x = borderCoord(x, src.width, border);
  y = borderCoord(y, src.height, border);
  return x < 0 || y < 0 ? T{0} : src.row(y)[x];
}

template <typename T>
T Blend(const std::array<T, 4>& q, int fraction) {
  if constexpr (std::is_same_v<T, uint8_t>) {
    const auto& w = g_fixedWeights[fraction];
    return Saturate<T>((w[0] * q[0] + w[1] * q[1] + w[2] * q[2] + w[3] * q[3] + 16384) >> 15);
  } else {
    const auto& w = g_floatWeights[fraction];
    const float sum = w[0] * q[0] + w[1] * q[1] + w[2] * q[2] + w[3] * q[3];
    return std::is_integral_v<T> ? RoundEven<T>(sum) : Saturate<T>(sum);
  }
}

template <typename T>
int RemapAny(const ZolvicMat& source, const ZolvicMat& target, Maps maps, int interpolation,
             int border) {
  const PlaneView<T> src = PlaneOf<T>(source);
  const PlaneView<T> dst = PlaneOf<T>(target);
  const int reach = interpolation == kNearest ? 0 : 1;
  for (int y = 0; y < dst.height; ++y) {
    for (int x = 0; x < dst.width; ++x) {
      const int fraction = maps.fraction.row(y)[x] & 1023;
      const int16_t* whole = maps.xy.row(y) + 2 * x;
      const int sx = reach ? whole[0] : NearestCoord(whole[0], fraction);
      const int sy = reach ? whole[1] : NearestCoord(whole[1], fraction >> 5);
      const bool inside = sx >= 0 && sy >= 0 && sx + reach < src.width && sy + reach < src.height;
      if (!inside && border == kTransparent) continue;
      const auto tap = [&](int dx, int dy) { return Sample(src, sx + dx, sy + dy, border); };
      dst.row(y)[x] =
          reach ? Blend<T>({tap(0, 0), tap(1, 0), tap(0, 1), tap(1, 1)}, fraction) : tap(0, 0);
    }
  }
  return ZOLVIC_OK;
}

void PrintUnsupportedBorder() { std::fputs("Unknown/unsupported border type", stdout); }

}  // namespace

int remapImage(const ZolvicImg* src, ZolvicImg* dst, const ZolvicImg* mapXY,
               const ZolvicImg* mapFrac, int interpolation, int border) {
  ZolvicMat in{};
  ZolvicMat out{};
  ZOLVIC_TRY(ViewOperands({{src, in}, {dst, out}}));
  const int b = src->width > 0 ? src->pitch[0] / src->width : 0;
  ZOLVIC_TRY(Require(interpolation == kNearest || initBilinearRemapTab(interpolation, b == 1)));
  if (border < kConstant || border > kTransparent) {
    PrintUnsupportedBorder();
    return Fail(ZOLVIC_ERR_BAD_ARG, "Unknown/unsupported border type");
  }
  ZOLVIC_TRY(Require(in.channels() == 1 && out.channels() == 1 && in.type() == out.type() &&
                     !Overlap(in, out) && MapPairFits(mapXY, mapFrac, out.size())));

  // The nearest kernels move elements of 1, 2 or 4 bytes whatever they hold. The bilinear ones
  // weigh U8, U16 or F32 and read no other type as one of them: its sums would mean nothing.
  const int kernel = interpolation == kNearest && b != 1 && b != 2 ? 4 : b;
  const int weighed = b == 1 ? ZOLVIC_MAT_U8 : b == 2 ? ZOLVIC_MAT_U16 : ZOLVIC_MAT_F32;
  ZOLVIC_TRY(
      Require(interpolation == kNearest || ((b == 1 || b == 2 || b == 4) && in.type() == weighed)));
  // A row of either image must hold the kernel's elements: 32-bit ones over a source of three bytes
  // a pixel, or into a destination of narrower rows, would run past the images.
  ZOLVIC_TRY(Require(int64_t{kernel} * src->width <= src->pitch[0] &&
                     int64_t{kernel} * dst->width <= dst->pitch[0]));

  const Maps maps = ViewMaps(*mapXY, *mapFrac);
  if (kernel == 1 && border == kConstant) {
    RemapU8Constant(PlaneOf<uint8_t>(in), PlaneOf<uint8_t>(out), maps, interpolation);
    return ZOLVIC_OK;
  }
  if (kernel == 1) return RemapAny<uint8_t>(in, out, maps, interpolation, border);
  if (kernel == 2) return RemapAny<uint16_t>(in, out, maps, interpolation, border);
  if (interpolation == kNearest) return RemapAny<uint32_t>(in, out, maps, interpolation, border);
  return RemapAny<float>(in, out, maps, interpolation, border);
}

int RemapInPlace(PlaneView<uint8_t> image, PlaneView<uint8_t> scratch, const ZolvicImg* mapXY,
                 const ZolvicImg* mapFrac, Interpolation interpolation, CallSite site) {
  ZOLVIC_TRY(Require(MapPairFits(mapXY, mapFrac, image.size()), "bad mat param", site));
  const Maps maps = ViewMaps(*mapXY, *mapFrac);
  if (IsIdentity(maps)) return ZOLVIC_OK;
  CopyPlane(image, scratch);
  RemapU8Constant(scratch, image, maps, interpolation);
  return ZOLVIC_OK;
}

const void* initBilinearRemapTab(int method, bool fixedPoint) {
  if (method != kBilinear) {
    std::fputs("Unknown/unsupported interpolation type", stdout);
    return nullptr;
  }
  if (!g_bilinearBuilt) {
    BuildBilinearTables();
    g_bilinearBuilt = true;
  }
  return fixedPoint ? static_cast<const void*>(&g_fixedWeights) : &g_floatWeights;
}

// At library load, before any frame: both tables, so that no thread builds them on first use.
[[maybe_unused]] const bool g_remapTablesReady =
    initBilinearRemapTab(kBilinear, false) && initBilinearRemapTab(kBilinear, true);

int borderCoord(int p, int len, int border) {
  if (p >= 0 && p < len) return p;
  const auto modulo = [p](int period) { return (p % period + period) % period; };
  switch (border) {
    case kConstant:
      return -1;
    case kReplicate:
      return p < 0 ? 0 : len - 1;
    case kReflect:
    case kReflect101:
    case kWrap:
      // Nothing to mirror or wrap into; the mirrors would never come inside.
      if (len < 1) {
        std::fputs("length err", stdout);
        return 0;
      }
      if (border == kWrap) return modulo(len);
      if (border == kReflect101) return BorderIndex(p, len, ZOLVIC_BORDER_REFLECT_101);
      return std::min(modulo(2 * len), 2 * len - 1 - modulo(2 * len));
    default:
      PrintUnsupportedBorder();
      return p;
  }
}

bool CreateMapPair(ZolvicSize size, ZolvicImg*& mapXY, ZolvicImg*& mapFrac) {
  mapXY = CreateNumericImg({Saturate<int>(int64_t{2} * size.w), size.h}, ZOLVIC_MAT_S16);
  mapFrac = CreateNumericImg(size, ZOLVIC_MAT_U16);
  return mapXY && mapFrac;
}

bool MapMovesNoPixel(const ZolvicImg* mapXY, const ZolvicImg* mapFrac) {
  return HasData(mapFrac) && MapPairFits(mapXY, mapFrac, SizeOf(*mapFrac)) &&
         IsIdentity(ViewMaps(*mapXY, *mapFrac));
}

bool MapPairFits(const ZolvicImg* mapXY, const ZolvicImg* mapFrac, ZolvicSize size) {
  return MapFits(mapXY, int64_t{2} * size.w, size.h) && MapFits(mapFrac, size.w, size.h);
}

bool MapFits(const ZolvicImg* map, int64_t width, int height) {
  return HasData(map) && map->width == width && map->height == height && map->pitch[0] >= 2 * width;
}

}  // namespace zolvic::rectify
