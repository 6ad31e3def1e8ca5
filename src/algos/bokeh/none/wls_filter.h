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
  static float Get(const float* entry) { return *entry; }
  static void Put(float* entry, float value) { *entry = value; }
};

// Solves one line of `n` samples, n at least 2, by forward elimination and a truncating back
// substitution. `sample(i)` loads sample i, `coupling(i)` is lambda times the weight of the pair
// (i, i + 1), and `store(i, value)` stores sample i and returns what it stored. `at(i)` is the
// offset of entry i in `upper` and `right`, the modified upper diagonal and right-hand side.
template <typename Lanes, typename Sample, typename CouplingOf, typename StoreAt, typename At>
void SolveWlsLine(int n, const Sample& sample, const CouplingOf& coupling, const StoreAt& store,
                  float* upper, float* right, const At& at) {
  using Value = typename Lanes::Value;
  const int last = n - 1;
  Value a = coupling(0);
  Lanes::Put(upper + at(0), -a / (1.0F + a));
  Lanes::Put(right + at(0), sample(0) / (1.0F + a));
  for (int i = 1; i < last; ++i) {
    const Value b = coupling(i);
    const Value pivot = 1.0F / ((1.0F + a + b) + a * Lanes::Get(upper + at(i - 1)));
    Lanes::Put(upper + at(i), -b * pivot);
    Lanes::Put(right + at(i), (sample(i) + a * Lanes::Get(right + at(i - 1))) * pivot);
    a = b;
  }
  Value solved = store(last, (sample(last) + a * Lanes::Get(right + at(last - 1))) /
                                 (1.0F + a + a * Lanes::Get(upper + at(last - 1))));
  for (int i = last - 1; i >= 0; --i) {
    solved = store(i, Lanes::Get(right + at(i)) - Lanes::Get(upper + at(i)) * solved);
  }
}

// Solves the columns from `begin` to `end` of `input` into `output`, each as one line of the
// planes' rows, `Lanes::kColumns` at a time. `upper` and `right` hold an entry for every row of
// every column of `input`, row by row.
template <typename Lanes>
void SolveWlsColumns(PlaneView<const uint8_t> input, PlaneView<const uint8_t> guide,
                     PlaneView<uint8_t> output, int begin, int end, const WlsCouplings& couplings,
                     float* upper, float* right) {
  const auto columns = static_cast<ptrdiff_t>(input.width);
  for (int x = begin; x < end; x += Lanes::kColumns) {
    SolveWlsLine<Lanes>(
        input.height, [&](int y) { return Lanes::Load(input.row(y) + x); },
        [&](int y) { return Lanes::Coupling(couplings, guide.row(y) + x, guide.row(y + 1) + x); },
        [&](int y, auto value) { return Lanes::Store(output.row(y) + x, value); }, upper, right,
        [&](int y) { return y * columns + x; });
  }
}

// The checks of both filters: one channel, U8, at least 2 x 2, then equal sizes and rows of
// exactly the width, which is all that their solvers step by.
int CheckWlsOperands(const ZolvicMat* input, const ZolvicMat* guide, const ZolvicMat* output,
                     CallSite site);

int WlsSpatialFilterNone(ZolvicMat* input, ZolvicMat* guide, ZolvicMat* output, uint8_t lambda,
                         float sigma);

}  // namespace zolvic
