#pragma once

#include "algos/bokeh/core/target.h"

namespace zolvic {

// The matcher itself, with its checks, for callers without a handle.
int MatchBlocksNone(const StereoBMOperands& operands, const ZolvicStereoBMParam& param);

inline int FindStereoCorrespondenceBMNone(ZolvicBokehHandle& /*handle*/,
                                          const StereoBMOperands& operands,
                                          const ZolvicStereoBMParam& param) {
  return MatchBlocksNone(operands, param);
}

}  // namespace zolvic
