#pragma once

#include "algos/bokeh/core/target.h"

namespace zolvic {

// In stripes when the handle has a pool; the operands' row margins then count for nothing.
// One stripe of rows on the handle's pool: crops of every map, and the margins of its place.
struct BMStripeTask {
  int status;  // The stripe's, once it has run.
  StereoBMOperands operands;
  const ZolvicStereoBMParam* param;
};

// The pool task of one stripe; its argument is a BMStripeTask.
int BMTaskCallBack(ZolvicTask* task);

int FindStereoCorrespondenceBMWPNeon(ZolvicBokehHandle& handle, const StereoBMOperands& operands,
                                     const ZolvicStereoBMParam& param);

}  // namespace zolvic
