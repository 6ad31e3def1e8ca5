#include "algos/bokeh/arm/stereo_bm.h"

#include <atomic>

#include "algos/bokeh/core/block_matcher.h"
#include "basic/utils/bands.h"
#include "basic/utils/neon.h"

namespace zolvic {
namespace {

template <typename Sum>
struct SumLanes;

template <>
struct SumLanes<uint16_t> : Neon<uint16_t> {
  static Vector Less(Vector a, Vector b) { return vcltq_u16(a, b); }
  static Vector Select(Vector mask, Vector a, Vector b) { return vbslq_u16(mask, a, b); }
  static void AddTo(uint16_t* sums, uint16x8_t change) { Store(sums, Add(Load(sums), change)); }
};

template <>
struct SumLanes<uint32_t> : Neon<uint32_t> {
  static Vector Less(Vector a, Vector b) { return vcltq_u32(a, b); }
  static Vector Select(Vector mask, Vector a, Vector b) { return vbslq_u32(mask, a, b); }
  static void AddTo(uint32_t* sums, uint16x8_t change) {
    const int16x8_t signed_change = vreinterpretq_s16_u16(change);
    Store(sums, Add(Load(sums), vreinterpretq_u32_s32(vmovl_s16(vget_low_s16(signed_change)))));
    Store(sums + 4, Add(Load(sums + 4), vreinterpretq_u32_s32(vmovl_high_s16(signed_change))));
  }
};

struct NeonRules {
  static constexpr int kRivalOffset = -1;

  // The candidates of a column are always neighbours in the right image.
  static int RightColumn(const MatchGeometry& g, int c, int d) {
    return std::clamp(c - g.max_disp, 0, g.width - g.candidates) + d;
  }

  static int64_t Limit(int64_t best, int ratio) { return best + best * ratio / 100; }

  template <typename Sum>
  static void Slide(const uint8_t* left_in, const uint8_t* right_in, const uint8_t* left_out,
                    const uint8_t* right_out, int count, Sum* sums) {
    const auto vector = [&](int i) {
      const uint8x16_t in = vabdq_u8(vld1q_u8(left_in + i), vld1q_u8(right_in + i));
      const uint8x16_t out = vabdq_u8(vld1q_u8(left_out + i), vld1q_u8(right_out + i));
      SumLanes<Sum>::AddTo(sums + i, vsubl_u8(vget_low_u8(in), vget_low_u8(out)));
      SumLanes<Sum>::AddTo(sums + i + 8, vsubl_u8(vget_high_u8(in), vget_high_u8(out)));
    };
    ForEachStep<16>(count, vector, [&](int i) {
      sums[i] += std::abs(left_in[i] - right_in[i]) - std::abs(left_out[i] - right_out[i]);
    });
  }

  // Doubles the length of the windows for each further binary digit of `window`, and adds a column
  // where that is 1, as the portable rules do. Each step loads ahead of what it stores, and stays
  // inside the rows, which are as long as `columns`.
  template <typename Sum>
  static void SumWindows(const Sum* columns, int window, int count, Sum* sums) {
    using V = SumLanes<Sum>;
    if (window == 1) std::copy_n(columns, count, sums);
    const Sum* halves = columns;
    for (int digit = 30 - __builtin_clz(window); digit >= 0; --digit, halves = sums) {
      const int length = window >> digit, needed = count + window - length;
      const Sum *second_halves = halves + length / 2, *last = columns + length - 1;
      if (length % 2 == 0) {
        AddRows(
            needed, sums,
            [&](int x) { return V::Add(V::Load(halves + x), V::Load(second_halves + x)); },
            [&](int x) { return halves[x] + second_halves[x]; });
      } else {
        AddRows(
            needed, sums,
            [&](int x) {
              return V::Add(V::Add(V::Load(halves + x), V::Load(second_halves + x)),
                            V::Load(last + x));
            },
            [&](int x) { return halves[x] + second_halves[x] + last[x]; });
      }
    }
  }

  // sums[x] = scalar(x) for x below `count`, four vectors at a time where it can. All of a group's
  // loads come before its stores.
  template <typename Sum, typename VectorSum, typename ScalarSum>
  static void AddRows(int count, Sum* sums, VectorSum vector, ScalarSum scalar) {
    using V = SumLanes<Sum>;
    constexpr int kGroup = 4 * V::kLanes;
    int x = 0;
    for (; x + kGroup <= count; x += kGroup) {
      const typename V::Vector group[] = {vector(x), vector(x + V::kLanes),
                                          vector(x + 2 * V::kLanes), vector(x + 3 * V::kLanes)};
      for (int i = 0; i < 4; ++i) V::Store(sums + x + i * V::kLanes, group[i]);
    }
    for (; x + V::kLanes <= count; x += V::kLanes) V::Store(sums + x, vector(x));
    for (; x < count; ++x) sums[x] = static_cast<Sum>(scalar(x));
  }

  template <typename Sum>
  static void KeepBest(const Sum* sums, Sum d, int count, Sum* best, Sum* winner) {
    using V = SumLanes<Sum>;
    for (int i = 0; i < count; i += V::kLanes) {
      const auto sum = V::Load(sums + i), least = V::Load(best + i);
      V::Store(winner + i, V::Select(V::Less(sum, least), V::Dup(d), V::Load(winner + i)));
      V::Store(best + i, V::Min(sum, least));
    }
  }

  template <typename Sum>
  static void KeepRival(const Sum* sums, Sum d, const Sum* winner, int count, Sum* rival) {
    using V = SumLanes<Sum>;
    for (int i = 0; i < count; i += V::kLanes) {
      const auto beside = V::Less(V::Sub(V::Load(winner + i), V::Dup(d - 1)), V::Dup(3));
      V::Store(rival + i, V::Min(V::Load(rival + i), V::Max(V::Load(sums + i), beside)));
    }
  }
};

StereoBMOperands StripeOf(StereoBMOperands o, int begin, int end) {
  o.dy0 = begin;
  o.dy1 = o.left.height() - end;
  const bool side_maps = o.disparity.type() == ZOLVIC_MAT_S16;
  const auto crop = [&](ZolvicMat& mat) {
    if (mat.data) mat = MatWindow(mat, {0, begin}, {mat.width(), end - begin});
  };
  for (ZolvicMat* mat : {&o.left, &o.right, &o.disparity}) crop(*mat);
  for (ZolvicMat* mat : {&o.cost, &o.aux0, &o.aux1, &o.aux2}) {
    if (side_maps) crop(*mat);
  }
  return o;
}

// n stripes of rows i * H / n to (i + 1) * H / n, each on the pool; the statuses are ORed. A
// stripe without rows is not run: every row is matched by the others.
constexpr BandRule kStripes = {
    "FindStereoCorrespondenceBMWPNeon",
    {BandSplit::kProportional, /*granule=*/1, /*min_count=*/1, /*submit_empty=*/false},
    {"ZolvicWorkerPoolAddTask failed", ZOLVIC_ERR_UNKNOWN, /*band_fails=*/false},
    {BandCombine::kOr},
};

}  // namespace

int FindStereoCorrespondenceBMNeonU8(ZolvicBokehHandle& /*handle*/,
                                     const StereoBMOperands& operands,
                                     const ZolvicStereoBMParam& param) {
  return CheckAndMatchBlocks<NeonRules>(operands, param, CallSite(__LINE__, __func__));
}

int FindStereoCorrespondenceBMNeonS16(ZolvicBokehHandle& /*handle*/,
                                      const StereoBMOperands& operands,
                                      const ZolvicStereoBMParam& param) {
  return CheckAndMatchBlocks<NeonRules>(operands, param, CallSite(__LINE__, __func__));
}

int FindStereoCorrespondenceBMNeon(ZolvicBokehHandle& handle, const StereoBMOperands& operands,
                                   const ZolvicStereoBMParam& param) {
  static constexpr StereoBMRow kRows[] = {
      {{ZOLVIC_MAT_U8, 0}, FindStereoCorrespondenceBMNeonU8, "block match for bokeh preview"},
      {{ZOLVIC_MAT_S16, 0}, FindStereoCorrespondenceBMNeonS16, "block match for bokeh photo"},
  };
  return RunStereoBMRow(kRows, handle, operands, param);
}

int BMTaskCallBack(ZolvicTask* task) {
  if (!task) return FailNull();
  auto& stripe = *static_cast<BMStripeTask*>(task->arg);
  return FinishBand(*task, stripe, Guarded([&] {
    return FindStereoCorrespondenceBMNeon(*stripe.handle, stripe.operands, *stripe.param);
  }));
}

int FindStereoCorrespondenceBMWPNeon(ZolvicBokehHandle& handle, const StereoBMOperands& operands,
                                     const ZolvicStereoBMParam& param) {
  if (!handle.pool || !handle.token) return FindStereoCorrespondenceBMNeon(handle, operands, param);
  // Each stripe takes the next slice of the work buffer, as large as a whole image needs. Records
  // are filled in stripe order on this thread.
  const int stripes = handle.stripes();
  const size_t slice = StereoBMBufferBytes(param, operands.left.height());
  int next_slice = 0;
  const auto stripe = [&](int start, int end) {
    StereoBMOperands part = StripeOf(operands, start, end);
    const int index = next_slice++;
    part.buffer = index < stripes && operands.buffer
                      ? static_cast<uint8_t*>(operands.buffer) + index * slice
                      : nullptr;
    part.buffer_bytes = slice;
    return BMStripeTask{ZOLVIC_OK, part, &param, &handle};
  };
  const auto alone = [&] { return FindStereoCorrespondenceBMNeon(handle, operands, param); };
  return RunBands<BMStripeTask>(kStripes, operands.left.height(), stripes, BMTaskCallBack, stripe,
                                alone, OwnPool(handle.pool.get()));
}

}  // namespace zolvic
