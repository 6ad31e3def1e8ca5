// The portable row kernels.
#pragma once

#include "basic/resize/area.h"
#include "basic/resize/arithmetic.h"
#include "basic/resize/rows.h"

namespace zolvic {

// Filters in two passes: Across turns each source row into weighted sums, and Down weighs kTaps
// such rows into one output row. The sums keep the weights' scale between the passes, so integer
// rounding happens once, at the end of Down.
template <typename T, int kTaps, int kChannels>
struct TapRows<ZOLVIC_IMPL_NONE, T, kTaps, kChannels> {
  using Sum = WeightOf<T, kTaps>;

  // Taking the samples through a callable lets one loop serve neighbours along a row and the same
  // column of several rows. Tap 0 seeds the sum and the rest follow in rising order, which fixes
  // how float totals round.
  template <typename Value>
  static Sum Weigh(std::array<Sum, kTaps> weights, Value value) {
    Sum sum = value(0) * weights[0];
    for (int t = 1; t < kTaps; ++t) sum = MulAdd<Sum>(value(t), weights[t], sum);
    return sum;
  }

  static int ColumnLimit(int /*source_width*/, int destination_width) { return destination_width; }

  static void Across(const T* row, const Taps<Sum, kTaps>& taps, Sum* __restrict sums,
                     int /*limit*/) {
    for (int x = 0; x < taps.length; ++x) {
      // first[x] counts pixels, not elements: with 3 channels and first[x] = 5, tap 2 of channel 1
      // reads row[15 + 6 + 1], that is row[22].
      const T* first = row + taps.first[x] * kChannels;
      for (int c = 0; c < kChannels; ++c) {
        sums[x * kChannels + c] =
            Weigh(taps.weights_of(x), [=](int t) -> Sum { return first[t * kChannels + c]; });
      }
    }
  }

  static void Down(Rows<Sum, kTaps> rows, std::array<Sum, kTaps> weights, T* out, int length) {
    for (int x = 0; x < length; ++x) {
      const Sum total = Weigh(weights, [&](int t) { return rows[t][x]; });
      if constexpr (std::is_integral_v<Sum>) {
        // Each pass multiplied by weights of kWeightBits fraction bits, so one shift by twice that
        // undoes both.
        out[x] = Saturate<T>(RoundingShift<2 * kWeightBits>(total));
      } else {
        out[x] = FromFloat<T>(total);
      }
    }
  }
};

template <typename T, int kStep, int kSide, int kChannels>
struct MeanRows<ZOLVIC_IMPL_NONE, T, kStep, kSide, kChannels> {
  static T Mean(Rows<T, kSide> rows, int left) {
    if constexpr (std::is_floating_point_v<T>) {
      static_assert(kSide == 2);
      const int right = left + kChannels;
      return (rows[0][left] + rows[1][left] + rows[1][right] + rows[0][right]) * 0.25F;
    } else {
      WiderOf<T> sum = 0;
      for (const T* row : rows) {
        for (int i = 0; i < kSide; ++i) sum += row[left + i * kChannels];
      }
      // The shift divides by kSide squared: for kSide 2, samples 1, 2, 4 and 4 sum to 11, and a
      // shift by 2 with rounding gives 3.
      return static_cast<T>(RoundingShift<2 * Log2(kSide)>(sum));
    }
  }

  static void Run(Rows<T, kSide> rows, T* out, int width) {
    for (int x = 0; x < width; ++x) {
      // Centres the averaged block in its step: for kStep 4, kSide 2 and x = 1, the block starts
      // at pixel 4 + 1 = 5 and covers 5 and 6 of 4 to 7.
      const int left = (kStep * x + (kStep - kSide) / 2) * kChannels;
      for (int c = 0; c < kChannels; ++c) out[x * kChannels + c] = Mean(rows, left + c);
    }
  }
};

template <typename T, int kFactor>
struct EnlargeRows<ZOLVIC_IMPL_NONE, T, kFactor> {
  using Sum = WiderOf<T>;
  static constexpr int kWhole = 2 * kFactor;

  static void Across(const T* row, Sum* sums, int gaps) {
    // Each gap lies between two neighbours, so the row must hold gaps + 1 elements; kFactor * gaps
    // sums are written.
    for (int x = 0; x < gaps; ++x) {
      for (int i = 0; i < kFactor; ++i) {
        // The parts are odd numbers out of kWhole: 1 and 3 of 4 for factor 2; 1, 3, 5 and 7 of 8
        // for factor 4.
        sums[kFactor * x + i] = Mix<kWhole, Sum>(row[x], row[x + 1], 2 * i + 1);
      }
    }
  }

  static void Down(Rows<Sum, 2> rows, int part, T* out, int length) {
    for (int x = 0; x < length; ++x) {
      const Sum total = Mix<kWhole>(rows[0][x], rows[1][x], part);
      if constexpr (std::is_integral_v<T>) {
        out[x] = static_cast<T>(RoundingShift<2 * Log2(kWhole)>(total));
      } else {
        out[x] = total;
      }
    }
  }
};

template <typename T>
struct CubicRows<ZOLVIC_IMPL_NONE, T> {
  using Cubic = Midway<T>;
  using Row = typename Cubic::Row;

  static void HalveAcross(const T* taps, Row* sums, int count) {
    // Windows of four advance by two and so overlap: count outputs read 2 * count + 2 elements.
    for (int x = 0; x < count; ++x, taps += 2) {
      sums[x] = Cubic::FuseInner(taps[1] + taps[2], taps[0] + taps[3]);
    }
  }

  static void HalveDown(Rows<Row, 4> rows, T* out, int length) {
    for (int x = 0; x < length; ++x) {
      out[x] = Cubic::Finish(Cubic::FuseOuter(rows[1][x] + rows[2][x], rows[0][x] + rows[3][x]));
    }
  }

  static void Quarter(Rows<T, 4> rows, T* out, int length) {
    for (int x = 0; x < length; ++x) {
      // Does both directions at once on separate 4 by 4 blocks: x = 1 reads columns 4 to 7 of all
      // four rows.
      const auto inner = [&](int i) { return rows[1][4 * x + i] + rows[2][4 * x + i]; };
      const auto outer = [&](int i) { return rows[0][4 * x + i] + rows[3][4 * x + i]; };
      out[x] = Cubic::Finish(
          Cubic::FuseInner(Cubic::FuseInner(inner(1) + inner(2), inner(0) + inner(3)),
                           Cubic::FuseOuter(outer(1) + outer(2), outer(0) + outer(3))));
    }
  }
};

template <typename T>
struct AreaRows<ZOLVIC_IMPL_NONE, T> {
  static T BlendPixel(Rows<T, 2> rows, float fy, int left, int right, float fx) {
    // The order of operands differs between top and bottom; with a fused MulAdd it decides which
    // product is rounded first, so swapping them can change the last bit.
    const float top = MulAdd<float>(rows[0][left], 1 - fx, rows[0][right] * fx);
    const float bottom = MulAdd<float>(rows[1][right], fx, rows[1][left] * (1 - fx));
    return FromFloat<T>(MulAdd(bottom, fy, top * (1 - fy)));
  }

  static void Blend(Rows<T, 2> rows, float fy, const AreaBlends& columns, T* out, int length) {
    for (int x = 0; x < length; ++x) {
      out[x] = BlendPixel(rows, fy, columns.first[x], columns.second[x], columns.fraction[x]);
    }
  }
};

}  // namespace zolvic
