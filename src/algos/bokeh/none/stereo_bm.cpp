#include "algos/bokeh/none/stereo_bm.h"

#include "algos/bokeh/core/block_matcher.h"
#include "basic/mat/core/kernel_table.h"
#include "basic/utils/lanes.h"

namespace zolvic {
namespace {

template <typename T>
T Distance(T a, T b) {
  const T larger = a > b ? a : b, smaller = a > b ? b : a;
  return larger - smaller;
}

struct PortableRules {
  static constexpr int kRivalOffset = 0;
  static constexpr bool kGroupsCandidates = false;
  static constexpr bool kPlainEdges = true;
  static constexpr bool kRanksAllCandidates = true;

  static int RightColumn(const MatchGeometry& g, int c, int d) {
    const int last = c < g.begin + g.half_window ? g.width - g.candidates : g.width - 1;
    return std::clamp(c - g.max_disp + d, 0, last);
  }

  // The percentage in 1/4096.
  static constexpr int kLimitScale = 4096;
  static int LimitFactor(int ratio) { return Saturate<int>(ratio * 40.96); }

  template <typename Sum>
  static void Slide(const uint8_t* left_in, const uint8_t* right_in, const uint8_t* left_out,
                    const uint8_t* right_out, int count, Sum* __restrict sums) {
    for (int i = 0; i < count; ++i) {
      sums[i] += Distance(left_in[i], right_in[i]) - Distance(left_out[i], right_out[i]);
    }
  }

  // Slide for four candidates side by side, whose right columns are one apart, by one pass over
  // the left rows.
  template <typename Sum>
  static void SlideFour(const uint8_t* left_in, const uint8_t* right_in, const uint8_t* left_out,
                        const uint8_t* right_out, int count, Sum* __restrict first,
                        Sum* __restrict second, Sum* __restrict third, Sum* __restrict fourth) {
    for (int i = 0; i < count; ++i) {
      const uint8_t in = left_in[i], out = left_out[i];
      first[i] += Distance(in, right_in[i]) - Distance(out, right_out[i]);
      second[i] += Distance(in, right_in[i + 1]) - Distance(out, right_out[i + 1]);
      third[i] += Distance(in, right_in[i + 2]) - Distance(out, right_out[i + 2]);
      fourth[i] += Distance(in, right_in[i + 3]) - Distance(out, right_out[i + 3]);
    }
  }

  template <typename Sum>
  static void SumWindows(const Sum* columns, int window, int count, Sum* sums) {
    SlideWindows(columns, window, count, sums);
  }

  // For each column, over candidates 0 to `candidates` - 1 of `columns`: the least window sum, its
  // candidate (the first of equals) and, where `rivals`, the least sum of a candidate not beside
  // that one, else the largest value. The window sums of each candidate go into its row of
  // `windows` where `keep` asks for them.
  template <typename Sum>
  static void RankAll(const PlaneView<Sum>& columns, const PlaneView<Sum>& windows, int candidates,
                      int window, int count, bool rivals, bool keep, Sum* __restrict best,
                      Sum* __restrict winner, Sum* __restrict rival) {
    constexpr int kStep = kTile * kVectorBytes / static_cast<int>(sizeof(Sum));
    const auto rank = [&](auto kept) {
      RankTile<decltype(kept)::value, true>(columns, windows, candidates, window, 0, rivals, best,
                                            winner, rival);
      for (int x = kStep; x < count; x += kStep) {
        RankTile<decltype(kept)::value, false>(columns, windows, candidates, window, x, rivals,
                                               best, winner, rival);
      }
    };
    keep ? rank(std::true_type{}) : rank(std::false_type{});
  }

  // Vectors of columns a pass over the candidates: 64 bytes of sums, which leaves registers for the
  // sliding of the windows on either processor.
  static constexpr int kTile = 64 / kVectorBytes;

  // RankAll for the kTile vectors of columns from `x`, in one pass over the candidates, which
  // slides each candidate's windows along the row as it comes, from the last window of the tile
  // before (stored in the row of `windows`, where the tile before it left it). The rival is kept as
  // the candidates come: a new leader takes the least of those before its left neighbour, which is
  // where the least stood two candidates earlier.
  template <bool kKeep, bool kFirst, typename Sum>
  static void RankTile(const PlaneView<Sum>& columns, const PlaneView<Sum>& windows, int candidates,
                       int window, int x, bool rivals, Sum* __restrict best, Sum* __restrict winner,
                       Sum* __restrict rival) {
    // The windows slide in pieces of 16 bytes, whose lanes move within one half of wider vectors.
    constexpr int kLanes = kVectorBytes / static_cast<int>(sizeof(Sum));
    constexpr int kPieceLanes = 16 / static_cast<int>(sizeof(Sum));
    constexpr int kPieces = kLanes / kPieceLanes;
    using L = Lanes<Sum, kLanes>;
    using V = typename L::Type;
    using P = Lanes<Sum, kPieceLanes>;
    using Piece = typename P::Type;
    const auto mask = [](auto comparison) { return reinterpret_cast<V>(comparison); };
    // The window sums of candidate d over the tile.
    const auto slide = [&](int d, V(&sums)[kTile]) {
      const Sum* c = columns.row(d);
      Sum* w = windows.row(d);
      Sum before = 0;  // The window before the tile's first.
      if constexpr (kFirst) {
        // That of a column of zeros before the row.
        for (int k = 0; k + 1 < window; ++k) before += c[k];
      } else {
        before = w[x - 1];
      }
      Piece last = Piece{} + before;
      for (int t = 0; t < kTile; ++t) {
        Piece pieces[kPieces];
        for (int p = 0; p < kPieces; ++p) {
          const int at = x + t * kLanes + p * kPieceLanes;
          const Piece out = kFirst && t == 0 && p == 0
                                ? ShiftedUp<1>(P::Load(c), std::make_index_sequence<kPieceLanes>{})
                                : P::Load(c + at - 1);
          pieces[p] = RunningLanes<kPieceLanes>(P::Load(c + at + window - 1) - out) + last;
          last = LastSpread(pieces[p], std::make_index_sequence<kPieceLanes>{});
          if constexpr (kKeep) P::Store(w + at, pieces[p]);
        }
        if constexpr (kPieces == 1) {
          sums[t] = pieces[0];
        } else {
          static_assert(kPieces == 2);
          sums[t] = Joined(pieces[0], pieces[1], std::make_index_sequence<kLanes>{});
        }
      }
      if constexpr (!kKeep) w[x + kTile * kLanes - 1] = last[0];
    };
    // The least sum over the candidates so far and over those but the last, the first candidate
    // of the least, and the least of the candidates not beside that one. The least and the one
    // before it take turns in two rows, so that no step copies one into the other.
    V lows[2][kTile], leader[kTile], other[kTile];
    slide(0, lows[0]);
    for (int t = 0; t < kTile; ++t) {
      lows[1][t] = other[t] = ~V{};
      leader[t] = V{};
    }
    // Candidate d, whose least so far is in `least` and the one before in `earlier`, which takes
    // the new least.
    const auto step = [&](int d, V(&least)[kTile], V(&earlier)[kTile]) {
      V sums[kTile];
      slide(d, sums);
      for (int t = 0; t < kTile; ++t) {
        const V sum = sums[t], lower = sum < least[t] ? sum : least[t];
        const V better = ~mask(lower == least[t]), beside = mask(leader[t] == Sum(d - 1));
        const V kept = other[t] < (sum | beside) ? other[t] : (sum | beside);
        other[t] = (kept & ~better) | (earlier[t] & better);
        leader[t] = (leader[t] & ~better) | (Sum(d) & better);
        earlier[t] = lower;
      }
    };
    int d = 1;
    for (; d + 1 < candidates; d += 2) {
      step(d, lows[0], lows[1]);
      step(d + 1, lows[1], lows[0]);
    }
    const int last = d < candidates ? 1 : 0;
    if (last) step(d, lows[0], lows[1]);
    for (int t = 0; t < kTile; ++t) {
      L::Store(best + x + t * kLanes, lows[last][t]);
      L::Store(winner + x + t * kLanes, leader[t]);
      if (rivals) L::Store(rival + x + t * kLanes, other[t]);
    }
  }

  // Two pieces side by side.
  template <typename Piece, size_t... kLane>
  static auto Joined(Piece low, Piece high, std::index_sequence<kLane...>) {
    return __builtin_shufflevector(low, high, kLane...);
  }
};

}  // namespace

constexpr StereoBMRow kStereoBMNoneRows[] = {
    {{ZOLVIC_MAT_U8, 0}, FindStereoCorrespondenceBMNoneU8, "block match for bokeh preview"},
    {{ZOLVIC_MAT_S16, 0}, FindStereoCorrespondenceBMNoneS16, "block match for bokeh photo"},
};

int MatchBlocksNone(const StereoBMOperands& operands, const ZolvicStereoBMParam& param) {
  ZOLVIC_TRY(CheckStereoBM(operands, param));
  return MatchBlocks<PortableRules>(operands, param);
}

int FindStereoCorrespondenceBMNone(ZolvicBokehHandle& handle, const StereoBMOperands& operands,
                                   const ZolvicStereoBMParam& param) {
  return RunStereoBMRow(kStereoBMNoneRows, handle, operands, param);
}

int FindStereoCorrespondenceBMNoneU8(ZolvicBokehHandle& /*handle*/,
                                     const StereoBMOperands& operands,
                                     const ZolvicStereoBMParam& param) {
  return CheckAndMatchBlocks<PortableRules>(operands, param, CallSite(__LINE__, __func__));
}

int FindStereoCorrespondenceBMNoneS16(ZolvicBokehHandle& /*handle*/,
                                      const StereoBMOperands& operands,
                                      const ZolvicStereoBMParam& param) {
  return CheckAndMatchBlocks<PortableRules>(operands, param, CallSite(__LINE__, __func__));
}

}  // namespace zolvic
