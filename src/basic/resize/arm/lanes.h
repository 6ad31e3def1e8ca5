// The vector operations that the NEON row kernels share, by element type.
#pragma once

#include <algorithm>
#include <array>

#include "basic/resize/arithmetic.h"
#include "basic/utils/neon.h"

namespace zolvic {

template <typename T>
using VectorOf = typename Neon<T>::Vector;
template <typename T>
using WideVectorOf = VectorOf<WiderOf<T>>;

// Calls step(x) for steps that cover a row, the last overlapping the one before it. False, with
// nothing done, for a row shorter than a step.
template <int kStep, typename Step>
inline bool CoverRow(int length, Step step) {
  if (length < kStep) return false;
  int x = 0;
  for (; x + kStep < length; x += kStep) step(x);
  step(length - kStep);
  return true;
}

#if defined(__aarch64__)
inline constexpr bool kNativeLoads = true;
#else
inline constexpr bool kNativeLoads = false;
#endif

// Products within the lanes of a sum. MulAdd is fused for float.
template <typename Sum>
struct Products;

#define ZOLVIC_PRODUCTS(Sum, suffix, mul_add)                                                     \
  template <>                                                                                     \
  struct Products<Sum> : Neon<Sum> {                                                              \
    static Vector Mul(Vector a, Vector b) { return vmulq_##suffix(a, b); }                        \
    static Vector MulAdd(Vector a, Vector b, Vector to) { return mul_add##_##suffix(to, a, b); }  \
    /* The sums of neighbouring lanes: those of a, then those of b. */                            \
    static Vector AddPairs(Vector a, Vector b) { return vpaddq_##suffix(a, b); }                  \
    /* Every second and every fourth element, from each of the first two or four on: by the */    \
    /* de-interleaving loads on arm64, elsewhere by unzips, which SIMDe makes single shuffles. */ \
    static std::array<Vector, 2> Load2(const Sum* from) {                                         \
      if constexpr (kNativeLoads) {                                                               \
        const auto pairs = vld2q_##suffix(from);                                                  \
        return {pairs.val[0], pairs.val[1]};                                                      \
      }                                                                                           \
      const Vector a = vld1q_##suffix(from), b = vld1q_##suffix(from + kLanes);                   \
      return {vuzp1q_##suffix(a, b), vuzp2q_##suffix(a, b)};                                      \
    }                                                                                             \
    static std::array<Vector, 4> Load4(const Sum* from) {                                         \
      if constexpr (kNativeLoads) {                                                               \
        const auto fours = vld4q_##suffix(from);                                                  \
        return {fours.val[0], fours.val[1], fours.val[2], fours.val[3]};                          \
      }                                                                                           \
      const std::array<Vector, 2> low = Load2(from), high = Load2(from + 2 * kLanes);             \
      return {vuzp1q_##suffix(low[0], high[0]), vuzp1q_##suffix(low[1], high[1]),                 \
              vuzp2q_##suffix(low[0], high[0]), vuzp2q_##suffix(low[1], high[1])};                \
    }                                                                                             \
  }

ZOLVIC_PRODUCTS(uint16_t, u16, vmlaq);
ZOLVIC_PRODUCTS(uint32_t, u32, vmlaq);
ZOLVIC_PRODUCTS(int32_t, s32, vmlaq);
ZOLVIC_PRODUCTS(float, f32, vfmaq);

#undef ZOLVIC_PRODUCTS

// Between T and WiderOf<T>.
template <typename T>
struct Widening;

#define ZOLVIC_WIDENING(T, suffix, wide_suffix)                                                \
  template <>                                                                                  \
  struct Widening<T> {                                                                         \
    using Wide = WideVectorOf<T>;                                                              \
    static Wide Load(const T* from) { return vmovl_##suffix(vld1_##suffix(from)); }            \
    static Wide AddPairs(VectorOf<T> v) { return vpaddlq_##suffix(v); }                        \
    template <int kBits>                                                                       \
    static VectorOf<T> RoundingShift(Wide low, Wide high) {                                    \
      const Wide half = vdupq_n_##wide_suffix(1 << (kBits - 1));                               \
      return vcombine_##suffix(vshrn_n_##wide_suffix(vaddq_##wide_suffix(low, half), kBits),   \
                               vshrn_n_##wide_suffix(vaddq_##wide_suffix(high, half), kBits)); \
    }                                                                                          \
  }

ZOLVIC_WIDENING(uint16_t, u16, u32);
ZOLVIC_WIDENING(int16_t, s16, s32);

#undef ZOLVIC_WIDENING

// For bytes the shift rounds by itself and the low bytes are unzipped: the same as adding half
// first, for sums below 2^16 less half, which is all that sums of bytes here reach.
template <>
struct Widening<uint8_t> {
  using Wide = uint16x8_t;
  static Wide Load(const uint8_t* from) { return vmovl_u8(vld1_u8(from)); }
  static Wide AddPairs(uint8x16_t v) { return vpaddlq_u8(v); }
  template <int kBits>
  static uint8x16_t RoundingShift(Wide low, Wide high) {
#if defined(__aarch64__)
    // Narrowed as they are shifted, on arm64.
    return vrshrn_high_n_u16(vrshrn_n_u16(low, kBits), high, kBits);
#else
    return vuzp1q_u8(vreinterpretq_u8_u16(vrshrq_n_u16(low, kBits)),
                     vreinterpretq_u8_u16(vrshrq_n_u16(high, kBits)));
#endif
  }
};

// The pixels at four indices.
template <typename T>
inline float32x4_t GatherFloats(const T* row, const int* at) {
  if constexpr (std::is_floating_point_v<T>) {
    return float32x4_t{row[at[0]], row[at[1]], row[at[2]], row[at[3]]};
  } else {
    const int32x4_t pixels = {row[at[0]], row[at[1]], row[at[2]], row[at[3]]};
    return vcvtq_f32_s32(pixels);
  }
}

inline int32x4_t ToIntegers(int32x4_t quad) { return quad; }
inline int32x4_t ToIntegers(uint32x4_t quad) { return vreinterpretq_s32_u32(quad); }
inline int32x4_t ToIntegers(float32x4_t quad) { return vcvtnq_s32_f32(quad); }

// Stores one vector of T from `x` on; quad(i) gives the four elements from i on. For an integer T
// floats are rounded to even. The values must fit T.
template <typename T, typename Quad>
inline void StoreQuads(T* out, int x, Quad quad) {
  if constexpr (std::is_floating_point_v<T>) {
    vst1q_f32(out + x, quad(x));
  } else {
    const auto eight = [&](int i) {
      return vuzp1q_u16(vreinterpretq_u16_s32(ToIntegers(quad(i))),
                        vreinterpretq_u16_s32(ToIntegers(quad(i + 4))));
    };
    if constexpr (sizeof(T) == 2) {
      vst1q_u16(reinterpret_cast<uint16_t*>(out + x), eight(x));
    } else {
      vst1q_u8(out + x,
               vuzp1q_u8(vreinterpretq_u8_u16(eight(x)), vreinterpretq_u8_u16(eight(x + 8))));
    }
  }
}

template <int kBits>
inline int32x4_t RoundingShiftQuad(int32x4_t quad) {
  return vshrq_n_s32(vaddq_s32(quad, vdupq_n_s32(1 << (kBits - 1))), kBits);
}

template <int kBits>
inline uint32x4_t RoundingShiftQuad(uint32x4_t quad) {
  return vshrq_n_u32(vaddq_u32(quad, vdupq_n_u32(1U << (kBits - 1))), kBits);
}

inline int32x4_t ClampToByte(int32x4_t quad) {
  return vminq_s32(vmaxq_s32(quad, vdupq_n_s32(0)), vdupq_n_s32(255));
}

}  // namespace zolvic
