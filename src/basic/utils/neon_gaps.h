// What SIMDe 0.7.4 lacks, computes unlike Arm, or does lane by lane. Only neon.h includes this.
#pragma once

#include <immintrin.h>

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

inline uint16x8_t vabal_u8(uint16x8_t sum, uint8x8_t a, uint8x8_t b) {
  return vaddq_u16(sum, vabdl_u8(a, b));
}
inline uint8x8_t vraddhn_u16(uint16x8_t a, uint16x8_t b) {
  return vshrn_n_u16(vaddq_u16(vaddq_u16(a, b), vdupq_n_u16(128)), 8);
}
