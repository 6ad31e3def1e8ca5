#pragma once

#include "algos/bokeh/core/target.h"
#include "algos/bokeh/none/wls_filter.h"

namespace zolvic {

// Solves the columns 0 to columns - 1 of a block of `rows` rows of `stride` bytes, each column as
// one line: whole groups of 16 columns in the vector lanes, by their own rounding of the weights,
// and the rest one by one. The three blocks have the same layout.
int WlsSpatialFilterVertical(const uint8_t* input, const uint8_t* guide, uint8_t* output, int rows,
                             int columns, int stride, uint8_t lambda, float sigma);

// One block of columns of a pass, solved on the pool.
struct WlsSpatialFilterTask {
  int status;  // The block's, once it has run.
  const uint8_t* input;
  const uint8_t* guide;
  uint8_t* output;
  int rows, stride;
  int begin, end;  // The block's columns.
  uint8_t lambda;
  float sigma;
};

// The pool task of one block; its argument is a WlsSpatialFilterTask.
int WlsSpatialFilterCallBack(ZolvicTask* task);

int WlsSpatialFilterNeon(ZolvicBokehHandle* handle, ZolvicMat* input, ZolvicMat* guide,
                         ZolvicMat* output, uint8_t lambda, float sigma);

}  // namespace zolvic
