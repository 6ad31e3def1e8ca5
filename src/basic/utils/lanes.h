#pragma once

#include <cstdint>
#include <type_traits>
#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace zolvic {

// The bytes of the widest vector whose operations the processor takes whole: wider ones the
// compiler splits, not always well.
#if defined(__AVX2__)
inline constexpr int kVectorBytes = 32;
#else
inline constexpr int kVectorBytes = 16;
#endif

// The compiler's own vector of T, which every processor has. Unlike an array, a sum of these stays
// in registers.
template <typename T, int kCount>
struct Lanes {
  using Type [[gnu::vector_size(kCount * sizeof(T))]] = T;

  struct [[gnu::packed, gnu::may_alias]] Unaligned {
    Type lanes;
  };

  static Type Load(const T* from) { return reinterpret_cast<const Unaligned*>(from)->lanes; }
  static void Store(T* to, const Type& lanes) { reinterpret_cast<Unaligned*>(to)->lanes = lanes; }
};

// Eight unsigned values from `from`, widened to 32 bits; in one instruction where the processor
// has it, as the compiler takes one for each value.
template <typename T>
typename Lanes<uint32_t, 8>::Type WidenedEight(const T* from) {
  static_assert(std::is_unsigned_v<T> && sizeof(T) <= 2);
  using Words = typename Lanes<uint32_t, 8>::Type;
#if defined(__AVX2__)
  if constexpr (sizeof(T) == 1) {
    return reinterpret_cast<Words>(
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(from))));
  } else {
    return reinterpret_cast<Words>(
        _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from))));
  }
#else
  return __builtin_convertvector(Lanes<T, 8>::Load(from), Words);
#endif
}

// Whether a lane of `lanes` is not zero. A test of the whole register where the processor has one:
// the compiler would look at each lane.
template <typename Vector>
bool AnyLane(Vector lanes) {
  constexpr int kWords = sizeof(Vector) / sizeof(uint64_t);
  if constexpr (kWords == 0) {
    return lanes[0] != 0;
  } else {
    using Words = typename Lanes<uint64_t, kWords>::Type;
    const Words words = reinterpret_cast<Words>(lanes);
#if defined(__AVX2__)
    if constexpr (kWords == 4) {
      const auto whole = reinterpret_cast<__m256i>(words);
      return !_mm256_testz_si256(whole, whole);
    }
#endif
    uint64_t any = 0;
    for (int i = 0; i < kWords; ++i) any |= words[i];
    return any != 0;
  }
}

}  // namespace zolvic
