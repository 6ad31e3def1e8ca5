// Reduction by 2, 4 and 8 through block means.
#pragma once

#include "basic/resize/arm/lanes.h"
#include "basic/resize/none/rows.h"

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace zolvic {

template <typename T, int kStep, int kSide, int kChannels>
struct MeanRows<ZOLVIC_IMPL_NEON, T, kStep, kSide, kChannels> {
  using V = Neon<T>;
  static constexpr int kPixels = V::kLanes / kChannels;  // Of a step.

  // Two vectors' worth of pixels, of which the two middle ones of each four are kept.
  static VectorOf<T> LoadMiddles(const T* from) {
    static_assert(kStep == 4 && kSide == 2);
    const VectorOf<T> a = V::Load(from), b = V::Load(from + V::kLanes);
    const VectorOf<T> odd = V::Odd(a, b), even = V::Even(a, b);
    return V::ZipLow(V::Even(odd, odd), V::Odd(even, even));
  }

  // The pixels that count, side by side, from the `index`th of them on.
  static VectorOf<T> LoadCounted(const T* row, int index) {
    if constexpr (kSide == kStep) {
      return V::Load(row + index);
    } else {
      return LoadMiddles(row + 2 * index);
    }
  }

  // The sums of runs of kRun counted pixels over all rows, by repeated pairwise addition.
  template <int kRun>
  static auto RunSums(Rows<T, kSide> rows, int index) {
    using W = Products<WiderOf<T>>;
    if constexpr (kRun == 2) {
      auto sums = W::Dup(0);
      for (const T* row : rows) sums = W::Add(sums, Widening<T>::AddPairs(LoadCounted(row, index)));
      return sums;
    } else {
      return W::AddPairs(RunSums<kRun / 2>(rows, index),
                         RunSums<kRun / 2>(rows, index + kRun / 4 * V::kLanes));
    }
  }

  static VectorOf<T> Means(Rows<T, kSide> rows, int x) {
#if defined(__aarch64__)
    if constexpr (std::is_same_v<T, uint8_t> && kStep == 2 && kSide == 2 && kChannels == 1) {
      // Two vectors of each row in one load, the second row's pairs added as they are summed.
      const uint8x16x2_t top = vld1q_u8_x2(rows[0] + 2 * x), low = vld1q_u8_x2(rows[1] + 2 * x);
      const auto sums = [&](int half) {
        return vpadalq_u8(vpaddlq_u8(top.val[half]), low.val[half]);
      };
      return vrshrn_high_n_u16(vrshrn_n_u16(sums(0), 2), sums(1), 2);
    }
#endif
    if constexpr (std::is_integral_v<T>) {
      return Widening<T>::template RoundingShift<2 * Log2(kSide)>(
          RunSums<kSide>(rows, kSide * x), RunSums<kSide>(rows, kSide * (x + kPixels / 2)));
    } else if constexpr (kChannels == 1) {
      const auto top = LoadCounted(rows[0], 2 * x), top_next = LoadCounted(rows[0], 2 * x + 4);
      const auto low = LoadCounted(rows[1], 2 * x), low_next = LoadCounted(rows[1], 2 * x + 4);
      return Quarter(V::Even(top, top_next), V::Even(low, low_next), V::Odd(low, low_next),
                     V::Odd(top, top_next));
    } else {
      const int left = (kStep * x + (kStep - kSide) / 2) * kChannels, right = left + kChannels;
      return Quarter(V::Load(rows[0] + left), V::Load(rows[0] + right), V::Load(rows[1] + right),
                     V::Load(rows[1] + left));
    }
  }

  static float32x4_t Quarter(float32x4_t a, float32x4_t b, float32x4_t c, float32x4_t d) {
    return vmulq_n_f32(vaddq_f32(vaddq_f32(vaddq_f32(a, b), c), d), 0.25F);
  }

#if defined(__AVX2__)
  // On x86 the means of 2 by 2 and 4 by 4 bytes take 32-byte registers: 32 means a step, pairs
  // summed into 16-bit lanes, the same arithmetic.
  //
  // The sums of 4 by 4 bytes from column 4 x on of the rows, in 16-bit lanes: those of the first
  // 32 columns in the low half of each 128-bit lane, of the next 32 in its high half.
  static __m256i QuadSums(Rows<T, kSide> rows, int x) {
    const auto pair_sums = [&](int from) {
      const __m256i ones = _mm256_set1_epi8(1);
      __m256i sums = _mm256_setzero_si256();
      for (const T* row : rows) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + from));
        sums = _mm256_add_epi16(sums, _mm256_maddubs_epi16(bytes, ones));
      }
      return sums;
    };
    return _mm256_hadd_epi16(pair_sums(4 * x), pair_sums(4 * x + 32));
  }

  // Halving, one source row of the pair at a time: the pair sums of the upper row's bytes from
  // column 2 x on, 32 means' worth, with the half that rounds them, into `tops`; then the lower
  // row's added and the means stored.
  static void StoreTopSums(const T* top, uint16_t* tops, int x) {
    const auto sums = [&](int from) {
      return _mm256_add_epi16(
          _mm256_maddubs_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + from)),
                               _mm256_set1_epi8(1)),
          _mm256_set1_epi16(2));
    };
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(tops), sums(2 * x));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(tops + 16), sums(2 * x + 32));
  }
  static void StoreHalvedMeans(const T* low, const uint16_t* tops, T* out, int x) {
    const auto means = [&](int from, int at) {
      const __m256i sums = _mm256_add_epi16(
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tops + at)),
          _mm256_maddubs_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(low + from)),
                               _mm256_set1_epi8(1)));
      return _mm256_srli_epi16(sums, 2);
    };
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                        _mm256_permute4x64_epi64(
                            _mm256_packus_epi16(means(2 * x, 0), means(2 * x + 32, 16)), 0xD8));
  }

  // The halving of a row of at least 32 means. A pair of source rows is read one row and then the
  // other, a stretch of kStretch means at a time, so that a plane whose rows follow each other is
  // read as one stream, which the processor's prefetch follows (two rows read side by side are two
  // streams, and the row after the pair came from memory late). The upper row's sums wait in 16
  // bits on the stack.
  static void HalveByRows(Rows<T, kSide> rows, T* out, int width) {
    constexpr int kStretch = 1024;
    alignas(32) uint16_t tops[kStretch + 32];
    for (int start = 0; start < width;) {
      // A last stretch is never shorter than one step.
      const int length = width - start <= kStretch + 32 ? width - start : kStretch;
      const T* top = rows[0] + 2 * start;
      const T* low = rows[1] + 2 * start;
      T* to = out + start;
      CoverRow<32>(length, [=, &tops](int x) { StoreTopSums(top, tops + x, x); });
      CoverRow<32>(length, [=, &tops](int x) { StoreHalvedMeans(low, tops + x, to, x); });
      start += length;
    }
  }

  // The means of 4 by 4 bytes, 32 from x on.
  static void QuadMeans(Rows<T, kSide> rows, T* out, int x) {
    const __m256i half = _mm256_set1_epi16(8);
    const auto means = [&](int at) {
      return _mm256_srli_epi16(_mm256_add_epi16(QuadSums(rows, at), half), 4);
    };
    // Bytes in groups of four: 0, 8, 16, 24 in the low 128-bit lane, 4, 12, 20, 28 in the high.
    const __m256i groups = _mm256_packus_epi16(means(x), means(x + 16));
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(out + x),
        _mm256_permutevar8x32_epi32(groups, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
  }
#endif

  static void Run(Rows<T, kSide> rows, T* out, int width) {
#if defined(__AVX2__)
    if constexpr (std::is_same_v<T, uint8_t> && kStep == kSide && (kSide == 2 || kSide == 4) &&
                  kChannels == 1) {
      if constexpr (kStep == 2) {
        if (width >= 32) return HalveByRows(rows, out, width);
      } else if (CoverRow<32>(width, [=](int x) { QuadMeans(rows, out, x); })) {
        return;
      }
    }
#elif defined(__aarch64__)
    if constexpr (std::is_same_v<T, uint8_t> && kStep == 2 && kSide == 2 && kChannels == 1) {
      // On arm64, 32 means a step from four vectors of each row in one load.
      const auto step = [=](int x) {
        const uint8x16x4_t top = vld1q_u8_x4(rows[0] + 2 * x), low = vld1q_u8_x4(rows[1] + 2 * x);
        const auto means = [&](int from) {
          const auto sums = [&](int i) { return vpadalq_u8(vpaddlq_u8(top.val[i]), low.val[i]); };
          return vrshrn_high_n_u16(vrshrn_n_u16(sums(from), 2), sums(from + 1), 2);
        };
        vst1q_u8_x2(out + x, {{means(0), means(2)}});
      };
      if (CoverRow<32>(width, step)) return;
    }
#endif
    if (CoverRow<kPixels>(width, [=](int x) { V::Store(out + x * kChannels, Means(rows, x)); })) {
      return;
    }
    MeanRows<ZOLVIC_IMPL_NONE, T, kStep, kSide, kChannels>::Run(rows, out, width);
  }
};

}  // namespace zolvic
