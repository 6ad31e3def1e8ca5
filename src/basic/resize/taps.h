// Which source samples make each destination sample of one axis, and with what weights.
// Every builder takes the two lengths, both positive, and gives an empty table without memory.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "basic/mat/core/mat.h"
#include "basic/utils/memory.h"

namespace zolvic {

// U8 is interpolated in fixed point, everything else in single precision. Sums have the same type.
template <typename T>
using WeightOf = std::conditional_t<std::is_same_v<T, uint8_t>, int32_t, float>;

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

// Sample i is the sum of weight(t)[i] * source[first[i] + t]. Taps beyond an edge are folded onto
// it; only a source shorter than kTaps has taps outside, and those weigh nothing.
template <typename Weight, int kTaps>
struct Taps {
  explicit Taps(int count)
      : length(count),
        first(AllocateEntries<int>(count)),
        weights(AllocateArray<Weight>(size_t{kTaps} * count + kSpareEntries)) {}
  explicit operator bool() const { return first && weights; }

  Weight* weight(int tap) const { return &weights[static_cast<size_t>(tap) * length]; }
  std::array<Weight, kTaps> weights_of(int i) const {
    std::array<Weight, kTaps> result;
    for (int tap = 0; tap < kTaps; ++tap) result[tap] = weight(tap)[i];
    return result;
  }

  int length;
  Block<int[]> first;
  Block<Weight[]> weights;
};

template <typename Weight>
Taps<Weight, 2> LinearTaps(int from, int to);

template <typename Weight>
Taps<Weight, 4> CubicTaps(int from, int to);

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
