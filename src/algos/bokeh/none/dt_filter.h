#pragma once

#include <array>

#include "algos/bokeh/core/target.h"

namespace zolvic {

// The row loops in which the back ends differ.
struct DtRowLoops {
  // Pixel x lies 1 + ratio * |row[x] - row[x - 1]| after pixel x - 1, for x from 1.
  void (*coordinates)(const uint8_t* row, int count, int ratio, int32_t* coordinates);
  // means = sums / counts, rounded.
  void (*divide)(const int32_t* sums, const int32_t* counts, int count, uint8_t* means);
};

struct DtLines;
struct DTFilterTask;

// Floor(32768 / n), and 32768 for an empty window.
constexpr std::array<int32_t, 101> MakeDtReciprocals() {
  std::array<int32_t, 101> table = {32768};
  for (int n = 1; n < 101; ++n) table[n] = 32768 / n;
  return table;
}
inline constexpr std::array<int32_t, 101> DtReciprocalQ15 = MakeDtReciprocals();
// The mean of a window of `count` pixels: by the reciprocal up to 100 of them, else rounded.
inline int DtWindowMean(int32_t sum, int32_t count) {
  return count <= 100 ? (DtReciprocalQ15[count] * sum) >> 15 : (sum + count / 2) / count;
}

// The loops and steps in which the back ends differ.
struct DtSteps {
  DtRowLoops loops;
  // A box-filter pass over every line of `lines`, leaving its transpose in `across`.
  int (*pass)(const ZolvicBokehHandle& handle, const DtSteps& steps, const DtLines& lines,
              const DtLines& across, int radius);
  // Rows of one stripe of a pass.
  int (*stripe)(const DTFilterTask& task);
};

// One stripe of rows of a box-filter pass, on the pool.
struct DTFilterTask {
  int status;  // The stripe's, once it has run.
  const DtSteps* steps;
  const DtLines* lines;
  int radius;
  int first, end;
};

// The pool task of one stripe; its argument is a DTFilterTask.
int DTFilterTaskCallBack(ZolvicTask* task);

// What the portable and NEON steps share.
int FilterDtStripe(const DTFilterTask& stripe);
int RunDtPass(const ZolvicBokehHandle& handle, const DtSteps& steps, const DtLines& lines,
              const DtLines& across, int radius);

// Checks, and runs `work` on the checked operands, which reports under its own name.
int DtFilter(ZolvicBokehHandle& handle, const DtSteps& steps, MatRef src, MatRef dst,
             uint32_t iterations, float sigma_s, float sigma_r, CallSite site,
             int (*work)(ZolvicBokehHandle& handle, const DtSteps& steps, MatRef src, MatRef dst,
                         uint32_t iterations, float sigma_s, float ratio));
// The filter proper, after the checks.
int FilterDomainTransform(ZolvicBokehHandle& handle, const DtSteps& steps, MatRef src, MatRef dst,
                          uint32_t iterations, float sigma_s, float ratio, CallSite site);

int DtFilterNone(ZolvicBokehHandle& handle, MatRef src, MatRef dst, uint32_t iterations,
                 float sigma_s, float sigma_r);

}  // namespace zolvic
