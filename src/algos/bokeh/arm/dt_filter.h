#pragma once

#include "algos/bokeh/core/target.h"

namespace zolvic {

// One stripe of rows of a box-filter pass: crops of its rows of the input and the coordinates,
// and of the matching columns of the transposed output.
struct DTFilterTask {
  int status;  // The stripe's, once it has run.
  PlaneView<const int16_t> in;
  PlaneView<int16_t> out;
  PlaneView<const int16_t> coordinates;
  uint32_t radius;
  int first, end;  // The stripe's rows.
};

// The pool task of one stripe; its argument is a DTFilterTask.
int DTFilterTaskCallBack(ZolvicTask* task);

int DtFilterWPNeon(ZolvicBokehHandle* handle, ZolvicMat* src, ZolvicMat* dst, uint32_t iterations,
                   float sigma_s, float sigma_r);

}  // namespace zolvic
