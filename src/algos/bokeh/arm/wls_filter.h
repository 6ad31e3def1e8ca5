#pragma once

#include "algos/bokeh/core/target.h"
#include "algos/bokeh/none/wls_filter.h"

namespace zolvic {

// Solves the columns 0 to columns - 1 of `input` into `output`, each as one line of `rows` samples:
// whole groups of 16 columns in the vector lanes, by their own rounding of the weights, and the
// rest one by one. The three planes have at least `rows` rows and `columns` columns.
int WlsSpatialFilterVertical(PlaneView<const uint8_t> input, PlaneView<const uint8_t> guide,
                             PlaneView<uint8_t> output, int rows, int columns, uint8_t lambda,
                             float sigma);

// One block of columns of a pass, solved on the pool.
struct WlsSpatialFilterTask {
  int status;  // The block's, once it has run.
  PlaneView<const uint8_t> input;
  PlaneView<const uint8_t> guide;
  PlaneView<uint8_t> output;
  int begin, end;  // The block's columns.
  uint8_t lambda;
  float sigma;
};

// The pool task of one block; its argument is a WlsSpatialFilterTask.
int WlsSpatialFilterCallBack(ZolvicTask* task);

int WlsSpatialFilterNeon(ZolvicBokehHandle& handle, MatRef input, MatRef guide, MatRef output,
                         uint8_t lambda, float sigma);

}  // namespace zolvic
