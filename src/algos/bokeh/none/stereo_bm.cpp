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

  template <typename Sum>
  static void SumWindows(const Sum* columns, int window, int count, Sum* sums) {
    SlideWindows(columns, window, count, sums);
  }

  // For each column, over candidates 0 to `candidates` - 1 of `columns`: the least window sum, its
  // candidate (the first of equals) and, where `rivals`, the least sum of a candidate not beside
  // that one, else the largest value. The window sums of each candidate go into its row of
  // `windows`.
  template <typename Sum>
  static void RankAll(const PlaneView<Sum>& columns, const PlaneView<Sum>& windows, int candidates,
                      int window, int count, bool rivals, bool /*keep*/, Sum* __restrict best,
                      Sum* __restrict winner, Sum* __restrict rival) {
    for (int d = 0; d < candidates; ++d) {
      SlideWindows(columns.row(d), window, count, windows.row(d));
    }
    RankWindows(windows, candidates, count, rivals, best, winner, rival);
  }

  // RankAll's pass over the candidates, in one go. The rival is kept as the candidates come: a
  // new leader takes the least of those before its left neighbour, which is where the least stood
  // two candidates earlier.
  template <typename Sum>
  static void RankWindows(const PlaneView<Sum>& windows, int candidates, int count, bool rivals,
                          Sum* __restrict best, Sum* __restrict winner, Sum* __restrict rival) {
    using L = Lanes<Sum, kVectorBytes / sizeof(Sum)>;
    using V = typename L::Type;
    constexpr int kLanes = kVectorBytes / sizeof(Sum), kTile = 4;
    const auto mask = [](auto comparison) { return reinterpret_cast<V>(comparison); };
    const auto sum_at = [&](int d, int x) { return L::Load(windows.row(d) + x); };
    for (int x = 0; x < count; x += kTile * kLanes) {
      // The least sum over the candidates so far and over those but the last, the first candidate
      // of the least, and the least of the candidates not beside that one.
      V least[kTile], earlier[kTile], leader[kTile], other[kTile];
      for (int t = 0; t < kTile; ++t) {
        least[t] = sum_at(0, x + t * kLanes);
        earlier[t] = other[t] = ~V{};
        leader[t] = V{};
      }
      for (int d = 1; d < candidates; ++d) {
        for (int t = 0; t < kTile; ++t) {
          const V sum = sum_at(d, x + t * kLanes), lower = sum < least[t] ? sum : least[t];
          const V better = ~mask(lower == least[t]), beside = mask(leader[t] == Sum(d - 1));
          const V kept = other[t] < (sum | beside) ? other[t] : (sum | beside);
          other[t] = (kept & ~better) | (earlier[t] & better);
          leader[t] = (leader[t] & ~better) | (Sum(d) & better);
          earlier[t] = least[t];
          least[t] = lower;
        }
      }
      for (int t = 0; t < kTile; ++t) {
        L::Store(best + x + t * kLanes, least[t]);
        L::Store(winner + x + t * kLanes, leader[t]);
        if (rivals) L::Store(rival + x + t * kLanes, other[t]);
      }
    }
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
