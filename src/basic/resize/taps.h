// Which source samples make each destination sample of one axis, and with what weights.
// Every builder takes the two lengths, both positive, and gives an empty table without memory.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "basic/mat/core/mat.h"
#include "basic/utils/memory.h"

namespace zolvic {

// U8 is interpolated in fixed point, everything else in single precision. Sums have the same
// type: unsigned for the two taps of bilinear U8, signed for the cubic ones, which weigh below 0.
template <typename T, int kTaps>
using WeightOf = std::conditional_t<std::is_same_v<T, uint8_t>,
                                    std::conditional_t<kTaps == 2, uint32_t, int32_t>, float>;

inline constexpr int kWeightBits = 11;
inline constexpr int kAreaWeightBits = 12;

// Tables and rows of sums end in this many spare zeroed entries, so that vectors may overshoot.
inline constexpr int kSpareEntries = 16;

template <typename T>
Block<T[]> AllocateEntries(int count, CallSite site = {}) {
  return AllocateArray<T>(size_t{kSpareEntries} + count, site);
}

inline constexpr const char kHeapFail[] = "ZolvicAllocateHeap fail";
inline constexpr const char kHeapFailDots[] = "ZolvicAllocateHeap fail...";

inline int FailHeap(int status, CallSite site = {}, const char* text = kHeapFailDots) {
  Fail(ZOLVIC_ERR_NULL_PTR, text, site);
  return status;
}

// What a kernel does when its memory runs out: the report, if any, and the status it returns.
// The named kernel gives its own site.
struct HeapFailure {
  const char* text;  // Null for no report.
  int status;
  CallSite site;
};

inline int FailHeap(const HeapFailure& failure) {
  if (failure.text) Fail(ZOLVIC_ERR_NULL_PTR, failure.text, failure.site);
  return failure.status;
}

// A kernel given channels first reports so under its own name and returns -4.
inline int RefuseChannelsFirst(const ZolvicMat& src, CallSite site = {}) {
  if (src.layout() != ZOLVIC_LAYOUT_CH_FIRST) return ZOLVIC_OK;
  Fail(ZOLVIC_ERR_UNKNOWN, "not support channel_first data format, need TBD", site);
  return ZOLVIC_ERR_NULL_PTR;
}

// One axis of a table of taps: sample i is the sum of weights_of(i)[t] * source[first[i] + t].
// Taps beyond an edge are folded onto it; only a source shorter than kTaps has taps outside, and
// those weigh nothing. The kTaps weights of a sample lie side by side.
template <typename Weight, int kTaps>
struct Taps {
  const Weight* weights_at(int i) const { return weights + static_cast<size_t>(kTaps) * i; }
  std::array<Weight, kTaps> weights_of(int i) const {
    std::array<Weight, kTaps> result;
    std::copy_n(weights_at(i), kTaps, result.begin());
    return result;
  }

  int length;
  int32_t* first;
  Weight* weights;
};

// The taps of both axes in one block of 4 (kTaps + 1) (wd + hd) bytes, in this order: the first
// tap of every destination column, of every destination row, the weights of every column, of
// every row. Weight is uint32_t or int32_t (in 1/2048), or float.
template <typename Weight, int kTaps>
struct TapTable {
  static_assert(sizeof(Weight) == sizeof(int32_t));
  static size_t Bytes(ZolvicSize to) {
    return sizeof(int32_t) * (kTaps + 1) * (static_cast<size_t>(to.w) + to.h);
  }

  explicit operator bool() const { return block != nullptr; }

  Block<std::byte[]> block;
  Taps<Weight, kTaps> columns;
  Taps<Weight, kTaps> rows;
};

// Fills one axis of `from` samples into `taps`: bilinear for two taps, bicubic for four.
template <typename Weight, int kTaps>
void FillTaps(int from, const Taps<Weight, kTaps>& taps);

// Allocates the table of `from` to `to` under `site`, then fills its columns and its rows; empty
// when the block is refused.
template <typename Weight, int kTaps>
TapTable<Weight, kTaps> MakeTapTable(ZolvicSize from, ZolvicSize to, CallSite site = {}) {
  TapTable<Weight, kTaps> table{
      AllocateArray<std::byte>(TapTable<Weight, kTaps>::Bytes(to), site), {}, {}};
  if (!table) return table;
  auto* const first = reinterpret_cast<int32_t*>(table.block.get());
  auto* const weights = reinterpret_cast<Weight*>(first + to.w + to.h);
  table.columns = {to.w, first, weights};
  table.rows = {to.h, first + to.w, weights + static_cast<size_t>(kTaps) * to.w};
  FillTaps(from.w, table.columns);
  FillTaps(from.h, table.rows);
  return table;
}

// For an area resize that enlarges: `fraction` of sample i lies in source pixel second[i], the rest
// in first[i].
struct AreaBlends {
  explicit operator bool() const { return first && second && fraction; }

  Block<int[]> first;
  Block<int[]> second;
  Block<float[]> fraction;
};

// Exactly `to` entries each, allocated under `site`.
AreaBlends ComputeAreaBlends(int from, int to, CallSite site = {});

// The same for one sample, with growth = to / from and step = 1 / growth.
struct AreaBlend {
  int first;
  int second;
  float fraction;
};
AreaBlend AreaBlendAt(int i, int from, double growth, double step);

// Nearest with aligned corners into table[0 .. m - 1]: floor(x * s) for s = n / m, while that lies
// before the last of n samples.
void ResizeNearestIndex(int* table, int n, int m, double s);
// The chroma tables of a frame, widths in bytes and heights in rows of the chroma plane. Pair k
// reads offsets 4k .. 4k + 3 (U left, U right, V left, V right) with weights 4k .. 4k + 3; row r
// reads the byte offsets 2 dw + 2r and 2 dw + 2r + 1 of its two source rows, the lower weighing
// weights[2 dw + r]. Weights are in 1/2048.
void Yuv420BilinearUVTable(int sw, int sh, int src_pitch, int dw, int dh, double scale_x,
                           double scale_y, uint16_t* weights, int32_t* offsets);

// The same into `index`, for the frames: floor(i * scale) while that lies before the last sample.
void Yuv420NearestIndex(int src_size, int dst_size, double scale, int* index);
// Nearest with aligned centres, rounded to even, into table[0 .. to - 1], with s = from / to.
void NearestNromIndex(int* table, int from, int to, double s);

// Whether both sides of `large` are exactly `factor` times those of `small`.
constexpr bool IsMultiple(ZolvicSize large, ZolvicSize small, int64_t factor) {
  return large.w == factor * small.w && large.h == factor * small.h;
}

}  // namespace zolvic
