#pragma once

#include <cstdint>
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
