// Bilinear resize: the choice between the fixed factors and the tables.
#pragma once

#include "basic/resize/arithmetic.h"
#include "basic/resize/none/enlarge_f32.h"
#include "basic/resize/rows.h"

namespace zolvic {

template <int kImpl, typename T, int kChannels>
int ResizeBilinearByTaps(PlaneView<const T> src, PlaneView<T> dst, const HeapFailure& failure) {
  return ResizeByTaps<kImpl, kChannels, 2>(src, dst, failure);
}

// kFactor samples fall into each gap between two pixels, at the odd multiples of 1 / (2 kFactor);
// half as many lie beyond each edge and repeat it. finish(rows, part, y) makes row y of `size`
// from two rows of horizontal sums, of which the second weighs `part` of 2 kFactor.
template <int kImpl, int kFactor, typename T, typename Finish>
int EnlargeBilinear(PlaneView<const T> src, ZolvicSize size, const HeapFailure& failure,
                    Finish finish) {
  using Kernel = EnlargeRows<kImpl, T, kFactor>;
  using Sum = WiderOf<T>;
  constexpr int kMargin = kFactor / 2;
  constexpr Sum kScale = std::is_floating_point_v<T> ? 1 : 2 * kFactor;
  RowCache<Sum, 2> cache(size.w, src.height, failure.site);
  if (!cache) return FailHeap(failure);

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

// The same reporting under the caller's name, for the operators that enlarge with it.
template <int kImpl, int kFactor, typename T, typename Finish>
int EnlargeBilinear(PlaneView<const T> src, ZolvicSize size, Finish finish, CallSite site = {}) {
  return EnlargeBilinear<kImpl, kFactor>(
      src, size, HeapFailure{kHeapFailDots, ZOLVIC_ERR_UNKNOWN, site}, finish);
}

// An enlarging path by kFactor. NEON weighs F32 rows of more than one vector of gaps by fractions;
// the portable kernel, and NEON on narrower rows, by whole quarters and eighths.
template <int kImpl, int kFactor, typename T>
int EnlargeBilinear(PlaneView<const T> src, PlaneView<T> dst, const HeapFailure& failure) {
  if constexpr (std::is_same_v<T, float> && kFactor <= 4) {
    if (kImpl != ZOLVIC_IMPL_NEON || src.width <= 4) {
      return EnlargeBilinearF32<kFactor>(src, dst, failure);
    }
  }
#if defined(__aarch64__)
  int made = -1;  // The last row made ahead of its turn.
#endif
  return EnlargeBilinear<kImpl, kFactor>(
      src, dst.size(), failure, [&](Rows<WiderOf<T>, 2> rows, int part, int y) {
#if defined(__aarch64__)
        if constexpr (kImpl == ZOLVIC_IMPL_NEON && std::is_same_v<T, uint8_t>) {
          // On arm64 a row of part 1 and the kFactor - 1 rows after it, which have the same rows
          // of sums and the parts after it, are made together.
          if (y <= made) return;
          if (part == 1 && y + kFactor <= dst.height) {
            T* out[kFactor];
            for (int i = 0; i < kFactor; ++i) out[i] = dst.row(y + i);
            made = y + kFactor - 1;
            return EnlargeRows<kImpl, T, kFactor>::DownGroup(rows, out, dst.width);
          }
        }
#endif
        EnlargeRows<kImpl, T, kFactor>::Down(rows, part, dst.row(y), dst.width);
      });
}

template <typename T>
using PlaneKernel = int(PlaneView<const T> src, PlaneView<T> dst);

// The paths of one bilinear entry kernel: the generic kernel, and the enlargements by 2, 4, 8 and
// 16 that it has.
template <typename T>
struct BilinearPaths {
  PlaneKernel<T>* generic;
  PlaneKernel<T>* by_2 = nullptr;
  PlaneKernel<T>* by_4 = nullptr;
  PlaneKernel<T>* by_8 = nullptr;
  PlaneKernel<T>* by_16 = nullptr;
  bool halves = true;  // Four channels are only quartered.
};

// Both sides must change by the same factor for a fixed path.
template <int kImpl, typename T, int kChannels = 1>
int ChooseBilinear(PlaneView<const T> src, PlaneView<T> dst, const BilinearPaths<T>& paths) {
  const ZolvicSize from = src.size(), to = dst.size();
  if (paths.halves && IsMultiple(from, to, 2)) {
    return ShrinkByMeans<kImpl, 2, 2, kChannels>(src, dst);
  }
  if (IsMultiple(from, to, 4)) return ShrinkByMeans<kImpl, 4, 2, kChannels>(src, dst);
  const std::pair<int, PlaneKernel<T>*> enlargements[] = {
      {2, paths.by_2}, {4, paths.by_4}, {8, paths.by_8}, {16, paths.by_16}};
  for (const auto& [factor, path] : enlargements) {
    if (path && IsMultiple(to, from, factor)) return path(src, dst);
  }
  return paths.generic(src, dst);
}

// For code that has the headers alone: every path reports as `failure` says.
template <int kImpl, typename T>
int ResizeBilinearReporting(PlaneView<const T> src, PlaneView<T> dst, const HeapFailure& failure) {
  const ZolvicSize from = src.size(), to = dst.size();
  if (IsMultiple(from, to, 2)) return ShrinkByMeans<kImpl, 2, 2>(src, dst);
  if (IsMultiple(from, to, 4)) return ShrinkByMeans<kImpl, 4, 2>(src, dst);
  if (IsMultiple(to, from, 2)) return EnlargeBilinear<kImpl, 2>(src, dst, failure);
  if (IsMultiple(to, from, 4)) return EnlargeBilinear<kImpl, 4>(src, dst, failure);
  return ResizeBilinearByTaps<kImpl, T, 1>(src, dst, failure);
}

template <int kImpl, typename T>
int ResizeBilinear(PlaneView<const T> src, PlaneView<T> dst) {
  return ResizeBilinearReporting<kImpl, T>(src, dst, {kHeapFailDots, ZOLVIC_ERR_UNKNOWN, {}});
}

}  // namespace zolvic
