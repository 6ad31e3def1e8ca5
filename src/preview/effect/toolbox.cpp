#include "preview/effect/toolbox.h"

#include <algorithm>

#include "basic/cvtcolor/cvtcolor.h"
#include "basic/morph/morph.h"
#include "basic/utils/lanes.h"
#include "preview/effect/radius_map.h"

namespace zolvic {
namespace {

#if defined(__AVX2__)
// On x86 each sum is the one eight columns before it plus the eight values up to it, so that a
// pass waits for one addition and moves one vector across the register's halves: the eights are
// the sums of four up to each column, from four overlapping loads, and those four columns before,
// which the pass before made. The sums wrap, so any order of the additions gives the same.
template <typename From>
void PrefixRow(const From* __restrict from, int width, uint32_t* __restrict to) {
  const auto load = [from](int at) {  // Eight values from column `at`, widened.
    if constexpr (sizeof(From) == 2) {
      return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at)));
    } else {
      return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + at));
    }
  };
  const auto load_four = [from](int at) {
    if constexpr (sizeof(From) == 2) {
      return _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + at)));
    } else {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
    }
  };
  int x = 0;
  if (width >= 8) {
    __m256i sums = RunningSums8(load(0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), sums);
    // The sums of four up to columns 4 to 7, in the high half as a pass leaves its own.
    __m256i fours =
        _mm256_inserti128_si256(_mm256_setzero_si256(),
                                _mm_add_epi32(_mm_add_epi32(load_four(4), load_four(3)),
                                              _mm_add_epi32(load_four(2), load_four(1))),
                                1);
    const auto fours_at = [&load](int at) {
      return _mm256_add_epi32(_mm256_add_epi32(load(at), load(at - 1)),
                              _mm256_add_epi32(load(at - 2), load(at - 3)));
    };
    // The sums of a pass from those of the pass before, its fours and its own.
    const auto next = [](__m256i last, __m256i before, __m256i own) {
      return _mm256_add_epi32(_mm256_add_epi32(last, own),
                              _mm256_permute2x128_si256(before, own, 0x21));
    };
    // Two passes a step, so that the fours of one are the other's without a move.
    for (x = 8; x + 16 <= width; x += 16) {
      const __m256i own = fours_at(x);
      sums = next(sums, fours, own);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + x), sums);
      fours = fours_at(x + 8);
      sums = next(sums, own, fours);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + x + 8), sums);
    }
    if (x + 8 <= width) {
      sums = next(sums, fours, fours_at(x));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + x), sums);
      x += 8;
    }
  }
  uint32_t sum = x > 0 ? to[x - 1] : 0;
  for (; x < width; ++x) to[x] = sum += from[x];
}
#else
// The sums of each value and those before it in a row, as many a pass as one vector holds.
template <typename From>
void PrefixRow(const From* __restrict from, int width, uint32_t* __restrict to) {
  constexpr int kLanes = kVectorBytes / sizeof(uint32_t);
  using Words = Lanes<uint32_t, kLanes>;
  typename Words::Type carried{};  // The sum so far, in every lane.
  int x = 0;
#if defined(__aarch64__)
  // 16 values a pass, loaded four apart into four vectors, so that lane g of vector k holds value
  // 4 g + k: three additions sum each group of four across the vectors, the groups' totals are
  // summed across the lanes, and the sum before each group is added to it. The sum so far passes
  // on as one multiply-add of the last lane.
  uint32x4_t ones = vdupq_n_u32(1);
  asm("" : "+w"(ones));  // Kept a vector: the compiler would make each product by 1 two steps.
  const uint32x4_t zero = vdupq_n_u32(0);
  uint32x4_t last{};  // The last vector stored, whose last lane is the sum so far.
  for (; x + 4 * kLanes <= width; x += 4 * kLanes) {
    uint32x4x4_t sums;
    if constexpr (sizeof(From) == 2) {
      const uint16x4x4_t values = vld4_u16(from + x);
      sums.val[0] = vmovl_u16(values.val[0]);
      sums.val[1] = vaddl_u16(values.val[0], values.val[1]);
      sums.val[2] = vaddw_u16(sums.val[1], values.val[2]);
      sums.val[3] = vaddw_u16(sums.val[2], values.val[3]);
    } else {
      sums = vld4q_u32(from + x);
      sums.val[1] = vaddq_u32(sums.val[1], sums.val[0]);
      sums.val[2] = vaddq_u32(sums.val[2], sums.val[1]);
      sums.val[3] = vaddq_u32(sums.val[3], sums.val[2]);
    }
    const auto totals = reinterpret_cast<uint32x4_t>(
        RunningSums(reinterpret_cast<typename Words::Type>(sums.val[3])));
    const uint32x4_t before = vmlaq_laneq_u32(vextq_u32(zero, totals, 3), ones, last, 3);
    for (uint32x4_t& lanes : sums.val) lanes = vaddq_u32(lanes, before);
    vst4q_u32(to + x, sums);
    last = sums.val[3];
  }
  carried = reinterpret_cast<typename Words::Type>(vdupq_laneq_u32(last, 3));
  // Two vectors a pass, which share the loop's count and their loads and stores.
  for (; x + 2 * kLanes <= width; x += 2 * kLanes) {
    typename Words::Type low, high;
    if constexpr (sizeof(From) == 2) {
      const uint16x8_t values = vld1q_u16(from + x);
      low = reinterpret_cast<typename Words::Type>(vmovl_u16(vget_low_u16(values)));
      high = reinterpret_cast<typename Words::Type>(vmovl_high_u16(values));
    } else {
      low = Words::Load(from + x);
      high = Words::Load(from + x + kLanes);
    }
    low = RunningSums(low) + carried;
    high = RunningSums(high) + low[kLanes - 1];
    carried = typename Words::Type{} + high[kLanes - 1];
    Words::Store(to + x, low);
    Words::Store(to + x + kLanes, high);
  }
#endif
  for (; x + kLanes <= width; x += kLanes) {
    typename Words::Type sums;
    if constexpr (sizeof(From) == 2) {
      sums = LoadWidenedLanes<kLanes>(from + x);
    } else {
      sums = Words::Load(from + x);
    }
    sums = RunningSums(sums) + carried;
    carried = typename Words::Type{} + sums[kLanes - 1];
    Words::Store(to + x, sums);
  }
  uint32_t sum = x > 0 ? to[x - 1] : 0;
  for (; x < width; ++x) to[x] = sum += from[x];
}
#endif

template <typename From>
int PrefixRows(const ZolvicImg* src, ZolvicImg* dst) {
  if (!src || !dst || !src->data[0] || !dst->data[0] || SizeOf(*src) != SizeOf(*dst)) {
    return ZOLVIC_ERR_UNKNOWN;
  }
  const PlaneView<const From> from = PlaneOf<From>(*src);
  const PlaneView<uint32_t> to = PlaneOf<uint32_t>(*dst);
  for (int y = 0; y < from.height; ++y) PrefixRow(from.row(y), from.width, to.row(y));
  return ZOLVIC_OK;
}

}  // namespace

int ImgMaxMin(const ZolvicImg* img, uint8_t* min, uint8_t* max) {
  if (!img || !img->data[0] || !min || !max) {
    return STAGE_FAIL(ZOLVIC_ERR_NULL_PTR, kEffectTag, "NULL_PTR at Line %d of %s ! \n");
  }
  *min = 255;
  *max = 0;
  ForEachPixel(
      [&](uint8_t value) {
        *min = std::min(*min, value);
        *max = std::max(*max, value);
      },
      PlaneOf<const uint8_t>(*img));
  return ZOLVIC_OK;
}

int ReverseDisparity(ZolvicImg* depth) {
  if (!depth || !depth->data[0]) {
    return STAGE_FAIL(ZOLVIC_ERR_NULL_PTR, kEffectTag, "NULL_PTR at Line %d of %s ! \n");
  }
  ForEachPixel([](uint8_t& value) { value = 255 - value; }, PlaneOf(*depth));
  return ZOLVIC_OK;
}

int DivideDisparity(stBokehPreview* context) {
  if (!context || !context->depth || !context->depth->data[0]) {
    return STAGE_FAIL(ZOLVIC_ERR_NULL_PTR, kEffectTag, "NULL_PTR at Line %d of %s ! \n");
  }
  stBokehPreview& ctx = *context;
  EngineImg<> mark(SizeOf(*ctx.depth));
  if (!mark) {
    return STAGE_FAIL(ZOLVIC_ERR_NULL_PTR, kEffectTag, "ZolvicCreateImg fail at line%d of %s.\n");
  }
  MapPlane(PlaneOf(*ctx.depth), Tabulate([&](int value) { return value > ctx.bandHigh + 10; }),
           mark.plane());
  EFFECT_TRY(ZolvicDilate(mark.get(), mark.get(), 7, ZOLVIC_RECT, {-1, -1}, 8,
                          ZOLVIC_BORDER_REPLICATE, {}),
             "ZolvicDilate fail at line%d of %s.\n");
  ForEachPixel(
      [&](uint8_t marked, int value) {
        if (marked) ctx.stretchLimit = std::max(ctx.stretchLimit, value);
      },
      mark.plane(), PlaneOf(*ctx.depth));
  return ZOLVIC_OK;
}

int ReCalcRadiusMapWithDsRatio(stBokehPreview* context, float ratio, ZolvicImg* radii) {
  if (!context || !context->depth || !radii || !radii->data[0]) {
    return STAGE_FAIL(ZOLVIC_ERR_NULL_PTR, kEffectTag, "NULL_PTR at Line %d of %s ! \n");
  }
  stBokehPreview& ctx = *context;
  if (!(ratio > 0)) {
    return STAGE_FAIL(
        ZOLVIC_ERR_NULL_PTR, kEffectTag,
        "downRation is not positive in ReCalcRadiusMapWithDsRatio at Line %d of %s ! \n");
  }
  const float scale = static_cast<float>(ctx.D1) / ratio;
  for (int value = 0; value < 256; ++value)
    ctx.radiusLutScaled[value] = ctx.radiusLut[value] * scale;
  return DofSegLUT(ctx.depth, ctx.radiusLutScaled, radii);
}

void SplitDepthIntoMasks(PlaneView<const uint8_t> depth, const ByteTable& table, int split,
                         uint8_t cap, PlaneView<uint8_t> far, PlaneView<uint8_t> near) {
  MapPlane(depth, Tabulate([&](int v) { return v > split ? std::min(table[v], table[cap]) : 0; }),
           far);
  MapPlane(depth, Tabulate([&](int v) { return v > split ? 255 : table[v]; }), near);
}

int ResizeUV(const ZolvicImg* inU, const ZolvicImg* inV, ZolvicSize size, ImgPtr& u, ImgPtr& v) {
  u.reset(CreateAlignedImg(size));
  v.reset(CreateAlignedImg(size));
  if (!u || !v) {
    return STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kEffectTag, "ZolvicCreateImg fail in line%d of %s.\n");
  }
  ZOLVIC_TRY(Rescale(inU, u.get()));
  return Rescale(inV, v.get());
}

int QxBlurRGB(const ZolvicImg* src, ZolvicImg* dst, int ksize, float sigma) {
  if (!src || !dst) {
    return STAGE_FAIL(ZOLVIC_ERR_IO, kEffectTag, "InputPtr error in Line%d of file%s. \n");
  }
  const ZolvicSize size = SizeOf(*src);
  const ImgPtr rgb(ZolvicCreateImg(size, 1, {ZOLVIC_IMG_RGB}, -1, 0));
  ImgPtr planes[2][3];
  for (auto& set : planes) {
    for (ImgPtr& plane : set) plane.reset(CreateAlignedImg(size));
  }
  const bool made = std::all_of(&planes[0][0], &planes[0][0] + 6,
                                [](const ImgPtr& plane) { return plane != nullptr; });
  if (!rgb || !made) {
    return STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kEffectTag, "ZolvicCreateImg fail in line%d of %s.\n");
  }
  ZOLVIC_TRY(ZolvicCvtcolor(const_cast<ZolvicImg*>(src), rgb.get(), ZOLVIC_CVT_NV122RGB));
  const PlaneView<uint8_t> pixels{rgb->data[0], size.w, size.h, 3, rgb->pitch[0]};
  for (int c = 0; c < 3; ++c) {
    const PlaneView<uint8_t> plane = PlaneOf<uint8_t>(*planes[0][c]);
    for (int y = 0; y < size.h; ++y) {
      for (int x = 0; x < size.w; ++x) plane.row(y)[x] = pixels.pixel(x, y)[c];
    }
    if (Gaussian(planes[0][c].get(), planes[1][c].get(), ksize, sigma) != ZOLVIC_OK) {
      return STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kEffectTag,
                        "ZolvicGaussianBlur fail in line%d of %s.\n");
    }
    const PlaneView<const uint8_t> blurred = PlaneOf<const uint8_t>(*planes[1][c]);
    for (int y = 0; y < size.h; ++y) {
      for (int x = 0; x < size.w; ++x) pixels.pixel(x, y)[c] = blurred.row(y)[x];
    }
  }
  return ZolvicCvtcolor(rgb.get(), dst, ZOLVIC_CVT_RGB2NV12);
}

int QxBlurUVReduced(const ZolvicImg* inU, const ZolvicImg* inV, int factor, int ksize, float sigma,
                    ZolvicImg* outU, ZolvicImg* outV) {
  if (!inU || factor < 1) {
    return STAGE_FAIL(ZOLVIC_ERR_IO, kEffectTag, "InputPtr error in Line%d of file%s. \n");
  }
  ImgPtr u, v;
  ZOLVIC_TRY(ResizeUV(inU, inV, {inU->width / factor, inU->height / factor}, u, v));
  WorkImg<> blurred(SizeOf(*u));
  if (!blurred) return FailNoMem();
  for (const auto& [small, out] : {std::pair(u.get(), outU), {v.get(), outV}}) {
    ZOLVIC_TRY(Gaussian(small, blurred.get(), ksize, sigma));
    ZOLVIC_TRY(Rescale(blurred.get(), out));
  }
  return ZOLVIC_OK;
}

int IntergralRowU16(const ZolvicImg* src, ZolvicImg* dst) { return PrefixRows<uint16_t>(src, dst); }

int IntergralRowU32(const ZolvicImg* src, ZolvicImg* dst) { return PrefixRows<uint32_t>(src, dst); }

int ZolvicImgMulImg(const ZolvicImg* weight, const ZolvicImg* src, ZolvicImg* dst) {
  if (!weight || !src || !dst || !src->data[0]) {
    return STAGE_FAIL(ZOLVIC_ERR_UNKNOWN, kEffectTag, "InputPtr error in Line%d of file%s");
  }
  ForEachPixel([](uint16_t w, uint8_t s, uint32_t& product) { product = uint32_t{w} * s; },
               PlaneOf<const uint16_t>(*weight), PlaneOf<const uint8_t>(*src),
               PlaneOf<uint32_t>(*dst));
  return ZOLVIC_OK;
}

}  // namespace zolvic
