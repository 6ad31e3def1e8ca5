// The area tables of one axis in the layouts that each decimation reads. All follow one rule: a
// destination pixel's footprint, cut at the source's end, weighs each source pixel under it by the
// part covered over the footprint's width, times a multiplier; parts of 0.001 pixel or less drop.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "basic/resize/taps.h"
#include "basic/utils/memory.h"
#include "basic/utils/saturate.h"

namespace zolvic {

// Calls first(d, last) for every destination pixel d, with `last` its last source index, and then
// entry(d, s, weight) for each source pixel s that it covers, in order. Weights are in double.
template <typename First, typename Entry>
void ForEachAreaEntry(int ssize, int dsize, double scale, double multiplier, First&& first,
                      Entry&& entry) {
  constexpr double kSliver = 0.001;
  for (int d = 0; d < dsize; ++d) {
    const double begin = d * scale;
    const double end = begin + scale;
    const double width = std::min(ssize - begin, scale);
    const int whole_end = std::min(static_cast<int>(end), ssize - 1);
    const int whole_begin = std::min(static_cast<int>(std::ceil(begin)), whole_end);
    const double per_pixel = multiplier / width;
    first(d, whole_end);
    if (whole_begin - begin > kSliver) entry(d, whole_begin - 1, (whole_begin - begin) * per_pixel);
    for (int s = whole_begin; s < whole_end; ++s) entry(d, s, per_pixel);
    if (end - whole_end > kSliver) {
      entry(d, whole_end, std::min({end - whole_end, 1.0, width}) * per_pixel);
    }
  }
}

// One entry of the U8 table: offsets count elements of `cn` channels; the weight is the covered
// part times the multiplier, to be truncated where it is used.
struct AreaTabEntry {
  int32_t src_offset;
  int32_t dst_offset;
  float weight;
};

// Returns the number of entries written; `tab` has room for them (two per source pixel when the
// axis shrinks).
int ComputeAreaTab(int ssize, int dsize, int cn, AreaTabEntry* tab, double scale,
                   double multiplier);

// The entries of destination d are offsets[d] up to offsets[d + 1]; source offsets are the index
// times `stride`, and weights the covered part itself. It builds the rows of both 16-bit
// decimations and the columns of the signed one; the unsigned one makes its columns itself.
void ComputeAreaTabU16(int ssize, int stride, int dsize, uint32_t* offsets, uint32_t* src_offsets,
                       float* weights, double scale);

// Eight slots for each destination column: its entries, then slots of its last source index and
// weight 0. A column of more entries takes as many slots. Returns the slots written. The U8 form
// weighs in 1/4096, truncated.
int ComputeAreaXTabNeon(int ssize, int dsize, uint16_t* columns, uint16_t* weights, double scale);
int ComputeAreaXTabU16Neon(int ssize, int dsize, int32_t* columns, float* weights, double scale);

// The entries of all destination rows in order, and for row d the pair (first entry, end entry) at
// 2d, 2d + 1 modulo 65536. Returns (dsize mod 32768) * 2, the range words written.
int ComputeAreaYTabNeon(int ssize, int dsize, uint16_t* rows, uint16_t* weights, uint16_t* ranges,
                        double scale);
int ComputeAreaYTabU16Neon(int ssize, int dsize, uint32_t* rows, float* weights, uint32_t* ranges,
                           double scale);

// The same with 32-bit indices, for the U8 kernel's sources whose indices or entry counts outgrow
// 16 bits; they count and fail as the 16-bit forms.
int ComputeAreaXTabWideNeon(int ssize, int dsize, int32_t* columns, uint16_t* weights,
                            double scale);
int ComputeAreaYTabWideNeon(int ssize, int dsize, uint32_t* rows, uint16_t* weights,
                            uint32_t* ranges, double scale);

// Room for every entry of the rule on one axis: two a source pixel, or, where the axis grows, one
// a source and one a destination pixel.
inline size_t AreaEntryRoom(int ssize, int dsize) {
  return static_cast<size_t>(std::max({0, 2 * ssize, ssize + dsize}));
}

// Arrays one after another in one heap block, each from a multiple of 16 bytes: Add() them, then
// Allocate() and take each by its offset.
class AreaTabBlock {
 public:
  template <typename T>
  size_t Add(size_t count) {
    const size_t at = bytes_;
    bytes_ += (count * sizeof(T) + 15) / 16 * 16;
    return at;
  }
  bool Allocate(CallSite site) {
    block_ = AllocateArray<uint8_t>(bytes_, site);
    return block_ != nullptr;
  }
  template <typename T>
  T* At(size_t offset) const {
    return reinterpret_cast<T*>(block_.get() + offset);
  }

 private:
  size_t bytes_ = 0;
  Block<uint8_t[]> block_;
};

}  // namespace zolvic
