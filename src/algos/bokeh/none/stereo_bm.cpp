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

  // Doubles the length of the windows for each further binary digit of `window`, and adds a column
  // where that is 1. `sums` is as long as `columns`, and each step reads only ahead of its writes.
  template <typename Sum>
  static void SumWindows(const Sum* columns, int window, int count, Sum* sums) {
    if (window == 1) std::copy_n(columns, count, sums);
    const Sum* halves = columns;
    for (int digit = 30 - __builtin_clz(window); digit >= 0; --digit, halves = sums) {
      const int length = window >> digit, needed = count + window - length;
      const Sum *second_halves = halves + length / 2, *last = columns + length - 1;
      if (length % 2 == 0) {
        for (int x = 0; x < needed; ++x) sums[x] = halves[x] + second_halves[x];
      } else {
        for (int x = 0; x < needed; ++x) sums[x] = halves[x] + second_halves[x] + last[x];
      }
    }
  }

  // For each column, over candidates 0 to `candidates` - 1: the least sum, its candidate (the
  // first of equals) and, where `rivals`, the least sum of a candidate not beside that one, else
  // the largest value. Four vectors of columns at a time, those three held in registers.
  template <typename Sum>
  static void RankAll(const PlaneView<Sum>& windows, int candidates, int count, bool rivals,
                      Sum* __restrict best, Sum* __restrict winner, Sum* __restrict rival) {
    using L = Lanes<Sum, kVectorBytes / sizeof(Sum)>;
    using V = typename L::Type;
    constexpr int kLanes = kVectorBytes / sizeof(Sum), kTile = 4;
    const auto mask = [](auto comparison) { return reinterpret_cast<V>(comparison); };
    for (int x = 0; x < count; x += kTile * kLanes) {
      V least[kTile], leader[kTile];
      for (int t = 0; t < kTile; ++t) least[t] = L::Load(windows.row(0) + x + t * kLanes);
      for (int t = 0; t < kTile; ++t) leader[t] = V{};
      for (int d = 1; d < candidates; ++d) {
        for (int t = 0; t < kTile; ++t) {
          const V sum = L::Load(windows.row(d) + x + t * kLanes), better = mask(sum < least[t]);
          leader[t] = (leader[t] & ~better) | (Sum(d) & better);
          least[t] = sum < least[t] ? sum : least[t];
        }
      }
      for (int t = 0; t < kTile; ++t) {
        L::Store(best + x + t * kLanes, least[t]);
        L::Store(winner + x + t * kLanes, leader[t]);
      }
      if (!rivals) continue;
      V other[kTile];
      for (int t = 0; t < kTile; ++t) other[t] = ~V{};
      for (int d = 0; d < candidates; ++d) {
        for (int t = 0; t < kTile; ++t) {
          const V beside = mask(leader[t] - Sum(d - 1) <= Sum(2));
          const V sum = L::Load(windows.row(d) + x + t * kLanes) | beside;
          other[t] = sum < other[t] ? sum : other[t];
        }
      }
      for (int t = 0; t < kTile; ++t) L::Store(rival + x + t * kLanes, other[t]);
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
