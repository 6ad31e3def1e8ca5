#include "preview/rectify/sampling/warp.h"

#include <cmath>
#include <cstring>

#if defined(__aarch64__)
#include <arm_neon.h>
#elif defined(__AVX2__)
#include <immintrin.h>
#endif

#include "basic/utils/memory.h"
#include "preview/rectify/diagnostics.h"
#include "preview/rectify/fit/homography.h"
#include "preview/rectify/fit/matrix_ops.h"
#include "preview/rectify/sampling/taps.h"

namespace zolvic::rectify {
namespace {

struct Sources {
#if defined(__AVX2__)
  // The top left taps in fours: of each eight, x of the first four, their y, then the last four's.
  alignas(32) int16_t fours[2 * Taps::kCapacity];
#else
  alignas(32) int16_t xy[2 * Taps::kCapacity];  // The top left taps, x and y in turn.
#endif
  alignas(32) float a[Taps::kCapacity];  // The fractions of x,
  alignas(32) float b[Taps::kCapacity];  // and of y.
};

#if defined(__aarch64__) || defined(__AVX2__)
// Columns a pass of Locate: a vector of the processor's.
#if defined(__aarch64__)
constexpr int kLocateLanes = 4;
#else
constexpr int kLocateLanes = 8;
#endif
using Floats = float __attribute__((vector_size(4 * kLocateLanes)));
using Ints = int32_t __attribute__((vector_size(4 * kLocateLanes)));

// a * b + c rounded once, lane by lane, as std::fma does it.
Floats Fma(Floats a, Floats b, Floats c) {
#if defined(__aarch64__)
  return reinterpret_cast<Floats>(vfmaq_f32(reinterpret_cast<float32x4_t>(c),
                                            reinterpret_cast<float32x4_t>(a),
                                            reinterpret_cast<float32x4_t>(b)));
#else
  return reinterpret_cast<Floats>(_mm256_fmadd_ps(
      reinterpret_cast<__m256>(a), reinterpret_cast<__m256>(b), reinterpret_cast<__m256>(c)));
#endif
}
#endif

constexpr float kOutside = -2;  // Where all four taps read as 0.

#if defined(__aarch64__) || defined(__AVX2__)
// What Locate finds for a vector of columns of a row.
struct Located {
  Floats a;  // The fractions of x,
  Floats b;  // and of y,
  Ints u;    // and their whole parts.
  Ints v;
};

// Locate's constants for a row, each in every lane.
struct LocateRow {
  Floats inverse_x, inverse_y, inverse_w;
  Floats rows_u, rows_v, rows_w;
};

// The columns as floats, which hold them exactly.
[[gnu::always_inline]] inline Located LocateAt(const LocateRow& row, Point end, Floats column) {
  const Floats q = 1 / Fma(row.inverse_w, column, row.rows_w);
  const Floats u = Fma(row.inverse_x, column, row.rows_u) * q;
  const Floats v = Fma(row.inverse_y, column, row.rows_v) * q;
#if defined(__aarch64__)
  // 0 <= u < end.x as one unsigned comparison of bits: those of the floats from +0 on order as
  // the floats do, and those of negative numbers and NaNs lie beyond end.x's. Adding +0 turns a
  // -0 into +0.
  using Bits = uint32_t __attribute__((vector_size(16)));
  const auto bits = [](Floats lanes) { return reinterpret_cast<Bits>(lanes + 0.0f); };
  const Ints inside = (bits(u) < reinterpret_cast<Bits>(Floats{} + end.x)) &
                      (bits(v) < reinterpret_cast<Bits>(Floats{} + end.y));
#else
  // Outside where the least of both is below 0, or either reaches its end, or is a NaN: the
  // least is v where either is one, and the comparisons with the ends hold for one.
  const __m256 least = _mm256_min_ps(reinterpret_cast<__m256>(u), reinterpret_cast<__m256>(v));
  const __m256 beyond = _mm256_or_ps(
      _mm256_or_ps(_mm256_cmp_ps(least, _mm256_setzero_ps(), _CMP_NGE_UQ),
                   _mm256_cmp_ps(reinterpret_cast<__m256>(u), _mm256_set1_ps(end.x), _CMP_NLT_UQ)),
      _mm256_cmp_ps(reinterpret_cast<__m256>(v), _mm256_set1_ps(end.y), _CMP_NLT_UQ));
  // Outside, the taps are those of the positions as they are, which their fetch reads safely
  // wherever they lie, and the fraction of y is a NaN (all its bits set): the blend is then a NaN,
  // whose conversion saturates to 0. The whole parts as floats by rounding toward zero, beside the
  // conversions rather than after.
  const auto whole = [](Floats lanes) {
    return reinterpret_cast<Floats>(
        _mm256_round_ps(reinterpret_cast<__m256>(lanes), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
  };
  const auto truncated = [](Floats lanes) {
    return reinterpret_cast<Ints>(_mm256_cvttps_epi32(reinterpret_cast<__m256>(lanes)));
  };
  const Floats b =
      reinterpret_cast<Floats>(_mm256_or_ps(reinterpret_cast<__m256>(v - whole(v)), beyond));
  return {u - whole(u), b, truncated(u), truncated(v)};
#endif
#if defined(__aarch64__)
  const Floats outside = Floats{} + kOutside;
  const Floats a = inside ? u : outside, b = inside ? v : outside;
  const Ints whole_u = __builtin_convertvector(a, Ints), whole_v = __builtin_convertvector(b, Ints);
  return {a - __builtin_convertvector(whole_u, Floats),
          b - __builtin_convertvector(whole_v, Floats), whole_u, whole_v};
#endif
}

#if defined(__aarch64__)
[[gnu::always_inline]] inline Located LocateLanes(const LocateRow& row, Point end, Ints columns) {
  return LocateAt(row, end, __builtin_convertvector(columns, Floats));
}
#endif
#endif

// `g` is the inverse homography, and `end` the first source position that is too far.
void Locate(const std::array<float, 9> g, Point end, int x, int y, int count, Sources& sources) {
  const float row_u = std::fma(g[1], static_cast<float>(y), g[2]);
  const float row_v = std::fma(g[4], static_cast<float>(y), g[5]);
  const float row_w = std::fma(g[7], static_cast<float>(y), g[8]);
  int done = 0;
#if defined(__aarch64__) || defined(__AVX2__)
  // A vector of columns a pass, their fractions and taps split off as they are found: the same
  // operations, without the arrays' second pass.
  const LocateRow row = {Floats{} + g[0],  Floats{} + g[3],  Floats{} + g[6],
                         Floats{} + row_u, Floats{} + row_v, Floats{} + row_w};
#if defined(__AVX2__)
  // Columns below 2^24 are whole floats, so that stepping them as floats is exact.
  const auto left = static_cast<float>(x);
  Floats columns = {left, left + 1, left + 2, left + 3, left + 4, left + 5, left + 6, left + 7};
#else
  Ints columns{};
  for (int i = 0; i < kLocateLanes; ++i) columns[i] = x + i;
#endif
  for (; done + kLocateLanes <= count; done += kLocateLanes, columns += kLocateLanes) {
#if defined(__AVX2__)
    const Located found = LocateAt(row, end, columns);
    // The whole parts in 16 bits, which hold them, in fours as the packing leaves them.
    _mm256_store_si256(
        reinterpret_cast<__m256i*>(sources.fours + 2 * done),
        _mm256_packs_epi32(reinterpret_cast<__m256i>(found.u), reinterpret_cast<__m256i>(found.v)));
#else
    const Located found = LocateLanes(row, end, columns);
    const Ints pairs = (found.v << 16) | (found.u & 0xffff);
    std::memcpy(sources.xy + 2 * done, &pairs, sizeof pairs);
#endif
    std::memcpy(sources.a + done, &found.a, sizeof found.a);
    std::memcpy(sources.b + done, &found.b, sizeof found.b);
  }
#endif
  for (int i = done; i < count; ++i) {
    const auto column = static_cast<float>(x + i);
    const float q = 1 / std::fma(g[6], column, row_w);
    const float u = std::fma(g[0], column, row_u) * q;
    const float v = std::fma(g[3], column, row_v) * q;
    const bool inside = (u >= 0) & (v >= 0) & (u < end.x) & (v < end.y);
    sources.a[i] = inside ? u : kOutside;
    sources.b[i] = inside ? v : kOutside;
  }
  // A loop of its own, or the selection above becomes a branch and neither is vectorised.
  for (int i = done; i < count; ++i) {
    const int whole_u = static_cast<int>(sources.a[i]);
    const int whole_v = static_cast<int>(sources.b[i]);
    sources.a[i] -= static_cast<float>(whole_u);
    sources.b[i] -= static_cast<float>(whole_v);
#if defined(__AVX2__)
    int16_t* const four = sources.fours + 2 * kGroup * (i / kGroup) + kGroup * (i % kGroup / 4);
    four[i % 4] = static_cast<int16_t>(whole_u);
    four[i % 4 + 4] = static_cast<int16_t>(whole_v);
#else
    const uint32_t pair = static_cast<uint32_t>(whole_v) << 16 | (whole_u & 0xffff);
    std::memcpy(&sources.xy[2 * i], &pair, sizeof pair);
#endif
  }
}

float BlendPair(int pair, float a) {
  return std::fma(1 - a, static_cast<float>(pair & 255), a * static_cast<float>(pair >> 8));
}

#if !defined(__aarch64__)
#if defined(__AVX2__)
// Eight pixels of Blend, a pixel a lane, from the taps in halves of a group (`i` a multiple of
// eight): each half of eight bytes widened to a lane a tap by one load.
[[gnu::always_inline]] inline __m256i BlendEight(const Taps& taps, const Sources& sources, int i) {
  const __m256 a = _mm256_load_ps(sources.a + i), b = _mm256_load_ps(sources.b + i);
  const __m256 rest = _mm256_sub_ps(_mm256_set1_ps(1), a);
  const auto mix = [&](const uint16_t* halves) {
    const auto tap = [](const uint16_t* bytes) {
      return _mm256_cvtepi32_ps(
          _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes))));
    };
    const __m256 l = tap(halves), r = tap(halves + kGroup / 2);
    return _mm256_fmadd_ps(rest, l, _mm256_mul_ps(a, r));
  };
  const __m256 top = mix(taps.upper + i), bottom = mix(taps.lower + i);
  return _mm256_cvttps_epi32(_mm256_fmadd_ps(b, bottom, _mm256_fnmadd_ps(b, top, top)));
}
#endif

void Blend(const Taps& taps, const Sources& sources, int count, uint8_t* __restrict out) {
  int done = 0;
#if defined(__AVX2__)
  // 32 pixels a step, then 16. Each value lies in [0, 256), so that narrowing with saturation
  // keeps it as the truncation to a byte does; a NaN converts to the least integer, which narrows
  // to 0.
  for (; done + 32 <= count; done += 32) {
    const auto words = [&](int at) {
      return _mm256_packus_epi32(BlendEight(taps, sources, at), BlendEight(taps, sources, at + 8));
    };
    // The packs interleave the four vectors' halves by four pixels; one permutation restores them.
    const __m256i bytes =
        _mm256_permutevar8x32_epi32(_mm256_packus_epi16(words(done), words(done + 16)),
                                    _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + done), bytes);
  }
  for (; done + 16 <= count; done += 16) {
    const __m256i words = _mm256_permute4x64_epi64(
        _mm256_packus_epi32(BlendEight(taps, sources, done), BlendEight(taps, sources, done + 8)),
        0xD8);
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(out + done),
        _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1)));
  }
#endif
  for (int i = done; i < count; ++i) {
#if defined(__AVX2__)
    const float top = BlendPair(PairInHalves(taps.upper, i), sources.a[i]);
    const float bottom = BlendPair(PairInHalves(taps.lower, i), sources.a[i]);
#else
    const float top = BlendPair(taps.upper[i], sources.a[i]);
    const float bottom = BlendPair(taps.lower[i], sources.a[i]);
#endif
    const float b = sources.b[i];
    const float value = std::fma(b, bottom, std::fma(-b, top, top));
    out[i] = value >= 0 ? static_cast<uint8_t>(static_cast<int>(value)) : 0;  // 0 for a NaN.
  }
}
#endif

#if defined(__aarch64__)
// Blend for eight pixels from their taps, a pixel a lane: the same operations, each tap turned to
// a float by a table look-up that puts its byte alone in a lane. `a` and `b` hold the fractions of
// the first four pixels and of the last four.
void BlendGroup(uint16x8_t upper, uint16x8_t lower, const float32x4_t (&a)[2],
                const float32x4_t (&b)[2], uint8_t* out) {
  // Of each half of the taps, the left and the right pixels.
  constexpr uint8_t kOut = 0xff;
  constexpr uint8x16_t kLeft[2] = {
      {0, kOut, kOut, kOut, 2, kOut, kOut, kOut, 4, kOut, kOut, kOut, 6, kOut, kOut, kOut},
      {8, kOut, kOut, kOut, 10, kOut, kOut, kOut, 12, kOut, kOut, kOut, 14, kOut, kOut, kOut}};
  constexpr uint8x16_t kRight[2] = {
      {1, kOut, kOut, kOut, 3, kOut, kOut, kOut, 5, kOut, kOut, kOut, 7, kOut, kOut, kOut},
      {9, kOut, kOut, kOut, 11, kOut, kOut, kOut, 13, kOut, kOut, kOut, 15, kOut, kOut, kOut}};
  const auto tap = [](uint16x8_t taps, uint8x16_t lanes) {
    return vcvtq_f32_u32(vreinterpretq_u32_u8(vqtbl1q_u8(vreinterpretq_u8_u16(taps), lanes)));
  };
  uint32x4_t values[2];
  for (int half = 0; half < 2; ++half) {
    const float32x4_t rest = vsubq_f32(vdupq_n_f32(1), a[half]);
    const float32x4_t top =
        vfmaq_f32(vmulq_f32(a[half], tap(upper, kRight[half])), rest, tap(upper, kLeft[half]));
    const float32x4_t bottom =
        vfmaq_f32(vmulq_f32(a[half], tap(lower, kRight[half])), rest, tap(lower, kLeft[half]));
    values[half] = vreinterpretq_u32_s32(
        vcvtq_s32_f32(vfmaq_f32(vfmsq_f32(top, b[half], top), b[half], bottom)));
  }
  vst1_u8(out, vmovn_u16(vcombine_u16(vmovn_u32(values[0]), vmovn_u32(values[1]))));
}

// Locate, GatherTaps and Blend for a piece of a row in one pass, eight pixels at a time, with what
// they hand on kept in registers; the last pixels, fewer than eight, go through `sources`.
void WarpSpan(const std::array<float, 9>& g, Point end, const GrayView& src, int x, int y,
              int count, Sources& sources, uint8_t* __restrict out) {
  const float row_u = std::fma(g[1], static_cast<float>(y), g[2]);
  const float row_v = std::fma(g[4], static_cast<float>(y), g[5]);
  const float row_w = std::fma(g[7], static_cast<float>(y), g[8]);
  const LocateRow row = {Floats{} + g[0],  Floats{} + g[3],  Floats{} + g[6],
                         Floats{} + row_u, Floats{} + row_v, Floats{} + row_w};
  const auto floats = [](Floats lanes) { return reinterpret_cast<float32x4_t>(lanes); };
  const auto words = [](Ints lanes) { return vmovn_s32(reinterpret_cast<int32x4_t>(lanes)); };
  // Made once: hidden from the compiler, which would otherwise make them again in every pass.
  PickConstants constants;
  asm("" : "+w"(constants.last_dx), "+w"(constants.last_dy), "+w"(constants.right));
  // Columns below 2^24 are whole floats, so that stepping them as floats is exact and spares
  // the conversions.
  const auto left = static_cast<float>(x);
  Floats columns = {left, left + 1, left + 2, left + 3};
  int done = 0;
  for (; done + kGroup <= count; done += kGroup, columns += kGroup) {
    const Located first = LocateAt(row, end, columns);
    const Located second = LocateAt(row, end, columns + kLocateLanes);
    // The positions' whole parts as the taps' 16 bits hold them.
    const int16x8_t xs = vcombine_s16(words(first.u), words(second.u));
    const int16x8_t ys = vcombine_s16(words(first.v), words(second.v));
    uint16x8_t upper;
    uint16x8_t lower;
    if (!PickLanes(src, xs, ys, upper, lower, constants)) [[unlikely]] {
      int16_t along[kGroup];
      int16_t down[kGroup];
      uint16_t above[kGroup];
      uint16_t below[kGroup];
      vst1q_s16(along, xs);
      vst1q_s16(down, ys);
      for (int k = 0; k < kGroup; ++k) {
        above[k] = PairAt(src, along[k], down[k]);
        below[k] = PairAt(src, along[k], down[k] + 1);
      }
      upper = vld1q_u16(above);
      lower = vld1q_u16(below);
    }
    BlendGroup(upper, lower, {floats(first.a), floats(second.a)},
               {floats(first.b), floats(second.b)}, out + done);
  }
  if (done == count) return;
  Locate(g, end, x + done, y, count - done, sources);
  for (int i = 0; i < count - done; ++i) {
    const int16_t* xy = sources.xy + 2 * i;
    const float top = BlendPair(PairAt(src, xy[0], xy[1]), sources.a[i]);
    const float bottom = BlendPair(PairAt(src, xy[0], xy[1] + 1), sources.a[i]);
    const float b = sources.b[i];
    out[done + i] =
        static_cast<uint8_t>(static_cast<int>(std::fma(b, bottom, std::fma(-b, top, top))));
  }
}
#endif

// The pixel at (x, y) as the arithmetic reads literally, for images too large for 16-bit taps.
uint8_t WarpedPixel(const std::array<float, 9>& g, GrayView src, int x, int y) {
  const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
  const float q = 1 / std::fma(g[6], fx, std::fma(g[7], fy, g[8]));
  const float u = std::fma(g[0], fx, std::fma(g[1], fy, g[2])) * q;
  if (!(u >= 0)) return 0;
  const float v = std::fma(g[3], fx, std::fma(g[4], fy, g[5])) * q;
  if (v >= static_cast<float>(src.height - 1) || u >= static_cast<float>(src.width - 1) ||
      !(v >= 0)) {
    return 0;
  }
  const int iu = static_cast<int>(u), iv = static_cast<int>(v);
  const uint8_t* upper = src.row(iv) + iu;
  const uint8_t* lower = src.row(iv + 1) + iu;
  const int pair_up = upper[0] | upper[1] << 8, pair_down = lower[0] | lower[1] << 8;
  const float a = u - static_cast<float>(iu), b = v - static_cast<float>(iv);
  const float top = BlendPair(pair_up, a), bottom = BlendPair(pair_down, a);
  return static_cast<uint8_t>(static_cast<int>(std::fma(b, bottom, std::fma(-b, top, top))));
}

}  // namespace

Block<uint8_t[]> qxWarpImage(const float H[9], const uint8_t* src, int width, int height,
                             bool bVerbose) {
  const TimeSpent timer(__func__, bVerbose);
  const Matrix3 G = matrixLib::inverse(homographyFromArray(H));
  std::array<float, 9> inverse;
  std::copy_n(G.data(), 9, inverse.begin());
  // The size is formed in 32 bits; one that does not fit there would leave the rows without room,
  // and a negative one would ask for about 4 GB.
  const int64_t area = int64_t{width} * height;
  if (area < 0 || area > UINT32_MAX) return nullptr;
  Block<uint8_t[]> out = AllocateArray<uint8_t>(static_cast<uint32_t>(area));
  if (!out || width < 1 || height < 1) return out;

  const GrayView source = TightPlane(src, width, height);
  const PlaneView<uint8_t> dst = TightPlane(out.get(), width, height);
  if (std::max(width, height) > INT16_MAX) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) dst.row(y)[x] = WarpedPixel(inverse, source, x, y);
    }
    return out;
  }
  const Point end = {static_cast<float>(width - 1), static_cast<float>(height - 1)};
  Sources sources{};
  ForEachSpan(dst.size(), [&](int x, int y, int count) {
#if defined(__aarch64__)
    WarpSpan(inverse, end, source, x, y, count, sources, dst.row(y) + x);
#else
    Taps taps;
    Locate(inverse, end, x, y, count, sources);
#if defined(__AVX2__)
    GatherTapsInFours(source, sources.fours, count, taps);
#else
    GatherTaps(source, sources.xy, count, taps);
#endif
    Blend(taps, sources, count, dst.row(y) + x);
#endif
  });
  return out;
}

}  // namespace zolvic::rectify
