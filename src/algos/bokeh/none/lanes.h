#pragma once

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

}  // namespace zolvic
