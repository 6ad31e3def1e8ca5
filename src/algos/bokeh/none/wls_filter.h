// Every row, then every column, is smoothed by solving its tridiagonal least-squares system.
#pragma once

#include <array>

#include "algos/bokeh/core/target.h"
#include "basic/utils/function_ref.h"
#include "basic/utils/saturate.h"

namespace zolvic {

// Lambda times the weight of two neighbours, by their difference in the guide.
using WlsCouplings = std::array<float, 256>;

// Entry `index` of the weights, which rise from e^-9.99 to 1 in 1000 steps.
float WlsWeight(int index);
WlsCouplings MakeWlsCouplings(uint8_t lambda, float sigma);

// One column at a time.
struct WlsScalar {
  using Value = float;
  static constexpr int kColumns = 1;

  static float Load(const uint8_t* pixel) { return *pixel; }
  static float Coupling(const WlsCouplings& table, const uint8_t* a, const uint8_t* b) {
    return table[std::abs(*a - *b)];
  }
  // Returns the truncated value that it stored.
  static float Store(uint8_t* pixel, float value) { return *pixel = Saturate<uint8_t>(value); }
};

// Solves the columns from `begin` to `end`, `Lanes::kColumns` at a time. In place. Working memory
// that cannot be had is reported under the name of `owner`, the filter that runs it, or without
// one under this function's own.
template <typename Lanes>
int WlsSpatialFilterVertical(PlaneView<uint8_t> image, PlaneView<const uint8_t> guide, int begin,
                             int end, const WlsCouplings& couplings,
                             const CallSite* owner = nullptr) {
  using Value = typename Lanes::Value;
  const CallSite site = owner ? *owner : CallSite(__LINE__, __func__);
  const auto upper = AllocateArray<Value>(image.height, site),
             right = AllocateArray<Value>(image.height, site);
  if (!upper || !right) {
    Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicAllocate fail...\n", site);
    return ZOLVIC_ERR_UNKNOWN;
  }
  const int last = image.height - 1;
  for (int x = begin; x < end; x += Lanes::kColumns) {
    const auto sample = [&](int y) { return Lanes::Load(image.row(y) + x); };
    const auto below = [&](int y) {
      return Lanes::Coupling(couplings, guide.row(y) + x, guide.row(y + 1) + x);
    };
    Value a = below(0);
    upper[0] = -a / (1.0F + a);
    right[0] = sample(0) / (1.0F + a);
    for (int y = 1; y < last; ++y) {
      const Value b = below(y);
      const Value pivot = 1.0F / ((1.0F + a + b) + a * upper[y - 1]);
      upper[y] = -b * pivot;
      right[y] = (sample(y) + a * right[y - 1]) * pivot;
      a = b;
    }
    Value solved = Lanes::Store(image.row(last) + x, (sample(last) + a * right[last - 1]) /
                                                         (1.0F + a + a * upper[last - 1]));
    for (int y = last - 1; y >= 0; --y)
      solved = Lanes::Store(image.row(y) + x, right[y] - upper[y] * solved);
  }
  return ZOLVIC_OK;
}

// Checks the operands, and runs `solve_columns` on their transposes and then on themselves.
// Reports under the name of `site`, and working memory that cannot be had with `no_room`.
int WlsSpatialFilter(
    MatRef input, MatRef guide, MatRef output,
    FunctionRef<int(PlaneView<uint8_t> image, PlaneView<const uint8_t> guide)> solve_columns,
    CallSite site, const char* no_room);

int WlsSpatialFilterNone(MatRef input, MatRef guide, MatRef output, uint8_t lambda, float sigma);

}  // namespace zolvic
