// Bilinear resize: the choice between the fixed factors and the tables.
#pragma once

#include "basic/resize/arithmetic.h"
#include "basic/resize/none/enlarge_f32.h"
#include "basic/resize/rows.h"

namespace zolvic {

template <int kImpl, typename T, int kChannels>
int ResizeBilinearByTaps(PlaneView<const T> src, PlaneView<T> dst) {
  return ResizeByTaps<kImpl, kChannels>(src, dst, LinearTaps<WeightOf<T>>(src.width, dst.width),
                                        LinearTaps<WeightOf<T>>(src.height, dst.height));
}

// kFactor samples fall into each gap between two pixels, at the odd multiples of 1 / (2 kFactor);
// half as many lie beyond each edge and repeat it. finish(rows, part, y) makes row y of `size`
// from two rows of horizontal sums, of which the second weighs `part` of 2 kFactor.
template <int kImpl, int kFactor, typename T, typename Finish>
int EnlargeBilinear(PlaneView<const T> src, ZolvicSize size, Finish finish) {
  using Kernel = EnlargeRows<kImpl, T, kFactor>;
  using Sum = WiderOf<T>;
  constexpr int kMargin = kFactor / 2;
  constexpr Sum kScale = std::is_floating_point_v<T> ? 1 : 2 * kFactor;
  RowCache<Sum, 2> cache(size.w, src.height);
  if (!cache) return FailHeap(ZOLVIC_ERR_UNKNOWN);

  const auto across = [&](int y, Sum* sums) {
    const T* row = src.row(y);
    std::fill_n(sums, kMargin, kScale * row[0]);
    Kernel::Across(row, sums + kMargin, src.width - 1);
    std::fill_n(sums + size.w - kMargin, kMargin, kScale * row[src.width - 1]);
  };
  for (int y = 0; y < size.h; ++y) {
    const Rows<Sum, 2> rows = cache.Window((y + kMargin) / kFactor - 1, across);
    // Equal halves of one row give that row back exactly.
    const int part = rows[0] == rows[1] ? kFactor : (y + kMargin) % kFactor * 2 + 1;
    finish(rows, part, y);
  }
  return ZOLVIC_OK;
}

template <int kImpl, int kFactor, typename T>
int EnlargeBilinear(PlaneView<const T> src, PlaneView<T> dst) {
  return EnlargeBilinear<kImpl, kFactor>(
      src, dst.size(), [&](Rows<WiderOf<T>, 2> rows, int part, int y) {
        EnlargeRows<kImpl, T, kFactor>::Down(rows, part, dst.row(y), dst.width);
      });
}

template <int kImpl, typename T>
int ResizeBilinear(PlaneView<const T> src, PlaneView<T> dst) {
  const ZolvicSize from = src.size(), to = dst.size();
  if (IsMultiple(from, to, 2)) return ShrinkByMeans<kImpl, 2, 2>(src, dst);
  if (IsMultiple(from, to, 4)) return ShrinkByMeans<kImpl, 4, 2>(src, dst);
  if constexpr (std::is_same_v<T, float>) {
    // NEON weighs rows of more than one vector of gaps by fractions; the portable kernel, and NEON
    // on narrower rows, by whole quarters and eighths.
    const bool fractions = kImpl == ZOLVIC_IMPL_NEON && src.width > 4;
    if (IsMultiple(to, from, 2)) {
      return fractions ? EnlargeBilinear<kImpl, 2>(src, dst) : EnlargeBilinearF32<2>(src, dst);
    }
    if (IsMultiple(to, from, 4)) {
      return fractions ? EnlargeBilinear<kImpl, 4>(src, dst) : EnlargeBilinearF32<4>(src, dst);
    }
  }
  if (IsMultiple(to, from, 2)) return EnlargeBilinear<kImpl, 2>(src, dst);
  if (IsMultiple(to, from, 4)) return EnlargeBilinear<kImpl, 4>(src, dst);
  if constexpr (std::is_same_v<T, uint32_t> || std::is_same_v<T, int32_t>) {
    if (IsMultiple(to, from, 8)) return EnlargeBilinear<kImpl, 8>(src, dst);
  }
  if constexpr (std::is_same_v<T, int32_t>) {
    if (IsMultiple(to, from, 16)) return EnlargeBilinear<kImpl, 16>(src, dst);
  }
  return ResizeBilinearByTaps<kImpl, T, 1>(src, dst);
}

template <int kImpl>
int ResizeBilinearU8C3(PlaneView<const uint8_t> src, PlaneView<uint8_t> dst) {
  return ResizeByTaps<kImpl, 3>(src, dst,
                                ResizeBilinearU8C3Coef(src.width, dst.width, Axis::kColumns),
                                ResizeBilinearU8C3Coef(src.height, dst.height, Axis::kRows));
}

template <int kImpl>
int ResizeBilinearF32C4(PlaneView<const float> src, PlaneView<float> dst) {
  if (IsMultiple(src.size(), dst.size(), 4)) return ShrinkByMeans<kImpl, 4, 2, 4>(src, dst);
  return ResizeBilinearByTaps<kImpl, float, 4>(src, dst);
}

}  // namespace zolvic
