#pragma once

#include <cstdint>
#include <type_traits>
#if defined(__AVX2__)
#include <immintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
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

// Eight bytes or 16-bit values from `from`, a 32-bit lane each. One instruction where the processor
// has one: the compiler's conversion takes several, or a lane at a time.
template <typename T>
Lanes<uint32_t, 8>::Type LoadWidened(const T* from) {
  static_assert(std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t>);
#if defined(__AVX2__)
  const auto* at = reinterpret_cast<const __m128i*>(from);
  const __m256i wide = std::is_same_v<T, uint8_t> ? _mm256_cvtepu8_epi32(_mm_loadl_epi64(at))
                                                  : _mm256_cvtepu16_epi32(_mm_loadu_si128(at));
  return reinterpret_cast<Lanes<uint32_t, 8>::Type>(wide);
#elif defined(__aarch64__)
  // Two vectors of four: the compiler's conversion of eight bytes takes them a lane at a time.
  uint16x8_t halves;
  if constexpr (std::is_same_v<T, uint8_t>) {
    halves = vmovl_u8(vld1_u8(from));
  } else {
    halves = vld1q_u16(from);
  }
  using Quarter = Lanes<uint32_t, 4>::Type;
  const auto low = reinterpret_cast<Quarter>(vmovl_u16(vget_low_u16(halves)));
  const auto high = reinterpret_cast<Quarter>(vmovl_high_u16(halves));
  return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
#else
  using Halves = Lanes<uint16_t, 8>::Type;
  return __builtin_convertvector(__builtin_convertvector(Lanes<T, 8>::Load(from), Halves),
                                 Lanes<uint32_t, 8>::Type);
#endif
}

// Four bytes or 16-bit values from `from`, a 32-bit lane each.
template <typename T>
Lanes<uint32_t, 4>::Type LoadWidened4(const T* from) {
  static_assert(std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t>);
#if defined(__aarch64__)
  if constexpr (std::is_same_v<T, uint8_t>) {
    uint32_t word;
    __builtin_memcpy(&word, from, sizeof(word));
    // The word in the low lanes alone: one load, where a copy to every lane takes a second step.
    const uint8x8_t bytes = vreinterpret_u8_u32(vcreate_u32(word));
    return reinterpret_cast<Lanes<uint32_t, 4>::Type>(vmovl_u16(vget_low_u16(vmovl_u8(bytes))));
  } else {
    return reinterpret_cast<Lanes<uint32_t, 4>::Type>(vmovl_u16(vld1_u16(from)));
  }
#else
  return __builtin_convertvector(Lanes<T, 4>::Load(from), Lanes<uint32_t, 4>::Type);
#endif
}

// kCount values from `from`, a 32-bit lane each, for the lane counts of one vector.
template <int kCount, typename T>
typename Lanes<uint32_t, kCount>::Type LoadWidenedLanes(const T* from) {
  static_assert(kCount == 4 || kCount == 8);
  if constexpr (kCount == 8) {
    return LoadWidened(from);
  } else {
    return LoadWidened4(from);
  }
}

// Each lane plus those before it: three shifts and additions rather than seven.
inline Lanes<uint32_t, 8>::Type RunningSums(Lanes<uint32_t, 8>::Type lanes) {
  const Lanes<uint32_t, 8>::Type zero{};
  lanes += __builtin_shufflevector(zero, lanes, 0, 8, 9, 10, 11, 12, 13, 14);
  lanes += __builtin_shufflevector(zero, lanes, 0, 1, 8, 9, 10, 11, 12, 13);
  return lanes + __builtin_shufflevector(zero, lanes, 0, 1, 2, 3, 8, 9, 10, 11);
}

inline Lanes<uint32_t, 4>::Type RunningSums(Lanes<uint32_t, 4>::Type lanes) {
#if defined(__aarch64__)
  // One `ext` a shift, where the compiler's shuffle of two vectors becomes a table look-up.
  const uint32x4_t zero = vdupq_n_u32(0);
  uint32x4_t sums = reinterpret_cast<uint32x4_t>(lanes);
  sums = vaddq_u32(sums, vextq_u32(zero, sums, 3));
  return reinterpret_cast<Lanes<uint32_t, 4>::Type>(vaddq_u32(sums, vextq_u32(zero, sums, 2)));
#else
  const Lanes<uint32_t, 4>::Type zero{};
  lanes += __builtin_shufflevector(zero, lanes, 0, 4, 5, 6);
  return lanes + __builtin_shufflevector(zero, lanes, 0, 1, 4, 5);
#endif
}

#if defined(__AVX2__)
// Each of eight lanes plus those before it: shifted within each half of the register, where a
// shift across the halves takes the processor two operations, then the low half's sum added to
// the high half.
inline __m256i RunningSums8(__m256i lanes) {
  lanes = _mm256_add_epi32(lanes, _mm256_slli_si256(lanes, 4));
  lanes = _mm256_add_epi32(lanes, _mm256_slli_si256(lanes, 8));
  const __m256i half_sums = _mm256_shuffle_epi32(lanes, 0xff);
  return _mm256_add_epi32(lanes, _mm256_permute2x128_si256(half_sums, half_sums, 0x08));
}

// Eight weights and the eight values beside them, widened to 32-bit lanes.
inline void LoadWeightsAndValues8(const uint16_t* weight, const uint8_t* value, __m256i& weights,
                                  __m256i& values) {
  weights = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(weight)));
  values = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(value)));
}

// The running sums of `lanes` after `carried`, the sum so far in every lane, which then takes on
// the last of them: what it carries waits for one addition a pass.
inline __m256i CarryRunningSums8(__m256i lanes, __m256i& carried) {
  const __m256i own = RunningSums8(lanes);
  const __m256i made = _mm256_add_epi32(own, carried);
  carried = _mm256_add_epi32(carried, _mm256_permutevar8x32_epi32(own, _mm256_set1_epi32(7)));
  return made;
}
#endif

// Carries on two running sums, of weight * value and of weight, over `count` columns, writing the
// sums so far, eight columns at a time.
inline void AddRunningSums(const uint16_t* weight, const uint8_t* value, int count,
                           uint32_t& product_sum, uint32_t& weight_sum, uint32_t* products,
                           uint32_t* weights) {
#if defined(__AVX2__)
  // On x86 the sums carried from one pass to the next wait for one addition each: a pass's own
  // totals, spread to every lane, are made beside them. The sums wrap, so any order of the
  // additions gives the same.
  __m256i product_sums = _mm256_set1_epi32(static_cast<int>(product_sum));
  __m256i weight_sums = _mm256_set1_epi32(static_cast<int>(weight_sum));
  int x = 0;
  for (; x + 8 <= count; x += 8) {
    __m256i w, v;
    LoadWeightsAndValues8(weight + x, value + x, w, v);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(products + x),
                        CarryRunningSums8(_mm256_mullo_epi32(v, w), product_sums));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(weights + x), CarryRunningSums8(w, weight_sums));
  }
  product_sum = static_cast<uint32_t>(_mm256_cvtsi256_si32(product_sums));
  weight_sum = static_cast<uint32_t>(_mm256_cvtsi256_si32(weight_sums));
#else
  using Words = Lanes<uint32_t, 8>;
  // Each lane of these holds the sum so far once it has been spread from the last lane.
  Words::Type product_sums = Words::Type{} + product_sum, weight_sums = Words::Type{} + weight_sum;
  const auto spread = [](Words::Type lanes) {
    return __builtin_shufflevector(lanes, lanes, 7, 7, 7, 7, 7, 7, 7, 7);
  };
  int x = 0;
  for (; x + 8 <= count; x += 8) {
    const Words::Type w = LoadWidened(weight + x), v = LoadWidened(value + x);
    product_sums = RunningSums(v * w) + spread(product_sums);
    weight_sums = RunningSums(w) + spread(weight_sums);
    Words::Store(products + x, product_sums);
    Words::Store(weights + x, weight_sums);
  }
  product_sum = product_sums[7];
  weight_sum = weight_sums[7];
#endif
  for (; x < count; ++x) {
    products[x] = product_sum += uint32_t{weight[x]} * value[x];
    weights[x] = weight_sum += weight[x];
  }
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
#elif defined(__aarch64__)
    if constexpr (kWords == 2) return vmaxvq_u32(reinterpret_cast<uint32x4_t>(words)) != 0;
#endif
    uint64_t any = 0;
    for (int i = 0; i < kWords; ++i) any |= words[i];
    return any != 0;
  }
}

}  // namespace zolvic
