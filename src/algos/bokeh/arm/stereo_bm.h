#pragma once

#include "algos/bokeh/core/target.h"

namespace zolvic {

// In stripes when the handle has a pool; the operands' row margins then count for nothing.
int FindStereoCorrespondenceBMWPNeon(ZolvicBokehHandle& handle, const StereoBMOperands& operands,
                                     const ZolvicStereoBMParam& param);

// One piece on the calling thread: the kernel of the disparity map's type, or -5.
int FindStereoCorrespondenceBMNeon(ZolvicBokehHandle& handle, const StereoBMOperands& operands,
                                   const ZolvicStereoBMParam& param);
int FindStereoCorrespondenceBMNeonU8(ZolvicBokehHandle& handle, const StereoBMOperands& operands,
                                     const ZolvicStereoBMParam& param);
int FindStereoCorrespondenceBMNeonS16(ZolvicBokehHandle& handle, const StereoBMOperands& operands,
                                      const ZolvicStereoBMParam& param);

}  // namespace zolvic
