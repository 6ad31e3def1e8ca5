#include "basic/mat/border.h"
#include "preview/effect/blur_modes.h"

namespace zolvic {
namespace {

// A radius value's result is (outer * box(half) + inner * smaller) / divisor, where `smaller` is
// the next smaller box, or the pixel itself below a half size of 2. The empty box of half size 0
// counts as one black pixel, so a radius under one pixel darkens.
struct BoxMix {
  int half = 0;
  uint32_t outer = 0;
  uint32_t inner = 1;
  float divisor = 1;
};

BoxMix MixFor(int radius, int scale, const int32_t* areas) {
  if (radius == 0) return {};
  const auto area = [areas](int half) { return areas[half]; };
  // The half size in single precision, the fraction from the integer quotient.
  const auto half = static_cast<int>(1 / static_cast<float>(scale) * static_cast<float>(radius));
  const auto fraction = static_cast<uint32_t>(radius - radius / scale * scale);
  if (fraction == 0) return {half, 1, 0, static_cast<float>(area(half))};
  const uint32_t inner = (half < 2 ? 10 : 2) * (scale - fraction);
  const int smaller = half < 2 ? 1 : area(half - 1);
  return {half, fraction, inner, static_cast<float>(fraction * area(half) + inner * smaller)};
}

}  // namespace

int IntegralImageU8(const ZolvicImg* src, ZolvicImg* dst) {
  const PlaneView<const uint8_t> in = PlaneOf<const uint8_t>(*src);
  const PlaneView<uint32_t> sums = PlaneOf<uint32_t>(*dst);
  for (int y = 0; y < in.height; ++y) {
    uint32_t left = 0;
    for (int x = 0; x < in.width; ++x) {
      left += in.row(y)[x];
      sums.row(y)[x] = left + (y > 0 ? sums.row(y - 1)[x] : 0);
    }
  }
  return ZOLVIC_OK;
}

const std::array<int32_t, kBoxAreas> kBoxArea = [] {
  std::array<int32_t, kBoxAreas> areas{};
  areas[0] = 1;
  for (int k = 1; k < kBoxAreas; ++k) areas[k] = 4 * k * k;
  return areas;
}();

int QxBoxBlur(const ZolvicImg* src, const ZolvicImg* radius, int padRadius, const int32_t* areas,
              int radiusScale, ZolvicImg* dst) {
  if (!src || !src->data[0] || !radius || !radius->data[0] || !dst || dst->height < 1 ||
      src->width < 1) {
    return STAGE_FAIL(ZOLVIC_ERR_IO, kEffectTag, "InputPtr error in Line%d of file%s. \n");
  }
  // P pixels of the source repeated on every side, and the inclusive sums of that.
  const int pad = padRadius + 1;
  const ZolvicSize size = {src->width + 2 * pad, src->height + 2 * pad};
  const ImgPtr padded(CreateAlignedImg(size, {ZOLVIC_IMG_NUMERIC, ZOLVIC_MAT_U8}));
  if (!padded) {
    return STAGE_FAIL(ZOLVIC_ERR_NULL_PTR, kEffectTag,
                      "ZolvicCreatingImg fail in Line%d of file%s. \n");
  }
  if (ZolvicMakeBorder(src, padded.get(), pad, pad, pad, pad, ZOLVIC_BORDER_REPLICATE, 0, 0, 0,
                       0) != ZOLVIC_OK) {
    return STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kEffectTag,
                      "ZolvicMakeBorder fail in line%d of file%s. \n");
  }
  const ImgPtr integral(CreateAlignedImg(size, {ZOLVIC_IMG_NUMERIC, ZOLVIC_MAT_U32}));
  if (!integral) {
    return STAGE_FAIL(ZOLVIC_ERR_NULL_PTR, kEffectTag,
                      "ZolvicCreatingImg fail in Line%d of file%s.\n");
  }
  IntegralImageU8(padded.get(), integral.get());
  const PlaneView<const uint32_t> sums = PlaneOf<const uint32_t>(*integral);

  // A radius beyond the padding, or beyond the area table, is held to their reach.
  const int reach = std::min(padRadius, kBoxAreas - 1) * radiusScale;
  std::array<BoxMix, 256> mixes;
  for (int r = 0; r < 256; ++r) mixes[r] = MixFor(std::min(r, reach), radiusScale, areas);

  const PlaneView<const uint8_t> in = PlaneOf<const uint8_t>(*src);
  const PlaneView<const uint8_t> radii = PlaneOf<const uint8_t>(*radius);
  const PlaneView<uint8_t> out = PlaneOf(*dst);
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      // Rows y - half to y + half - 1 and the same columns, from the inclusive sums: the corner
      // entries sit one row and one column before the box.
      const auto box = [&](int half) {
        const int top = y + pad - half - 1, bottom = y + pad + half - 1;
        const int left = x + pad - half - 1, right = x + pad + half - 1;
        return sums.row(bottom)[right] - sums.row(bottom)[left] - sums.row(top)[right] +
               sums.row(top)[left];
      };
      const BoxMix& mix = mixes[radii.row(y)[x]];
      const uint32_t smaller = mix.half < 2 ? in.row(y)[x] : box(mix.half - 1);
      const uint32_t sum = mix.outer * box(mix.half) + mix.inner * smaller;
      out.row(y)[x] = static_cast<uint8_t>(static_cast<float>(sum) / mix.divisor);
    }
  }
  return ZOLVIC_OK;
}

}  // namespace zolvic
