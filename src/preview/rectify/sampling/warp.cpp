#include "preview/rectify/sampling/warp.h"

#include <cmath>

#if defined(__aarch64__)
#include <arm_neon.h>
#elif defined(__AVX2__)
#include <immintrin.h>
#endif

#include "basic/utils/memory.h"
#include "preview/rectify/diagnostics.h"
#include "preview/rectify/fit/matrix_ops.h"
#include "preview/rectify/sampling/taps.h"

namespace zolvic::rectify {
namespace {

struct Sources {
  alignas(32) int16_t xy[2 * Taps::kCapacity];
  alignas(32) float a[Taps::kCapacity];  // The fractions of x,
  alignas(32) float b[Taps::kCapacity];  // and of y.
};

// `g` is the inverse homography, and `end` the first source position that is too far.
void Locate(const std::array<float, 9> g, Point end, int x, int y, int count, Sources& sources) {
  constexpr float kOutside = -2;  // Where all four taps read as 0.
  const float row_u = std::fma(g[1], static_cast<float>(y), g[2]);
  const float row_v = std::fma(g[4], static_cast<float>(y), g[5]);
  const float row_w = std::fma(g[7], static_cast<float>(y), g[8]);
  int done = 0;
#if defined(__aarch64__)
  // Four columns a pass, their fractions and taps split off as they are found: the same
  // operations, without the arrays' second pass.
  const float32x4_t inverse_x = vdupq_n_f32(g[0]), inverse_y = vdupq_n_f32(g[3]),
                    inverse_w = vdupq_n_f32(g[6]);
  const float32x4_t rows_u = vdupq_n_f32(row_u), rows_v = vdupq_n_f32(row_v),
                    rows_w = vdupq_n_f32(row_w);
  const float32x4_t end_x = vdupq_n_f32(end.x), end_y = vdupq_n_f32(end.y);
  const float32x4_t outside = vdupq_n_f32(kOutside), zero = vdupq_n_f32(0), one = vdupq_n_f32(1);
  int32x4_t columns = {x, x + 1, x + 2, x + 3};
  for (; done + 4 <= count; done += 4, columns = vaddq_s32(columns, vdupq_n_s32(4))) {
    const float32x4_t column = vcvtq_f32_s32(columns);
    const float32x4_t q = vdivq_f32(one, vfmaq_f32(rows_w, inverse_w, column));
    const float32x4_t u = vmulq_f32(vfmaq_f32(rows_u, inverse_x, column), q);
    const float32x4_t v = vmulq_f32(vfmaq_f32(rows_v, inverse_y, column), q);
    const uint32x4_t inside = vandq_u32(vandq_u32(vcgeq_f32(u, zero), vcgeq_f32(v, zero)),
                                        vandq_u32(vcltq_f32(u, end_x), vcltq_f32(v, end_y)));
    const float32x4_t a = vbslq_f32(inside, u, outside), b = vbslq_f32(inside, v, outside);
    const int32x4_t whole_u = vcvtq_s32_f32(a), whole_v = vcvtq_s32_f32(b);
    vst1q_f32(sources.a + done, vsubq_f32(a, vcvtq_f32_s32(whole_u)));
    vst1q_f32(sources.b + done, vsubq_f32(b, vcvtq_f32_s32(whole_v)));
    const uint32x4_t pairs =
        vorrq_u32(vshlq_n_u32(vreinterpretq_u32_s32(whole_v), 16),
                  vandq_u32(vreinterpretq_u32_s32(whole_u), vdupq_n_u32(0xffff)));
    vst1q_s16(sources.xy + 2 * done, vreinterpretq_s16_u32(pairs));
  }
#elif defined(__AVX2__)
  // The same, eight columns a pass.
  const __m256 inverse_x = _mm256_set1_ps(g[0]), inverse_y = _mm256_set1_ps(g[3]),
               inverse_w = _mm256_set1_ps(g[6]);
  const __m256 rows_u = _mm256_set1_ps(row_u), rows_v = _mm256_set1_ps(row_v),
               rows_w = _mm256_set1_ps(row_w);
  const __m256 end_x = _mm256_set1_ps(end.x), end_y = _mm256_set1_ps(end.y);
  const __m256 outside = _mm256_set1_ps(kOutside), zero = _mm256_setzero_ps(),
               one = _mm256_set1_ps(1);
  const __m256i low = _mm256_set1_epi32(0xffff);
  __m256i columns = _mm256_setr_epi32(x, x + 1, x + 2, x + 3, x + 4, x + 5, x + 6, x + 7);
  for (; done + 8 <= count; done += 8, columns = _mm256_add_epi32(columns, _mm256_set1_epi32(8))) {
    const __m256 column = _mm256_cvtepi32_ps(columns);
    const __m256 q = _mm256_div_ps(one, _mm256_fmadd_ps(inverse_w, column, rows_w));
    const __m256 u = _mm256_mul_ps(_mm256_fmadd_ps(inverse_x, column, rows_u), q);
    const __m256 v = _mm256_mul_ps(_mm256_fmadd_ps(inverse_y, column, rows_v), q);
    const __m256 inside = _mm256_and_ps(
        _mm256_and_ps(_mm256_cmp_ps(u, zero, _CMP_GE_OQ), _mm256_cmp_ps(v, zero, _CMP_GE_OQ)),
        _mm256_and_ps(_mm256_cmp_ps(u, end_x, _CMP_LT_OQ), _mm256_cmp_ps(v, end_y, _CMP_LT_OQ)));
    const __m256 a = _mm256_blendv_ps(outside, u, inside), b = _mm256_blendv_ps(outside, v, inside);
    const __m256i whole_u = _mm256_cvttps_epi32(a), whole_v = _mm256_cvttps_epi32(b);
    _mm256_store_ps(sources.a + done, _mm256_sub_ps(a, _mm256_cvtepi32_ps(whole_u)));
    _mm256_store_ps(sources.b + done, _mm256_sub_ps(b, _mm256_cvtepi32_ps(whole_v)));
    const __m256i pairs =
        _mm256_or_si256(_mm256_slli_epi32(whole_v, 16), _mm256_and_si256(whole_u, low));
    _mm256_store_si256(reinterpret_cast<__m256i*>(sources.xy + 2 * done), pairs);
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
    const uint32_t pair = static_cast<uint32_t>(whole_v) << 16 | (whole_u & 0xffff);
    std::memcpy(&sources.xy[2 * i], &pair, sizeof pair);
  }
}

float BlendPair(int pair, float a) {
  return std::fma(1 - a, static_cast<float>(pair & 255), a * static_cast<float>(pair >> 8));
}

void Blend(const Taps& taps, const Sources& sources, int count, uint8_t* __restrict out) {
  for (int i = 0; i < count; ++i) {
    const float top = BlendPair(taps.upper[i], sources.a[i]);
    const float bottom = BlendPair(taps.lower[i], sources.a[i]);
    const float b = sources.b[i];
    out[i] = static_cast<uint8_t>(static_cast<int>(std::fma(b, bottom, std::fma(-b, top, top))));
  }
}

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
  Block<uint8_t[]> out = AllocateArray<uint8_t>(static_cast<uint32_t>(width * height));
  if (!out || width < 1 || height < 1) return out;
  std::array<float, 9> forward;
  std::array<float, 9> inverse;
  std::copy_n(H, 9, forward.begin());
  matrixLib::GaussJordan(forward.data(), inverse.data(), 3);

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
    Taps taps;
    Locate(inverse, end, x, y, count, sources);
    GatherTaps(source, sources.xy, count, taps);
    Blend(taps, sources, count, dst.row(y) + x);
  });
  return out;
}

}  // namespace zolvic::rectify
