// NEON on every machine: Arm's own intrinsics, or SIMDe's with their gaps filled.
//
// Under SIMDe all integer vectors of one size are the same C++ type. Do not overload on them, and
// build for arm64 to have them type-checked.
#pragma once

#include <cstdint>

#if defined(__aarch64__)
#include <arm_neon.h>
#else
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/arm/neon.h>

#include "basic/utils/neon_gaps.h"
#endif

namespace zolvic {

// The 128-bit vector of T and its basic operations, for kernels that are templates over T.
template <typename T>
struct Neon;

#define ZOLVIC_NEON_TYPE(T, Name, lanes, suffix)                                \
  template <>                                                                   \
  struct Neon<T> {                                                              \
    using Vector = Name##x##lanes##_t;                                          \
    static constexpr int kLanes = lanes;                                        \
    static Vector Load(const T* from) { return vld1q_##suffix(from); }          \
    static void Store(T* to, Vector v) { vst1q_##suffix(to, v); }               \
    static Vector Dup(T value) { return vdupq_n_##suffix(value); }              \
    static Vector Add(Vector a, Vector b) { return vaddq_##suffix(a, b); }      \
    static Vector Sub(Vector a, Vector b) { return vsubq_##suffix(a, b); }      \
    static Vector Min(Vector a, Vector b) { return vminq_##suffix(a, b); }      \
    static Vector Max(Vector a, Vector b) { return vmaxq_##suffix(a, b); }      \
    /* Two half-vector rows in one register, and back. */                       \
    static Vector Join(const T* low, const T* high) {                           \
      return vcombine_##suffix(vld1_##suffix(low), vld1_##suffix(high));        \
    }                                                                           \
    static void Split(Vector v, T* low, T* high) {                              \
      vst1_##suffix(low, vget_low_##suffix(v));                                 \
      vst1_##suffix(high, vget_high_##suffix(v));                               \
    }                                                                           \
    /* The lanes of a and b in turn: their first halves, and their second. */   \
    static Vector ZipLow(Vector a, Vector b) { return vzip1q_##suffix(a, b); }  \
    static Vector ZipHigh(Vector a, Vector b) { return vzip2q_##suffix(a, b); } \
    /* The even lanes of a, then those of b; likewise the odd ones. */          \
    static Vector Even(Vector a, Vector b) { return vuzp1q_##suffix(a, b); }    \
    static Vector Odd(Vector a, Vector b) { return vuzp2q_##suffix(a, b); }     \
    /* The lanes of a from kFirst on, then the first of b. */                   \
    template <int kFirst>                                                       \
    static Vector Extract(Vector a, Vector b) {                                 \
      if constexpr (kFirst == 0) return a;                                      \
      if constexpr (kFirst == kLanes) return b;                                 \
      return vextq_##suffix(a, b, (kFirst % kLanes));                           \
    }                                                                           \
  }

ZOLVIC_NEON_TYPE(uint8_t, uint8, 16, u8);
ZOLVIC_NEON_TYPE(int8_t, int8, 16, s8);
ZOLVIC_NEON_TYPE(uint16_t, uint16, 8, u16);
ZOLVIC_NEON_TYPE(int16_t, int16, 8, s16);
ZOLVIC_NEON_TYPE(uint32_t, uint32, 4, u32);
ZOLVIC_NEON_TYPE(int32_t, int32, 4, s32);
ZOLVIC_NEON_TYPE(float, float32, 4, f32);

#undef ZOLVIC_NEON_TYPE

// A table of 256 bytes in registers, looked up 16 indices at a time, 64 entries per instruction.
class ByteLookUp {
 public:
  explicit ByteLookUp(const uint8_t* table) {
    for (int i = 0; i < 16; ++i) quarters_[i / 4].val[i % 4] = vld1q_u8(table + 16 * i);
  }

  uint8x16_t operator()(uint8x16_t index) const {
    uint8x16_t found = vqtbl4q_u8(quarters_[0], index);
    for (int i = 1; i < 4; ++i) {
      index = vsubq_u8(index, vdupq_n_u8(64));
      found = vqtbx4q_u8(found, quarters_[i], index);
    }
    return found;
  }

 private:
  uint8x16x4_t quarters_[4];
};

// The common shape of a row: vector(x) for each whole step of kStep, scalar(x) for the rest.
template <int kStep, typename VectorStep, typename ScalarStep>
inline void ForEachStep(int length, VectorStep vector, ScalarStep scalar) {
  int x = 0;
  for (; x + kStep <= length; x += kStep) vector(x);
  for (; x < length; ++x) scalar(x);
}

}  // namespace zolvic
