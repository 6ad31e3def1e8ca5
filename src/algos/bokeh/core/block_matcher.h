// Block matching, row by row, for both back ends. Candidate d stands for the disparity
// min_disp + num_disp - 1 - d. Each candidate has a row of column sums and a row of window sums,
// so that all the arithmetic runs along x, in the back end's `Rules`:
//
//   RightColumn(geometry, c, d)  the column of the right image that c is compared with
//   LimitFactor(ratio), kLimitScale   a sum up to best + best * factor / scale, rounded down,
//                                makes a match ambiguous
//   kRivalOffset                 which sum, from the rival's, sets the uniqueness confidence
//   Slide, SumWindows, KeepBest, KeepRival   the row loops, for 16-bit and 32-bit sums
//   kPlainEdges                  RightColumn clamps into the image alone wherever some window
//                                columns are plain, so that the edge columns slide as plain ones
//                                over rows whose ends repeat
//   kRanksAllCandidates, RankAll in rules that say so, the work of SumWindows, KeepBest and
//                                KeepRival for all candidates at once, in their place
//   kGroupsCandidates, Grouped(candidates), SlideGroups, RankGroups
//                                the loops of back ends that, where Grouped says so, keep the
//                                16-bit sums of all candidates of a column side by side instead
#pragma once

#include "algos/bokeh/core/target.h"
#include "basic/mat/core/kernel_table.h"
#include "basic/utils/saturate.h"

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

// Reports under the name of `site`, the kernel's.
int CheckStereoBM(const StereoBMOperands& operands, const ZolvicStereoBMParam& param,
                  CallSite site = {});

// A kernel of block matching, by the disparity map's element type and a second key of 0.
using StereoBMKernel = int(ZolvicBokehHandle& handle, const StereoBMOperands& operands,
                           const ZolvicStereoBMParam& param);
using StereoBMRow = ZolvicKernelRow<2, StereoBMKernel>;

// Runs the row of the disparity map's type: -5 after "wrong disp elem type" or, when the kernel
// fails, "impl return error".
template <size_t kRows>
int RunStereoBMRow(const StereoBMRow (&rows)[kRows], ZolvicBokehHandle& handle,
                   const StereoBMOperands& operands, const ZolvicStereoBMParam& param,
                   CallSite site = {}) {
  const StereoBMRow* row = FindRow(rows, {static_cast<int>(operands.disparity.type()), 0});
  if (!row) {
    Fail(ZOLVIC_ERR_UNKNOWN, "wrong disp elem type", site);
    return ZOLVIC_ERR_BAD_ARG;
  }
  if (row->kernel(handle, operands, param) == ZOLVIC_OK) return ZOLVIC_OK;
  PassOn(ZOLVIC_ERR_UNKNOWN, "impl return error", site);
  return ZOLVIC_ERR_BAD_ARG;
}

// The work buffer that a caller provides for images of `height` rows, for each stripe.
size_t StereoBMBufferBytes(const ZolvicStereoBMParam& param, int height);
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

  // In the caller's work buffer, which the row sums fit unless the image is far wider than tall;
  // only then does the matcher allocate.
  int Run(void* buffer, size_t bytes) {
    const int planes = g_.candidates + 1;  // The last is the texture's.
    const size_t sums = static_cast<size_t>(pitch_) * (2 * planes + 3);
    const size_t need = kAlignment + sums * sizeof(Sum) + g_.width + 4 * PaddedBytes();
    Block<uint8_t[]> own;
    if (!buffer || bytes < need) {
      own = AllocateArray<uint8_t>(need);
      if (!own) return FailNoMem();
      buffer = own.get();
    }
    auto* start = reinterpret_cast<uint8_t*>(
        AlignUp(reinterpret_cast<uintptr_t>(buffer), uintptr_t{kAlignment}));
    Sum* memory = reinterpret_cast<Sum*>(start);
    uint8_t* const nothing = start + sums * sizeof(Sum);
    std::fill_n(nothing, g_.width, 0);
    padded_rows_ = nothing + g_.width;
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
    return ZOLVIC_OK;
  }

 private:
  static constexpr Sum kNone = std::numeric_limits<Sum>::max();
  // The rules may keep the candidates of a column together, for 16-bit sums.
  static constexpr bool kGroups = Rules::kGroupsCandidates && std::is_same_v<Sum, uint16_t>;
  static constexpr size_t kAlignment = 64;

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
    for (int d = 0; by_rows && d < g.candidates; ++d) {
      Sum* sums = columns_.row(d);
      for_each_edge([&](int c, int l) {
        const int r = Rules::RightColumn(g, c, d);
        sums[c - first] +=
            std::abs(in.left[l] - in.right[r]) - std::abs(out.left[l] - out.right[r]);
      });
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
    const int first = g.begin - g.half_window, count = g.end + g.half_window - first;
    const uint8_t *left_in = Padded(in.left, 0), *right_in = Padded(in.right, 1);
    const uint8_t *left_out = Padded(out.left, 2), *right_out = Padded(out.right, 3);
    for (int d = 0; d < g.candidates; ++d) {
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
      Rules::RankAll(columns_, windows_, g_.candidates, window, padded_, rivals,
                     operands_.disparity.type() != ZOLVIC_MAT_U8, best_, winner_, rival_);
    } else {
      for (int d = 0; d <= g_.candidates; ++d) {
        Rules::SumWindows(columns_.row(d), 2 * g_.half_window + 1, padded_, windows_.row(d));
        if (d < g_.candidates) Rules::KeepBest(windows_.row(d), Sum(d), padded_, best_, winner_);
      }
      if (!rivals) return;
      for (int d = 0; d < g_.candidates; ++d) {
        Rules::KeepRival(windows_.row(d), Sum(d), winner_, padded_, rival_);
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

// For operands that CheckStereoBM has passed.
template <typename Rules>
int MatchBlocks(const StereoBMOperands& operands, const ZolvicStereoBMParam& param) {
  const MatchGeometry geometry(operands.left.width(), param);
  if (geometry.begin < geometry.end) {
    const bool narrow = param.sad_win_size <= 16;  // 15 * 15 * 255 fits 16 bits.
    const size_t bytes = operands.buffer_bytes ? operands.buffer_bytes
                                               : StereoBMBufferBytes(param, operands.left.height());
    ZOLVIC_TRY(
        narrow
            ? BlockMatcher<Rules, uint16_t>(operands, param, geometry).Run(operands.buffer, bytes)
            : BlockMatcher<Rules, uint32_t>(operands, param, geometry).Run(operands.buffer, bytes));
  }
  FillDisparityBorder(operands.disparity, geometry, param.min_disp);
  return ZOLVIC_OK;
}

// A named kernel of a back end: its own checks, reported under its name, then the matcher.
template <typename Rules>
int CheckAndMatchBlocks(const StereoBMOperands& operands, const ZolvicStereoBMParam& param,
                        CallSite kernel) {
  ZOLVIC_TRY(CheckStereoBM(operands, param, kernel));
  return MatchBlocks<Rules>(operands, param);
}

}  // namespace zolvic
