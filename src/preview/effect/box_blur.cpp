#include "preview/effect/blur_modes.h"

namespace zolvic {
namespace {

// Entry (x, y) sums what lies above and left of (x - margin, y - margin), with the edges repeated.
void PaddedIntegral(PlaneView<const uint8_t> src, int margin, PlaneView<uint32_t> sums) {
  for (int y = 1; y < sums.height; ++y) {
    const uint8_t* row = src.row(std::clamp(y - 1 - margin, 0, src.height - 1));
    const uint32_t* above = sums.row(y - 1);
    uint32_t* out = sums.row(y);
    uint32_t left = 0;
    for (int x = 1; x < sums.width; ++x) {
      left += row[std::clamp(x - 1 - margin, 0, src.width - 1)];
      out[x] = above[x] + left;
    }
  }
}

// A radius value's result is (outer * box(half) + inner * smaller) / divisor, where `smaller` is
// the next smaller box, or the pixel itself below a half size of 2. The empty box of half size 0
// counts as one black pixel, so a radius under one pixel darkens.
struct BoxMix {
  int half = 0;
  uint32_t outer = 0;
  uint32_t inner = 1;
  float divisor = 1;
};

BoxMix MixFor(int radius, int scale) {
  if (radius == 0) return {};
  const auto area = [](int half) { return std::max(4 * half * half, 1); };
  const int half = radius / scale;
  const uint32_t fraction = radius % scale;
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

int QxBoxBlur(PlaneView<const uint8_t> src, PlaneView<const uint8_t> radius, int padRadius,
              int radiusScale, PlaneView<uint8_t> dst) {
  if (!src.data || !radius.data || dst.height < 1 || src.width < 1) {
    return STAGE_FAIL(ZOLVIC_ERR_IO, kEffectTag, "InputPtr error in Line%d of file%s. \n");
  }
  WorkImg<uint32_t> integral({src.width + 2 * padRadius + 1, src.height + 2 * padRadius + 1});
  if (!integral) {
    return STAGE_FAIL(ZOLVIC_ERR_NULL_PTR, kEffectTag,
                      "ZolvicCreatingImg fail in Line%d of file%s.\n");
  }
  PaddedIntegral(src, padRadius, integral.plane());
  const auto sums = integral.plane().window(padRadius, padRadius, src.width, src.height);

  std::array<BoxMix, 256> mixes;
  for (int r = 0; r < 256; ++r)
    mixes[r] = MixFor(std::min(r, padRadius * radiusScale), radiusScale);

  for (int y = 0; y < src.height; ++y) {
    for (int x = 0; x < src.width; ++x) {
      // Rows y - half to y + half - 1, and the same columns.
      const auto box = [&](int half) {
        const uint32_t* top = sums.row(y - half) + x;
        const uint32_t* bottom = sums.row(y + half) + x;
        return bottom[half] - bottom[-half] - top[half] + top[-half];
      };
      const BoxMix& mix = mixes[radius.row(y)[x]];
      const uint32_t smaller = mix.half < 2 ? src.row(y)[x] : box(mix.half - 1);
      const uint32_t sum = mix.outer * box(mix.half) + mix.inner * smaller;
      dst.row(y)[x] = static_cast<uint8_t>(static_cast<float>(sum) / mix.divisor);
    }
  }
  return ZOLVIC_OK;
}

}  // namespace zolvic
