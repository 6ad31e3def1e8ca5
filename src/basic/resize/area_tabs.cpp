/*
 * Lays out the area weights of one axis as tables for the resize kernels. The builders drive the
 * same walk over destination pixels with two callbacks: one opens a pixel's group, the other
 * appends a weighted source index. Column tables for NEON pad each group, row tables record where
 * it starts and ends. Callers must size the arrays beforehand, since no builder checks for room.
 */
#include "basic/resize/area_tabs.h"

namespace zolvic {
namespace {

constexpr double kAreaOne = 1 << kAreaWeightBits;
constexpr int kNeonSlots = 8;

// Rounded to float, then truncated for an integer weight.
template <typename Weight>
Weight StoredWeight(double weight) {
  // In units of 1/4096, a third is 1365.33 and is stored as 1365. Going through float first can
  // lift 2047.99999999 to 2048 before the cut.
  return static_cast<Weight>(static_cast<float>(weight));
}

// With 6 source and 2 destination columns at scale 3, column 0 gets indices 0, 1, 2 and then five
// slots of index 3 with weight 0; column 1 gets 3, 4, 5 and five slots of index 5. The result is
// 16.
template <typename Index, typename Weight>
int ComputeXTabNeon(int ssize, int dsize, Index* columns, Weight* weights, double scale,
                    double multiplier) {
  int written = 0, start = 0;
  Index last = 0;
  const auto fill = [&] {
    for (; written < start + kNeonSlots; ++written) {
      columns[written] = last;
      weights[written] = 0;
    }
  };
  ForEachAreaEntry(
      ssize, dsize, scale, multiplier,
      [&](int d, int last_index) {
        // Padding uses the previous column's `start` and `last`, so it must run before they are
        // replaced.
        if (d > 0) fill();
        start = written;
        last = static_cast<Index>(last_index);
      },
      [&](int, int s, double weight) {
        columns[written] = static_cast<Index>(s);
        weights[written++] = StoredWeight<Weight>(weight);
      });
  // No later column closes the last one, so it is padded here.
  if (dsize > 0) fill();
  return written;
}

template <typename Index, typename Weight>
int ComputeYTabNeon(int ssize, int dsize, Index* rows, Weight* weights, Index* ranges, double scale,
                    double multiplier) {
  constexpr int kRangeMask = 0xFFFF;
  uint32_t written = 0;
  ForEachAreaEntry(
      ssize, dsize, scale, multiplier,
      [&](int d, int) {
        // The start of row d is also the end of row d - 1: 6 rows reduced to 2 at scale 3 give the
        // ranges 0, 3, 3, 6.
        if (d > 0) ranges[(2 * d - 1) & kRangeMask] = static_cast<Index>(written);
        ranges[(2 * d) & kRangeMask] = static_cast<Index>(written);
      },
      [&](int, int s, double weight) {
        rows[written] = static_cast<Index>(s);
        weights[written++] = StoredWeight<Weight>(weight);
      });
  if (dsize > 0) ranges[(2 * dsize - 1) & kRangeMask] = static_cast<Index>(written);
  // 40000 rows return 7232 * 2 = 14464, and 32768 rows return 0.
  return dsize % 32768 * 2;
}

}  // namespace

int ComputeAreaTab(int ssize, int dsize, int cn, AreaTabEntry* tab, double scale,
                   double multiplier) {
  int written = 0;
  ForEachAreaEntry(
      ssize, dsize, scale, multiplier, [](int, int) {},
      [&](int d, int s, double weight) {
        tab[written++] = {s * cn, d * cn, static_cast<float>(weight)};
      });
  return written;
}

void ComputeAreaTabU16(int ssize, int stride, int dsize, uint32_t* offsets, uint32_t* src_offsets,
                       float* weights, double scale) {
  uint32_t written = 0;
  ForEachAreaEntry(
      ssize, dsize, scale, 1.0, [&](int d, int) { offsets[d] = written; },
      [&](int, int s, double weight) {
        // The unsigned product has room where an int would overflow: 70000 * 40000 = 2800000000
        // still fits.
        src_offsets[written] = static_cast<uint32_t>(s) * static_cast<uint32_t>(stride);
        weights[written++] = static_cast<float>(weight);
      });
  // This closes the last pixel's range, so `offsets` needs dsize + 1 words.
  offsets[dsize] = written;
}

int ComputeAreaXTabNeon(int ssize, int dsize, uint16_t* columns, uint16_t* weights, double scale) {
  return ComputeXTabNeon(ssize, dsize, columns, weights, scale, kAreaOne);
}

// Float weights with a multiplier of 1 keep their fractions, so a third stays about 0.3333 here.
int ComputeAreaXTabU16Neon(int ssize, int dsize, int32_t* columns, float* weights, double scale) {
  return ComputeXTabNeon(ssize, dsize, columns, weights, scale, 1.0);
}

int ComputeAreaYTabNeon(int ssize, int dsize, uint16_t* rows, uint16_t* weights, uint16_t* ranges,
                        double scale) {
  return ComputeYTabNeon(ssize, dsize, rows, weights, ranges, scale, kAreaOne);
}

int ComputeAreaYTabU16Neon(int ssize, int dsize, uint32_t* rows, float* weights, uint32_t* ranges,
                           double scale) {
  return ComputeYTabNeon(ssize, dsize, rows, weights, ranges, scale, 1.0);
}

int ComputeAreaXTabWideNeon(int ssize, int dsize, int32_t* columns, uint16_t* weights,
                            double scale) {
  return ComputeXTabNeon(ssize, dsize, columns, weights, scale, kAreaOne);
}

int ComputeAreaYTabWideNeon(int ssize, int dsize, uint32_t* rows, uint16_t* weights,
                            uint32_t* ranges, double scale) {
  return ComputeYTabNeon(ssize, dsize, rows, weights, ranges, scale, kAreaOne);
}

}  // namespace zolvic
