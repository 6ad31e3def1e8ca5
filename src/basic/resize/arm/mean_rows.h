// Reduction by 2, 4 and 8 through block means.
#pragma once

#include "basic/resize/arm/lanes.h"
#include "basic/resize/none/rows.h"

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

  static void Run(Rows<T, kSide> rows, T* out, int width) {
    if (CoverRow<kPixels>(width, [=](int x) { V::Store(out + x * kChannels, Means(rows, x)); })) {
      return;
    }
    MeanRows<ZOLVIC_IMPL_NONE, T, kStep, kSide, kChannels>::Run(rows, out, width);
  }
};

}  // namespace zolvic
