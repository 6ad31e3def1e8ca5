// Bilinear and bicubic interpolation by tables. Across reads and writes only the samples of its
// row: the last vector step overlaps the one before it, and a row shorter than a step goes
// through zero-padded copies. Each load of a row covers exactly the taps of one sample.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>

#include "basic/resize/arm/lanes.h"
#include "basic/resize/none/rows.h"

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace zolvic {

template <typename T, int kTaps, int kChannels>
struct TapRows<ZOLVIC_IMPL_NEON, T, kTaps, kChannels> {
  using Sum = WeightOf<T, kTaps>;
  using V = Products<Sum>;
  using Table = Taps<Sum, kTaps>;
  using Portable = TapRows<ZOLVIC_IMPL_NONE, T, kTaps, kChannels>;

  template <int kCount>
  static uint64_t LoadBytes(const uint8_t* from) {
    uint64_t bytes = 0;
    std::memcpy(&bytes, from, kCount);
    return bytes;
  }

  // The weights of four samples from `weights` on, a vector for each tap.
  static std::array<VectorOf<Sum>, kTaps> FourWeights(const Sum* weights) {
    if constexpr (kTaps == 2) {
      return V::Load2(weights);
    } else {
      return V::Load4(weights);
    }
  }

  // Four samples of one channel; the taps of each arrive as the bytes of its lane.
  static VectorOf<Sum> FourBytes(const uint8_t* row, const int* first, const Sum* weights) {
    const auto word = [=](int i) {
      return static_cast<uint32_t>(LoadBytes<kTaps>(row + first[i]));
    };
    const std::array<VectorOf<Sum>, kTaps> weight = FourWeights(weights);
    uint32x4_t taps = {word(0), word(1), word(2), word(3)};
    VectorOf<Sum> sum = V::Dup(0);
    for (int t = 0; t < kTaps; ++t, taps = vshrq_n_u32(taps, 8)) {
      const uint32x4_t tap = t + 1 < kTaps ? vandq_u32(taps, vdupq_n_u32(0xff)) : taps;
      if constexpr (std::is_signed_v<Sum>) {
        sum = V::MulAdd(vreinterpretq_s32_u32(tap), weight[t], sum);
      } else {
        sum = V::MulAdd(tap, weight[t], sum);
      }
    }
    return sum;
  }

#if defined(__AVX2__)
  // The two bytes of each of eight samples from `first` on, in order. Where the samples lie
  // within 16 bytes that end at the last one's taps, one load and a shuffle gather them; the
  // load then begins at or after the first sample's left tap, inside the row.
  static __m128i EightPairsOfBytes(const uint8_t* row, const int* first) {
    const int base = first[7] - 14;
    if (base >= 0 && first[0] >= base) {
      const __m256i offsets = _mm256_sub_epi32(
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first)), _mm256_set1_epi32(base));
      // Each 32-bit lane: the offset of the left tap in its low byte, of the right in the next.
      const __m256i pairs = _mm256_or_si256(
          offsets, _mm256_slli_epi32(_mm256_add_epi32(offsets, _mm256_set1_epi32(1)), 8));
      const __m256i words =
          _mm256_permute4x64_epi64(_mm256_packus_epi32(pairs, _mm256_setzero_si256()), 0x08);
      return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + base)),
                              _mm256_castsi256_si128(words));
    }
    const auto four = [=](int from) {
      uint64_t bytes = 0;
      for (int i = 0; i < 4; ++i) bytes |= LoadBytes<2>(row + first[from + i]) << 16 * i;
      // Put together in a general register, which costs fewer shuffles than vector inserts.
      asm("" : "+r"(bytes));
      return static_cast<long long>(bytes);
    };
    return _mm_set_epi64x(four(4), four(0));
  }

  // On x86, eight samples of two taps from x on: the two bytes of each side by side, and
  // both products and their sum in one multiply-add of 16-bit lanes, exact for weights of at most
  // 2^15 - 1 (the bilinear weights are at most 2048).
  static __m256i EightPairs(const uint8_t* row, const int* first, const Sum* weights) {
    const __m128i pixels = EightPairsOfBytes(row, first);
    const auto load = [](const Sum* from) {
      return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    };
    // The pairs of samples 0, 1, 4, 5 and 2, 3, 6, 7 as 16-bit words, then in order: each 32-bit
    // lane the left weight in its low word, the right in its high one.
    const __m256i both =
        _mm256_permute4x64_epi64(_mm256_packs_epi32(load(weights), load(weights + 8)), 0xD8);
    return _mm256_madd_epi16(_mm256_cvtepu8_epi16(pixels), both);
  }

  // On x86, four samples of four taps: the bytes of each beside its weights as 16-bit words, and
  // the four products of a sample summed by two multiply-adds and one horizontal add, exactly.
  static __m128i FourQuadsOfBytes(const uint8_t* row, const int* first, const Sum* weights) {
    const auto word = [=](int i) { return static_cast<int>(LoadBytes<4>(row + first[i])); };
    const __m256i pixels = _mm256_cvtepu8_epi16(_mm_setr_epi32(word(0), word(1), word(2), word(3)));
    const auto load = [](const Sum* from) {
      return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    };
    // Samples 0, 2 and 1, 3 as 16-bit words, then in order.
    const __m256i both =
        _mm256_permute4x64_epi64(_mm256_packs_epi32(load(weights), load(weights + 8)), 0xD8);
    const __m256i halves = _mm256_madd_epi16(pixels, both);
    return _mm256_castsi256_si128(
        _mm256_permute4x64_epi64(_mm256_hadd_epi32(halves, halves), 0x08));
  }
#endif

  // Every product is rounded, and they are summed in pairs. Float pixels are loaded by sample,
  // all its taps at once beside its weights, and the products summed by neighbouring lanes.
  static float32x4_t FourFloats(const T* row, const int* first, const Sum* weights) {
    if constexpr (std::is_same_v<T, float>) {
      const auto products = [=](int i) {
        if constexpr (kTaps == 2) {
          return vmulq_f32(vcombine_f32(vld1_f32(row + first[i]), vld1_f32(row + first[i + 1])),
                           vld1q_f32(weights + 2 * i));
        } else {
          return vmulq_f32(vld1q_f32(row + first[i]), vld1q_f32(weights + 4 * i));
        }
      };
      if constexpr (kTaps == 2) return V::AddPairs(products(0), products(2));
      return V::AddPairs(V::AddPairs(products(0), products(1)),
                         V::AddPairs(products(2), products(3)));
    }
    const std::array<float32x4_t, kTaps> weight = FourWeights(weights);
    const auto product = [&](int t) { return vmulq_f32(GatherFloats(row + t, first), weight[t]); };
    const float32x4_t pair = vaddq_f32(product(0), product(1));
    if constexpr (kTaps == 4) return vaddq_f32(pair, vaddq_f32(product(2), product(3)));
    return pair;
  }

  // The two pixels from `left` on, with a channel in each lane.
  static std::array<VectorOf<Sum>, 2> LoadPixels(const T* left) {
    if constexpr (std::is_floating_point_v<T>) {
      return {vld1q_f32(left), vld1q_f32(left + kChannels)};
    } else {
      // Two loads of the widest size that both pixels fill, one from each end.
      const uint64_t head = LoadBytes<4>(left);
      const uint64_t tail = LoadBytes<4>(left + 2 * kChannels - 4) >> 8 * (4 - kChannels);
      const int16x8_t wide = vreinterpretq_s16_u16(vmovl_u8(vcreate_u8(head | tail << 32)));
      return {vmovl_s16(vget_low_s16(wide)), vmovl_high_s16(wide)};
    }
  }

  // The first column whose vector step could load past the row, for the 16-bit bilinear kernels,
  // whose vector and scalar forms round apart: ceil(((ws - 4) + 0.5) / (ws / wd) - 0.5).
  static int ColumnLimit(int source_width, int destination_width) {
    if constexpr (kTaps == 2 && kChannels == 1 && sizeof(T) == 2) {
      const double at =
          (source_width - 4 + 0.5) / (static_cast<double>(source_width) / destination_width) - 0.5;
      const double whole = std::trunc(at);
      return static_cast<int>(whole) + (at - whole > 0 ? 1 : 0);
    } else {
      return destination_width;
    }
  }

  // step(first, weights, sums) makes kStep samples; it covers the `count` samples from `first`
  // on, the last step overlapping the one before it. Fewer than kStep go through zero-padded
  // copies, whose extra samples take tap 0 of the row and weigh nothing.
  template <int kStep, typename Step>
  static void Cover(const int* first, const Sum* weights, Sum* sums, int count, Step step) {
    const auto at = [=](int x) { step(first + x, weights + kTaps * x, sums + x); };
    if (count <= 0 || CoverRow<kStep>(count, at)) return;
    int taps[kStep] = {};
    Sum padded[kTaps * kStep] = {};
    Sum out[kStep];
    std::copy_n(first, count, taps);
    std::copy_n(weights, kTaps * count, padded);
    step(taps, padded, out);
    std::copy_n(out, count, sums);
  }

  static void Across(const T* row, const Table& taps, Sum* sums, int limit) {
    const int length = taps.length;
    const int* first = taps.first;
    const Sum* weights = taps.weights;
    if constexpr (kChannels > 1) {
      // A lane beyond the channels is overwritten by the next pixel; the last pixel's goes to a
      // copy.
      const auto pixel = [=](int x, Sum* to) {
        const auto [left, right] = LoadPixels(row + first[x] * kChannels);
        V::Store(
            to, V::MulAdd(right, V::Dup(weights[2 * x + 1]), V::Mul(left, V::Dup(weights[2 * x]))));
      };
      const int whole = kChannels < V::kLanes ? length - 1 : length;
      for (int x = 0; x < whole; ++x) pixel(x, sums + x * kChannels);
      if (whole < length && length > 0) {
        Sum last[V::kLanes];
        pixel(length - 1, last);
        std::copy_n(last, kChannels, sums + (length - 1) * kChannels);
      }
    } else if constexpr (std::is_integral_v<Sum>) {
#if defined(__AVX2__)
      if constexpr (kTaps == 2) {
        return Cover<8>(first, weights, sums, length, [=](const int* at, const Sum* w, Sum* to) {
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), EightPairs(row, at, w));
        });
      }
#endif
#if defined(__AVX2__)
      if constexpr (kTaps == 4) {
        return Cover<4>(first, weights, sums, length, [=](const int* at, const Sum* w, Sum* to) {
          _mm_storeu_si128(reinterpret_cast<__m128i*>(to), FourQuadsOfBytes(row, at, w));
        });
      }
#endif
      Cover<4>(first, weights, sums, length,
               [=](const int* at, const Sum* w, Sum* to) { V::Store(to, FourBytes(row, at, w)); });
    } else {
      // The vectors take the columns in pairs below the limit; the rest are fused as the
      // portable kernel fuses them.
      const int paired = std::clamp(limit, 0, length) & ~1;
      Cover<4>(first, weights, sums, paired,
               [=](const int* at, const Sum* w, Sum* to) { V::Store(to, FourFloats(row, at, w)); });
      for (int x = paired; x < length; ++x) {
        sums[x] =
            Portable::Weigh(taps.weights_of(x), [=](int t) -> Sum { return row[first[x] + t]; });
      }
    }
  }

#if defined(__AVX2__)
  // On x86, 32 bytes of bilinear output from x on, eight sums a vector. The weights of a row sum
  // to 2048, so every rounded value is already a byte and the saturating packs keep it as it is.
  static void ThirtyTwoBytes(Rows<Sum, 2> rows, __m256i top, __m256i bottom, uint8_t* out, int x) {
    const auto eight = [&](int i) {
      const auto load = [](const Sum* from) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
      };
      const __m256i total = _mm256_add_epi32(_mm256_mullo_epi32(load(rows[0] + i), top),
                                             _mm256_mullo_epi32(load(rows[1] + i), bottom));
      return _mm256_srai_epi32(
          _mm256_add_epi32(total, _mm256_set1_epi32(1 << (2 * kWeightBits - 1))), 2 * kWeightBits);
    };
    // Each half holds the fours of x, x + 8, x + 16 and x + 24, then those of x + 4, x + 12, ...
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(eight(x), eight(x + 8)),
                                              _mm256_packs_epi32(eight(x + 16), eight(x + 24)));
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(out + x),
        _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
  }
#endif

  static void Down(Rows<Sum, kTaps> rows, std::array<Sum, kTaps> weights, T* out, int length) {
#if defined(__AVX2__)
    if constexpr (std::is_same_v<T, uint8_t> && kTaps == 2) {
      const __m256i top = _mm256_set1_epi32(static_cast<int>(weights[0]));
      const __m256i bottom = _mm256_set1_epi32(static_cast<int>(weights[1]));
      if (CoverRow<32>(length, [=](int x) { ThirtyTwoBytes(rows, top, bottom, out, x); })) return;
    }
#endif
    const auto quad = [=](int x) {
      auto total = V::Mul(V::Load(rows[0] + x), V::Dup(weights[0]));
      for (int t = 1; t < kTaps; ++t) {
        total = V::MulAdd(V::Load(rows[t] + x), V::Dup(weights[t]), total);
      }
      if constexpr (std::is_integral_v<Sum>) {
        total = RoundingShiftQuad<2 * kWeightBits>(total);
        if constexpr (kTaps == 4) total = ClampToByte(total);  // Only the cubic overshoots.
      }
      return total;
    };
    if (CoverRow<Neon<T>::kLanes>(length, [=](int x) { StoreQuads(out, x, quad); })) return;
    Portable::Down(rows, weights, out, length);
  }
};

}  // namespace zolvic
