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
    count &= ~15;  // A multiple of 16, said so that the compiler leaves out a scalar tail.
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
    count &= ~15;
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
    const auto rank = [&](auto kept, auto summed) {
      constexpr bool kKeep = decltype(kept)::value;
      constexpr int kSummed = decltype(summed)::value;
      RankTile<kKeep, true, kSummed>(columns, windows, candidates, window, 0, rivals, best, winner,
                                     rival);
      for (int x = kStep; x < count; x += kStep) {
        RankTile<kKeep, false, kSummed>(columns, windows, candidates, window, x, rivals, best,
                                        winner, rival);
      }
    };
    const auto by_window = [&](auto kept) {
      // Small windows are summed whole, in fewer instructions than they slide along the row: on
      // x86 a vector of each column added from memory in one instruction, on arm64 from sums of
      // pairs of columns. Sums of 32 bits are for larger windows.
      if constexpr (sizeof(Sum) == 2) {
        using std::integral_constant;
        switch (window) {
          case 3:
            return rank(kept, integral_constant<int, 3>{});
          case 5:
            return rank(kept, integral_constant<int, 5>{});
          case 7:
            return rank(kept, integral_constant<int, 7>{});
          case 9:
            return rank(kept, integral_constant<int, 9>{});
          case 11:
            // The pairs of a vector and the next reach 10 columns on.
            if constexpr (kVectorBytes == 32) return rank(kept, integral_constant<int, 11>{});
            break;
          default:
            break;
        }
      }
      rank(kept, std::integral_constant<int, 0>{});
    };
    keep ? by_window(std::true_type{}) : by_window(std::false_type{});
  }

  // Vectors of columns a pass over the candidates: 64 bytes of sums, which leaves registers for the
  // sliding of the windows on either processor.
  static constexpr int kTile = 64 / kVectorBytes;

  // RankAll for the kTile vectors of columns from `x`, in one pass over the candidates, which
  // slides each candidate's windows along the row as it comes, from the last window of the tile
  // before (stored in the row of `windows`, where the tile before it left it), or where `kSummed`
  // is the window, sums its columns. The rival is kept as
  // the candidates come: a new leader takes the least of those before its left neighbour, which is
  // where the least stood two candidates earlier.
  template <bool kKeep, bool kFirst, int kSummed, typename Sum>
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
    const auto slide = [&](int d, V(&sums)[kTile]) __attribute__((always_inline)) {
      const Sum* c = columns.row(d);
      Sum* w = windows.row(d);
      if constexpr (kSummed > 0 && kVectorBytes == 32) {
        for (int t = 0; t < kTile; ++t) {
          const Sum* from = c + x + t * kLanes;
          V sum = L::Load(from);
          for (int k = 1; k < kSummed; ++k) sum += L::Load(from + k);
          sums[t] = sum;
          if constexpr (kKeep) L::Store(w + x + t * kLanes, sum);
        }
        return;
      } else if constexpr (kSummed > 0) {
        // From the sums of neighbouring pairs of columns, each vector's lanes joined to those of
        // the next.
        constexpr auto kAll = std::make_index_sequence<kLanes>{};
        V columns_at[kTile + 1], pairs[kTile + 1];
        for (int t = 0; t <= kTile; ++t) columns_at[t] = L::Load(c + x + t * kLanes);
        for (int t = 0; t <= kTile; ++t) {
          const V next = t < kTile ? columns_at[t + 1] : columns_at[t];
          pairs[t] = columns_at[t] + Following<1>(columns_at[t], next, kAll);
        }
        for (int t = 0; t < kTile; ++t) {
          V sum = Following<kSummed - 1>(columns_at[t], columns_at[t + 1], kAll);
          sum += PairsFrom(pairs[t], pairs[t + 1], std::make_index_sequence<kSummed / 2>{}, kAll);
          sums[t] = sum;
          if constexpr (kKeep) L::Store(w + x + t * kLanes, sum);
        }
        return;
      }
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
    // of the least, the least of the candidates not beside that one, and the lanes whose least
    // has not moved at the last candidate (elsewhere that candidate leads, and the next one is
    // beside it). The least and the one before it take turns in two rows, so that no step copies
    // one into the other.
    V lows[2][kTile], leader[kTile], other[kTile], stayed[kTile];
    slide(0, lows[0]);
    for (int t = 0; t < kTile; ++t) {
      lows[1][t] = other[t] = ~V{};
      leader[t] = stayed[t] = V{};
    }
    // Candidate d, whose least so far is in `least` and the one before in `earlier`, which takes
    // the new least.
    const auto step = [&](int d, V(&least)[kTile], V(&earlier)[kTile])
        __attribute__((always_inline)) {
      V sums[kTile];
      slide(d, sums);
      const V index = V{} + Sum(d), none = ~V{};
      for (int t = 0; t < kTile; ++t) {
        const V sum = sums[t], lower = sum < least[t] ? sum : least[t];
        const V stays = mask(lower == least[t]);
        const V apart = Select(stayed[t], sum, none);
        const V kept = other[t] < apart ? other[t] : apart;
        other[t] = Select(stays, kept, earlier[t]);
        leader[t] = Select(stays, leader[t], index);
        stayed[t] = stays;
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

  // The lanes of `a` where `mask` is all ones, else those of `b`: one instruction on either
  // processor, where the compiler's form of the choice takes three on x86.
  template <typename V>
  static V Select(V mask, V a, V b) {
#if defined(__AVX2__)
    if constexpr (sizeof(V) == 32) {
      return reinterpret_cast<V>(_mm256_blendv_epi8(reinterpret_cast<__m256i>(b),
                                                    reinterpret_cast<__m256i>(a),
                                                    reinterpret_cast<__m256i>(mask)));
    }
#elif defined(__aarch64__)
    if constexpr (sizeof(V) == 16) {
      return reinterpret_cast<V>(vbslq_u8(reinterpret_cast<uint8x16_t>(mask),
                                          reinterpret_cast<uint8x16_t>(a),
                                          reinterpret_cast<uint8x16_t>(b)));
    }
#endif
    return (a & mask) | (b & ~mask);
  }

  // Lanes kShift on of `low` and then `high`, side by side: one instruction.
  template <int kShift, typename V, size_t... kLane>
  static V Following(V low, V high, std::index_sequence<kLane...>) {
    if constexpr (kShift == 0) {
      return low;
    } else if constexpr (kShift == sizeof...(kLane)) {
      return high;
    } else {
      return __builtin_shufflevector(low, high, (kShift + int{kLane})...);
    }
  }

  // The sum of the vectors of Following<0>, <2> and on, one for each pair.
  template <typename V, size_t... kPair, size_t... kLane>
  static V PairsFrom(V low, V high, std::index_sequence<kPair...>,
                     std::index_sequence<kLane...> all) {
    return (Following<2 * int{kPair}>(low, high, all) + ...);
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
