// The shape of the discs that all the blurs share.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "algos/bokeh/core/params.h"
#include "basic/utils/lanes.h"
#include "basic/utils/saturate.h"

namespace zolvic {

// How far row `k` of the disc of `radius` reaches from the centre column.
inline uint8_t DiscExtent(int radius, int k) {
  return RoundAway<uint8_t>(std::sqrt((radius + 1) * (radius + 1) - (k + 1) * (k + 1)) - 1);
}

// The square root of n rounded to the nearest integer: the m with m^2 - m < n <= m^2 + m.
constexpr int RoundedRoot(int n) {
  int m = 0;
  while (n > m * m + m) ++m;
  return m;
}

// The extents of DiscExtent for the discs up to kFixedDiscSteps, as constants, for kernels whose
// loads carry them as offsets.
inline constexpr int kFixedDiscSteps = 8;
struct FixedDiscExtents {
  int of[kFixedDiscSteps + 1][kFixedDiscSteps + 1];
};
constexpr FixedDiscExtents MakeFixedDiscExtents() {
  FixedDiscExtents extents{};
  for (int radius = 0; radius <= kFixedDiscSteps; ++radius) {
    for (int k = 0; k <= radius; ++k) {
      const int root = RoundedRoot((radius + 1) * (radius + 1) - (k + 1) * (k + 1));
      extents.of[radius][k] = std::clamp(root - 1, 0, 255);
    }
  }
  return extents;
}
inline constexpr FixedDiscExtents kFixedDiscExtents = MakeFixedDiscExtents();

// What `take` gives for the step as a std::integral_constant, where it is one of the fixed discs'
// steps kFrom to kFixedDiscSteps, else what `otherwise` gives.
template <int kFrom = 0, typename Take, typename Otherwise>
[[gnu::always_inline]] inline auto WithFixedDisc(int step, Take&& take, Otherwise&& otherwise) {
  if constexpr (kFrom > kFixedDiscSteps) {
    return otherwise();
  } else {
    if (step == kFrom) return take(std::integral_constant<int, kFrom>{});
    return WithFixedDisc<kFrom + 1>(step, take, otherwise);
  }
}

// Whether `extents` holds those discs up to `reach`, which is at most kFixedDiscSteps.
template <typename Extent>
bool HoldsFixedDiscs(const Extent (&extents)[kDiscSteps][kDiscSteps], int reach) {
  if (reach < 0 || reach > kFixedDiscSteps) return false;
  for (int radius = 0; radius <= reach; ++radius) {
    for (int k = 0; k <= radius; ++k) {
      if (extents[radius][k] != static_cast<Extent>(kFixedDiscExtents.of[radius][k])) return false;
    }
  }
  return true;
}

#if defined(__AVX2__)
// Where one image of row prefix sums holds weight * value shifted up this many bits plus weight, a
// span of weights below 2^kPackedWeightBits holds both of its sums side by side.
constexpr int kPackedWeightBits = 12;

// What the images of row prefix sums that a disc is summed over hold.
enum class DiscImages {
  kTwo,     // Two images, `apart` bytes from each other.
  kPacked,  // One image of both sums packed.
  kOne,     // One image of one sum.
};

// The sums over the disc of kStep steps of kFixedDiscExtents, for kGroups groups of eight columns
// from `centre`, in images of row prefix sums whose rows lie `pitch` bytes apart. Each row's ends
// are offsets that the loads carry. kTwo: `first` from the image of `centre`, `second` from the
// one `apart` bytes from it. kPacked: `centre`'s image holds both sums packed, `apart` is not
// read, `first` takes the spans' packed sums, which wrap, and `second` their upper fields, the
// sums of weight * value. kOne: `first` from the image of `centre`; `apart` and `second` are not
// used.
template <int kStep, int kGroups, DiscImages kImages = DiscImages::kTwo>
[[gnu::always_inline]] inline void SumFixedDisc(const uint32_t* centre, ptrdiff_t pitch,
                                                uintptr_t apart, Lanes<uint32_t, 8>::Type* first,
                                                Lanes<uint32_t, 8>::Type* second) {
  constexpr bool kPacked = kImages == DiscImages::kPacked, kOne = kImages == DiscImages::kOne;
  using Prefix = Lanes<uint32_t, 8>;
  const auto other = [apart](const char* at) {
    return reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(at) + apart);
  };
  const auto span = [](const char* at, int extent, int g) {
    const auto* group = reinterpret_cast<const uint32_t*>(at) + g * 8;
    return Prefix::Load(group + extent) - Prefix::Load(group - extent - 1);
  };
  const char* below = reinterpret_cast<const char*>(centre);
  const char* above = below;
#pragma GCC unroll 4
  for (int g = 0; g < kGroups; ++g) {
    first[g] = span(below, kFixedDiscExtents.of[kStep][0], g);
    if constexpr (kPacked) {
      second[g] = first[g] >> kPackedWeightBits;
    } else if constexpr (!kOne) {
      second[g] = span(other(below), kFixedDiscExtents.of[kStep][0], g);
    }
  }
#pragma GCC unroll 16
  for (int k = 1; k <= kStep; ++k) {
    below += pitch;
    above -= pitch;
    // Each row's addresses once the row before is summed: made all at once, they are spilled.
#pragma GCC unroll 4
    for (int g = 0; g < kGroups; ++g) {
      if constexpr (kOne) {
        asm("" : "+r"(below), "+r"(above) : "x"(first[g]));
      } else {
        asm("" : "+r"(below), "+r"(above) : "x"(first[g]), "x"(second[g]));
      }
    }
    const int extent = kFixedDiscExtents.of[kStep][k];
#pragma GCC unroll 4
    for (int g = 0; g < kGroups; ++g) {
      if constexpr (kPacked) {
        const Prefix::Type from_below = span(below, extent, g), from_above = span(above, extent, g);
        first[g] += from_below + from_above;
        second[g] += (from_below >> kPackedWeightBits) + (from_above >> kPackedWeightBits);
      } else {
        first[g] += span(below, extent, g) + span(above, extent, g);
        if constexpr (!kOne) {
          second[g] += span(other(below), extent, g) + span(other(above), extent, g);
        }
      }
    }
  }
}

// Of row kOffset from the upper of two rows one below the other, for disc d of
// SumFixedPackedPair: discs 0 and 1 of kStep steps about the upper and the lower row, 2 and 3 of
// kSmaller steps about them (none where kSmaller < 0). Whether the disc spans the row, its extent
// there, and the first disc of the same span, whose span sums it takes.
template <int kStep, int kSmaller, int kOffset>
struct PairRow {
  static constexpr int kDiscs = kSmaller >= 0 ? 4 : 2;
  static constexpr int Reach(int d) { return d < 2 ? kStep : kSmaller; }
  static constexpr int Apart(int d) {
    const int offset = kOffset - (d & 1);
    return offset < 0 ? -offset : offset;
  }
  static constexpr bool Spans(int d) { return d < kDiscs && Apart(d) <= Reach(d); }
  static constexpr int Extent(int d) {
    return Spans(d) ? kFixedDiscExtents.of[Reach(d)][Apart(d)] : -1;
  }
  static constexpr int First(int d) {
    for (int e = 0; e < d; ++e) {
      if (Spans(e) && Extent(e) == Extent(d)) return e;
    }
    return d;
  }
};

// Row kOffset from the upper row, `row`, to the discs that span it: each span is loaded once for
// all the discs that take it alike.
template <int kStep, int kSmaller, int kOffset, int kGroups>
[[gnu::always_inline]] inline void AddPackedPairRow(
    const char* row, Lanes<uint32_t, 8>::Type (&all)[4][kGroups],
    Lanes<uint32_t, 8>::Type (&values)[4][kGroups]) {
  using Row = PairRow<kStep, kSmaller, kOffset>;
  using Prefix = Lanes<uint32_t, 8>;
#pragma GCC unroll 4
  for (int g = 0; g < kGroups; ++g) {
    Prefix::Type spans[4], shifted[4];
    const auto add = [&](auto disc) {
      constexpr int kDisc = decltype(disc)::value;
      if constexpr (Row::Spans(kDisc)) {
        constexpr int kFirst = Row::First(kDisc), kExtent = Row::Extent(kDisc);
        if constexpr (kFirst == kDisc) {
          const auto* group = reinterpret_cast<const uint32_t*>(row) + g * 8;
          spans[kDisc] = Prefix::Load(group + kExtent) - Prefix::Load(group - kExtent - 1);
          shifted[kDisc] = spans[kDisc] >> kPackedWeightBits;
        }
        all[kDisc][g] += spans[kFirst];
        values[kDisc][g] += shifted[kFirst];
      }
    };
    add(std::integral_constant<int, 0>{});
    add(std::integral_constant<int, 1>{});
    add(std::integral_constant<int, 2>{});
    add(std::integral_constant<int, 3>{});
  }
}

template <int kStep, int kSmaller, int kGroups, int... kRow>
[[gnu::always_inline]] inline void AddPackedPairRows(const char* row, ptrdiff_t pitch,
                                                     Lanes<uint32_t, 8>::Type (&all)[4][kGroups],
                                                     Lanes<uint32_t, 8>::Type (&values)[4][kGroups],
                                                     std::integer_sequence<int, kRow...>) {
  const auto add = [&](auto offset) {
    AddPackedPairRow<kStep, kSmaller, decltype(offset)::value, kGroups>(row, all, values);
    row += pitch;
    // The next row's address once this one is summed: made all at once, or with the rows' sums
    // put off, they are spilled.
    for (int d = 0; d < PairRow<kStep, kSmaller, 0>::kDiscs; ++d) {
      for (int g = 0; g < kGroups; ++g) asm("" : "+r"(row) : "x"(all[d][g]), "x"(values[d][g]));
    }
  };
  (add(std::integral_constant<int, kRow - kStep>{}), ...);
}

// The sums over the discs of kStep steps about two rows, `upper` and the one below it, and over
// those of kSmaller steps (none where kSmaller < 0), for kGroups groups of eight columns, from one
// image of packed row prefix sums whose rows lie `pitch` bytes apart: as SumFixedDisc's kPacked,
// `all` [d] takes disc d's packed sums, which wrap, and `values` [d] their upper fields. The discs
// of the two rows share all but their end rows' spans, and each is loaded once.
template <int kStep, int kSmaller, int kGroups>
[[gnu::always_inline]] inline void SumFixedPackedPair(
    const uint32_t* upper, ptrdiff_t pitch, Lanes<uint32_t, 8>::Type (&all)[4][kGroups],
    Lanes<uint32_t, 8>::Type (&values)[4][kGroups]) {
  static_assert(kSmaller < kStep && kStep <= kFixedDiscSteps);
  for (int d = 0; d < 4; ++d) {
    for (int g = 0; g < kGroups; ++g) all[d][g] = values[d][g] = Lanes<uint32_t, 8>::Type{};
  }
  AddPackedPairRows<kStep, kSmaller, kGroups>(reinterpret_cast<const char*>(upper) - kStep * pitch,
                                              pitch, all, values,
                                              std::make_integer_sequence<int, 2 * kStep + 2>{});
}
#endif

// Returns the disc's number of pixels.
inline int FillDiscExtents(int radius, uint8_t* extents) {
  int count = -(2 * radius + 1);
  for (int k = 0; k <= radius; ++k) {
    extents[k] = DiscExtent(radius, k);
    count += 2 * (2 * extents[k] + 1);
  }
  return count;
}

// Whether `reach` is a radius of the table, and no disc up to it reaches further.
inline bool WithinReach(const DiscExtents& extents, int reach) {
  if (reach < 0 || reach >= kDiscSteps) return false;
  for (int q = 0; q <= reach; ++q) {
    if (*std::max_element(extents[q], extents[q] + q + 1) > reach) return false;
  }
  return true;
}

}  // namespace zolvic
