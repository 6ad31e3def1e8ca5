// What SIMDe 0.7.4 lacks, computes unlike Arm, or does lane by lane. Only neon.h includes this.
#pragma once

#include <immintrin.h>

// SIMDe multiplies these as signed, which overflows from 2^31 on.

#undef vmulq_u32
inline uint32x4_t vmulq_u32(uint32x4_t a, uint32x4_t b) { return a * b; }
#undef vmlaq_u32
inline uint32x4_t vmlaq_u32(uint32x4_t a, uint32x4_t b, uint32x4_t c) { return a + b * c; }

// Floating point.

#undef vmlaq_f32  // Arm does not fuse this one.
inline float32x4_t vmlaq_f32(float32x4_t a, float32x4_t b, float32x4_t c) {
  return vaddq_f32(a, vmulq_f32(b, c));
}
inline float32x4_t vfmsq_f32(float32x4_t a, float32x4_t b, float32x4_t c) {
  return _mm_fnmadd_ps(b, c, a);
}
inline float32x4_t vdivq_f32(float32x4_t a, float32x4_t b) { return _mm_div_ps(a, b); }
inline float32x4_t vsqrtq_f32(float32x4_t a) { return _mm_sqrt_ps(a); }

// A NaN drops out, and -0 is below +0. x86 gives its second operand in both cases.
#undef vminnmq_f32
inline float32x4_t vminnmq_f32(float32x4_t a, float32x4_t b) {
  const __m128 least = _mm_or_ps(_mm_min_ps(a, b), _mm_and_ps(_mm_cmpeq_ps(a, b), a));
  return _mm_blendv_ps(least, a, _mm_cmpunord_ps(b, b));
}
#undef vmaxnmq_f32
inline float32x4_t vmaxnmq_f32(float32x4_t a, float32x4_t b) {
  const __m128 most = _mm_and_ps(_mm_max_ps(a, b), _mm_or_ps(_mm_cmpneq_ps(a, b), a));
  return _mm_blendv_ps(most, a, _mm_cmpunord_ps(b, b));
}

// Rounding conversions.

inline int32x4_t vcvtnq_s32_f32(float32x4_t a) {
  return vcvtq_s32_f32(_mm_round_ps(a, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
}
inline int32x4_t vcvtmq_s32_f32(float32x4_t a) { return vcvtq_s32_f32(_mm_floor_ps(a)); }
inline int32x4_t vcvtaq_s32_f32(float32x4_t a) {
  const __m128 just_under_half = _mm_set1_ps(0.49999997F);
  const __m128 sign = _mm_and_ps(a, _mm_set1_ps(-0.0F));
  return vcvtq_s32_f32(_mm_add_ps(a, _mm_or_ps(just_under_half, sign)));
}

// Widening and narrowing.

// GCC 12 turns SIMDe's widening into four instructions.
#undef vmovl_u8
inline uint16x8_t vmovl_u8(uint8x8_t a) {
  return uint16x8_t(_mm_cvtepu8_epi16(_mm_movpi64_epi64(__m64(a))));
}
// SIMDe widens these through 64-bit halves, in a dozen instructions where x86 needs three.
#undef vmull_u8
inline uint16x8_t vmull_u8(uint8x8_t a, uint8x8_t b) { return vmulq_u16(vmovl_u8(a), vmovl_u8(b)); }
#undef vmlal_u8
inline uint16x8_t vmlal_u8(uint16x8_t sum, uint8x8_t a, uint8x8_t b) {
  return vaddq_u16(sum, vmull_u8(a, b));
}
#undef vmull_high_u8
inline uint16x8_t vmull_high_u8(uint8x16_t a, uint8x16_t b) {
  const auto high = [](uint8x16_t v) {
    return uint16x8_t(_mm_unpackhi_epi8(__m128i(v), _mm_setzero_si128()));
  };
  return vmulq_u16(high(a), high(b));
}
#undef vmlal_high_u8
inline uint16x8_t vmlal_high_u8(uint16x8_t sum, uint8x16_t a, uint8x16_t b) {
  return vaddq_u16(sum, vmull_high_u8(a, b));
}
// SIMDe adds the last bit shifted out in five instructions; the average with 0 rounds alike.
#undef vrshrq_n_u16
#define vrshrq_n_u16(a, n) \
  uint16x8_t(_mm_avg_epu16(_mm_srli_epi16(__m128i(a), (n)-1), _mm_setzero_si128()))
#undef vmovl_u16
inline uint32x4_t vmovl_u16(uint16x4_t a) {
  return uint32x4_t(_mm_cvtepu16_epi32(_mm_movpi64_epi64(__m64(a))));
}
#undef vmovl_s16
inline int32x4_t vmovl_s16(int16x4_t a) {
  return int32x4_t(_mm_cvtepi16_epi32(_mm_movpi64_epi64(__m64(a))));
}
#undef vmovl_high_u16
inline uint32x4_t vmovl_high_u16(uint16x8_t a) {
  return uint32x4_t(_mm_unpackhi_epi16(__m128i(a), _mm_setzero_si128()));
}
#undef vaddl_u16
inline uint32x4_t vaddl_u16(uint16x4_t a, uint16x4_t b) {
  return vaddq_u32(vmovl_u16(a), vmovl_u16(b));
}
#undef vaddl_high_u16
inline uint32x4_t vaddl_high_u16(uint16x8_t a, uint16x8_t b) {
  return vaddq_u32(vmovl_high_u16(a), vmovl_high_u16(b));
}
#undef vmlal_n_s16
inline int32x4_t vmlal_n_s16(int32x4_t sum, int16x4_t a, int16_t b) {
  const auto spread = __m128i(vmovl_u16(vreinterpret_u16_s16(a)));
  return vaddq_s32(sum, int32x4_t(_mm_madd_epi16(spread, _mm_set1_epi16(b))));
}
#undef vqmovun_s16
inline uint8x8_t vqmovun_s16(int16x8_t a) {
  return uint8x8_t(_mm_movepi64_pi64(_mm_packus_epi16(__m128i(a), __m128i(a))));
}

inline uint16x8_t vabal_u8(uint16x8_t sum, uint8x8_t a, uint8x8_t b) {
  return vaddq_u16(sum, vabdl_u8(a, b));
}
inline uint8x8_t vraddhn_u16(uint16x8_t a, uint16x8_t b) {
  return vshrn_n_u16(vaddq_u16(vaddq_u16(a, b), vdupq_n_u16(128)), 8);
}

// Across the lanes.

#undef vminvq_u16
inline uint16_t vminvq_u16(uint16x8_t a) {
  return static_cast<uint16_t>(_mm_cvtsi128_si32(_mm_minpos_epu16(__m128i(a))));
}

// Three-way de-interleaving.

#undef vld3q_u8
inline uint8x16x3_t vld3q_u8(const uint8_t* from) {
  using Bytes = uint8_t __attribute__((vector_size(16)));
  Bytes planes[3] = {};
  for (int i = 0; i < 48; ++i) planes[i % 3][i / 3] = from[i];
  return {{uint8x16_t(planes[0]), uint8x16_t(planes[1]), uint8x16_t(planes[2])}};
}

#undef vld3_u8
inline uint8x8x3_t vld3_u8(const uint8_t* from) {
  using Bytes = uint8_t __attribute__((vector_size(8)));
  Bytes planes[3] = {};
  for (int i = 0; i < 24; ++i) planes[i % 3][i / 3] = from[i];
  return {{uint8x8_t(planes[0]), uint8x8_t(planes[1]), uint8x8_t(planes[2])}};
}
