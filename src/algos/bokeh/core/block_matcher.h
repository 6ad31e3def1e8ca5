// Block matching, row by row, for both back ends. Candidate d stands for the disparity
// min_disp + num_disp - 1 - d. Each candidate has a row of column sums and a row of window sums,
// so that all the arithmetic runs along x, in the back end's `Rules`:
//
//   RightColumn(geometry, c, d)  the column of the right image that c is compared with
//   LimitFactor(ratio), kLimitScale   a sum up to best + best * factor / scale, rounded down,
//                                makes a match ambiguous
//   kRivalOffset                 which sum, from the rival's, sets the uniqueness confidence
//   Slide, SumWindows, KeepBest, KeepRival   the row loops, for 16-bit and 32-bit sums
//   SlideFour                    in rules with plain edges, Slide for candidates d to d + 3 at once
//   kPlainEdges                  RightColumn clamps into the image alone wherever some window
//                                columns are plain, so that the edge columns slide as plain ones
//                                over rows whose ends repeat
//   kRanksAllCandidates, RankAll in rules that say so, the work of SumWindows, KeepBest and
//                                KeepRival for all candidates at once, in their place
//   kStretches, MatchInStretches   in rules that say so, a matcher of their own for the maps
//                                that it takes, in place of BlockMatcher, where it fits the buffer
//   kGroupsCandidates, Grouped(candidates), SlideGroups, RankGroups
//                                the loops of back ends that, where Grouped says so, keep the
//                                16-bit sums of all candidates of a column side by side instead
#pragma once

#include "algos/bokeh/core/target.h"
#include "basic/mat/core/kernel_table.h"
#include "basic/utils/lanes.h"
#include "basic/utils/saturate.h"

#include <type_traits>
#include <utility>

namespace zolvic {

// Rows of sums are padded to a multiple of this, so that their loops need no tails.
inline constexpr int kMatchBlock = 64;

struct MatchGeometry {
  MatchGeometry(int image_width, const ZolvicStereoBMParam& param);

  int width;
  int candidates;
  int max_disp;
  int half_window;
  int begin, end;  // The columns that get a disparity.
  // The window columns for which no column of either image is clamped.
  int plain_begin, plain_end;
};

// The checks of the kernel of the U8 map or, where `photo`, of the S16 map with its side maps,
// reported under the name of `site`, the kernel's.
int CheckStereoBM(const StereoBMOperands& operands, const ZolvicStereoBMParam& param, bool photo,
                  CallSite site = {});

// The kernels of block matching, by the disparity map's element type and a second key of 0.
using StereoBMKernelRow = ZolvicKernelRow<2, StereoBMKernel>;

// Runs the row of the disparity map's type: -4 for a missing argument, -5 after "wrong disp elem
// type" or, when the kernel fails, "impl return error".
template <size_t kRows>
int RunStereoBMRow(const StereoBMKernelRow (&rows)[kRows], ZolvicBokehHandle* handle,
                   ZolvicMat* left, ZolvicMat* right, ZolvicMat* disparity, ZolvicMat* cost,
                   const ZolvicStereoBMParam* param, void* buffer, int dy0, int dy1,
                   CallSite site) {
  if (!handle || !left || !right || !disparity || !param || !buffer) return FailNull(site);
  const StereoBMKernelRow* row = FindRow(rows, {static_cast<int>(disparity->type()), 0});
  if (!row) {
    Fail(ZOLVIC_ERR_UNKNOWN, "wrong disp elem type", site);
    return ZOLVIC_ERR_BAD_ARG;
  }
  if (row->kernel(handle, left, right, disparity, cost, param, buffer, dy0, dy1) == ZOLVIC_OK) {
    return ZOLVIC_OK;
  }
  PassOn(ZOLVIC_ERR_UNKNOWN, "impl return error", site);
  return ZOLVIC_ERR_BAD_ARG;
}

// Whether `Rules` slide the edge columns of the rows of sums across the candidates, where their
// EdgesAcross(geometry) says so, each run of them by SlideEdges in place of the column loops below.
template <typename Rules, typename = void>
inline constexpr bool kEdgesAcross = false;
template <typename Rules>
inline constexpr bool kEdgesAcross<Rules, std::void_t<decltype(Rules::kEdgesAcross)>> =
    Rules::kEdgesAcross;

// Whether `Rules` slide the plain columns of every candidate's row of 16-bit sums in one call,
// where their SlidePlainRows takes the count, in place of a call of Slide for each candidate; in
// rules with plain edges, the padded rows of every candidate in place of SlideFour and Slide.
// SlidePlainRows may decline, by returning false.
template <typename Rules, typename = void>
inline constexpr bool kSlidesPlainRows = false;
template <typename Rules>
inline constexpr bool kSlidesPlainRows<Rules, std::void_t<decltype(Rules::kSlidesPlainRows)>> =
    Rules::kSlidesPlainRows;

// Whether `Rules` rank the 16-bit sums of every candidate themselves, for whole blocks of 16
// columns, by RankSixteens in place of the loops of SumWindows, KeepBest and KeepRival.
template <typename Rules, typename = void>
inline constexpr bool kRanksSixteens = false;
template <typename Rules>
inline constexpr bool kRanksSixteens<Rules, std::void_t<decltype(Rules::kRanksSixteens)>> =
    Rules::kRanksSixteens;

// `lanes` moved up by kShift lanes, with zeros below: one window of the two vectors side by side,
// which the processor takes in one step.
template <int kShift, typename Vector, size_t... kLane>
Vector ShiftedUp(Vector lanes, std::index_sequence<kLane...>) {
  constexpr int kLanes = sizeof...(kLane);
  return __builtin_shufflevector(Vector{}, lanes, (kLanes + int{kLane} - kShift)...);
}

// Each lane plus those before it.
template <int kLanes, typename Vector, int kShift = 1>
Vector RunningLanes(Vector lanes) {
  if constexpr (kShift >= kLanes) {
    return lanes;
  } else {
    return RunningLanes<kLanes, Vector, 2 * kShift>(
        lanes + ShiftedUp<kShift>(lanes, std::make_index_sequence<kLanes>{}));
  }
}

// Every lane as the last.
template <typename Vector, size_t... kLane>
Vector LastSpread(Vector lanes, std::index_sequence<kLane...>) {
  return __builtin_shufflevector(lanes, lanes, (0 * kLane + sizeof...(kLane) - 1)...);
}

// sums[x] = columns[x] + ... + columns[x + window - 1] for x below `count`, each from the one
// before it: one column in and one out. A vector of windows at a time takes the running sums of
// their changes on the last window before them, which stays in the lanes.
template <typename Sum>
void SlideWindows(const Sum* columns, int window, int count, Sum* __restrict sums) {
  constexpr int kLanes = 16 / sizeof(Sum);  // Wider lanes would cross halves at each step.
  using L = Lanes<Sum, kLanes>;
  Sum sum = 0;
  for (int k = 0; k < window; ++k) sum += columns[k];
  if (count > 0) sums[0] = sum;
  int x = 1;
  typename L::Type last = typename L::Type{} + sum;
  for (; x + kLanes <= count; x += kLanes) {
    const typename L::Type change = L::Load(columns + x + window - 1) - L::Load(columns + x - 1);
    const typename L::Type windows = RunningLanes<kLanes>(change) + last;
    L::Store(sums + x, windows);
    last = LastSpread(windows, std::make_index_sequence<kLanes>{});
  }
  sum = last[0];
  for (; x < count; ++x)
    sums[x] = sum += static_cast<Sum>(columns[x + window - 1] - columns[x - 1]);
}

// The work buffer that a caller provides for images of `height` rows, for each stripe.
size_t StereoBMBufferBytes(const ZolvicStereoBMParam& param, int height);

// While one lives, the kernels that run on its thread take `bytes` of their work buffer in place
// of what their own rows need: a stripe's slice is as large as the whole image needs, which lets
// the row sums fit it.
class StripeSlice {
 public:
  explicit StripeSlice(size_t bytes) : before_(bytes_) { bytes_ = bytes; }
  ~StripeSlice() { bytes_ = before_; }
  StripeSlice(const StripeSlice&) = delete;
  StripeSlice& operator=(const StripeSlice&) = delete;
  // 0 outside a stripe.
  static size_t Bytes() { return bytes_; }

 private:
  static inline thread_local size_t bytes_ = 0;
  const size_t before_;
};

void FillDisparityBorder(const ZolvicMat& disparity, const MatchGeometry& geometry, int min_disp);

template <typename Rules, typename Sum>
class BlockMatcher {
 public:
  BlockMatcher(const StereoBMOperands& operands, const ZolvicStereoBMParam& param,
               const MatchGeometry& geometry)
      : operands_(operands),
        param_(param),
        g_(geometry),
        count_(g_.end - g_.begin),
        padded_(AlignUp(count_, kMatchBlock)),
        pitch_(padded_ + AlignUp(2 * g_.half_window, 16)) {
    if constexpr (kGroups) grouped_ = Rules::Grouped(g_.candidates);
  }

  // The bytes of the caller's work buffer that the row sums take: they fit it unless the image
  // is far wider than tall.
  size_t Need() const {
    const int planes = g_.candidates + 1;  // The last is the texture's.
    const size_t sums = static_cast<size_t>(pitch_) * (2 * planes + 3);
    return kAlignment + sums * sizeof(Sum) + g_.width + 4 * PaddedBytes() +
           (Rules::kPlainEdges ? kSlideBlock : 0);
  }

  // In a buffer of at least Need() bytes.
  void Run(void* buffer) {
    const int planes = g_.candidates + 1;
    const size_t sums = static_cast<size_t>(pitch_) * (2 * planes + 3);
    auto* start = reinterpret_cast<uint8_t*>(
        AlignUp(reinterpret_cast<uintptr_t>(buffer), uintptr_t{kAlignment}));
    Sum* memory = reinterpret_cast<Sum*>(start);
    uint8_t* const rows = start + sums * sizeof(Sum);
    // The slide of all candidates over the padded rows reads its last block past the last row, and
    // every byte that it reads chooses how it takes distances: there the row of zeros follows, as
    // bytes below 128 like the rows'.
    constexpr bool kZerosAfter =
        Rules::kPlainEdges && kSlidesPlainRows<Rules> && std::is_same_v<Sum, uint16_t>;
    uint8_t* const nothing = kZerosAfter ? rows + 4 * PaddedBytes() : rows;
    std::fill_n(nothing, g_.width, 0);
    padded_rows_ = kZerosAfter ? rows : nothing + g_.width;
    const PlaneView<Sum> all = TightPlane(memory, pitch_, 2 * planes + 3);
    columns_ = all.rows(0, planes);
    windows_ = all.rows(planes, 2 * planes);
    best_ = all.row(2 * planes);
    winner_ = all.row(2 * planes + 1);
    rival_ = all.row(2 * planes + 2);

    const int half = g_.half_window;
    std::fill_n(columns_.row(0), static_cast<size_t>(pitch_) * planes, Sum{0});
    for (int y = -half - 1; y < half; ++y) Slide(RowsAt(y), {nothing, nothing, 0});
    for (int y = 0; y < operands_.left.height(); ++y) {
      Slide(RowsAt(y + half), RowsAt(y - half - 1));
      Rank();
      operands_.disparity.type() == ZOLVIC_MAT_U8 ? WriteCodes(y) : WriteSubPixels(y);
    }
  }

 private:
  static constexpr Sum kNone = std::numeric_limits<Sum>::max();
  // The rules may keep the candidates of a column together, for 16-bit sums.
  static constexpr bool kGroups = Rules::kGroupsCandidates && std::is_same_v<Sum, uint16_t>;
  static constexpr size_t kAlignment = 64;
  // Columns that KeepBest and KeepRival take at a time, in whole blocks.
  static constexpr int kRankBlock = 16;
  // Columns that the padded rows slide at a time, in whole blocks: those past the last column
  // reach into the padding of the rows of sums, which no window reads, and of the padded rows.
  static constexpr int kSlideBlock = 16;

  struct Rows {
    const uint8_t* left;
    const uint8_t* right;
    uint32_t flat;  // The value without texture.
  };

  Rows RowsAt(int y) const {
    const int margin = g_.half_window + 1;
    y = std::clamp(y, -std::clamp(operands_.dy0, 0, margin),
                   operands_.left.height() - 1 + std::clamp(operands_.dy1, 0, margin));
    return {PlaneOf<uint8_t>(operands_.left).row(y), PlaneOf<uint8_t>(operands_.right).row(y),
            static_cast<uint32_t>(param_.pre_filter_cap)};
  }

  // The columns of the rows that the edges read, with those outside the image repeating its ends:
  // from the first window column of the first candidate to the last of the last.
  int PaddedFrom() const {
    return std::min(g_.begin - g_.half_window, g_.begin - g_.half_window - g_.max_disp);
  }
  int PaddedTo() const {
    const int last = g_.end + g_.half_window;
    return std::max(last, last - g_.max_disp + g_.candidates);
  }
  size_t PaddedBytes() const {
    return Rules::kPlainEdges ? static_cast<size_t>(PaddedTo() - PaddedFrom()) : 0;
  }

  // `row` in padded row `index`, indexed by the image's columns.
  const uint8_t* Padded(const uint8_t* row, int index) const {
    const int from = PaddedFrom(), to = PaddedTo(), width = g_.width;
    uint8_t* const padded = padded_rows_ + index * PaddedBytes() - from;
    const int inside_from = std::clamp(from, 0, width), inside_to = std::clamp(to, 0, width);
    for (int c = from; c < std::min(to, 0); ++c) padded[c] = row[0];
    std::copy(row + inside_from, row + std::max(inside_from, inside_to), padded + inside_from);
    for (int c = std::max(from, width); c < to; ++c) padded[c] = row[width - 1];
    return padded;
  }

  // Adds one row of the images to the column sums and takes another out.
  void Slide(const Rows in, const Rows out) {
    const MatchGeometry g = g_;  // A copy, which no store of a sum can alias.
    const int first = g.begin - g.half_window, last = g.end + g.half_window;
    const int plain = g.plain_begin, plain_count = g.plain_end - plain;
    if constexpr (Rules::kPlainEdges) {
      if (plain_count > 0) return SlidePadded(in, out);
    }
    const auto for_each_edge = [&](auto visit) {
      for (int c = first; c < plain; ++c) visit(c, std::clamp(c, 0, g.width - 1));
      for (int c = g.plain_end; c < last; ++c) visit(c, std::clamp(c, 0, g.width - 1));
    };
    bool by_rows = true;
    if constexpr (kGroups) {
      if (grouped_) {
        Rules::SlideGroups(g, in.left, in.right, out.left, out.right, columns_.row(0));
        by_rows = false;
      }
    }
    bool edges = by_rows;
    if constexpr (kEdgesAcross<Rules>) {
      if (edges && Rules::EdgesAcross(g)) {
        // Each run of edge columns, with the room that its rows of sums have from its first.
        const auto run = [&](int from, int to) {
          Rules::SlideEdges(g, from, to, in.left, in.right, out.left, out.right,
                            columns_.row(0) + (from - first), ptrdiff_t{pitch_},
                            pitch_ - (from - first));
        };
        run(first, plain);
        run(g.plain_end, last);
        edges = false;
      }
    }
    if constexpr (kSlidesPlainRows<Rules> && std::is_same_v<Sum, uint16_t>) {
      if (by_rows && !edges && plain_count > 0) {
        const int r = plain - g.max_disp;
        by_rows = !Rules::SlidePlainRows(in.left + plain, in.right + r, out.left + plain,
                                         out.right + r, plain_count, g.candidates,
                                         columns_.row(0) + (plain - first), ptrdiff_t{pitch_});
      }
    }
    for (int d = 0; by_rows && d < g.candidates; ++d) {
      Sum* sums = columns_.row(d);
      if (edges) {
        for_each_edge([&](int c, int l) {
          const int r = Rules::RightColumn(g, c, d);
          sums[c - first] +=
              std::abs(in.left[l] - in.right[r]) - std::abs(out.left[l] - out.right[r]);
        });
      }
      if (plain_count == 0) continue;
      const int r = plain - g.max_disp + d;
      Rules::Slide(in.left + plain, in.right + r, out.left + plain, out.right + r, plain_count,
                   sums + (plain - first));
    }

    Sum* sums = columns_.row(g.candidates);
    const auto texture = [](const Rows& rows, int x) {
      const uint32_t value = rows.left[x];
      return static_cast<uint8_t>(static_cast<int>(value) > static_cast<int>(rows.flat)
                                      ? value - rows.flat
                                      : rows.flat - value);
    };
    const auto slide_texture = [&](int c, int l) {
      sums[c - first] += texture(in, l) - texture(out, l);
    };
    for_each_edge(slide_texture);
    if (std::max(in.flat, out.flat) <= 255) {
      // The same distances in bytes, which the compiler keeps in vectors of bytes.
      const auto in_flat = static_cast<uint8_t>(in.flat), out_flat = static_cast<uint8_t>(out.flat);
      const auto distance = [](uint8_t a, uint8_t b) -> uint8_t { return a > b ? a - b : b - a; };
      for (int c = plain; c < g.plain_end; ++c) {
        sums[c - first] += distance(in.left[c], in_flat) - distance(out.left[c], out_flat);
      }
    } else {
      for (int c = plain; c < g.plain_end; ++c) slide_texture(c, c);
    }
  }

  // Slide, where every window column is plain over the padded rows.
  void SlidePadded(const Rows in, const Rows out) {
    const MatchGeometry g = g_;
    const int first = g.begin - g.half_window;
    const int count = AlignUp(g.end + g.half_window - first, kSlideBlock);
    const uint8_t *left_in = Padded(in.left, 0), *right_in = Padded(in.right, 1);
    const uint8_t *left_out = Padded(out.left, 2), *right_out = Padded(out.right, 3);
    int d = 0;
    if constexpr (kSlidesPlainRows<Rules> && std::is_same_v<Sum, uint16_t>) {
      const int r = first - g.max_disp;
      if (Rules::SlidePlainRows(left_in + first, right_in + r, left_out + first, right_out + r,
                                count, g.candidates, columns_.row(0), ptrdiff_t{pitch_})) {
        d = g.candidates;
      }
    }
    for (; d + 3 < g.candidates; d += 4) {
      const int r = first - g.max_disp + d;
      Rules::SlideFour(left_in + first, right_in + r, left_out + first, right_out + r, count,
                       columns_.row(d), columns_.row(d + 1), columns_.row(d + 2),
                       columns_.row(d + 3));
    }
    for (; d < g.candidates; ++d) {
      const int r = first - g.max_disp + d;
      Rules::Slide(left_in + first, right_in + r, left_out + first, right_out + r, count,
                   columns_.row(d));
    }
    Sum* sums = columns_.row(g.candidates);
    if (std::max(in.flat, out.flat) <= 255) {
      const auto in_flat = static_cast<uint8_t>(in.flat), out_flat = static_cast<uint8_t>(out.flat);
      const auto distance = [](uint8_t a, uint8_t b) -> uint8_t { return a > b ? a - b : b - a; };
      for (int c = 0; c < count; ++c) {
        sums[c] += distance(left_in[first + c], in_flat) - distance(left_out[first + c], out_flat);
      }
      return;
    }
    const auto texture = [](const uint8_t* row, uint32_t flat, int x) {
      const uint32_t value = row[x];
      return static_cast<uint8_t>(static_cast<int>(value) > static_cast<int>(flat) ? value - flat
                                                                                   : flat - value);
    };
    for (int c = 0; c < count; ++c) {
      sums[c] += texture(left_in, in.flat, first + c) - texture(left_out, out.flat, first + c);
    }
  }

  // Finds each pixel's best candidate, the first of equals, and the best that is not beside it.
  void Rank() {
    const bool rivals = param_.uniqueness_ratio >= 1;
    if constexpr (Rules::kRanksAllCandidates) {
      // Which fills all three rows, but the rivals' where there are none.
      if (!rivals) std::fill_n(rival_, padded_, kNone);
    } else {
      if constexpr (kRanksSixteens<Rules> && std::is_same_v<Sum, uint16_t>) {
        // Which fills all three rows.
        if (!grouped_) {
          const int window = 2 * g_.half_window + 1, texture = g_.candidates;
          const int ranked = AlignUp(count_, kRankBlock);
          Rules::SumWindows(columns_.row(texture), window, ranked, windows_.row(texture));
          // Only the sub-pixel step reads the sums of each candidate.
          Rules::RankSixteens(columns_, windows_, g_.candidates, window, ranked, rivals,
                              operands_.disparity.type() != ZOLVIC_MAT_U8, best_, winner_, rival_);
          return;
        }
      }
      std::fill_n(best_, padded_, kNone);
      std::fill_n(winner_, padded_, 0);
      std::fill_n(rival_, padded_, kNone);
    }
    if constexpr (kGroups) {
      if (grouped_) {
        const int window = 2 * g_.half_window + 1, texture = g_.candidates;
        Rules::SumWindows(columns_.row(texture), window, padded_, windows_.row(texture));
        // Only the sub-pixel step reads the sums of each candidate.
        const bool sums = operands_.disparity.type() != ZOLVIC_MAT_U8;
        Rules::RankGroups(columns_.row(0), g_.candidates, window, count_, rivals, best_, winner_,
                          rival_, sums ? &windows_ : nullptr);
        return;
      }
    }
    if constexpr (Rules::kRanksAllCandidates) {
      const int window = 2 * g_.half_window + 1, texture = g_.candidates;
      Rules::SumWindows(columns_.row(texture), window, padded_, windows_.row(texture));
      // Only the sub-pixel step reads the sums of each candidate.
      // On arm64 only the columns that get a disparity, which the ranking takes in narrower
      // vectors at the row's end.
      Rules::RankAll(columns_, windows_, g_.candidates, window,
#if defined(__aarch64__)
                     count_,
#else
                     padded_,
#endif
                     rivals, operands_.disparity.type() != ZOLVIC_MAT_U8, best_, winner_, rival_);
    } else {
      // Only the columns that get a disparity, in whole blocks of the rules' loops.
      const int ranked = AlignUp(count_, kRankBlock);
      for (int d = 0; d <= g_.candidates; ++d) {
        Rules::SumWindows(columns_.row(d), 2 * g_.half_window + 1, ranked, windows_.row(d));
        if (d < g_.candidates) Rules::KeepBest(windows_.row(d), Sum(d), ranked, best_, winner_);
      }
      if (!rivals) return;
      for (int d = 0; d < g_.candidates; ++d) {
        Rules::KeepRival(windows_.row(d), Sum(d), winner_, ranked, rival_);
      }
    }
  }

  // For a ratio of at least 1, where the factor is not negative.
  static int64_t Limit(int64_t best, int ratio) {
    return best + best * Rules::LimitFactor(ratio) / Rules::kLimitScale;
  }

  static bool Ambiguous(Sum best, Sum rival, int ratio) {
    return (rival != kNone) & (rival <= Limit(best, ratio));
  }

  void WriteCodes(int y) const {
    uint8_t* codes = PlaneOf<uint8_t>(operands_.disparity).pixel(g_.begin, y);
    // Without a rival there is nothing ambiguous, whatever the factor.
    const int ratio = param_.uniqueness_ratio;
    const int64_t factor = ratio >= 1 ? Rules::LimitFactor(ratio) : 0;
    if constexpr (std::is_same_v<Sum, uint16_t>) {
      if (factor <= 32767) return WriteCodes(codes, static_cast<int32_t>(factor));
    }
    WriteCodes(codes, factor);
  }

  // In a type where neither product below overflows, with no division, so that the loop runs in
  // vectors.
  template <typename Wide>
  void WriteCodes(uint8_t* codes, Wide factor) const {
    const Sum *texture = windows_.row(g_.candidates), *best = best_, *rival = rival_,
              *winner = winner_;
    const int step = 256 / g_.candidates, last = g_.candidates - 1, count = count_;
    const int threshold = param_.texture_threshold;
    for (int i = 0; i < count; ++i) {
      const bool flat = static_cast<int>(texture[i]) < threshold;
      const int code = 255 - (last - static_cast<int>(winner[i])) * step;
      // rival <= Limit(best), as the rival is never below the best.
      const Wide least = best[i], other = rival[i];
      const bool ambiguous =
          (other != Wide{kNone}) & (Rules::kLimitScale * (other - least) <= least * factor);
      codes[i] = (flat | ambiguous) ? 0 : code;
    }
  }

  // A candidate past either end reads the sum at that end: a map that already says ambiguous asks
  // for the one after the last, which holds nothing of this pixel.
  int SumAt(int d, int i) const { return windows_.row(std::clamp(d, 0, g_.candidates - 1))[i]; }

  int FirstRival(int i) const {
    const int64_t limit = Limit(best_[i], param_.uniqueness_ratio);
    int d = 0;
    while (std::abs(d - static_cast<int>(winner_[i])) <= 1 || SumAt(d, i) > limit) ++d;
    return d;
  }

  uint8_t UniquenessConfidence(int rival, int i) const {
    const int best = best_[i];
    const int excess = SumAt(rival + Rules::kRivalOffset, i) - best;
    const float share = best == 0 ? 1 : static_cast<float>(excess) / static_cast<float>(best);
    return Saturate<uint8_t>((1 - share) * 255);
  }

  // In 1/256 pixel, by the neighbours' sums, which are mirrored at the ends of the range.
  int SubPixelDisparity(int i) const {
    const int d = winner_[i];
    const int64_t before = SumAt(d > 0 ? d - 1 : 1, i);
    const int64_t after = SumAt(d + 1 < g_.candidates ? d + 1 : d - 1, i);
    const int64_t span = after + before - 2 * int64_t{best_[i]} + std::abs(after - before);
    return (g_.max_disp - d) * 256 + (span ? static_cast<int>((after - before) * 256 / span) : 0);
  }

  void WriteSubPixels(int y) const {
    enum : uint8_t { kFlat = 1, kAmbiguous = 2 };
    int16_t* disparity = PlaneOf<int16_t>(operands_.disparity).pixel(g_.begin, y);
    uint8_t* reason = PlaneOf<uint8_t>(operands_.aux0).pixel(g_.begin, y);
    uint8_t* by_uniqueness = PlaneOf<uint8_t>(operands_.aux1).pixel(g_.begin, y);
    uint8_t* by_texture = PlaneOf<uint8_t>(operands_.aux2).pixel(g_.begin, y);
    const float per_texture = 1.0F / static_cast<float>(param_.texture_threshold);

    for (int i = 0; i < count_; ++i) {
      const auto rejected = [&](uint8_t why) {
        reason[i] = why;
        disparity[i] = static_cast<int16_t>((param_.min_disp - 1) * 256 + why);
        return !param_.keep_rejected;
      };
      const int texture = windows_.row(g_.candidates)[i];
      if (texture < param_.texture_threshold && rejected(kFlat)) continue;
      by_texture[i] = reason[i] == kFlat ? Saturate<uint8_t>(per_texture * texture * 255) : 255;

      by_uniqueness[i] = 0;
      if (Ambiguous(best_[i], rival_[i], param_.uniqueness_ratio)) {
        if (rejected(kAmbiguous)) continue;
        by_uniqueness[i] = UniquenessConfidence(FirstRival(i), i);
      } else if (param_.uniqueness_ratio >= 1) {
        by_uniqueness[i] = reason[i] == kAmbiguous ? UniquenessConfidence(g_.candidates, i) : 255;
      }
      disparity[i] = static_cast<int16_t>(SubPixelDisparity(i));
      if (operands_.cost.data) *PlaneOf<int32_t>(operands_.cost).pixel(g_.begin + i, y) = best_[i];
    }
  }

  const StereoBMOperands& operands_;
  const ZolvicStereoBMParam& param_;
  const MatchGeometry g_;
  const int count_, padded_, pitch_;
  bool grouped_ = false;
  uint8_t* padded_rows_ = nullptr;  // Four rows of PaddedBytes(), where the rules pad.
  // From column begin - half_window: a row for each candidate or, grouped, the candidates of each
  // column side by side in the place of those rows. The last row is the texture's.
  PlaneView<Sum> columns_;
  PlaneView<Sum> windows_;  // From column begin, like the three below.
  Sum* best_ = nullptr;
  Sum* winner_ = nullptr;
  Sum* rival_ = nullptr;
};

// Block matching column by column, in the layout of the caller's work buffer, which fits any
// image: for each output column, each row's column sums (one per candidate) take the window's
// entering column in and its leaving one out, whose differences a ring of window + 1 columns
// keeps; then each pixel's window sums go down the column by one row in and one out. The same
// `Rules` and results as BlockMatcher; for images too wide for its row sums.
template <typename Rules>
class ColumnMatcher {
 public:
  ColumnMatcher(const StereoBMOperands& operands, const ZolvicStereoBMParam& param,
                const MatchGeometry& geometry)
      : operands_(operands),
        param_(param),
        g_(geometry),
        height_(operands.left.height()),
        half_(geometry.half_window),
        above_(std::clamp(operands.dy0, 0, half_ + 1)),
        below_(std::clamp(operands.dy1, 0, half_ + 1)),
        rows_(height_ + above_ + below_),
        slots_(2 * half_ + 2),
        code_step_(g_.candidates > 0 ? 256 / g_.candidates : 0) {}

  void Run(void* buffer) {
    const int count = g_.candidates;
    const auto at = [](void* from, size_t bytes) {
      return reinterpret_cast<uint8_t*>(
          AlignUp(reinterpret_cast<uintptr_t>(from) + bytes, uintptr_t{16}));
    };
    sums_ = reinterpret_cast<int32_t*>(at(buffer, 4));
    columns_ = reinterpret_cast<int32_t*>(at(sums_, 4 * (count + 1 + size_t{1} * above_ * count)));
    textures_ = reinterpret_cast<int32_t*>(
        at(columns_, 4 * size_t{1} * (height_ + below_) * count + 4 * (half_ + 2)));
    ring_ = at(textures_, 4 * size_t{1} * (height_ + half_ + 2) + size_t{1} * above_ * count);

    for (int v = 0; v < 256; ++v) {
      texture_of_[v] = static_cast<uint8_t>(std::abs(int64_t{v} - param_.pre_filter_cap));
    }
    std::fill_n(Columns(-above_), static_cast<size_t>(rows_) * count, 0);
    std::fill_n(textures_ - half_ - 1, height_ + 2 * half_ + 2, 0);
    const int first = g_.begin;
    for (int c = first - half_ - 1; c < first + half_; ++c) Enter(c, c - first + half_ + 1, false);
    for (int x = 0; x < g_.end - first; ++x) {
      const int column = first + x;
      Enter(column + half_, x + 2 * half_ + 1, true, column - half_ - 1);
      MatchColumn(column);
    }
  }

 private:
  int32_t* Columns(int row) const { return columns_ + static_cast<ptrdiff_t>(row) * g_.candidates; }
  uint8_t* Ring(int slot, int row) const {
    return ring_ + (static_cast<ptrdiff_t>(slot % slots_) * rows_ + row) * g_.candidates;
  }
  const uint8_t* Row(const ZolvicMat& image, int row) const {
    return PlaneOf<const uint8_t>(image).row(row);
  }

  // Takes window column `in` into every row's sums, its differences into ring slot `slot`, and
  // where `leaving`, column `out` out, whose differences lie in the slot after it.
  void Enter(int in, int slot, bool leaving, int out = 0) {
    const int count = g_.candidates, last = g_.width - 1;
    for (int r = -above_; r < height_ + below_; ++r) {
      const uint8_t *left = Row(operands_.left, r), *right = Row(operands_.right, r);
      const int value = left[std::clamp(in, 0, last)];
      int32_t* sums = Columns(r);
      uint8_t* entering = Ring(slot, r);
      const uint8_t* left_behind = leaving ? Ring(slot + 1, r) : nullptr;
      for (int d = 0; d < count; ++d) {
        const auto difference =
            static_cast<uint8_t>(std::abs(value - right[Rules::RightColumn(g_, in, d)]));
        sums[d] += difference - (leaving ? left_behind[d] : 0);
        entering[d] = difference;
      }
      textures_[r] += texture_of_[value];
      if (leaving) textures_[r] -= texture_of_[left[std::clamp(out, 0, last)]];
    }
  }

  // As BlockMatcher's: the word after the last sum is not read.
  int SumAt(int d) const { return sums_[std::clamp(d, 0, g_.candidates - 1)]; }

  // The window sums of each pixel of the column, from the top down, and its maps.
  void MatchColumn(int column) {
    const int count = g_.candidates;
    for (int r = height_ + below_; r <= height_ + half_; ++r) {
      textures_[r] = textures_[height_ + below_ - 1];
    }
    for (int r = -half_ - 1; r < -above_; ++r) textures_[r] = textures_[-above_];
    const auto clamped = [&](int row) { return std::clamp(row, -above_, height_ + below_ - 1); };
    std::fill_n(sums_, count, 0);
    int texture = 0;
    for (int r = -half_ - 1; r < half_; ++r) {
      const int32_t* row = Columns(clamped(r));
      for (int d = 0; d < count; ++d) sums_[d] += row[d];
      texture += textures_[r];
    }
    for (int y = 0; y < height_; ++y) {
      const int32_t *in = Columns(clamped(y + half_)), *out = Columns(clamped(y - half_ - 1));
      int best = INT32_MAX, winner = -1;
      for (int d = 0; d < count; ++d) {
        sums_[d] += in[d] - out[d];
        if (sums_[d] < best) best = sums_[d], winner = d;
      }
      texture += textures_[y + half_] - textures_[y - half_ - 1];
      int rival = INT32_MAX;
      if (param_.uniqueness_ratio >= 1) {
        for (int d = 0; d < count; ++d) {
          if (std::abs(d - winner) > 1) rival = std::min(rival, sums_[d]);
        }
      }
      const Pixel pixel = {column, y, best, winner, rival, texture};
      operands_.disparity.type() == ZOLVIC_MAT_U8 ? WriteCode(pixel) : WriteSubPixel(pixel);
    }
  }

  struct Pixel {
    int x, y, best, winner, rival, texture;
  };

  int64_t Limit(int64_t best) const {
    return best + best * Rules::LimitFactor(param_.uniqueness_ratio) / Rules::kLimitScale;
  }

  bool Ambiguous(const Pixel& p) const {
    return param_.uniqueness_ratio >= 1 && p.rival != INT32_MAX && p.rival <= Limit(p.best);
  }

  void WriteCode(const Pixel& p) const {
    // Without candidates every pixel with texture takes 255.
    const int step = code_step_, last = g_.candidates - 1;
    const bool flat = p.texture < param_.texture_threshold;
    *PlaneOf<uint8_t>(operands_.disparity).pixel(p.x, p.y) =
        flat || Ambiguous(p) ? 0 : static_cast<uint8_t>(255 - (last - p.winner) * step);
  }

  uint8_t UniquenessConfidence(int rival, const Pixel& p) const {
    const int excess = SumAt(rival + Rules::kRivalOffset) - p.best;
    const float share = p.best == 0 ? 1 : static_cast<float>(excess) / static_cast<float>(p.best);
    return Saturate<uint8_t>((1 - share) * 255);
  }

  void WriteSubPixel(const Pixel& p) const {
    enum : uint8_t { kFlat = 1, kAmbiguous = 2 };
    int16_t& disparity = *PlaneOf<int16_t>(operands_.disparity).pixel(p.x, p.y);
    uint8_t& reason = *PlaneOf<uint8_t>(operands_.aux0).pixel(p.x, p.y);
    uint8_t& by_uniqueness = *PlaneOf<uint8_t>(operands_.aux1).pixel(p.x, p.y);
    uint8_t& by_texture = *PlaneOf<uint8_t>(operands_.aux2).pixel(p.x, p.y);
    const auto rejected = [&](uint8_t why) {
      reason = why;
      disparity = static_cast<int16_t>((param_.min_disp - 1) * 256 + why);
      return !param_.keep_rejected;
    };
    if (p.texture < param_.texture_threshold && rejected(kFlat)) return;
    const float per_texture = 1.0F / static_cast<float>(param_.texture_threshold);
    by_texture = reason == kFlat ? Saturate<uint8_t>(per_texture * p.texture * 255) : 255;

    by_uniqueness = 0;
    if (Ambiguous(p)) {
      if (rejected(kAmbiguous)) return;
      const int64_t limit = Limit(p.best);
      int d = 0;
      while (std::abs(d - p.winner) <= 1 || SumAt(d) > limit) ++d;
      by_uniqueness = UniquenessConfidence(d, p);
    } else if (param_.uniqueness_ratio >= 1) {
      by_uniqueness = reason == kAmbiguous ? UniquenessConfidence(g_.candidates, p) : 255;
    }
    const int d = p.winner;
    const int64_t before = SumAt(d > 0 ? d - 1 : 1);
    const int64_t after = SumAt(d + 1 < g_.candidates ? d + 1 : d - 1);
    const int64_t span = after + before - 2 * int64_t{p.best} + std::abs(after - before);
    disparity = static_cast<int16_t>((g_.max_disp - d) * 256 +
                                     (span ? static_cast<int>((after - before) * 256 / span) : 0));
    if (operands_.cost.data) *PlaneOf<int32_t>(operands_.cost).pixel(p.x, p.y) = p.best;
  }

  const StereoBMOperands& operands_;
  const ZolvicStereoBMParam& param_;
  const MatchGeometry g_;
  const int height_, half_, above_, below_, rows_, slots_;
  const int code_step_;  // Between the codes of neighbouring candidates.
  uint8_t texture_of_[256] = {};
  int32_t* sums_ = nullptr;      // Of the window, for each candidate.
  int32_t* columns_ = nullptr;   // Of each row, for each candidate: row r at columns_ + r D.
  int32_t* textures_ = nullptr;  // Of each row.
  uint8_t* ring_ = nullptr;      // Each slot a column's differences, row by row.
};

// For operands that CheckStereoBM has passed, in the caller's work buffer: the row sums where they
// fit it, else column by column. Nothing is allocated.
template <typename Rules>
int MatchBlocks(const StereoBMOperands& operands, const ZolvicStereoBMParam& param) {
  const MatchGeometry geometry(operands.left.width(), param);
  if (geometry.begin < geometry.end && !operands.left.empty() && geometry.candidates == 0) {
    // Only the texture test decides: the column matcher, whose loops over candidates are empty.
    ColumnMatcher<Rules>(operands, param, geometry).Run(operands.buffer);
  } else if (geometry.begin < geometry.end && !operands.left.empty()) {
    const size_t slice = StripeSlice::Bytes();
    const size_t bytes = slice ? slice : StereoBMBufferBytes(param, operands.left.height());
    const auto run = [&](auto matcher) {
      if (matcher.Need() <= bytes) return matcher.Run(operands.buffer);
      ColumnMatcher<Rules>(operands, param, geometry).Run(operands.buffer);
    };
    if constexpr (Rules::kStretches) {
      if (Rules::MatchInStretches(operands, param, geometry, bytes)) {
        FillDisparityBorder(operands.disparity, geometry, param.min_disp);
        return ZOLVIC_OK;
      }
    }
    // 15 * 15 * 255 fits 16 bits.
    if (param.sad_win_size <= 16) {
      run(BlockMatcher<Rules, uint16_t>(operands, param, geometry));
    } else {
      run(BlockMatcher<Rules, uint32_t>(operands, param, geometry));
    }
  }
  FillDisparityBorder(operands.disparity, geometry, param.min_disp);
  return ZOLVIC_OK;
}

// A named kernel of a back end, of the U8 map or, where `photo`, of the S16 map: its own checks,
// reported under its name, then the matcher.
template <typename Rules>
int CheckAndMatchBlocks(ZolvicBokehHandle* handle, ZolvicMat* left, ZolvicMat* right,
                        ZolvicMat* disparity, ZolvicMat* cost, const ZolvicStereoBMParam* param,
                        void* buffer, int dy0, int dy1, bool photo, CallSite kernel) {
  if (!handle || !left || !right || !disparity || !param || !buffer) return FailNull(kernel);
  if (photo && (!param->aux0 || !param->aux1 || !param->aux2)) return FailNull(kernel);
  const StereoBMOperands operands =
      StereoBMOperandsOf(left, right, disparity, cost, *param, buffer, dy0, dy1);
  ZOLVIC_TRY(CheckStereoBM(operands, *param, photo, kernel));
  return MatchBlocks<Rules>(operands, *param);
}

// Defines the named kernel `name` of a back end, of the U8 map or, where `photo`, of the S16 map:
// its own checks, reported under its name, then the matcher of `Rules`.
#define ZOLVIC_STEREO_BM_KERNEL(name, Rules, photo) \
  ZOLVIC_STEREO_BM_KERNEL_OF(name, CheckAndMatchBlocks<Rules>, photo)
// The same for a matcher `run` that takes the nine arguments, `photo` and the kernel's site.
#define ZOLVIC_STEREO_BM_KERNEL_OF(name, run, photo)                                            \
  int name(ZolvicBokehHandle* handle, ZolvicMat* left, ZolvicMat* right, ZolvicMat* disparity,  \
           ZolvicMat* cost, const ZolvicStereoBMParam* param, void* buffer, int dy0, int dy1) { \
    return run(handle, left, right, disparity, cost, param, buffer, dy0, dy1, photo,            \
               CallSite(__LINE__, #name));                                                      \
  }

}  // namespace zolvic
