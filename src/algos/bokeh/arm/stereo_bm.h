#pragma once

#include "algos/bokeh/core/target.h"

namespace zolvic {

// In stripes when the handle has a pool; the operands' row margins then count for nothing.
int FindStereoCorrespondenceBMWPNeon(ZolvicBokehHandle& handle, const StereoBMOperands& operands,
                                     const ZolvicStereoBMParam& param);

}  // namespace zolvic
