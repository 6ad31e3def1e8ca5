// Transposing by square blocks in registers, for the transpose and the quarter turns.
#pragma once

#include "basic/mat/none/transpose.h"
#include "basic/utils/neon.h"

namespace zolvic {

// Interleaving row i with row i + n/2, log2(n) times over, transposes n rows of n lanes.
template <typename T>
inline void TransposeRegisters(typename Neon<T>::Vector (&rows)[Neon<T>::kLanes]) {
  constexpr int kSide = Neon<T>::kLanes;
#pragma GCC unroll 4
  for (int round = 1; round < kSide; round *= 2) {
    typename Neon<T>::Vector zipped[kSide];
    for (int i = 0; i < kSide / 2; ++i) {
      zipped[2 * i] = Neon<T>::ZipLow(rows[i], rows[i + kSide / 2]);
      zipped[2 * i + 1] = Neon<T>::ZipHigh(rows[i], rows[i + kSide / 2]);
    }
    for (int i = 0; i < kSide; ++i) rows[i] = zipped[i];
  }
}

// Calls block(x, y) for squares that cover `src`; the last of a row or column overlaps the one
// before it. A plane smaller than one square is transposed pixel by pixel.
template <int kSide, typename T, typename Block>
void TransposeByBlocks(PlaneView<const T> src, PlaneView<T> dst, Block block) {
  if (src.width < kSide || src.height < kSide) return TransposePlane(src, dst);
  for (int y = 0; y < src.height; y += kSide) {
    for (int x = 0; x < src.width; x += kSide) {
      block(std::min(x, src.width - kSide), std::min(y, src.height - kSide));
    }
  }
}

// One channel.
template <typename T>
void TransposePlaneNeon(PlaneView<const T> src, PlaneView<T> dst) {
  constexpr int kSide = Neon<T>::kLanes;
  TransposeByBlocks<kSide>(src, dst, [=](int x, int y) {
    typename Neon<T>::Vector rows[kSide];
    for (int i = 0; i < kSide; ++i) rows[i] = Neon<T>::Load(src.row(y + i) + x);
    TransposeRegisters<T>(rows);
    for (int i = 0; i < kSide; ++i) Neon<T>::Store(dst.row(x + i) + y, rows[i]);
  });
}

}  // namespace zolvic
