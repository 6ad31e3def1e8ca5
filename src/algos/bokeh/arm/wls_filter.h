#pragma once

#include "algos/bokeh/core/target.h"
#include "algos/bokeh/none/wls_filter.h"

namespace zolvic {

// One block of columns of a pass, solved on the pool.
struct WlsSpatialFilterTask {
  int status;  // The block's, once it has run.
  PlaneView<uint8_t> image;
  PlaneView<const uint8_t> guide;
  int begin, end;
  const WlsCouplings* for_lanes;  // Of the whole groups of columns.
  const WlsCouplings* for_rest;
};

// The pool task of one block; its argument is a WlsSpatialFilterTask.
int WlsSpatialFilterCallBack(ZolvicTask* task);

int WlsSpatialFilterNeon(ZolvicBokehHandle& handle, MatRef input, MatRef guide, MatRef output,
                         uint8_t lambda, float sigma);

}  // namespace zolvic
