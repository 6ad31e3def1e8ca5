#include "basic/resize/area_tabs.h"

namespace zolvic {
namespace {

constexpr double kAreaOne = 1 << kAreaWeightBits;
constexpr int kNeonSlots = AreaTab<float>::kMinSlots;

double Ratio(int a, int b) { return static_cast<double>(a) / b; }

// Rounded to float, then truncated for an integer weight.
template <typename Weight>
Weight StoredWeight(double weight) {
  return static_cast<Weight>(static_cast<float>(weight));
}

// Room for every entry of the rule, whichever way the axis goes.
size_t EntryRoom(int ssize, int dsize) {
  return (static_cast<size_t>(DivideUp(ssize, dsize)) + 1) * static_cast<size_t>(dsize);
}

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
        if (d > 0) fill();
        start = written;
        last = static_cast<Index>(last_index);
      },
      [&](int, int s, double weight) {
        columns[written] = static_cast<Index>(s);
        weights[written++] = StoredWeight<Weight>(weight);
      });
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
        if (d > 0) ranges[(2 * d - 1) & kRangeMask] = static_cast<Index>(written);
        ranges[(2 * d) & kRangeMask] = static_cast<Index>(written);
      },
      [&](int, int s, double weight) {
        rows[written] = static_cast<Index>(s);
        weights[written++] = StoredWeight<Weight>(weight);
      });
  if (dsize > 0) ranges[(2 * dsize - 1) & kRangeMask] = static_cast<Index>(written);
  return dsize % 32768 * 2;
}

// How each kind's NEON tables are stored.
template <typename Weight>
struct NeonTabKinds;

template <>
struct NeonTabKinds<uint32_t> {
  using Column = uint16_t;
  using Row = uint16_t;
  using Stored = uint16_t;
  static constexpr auto* kColumns = ComputeAreaXTabNeon;
  static constexpr auto* kRows = ComputeAreaYTabNeon;
  // The 16-bit fields hold every index and entry count below these.
  static bool Fits(ZolvicSize from, ZolvicSize to) {
    return from.w < 65536 && int64_t{from.h} + to.h < 65536;
  }
};

template <>
struct NeonTabKinds<float> {
  using Column = int32_t;
  using Row = uint32_t;
  using Stored = float;
  static constexpr auto* kColumns = ComputeAreaXTabU16Neon;
  static constexpr auto* kRows = ComputeAreaYTabU16Neon;
  static bool Fits(ZolvicSize, ZolvicSize) { return true; }
};

template <typename Weight>
AreaTab<Weight> NewAreaTab(size_t slots, int count) {
  return {slots, AllocateEntries<int>(count), AllocateEntries<int>(count),
          AllocateArray<Weight>(slots * count)};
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
        src_offsets[written] = static_cast<uint32_t>(s) * static_cast<uint32_t>(stride);
        weights[written++] = static_cast<float>(weight);
      });
  offsets[dsize] = written;
}

int ComputeAreaXTabNeon(int ssize, int dsize, uint16_t* columns, uint16_t* weights, double scale) {
  return ComputeXTabNeon(ssize, dsize, columns, weights, scale, kAreaOne);
}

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

// The shared tables are filled through the builders of the portable kernels.
template <typename Weight>
AreaTab<Weight> MakeAreaTab(int from, int to) {
  const size_t room = EntryRoom(from, to);
  AreaTab<Weight> tab =
      NewAreaTab<Weight>(std::max<size_t>(AreaTab<Weight>::kMinSlots, DivideUp(from, to) + 1), to);
  if (!tab) return {};
  const double scale = Ratio(from, to);
  if constexpr (std::is_integral_v<Weight>) {
    const Block<AreaTabEntry[]> entries = AllocateArray<AreaTabEntry>(room);
    if (!entries) return {};
    const int count = ComputeAreaTab(from, to, 1, entries.get(), scale, kAreaOne);
    for (int e = 0; e < count; ++e) {
      const int d = entries[e].dst_offset;
      if (tab.count[d] == 0) tab.first[d] = entries[e].src_offset;
      tab.weights_of(d)[tab.count[d]++] = static_cast<Weight>(entries[e].weight);
    }
  } else {
    const Block<uint32_t[]> offsets = AllocateEntries<uint32_t>(to + 1);
    const Block<uint32_t[]> sources = AllocateArray<uint32_t>(room);
    const Block<float[]> weights = AllocateArray<float>(room);
    if (!offsets || !sources || !weights) return {};
    ComputeAreaTabU16(from, 1, to, offsets.get(), sources.get(), weights.get(), scale);
    for (int d = 0; d < to; ++d) {
      tab.count[d] = static_cast<int>(offsets[d + 1] - offsets[d]);
      tab.first[d] = tab.count[d] > 0 ? static_cast<int>(sources[offsets[d]]) : 0;
      std::copy_n(&weights[offsets[d]], tab.count[d], tab.weights_of(d));
    }
  }
  return tab;
}

template AreaTab<uint32_t> MakeAreaTab(int from, int to);
template AreaTab<float> MakeAreaTab(int from, int to);

template <typename Weight>
NeonAreaTabs<Weight> ComputeNeonAreaTabs(ZolvicSize from, ZolvicSize to) {
  using Kinds = NeonTabKinds<Weight>;
  NeonAreaTabs<Weight> tabs;
  if (!Kinds::Fits(from, to)) {
    tabs.columns = MakeAreaTab<Weight>(from.w, to.w);
    tabs.rows = MakeAreaTab<Weight>(from.h, to.h);
    tabs.rows_fit = to.h < 32768;
    return tabs;
  }
  const size_t x_room = std::max(EntryRoom(from.w, to.w), size_t{kNeonSlots} * to.w);
  const size_t y_room = EntryRoom(from.h, to.h);
  const Block<typename Kinds::Column[]> columns = AllocateArray<typename Kinds::Column>(x_room);
  const Block<typename Kinds::Stored[]> column_weights =
      AllocateArray<typename Kinds::Stored>(x_room);
  const Block<typename Kinds::Row[]> rows = AllocateArray<typename Kinds::Row>(y_room);
  const Block<typename Kinds::Stored[]> row_weights = AllocateArray<typename Kinds::Stored>(y_room);
  const Block<typename Kinds::Row[]> ranges = AllocateEntries<typename Kinds::Row>(2 * to.h);
  AreaTab<Weight> x_tab = NewAreaTab<Weight>(kNeonSlots, to.w);
  if (!columns || !column_weights || !rows || !row_weights || !ranges || !x_tab) return tabs;

  const int slots =
      Kinds::kColumns(from.w, to.w, columns.get(), column_weights.get(), Ratio(from.w, to.w));
  tabs.columns_fit = slots == kNeonSlots * to.w;
  const int range_words =
      Kinds::kRows(from.h, to.h, rows.get(), row_weights.get(), ranges.get(), Ratio(from.h, to.h));
  tabs.rows_fit = range_words == 2 * to.h;
  if (!tabs.columns_fit || !tabs.rows_fit) return tabs;

  // Every slot counts: fillers weigh nothing.
  for (int x = 0; x < to.w; ++x) {
    const size_t slot = size_t{kNeonSlots} * x;
    x_tab.first[x] = static_cast<int>(columns[slot]);
    x_tab.count[x] = kNeonSlots;
    std::copy_n(&column_weights[slot], kNeonSlots, x_tab.weights_of(x));
  }
  size_t most = AreaTab<Weight>::kMinSlots;
  for (int y = 0; y < to.h; ++y) most = std::max<size_t>(most, ranges[2 * y + 1] - ranges[2 * y]);
  AreaTab<Weight> y_tab = NewAreaTab<Weight>(most, to.h);
  if (!y_tab) return tabs;
  for (int y = 0; y < to.h; ++y) {
    const auto first = ranges[2 * y];
    y_tab.count[y] = static_cast<int>(ranges[2 * y + 1] - first);
    y_tab.first[y] = y_tab.count[y] > 0 ? static_cast<int>(rows[first]) : 0;
    std::copy_n(&row_weights[first], y_tab.count[y], y_tab.weights_of(y));
  }
  tabs.columns = std::move(x_tab);
  tabs.rows = std::move(y_tab);
  return tabs;
}

template NeonAreaTabs<uint32_t> ComputeNeonAreaTabs(ZolvicSize from, ZolvicSize to);
template NeonAreaTabs<float> ComputeNeonAreaTabs(ZolvicSize from, ZolvicSize to);

}  // namespace zolvic
