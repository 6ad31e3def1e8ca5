#pragma once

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

// One stripe of rows of a box-filter pass, on the pool.
struct DTFilterTask {
  int status;  // The stripe's, once it has run.
  const DtRowLoops* loops;
  const DtLines* lines;
  int radius;
  int first, end;
};

// The pool task of one stripe; its argument is a DTFilterTask.
int DTFilterTaskCallBack(ZolvicTask* task);

int DtFilter(ZolvicBokehHandle& handle, const DtRowLoops& loops, MatRef src, MatRef dst,
             uint32_t iterations, float sigma_s, float sigma_r);

int DtFilterNone(ZolvicBokehHandle& handle, MatRef src, MatRef dst, uint32_t iterations,
                 float sigma_s, float sigma_r);

}  // namespace zolvic
