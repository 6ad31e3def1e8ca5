/*
 * Declares the NEON entry point of the bokeh noise step.
 */
#pragma once

#include "algos/bokeh/core/target.h"

namespace zolvic {

int BokehNoiseProcNeon(ZolvicBokehHandle* handle, ZolvicMat* first, ZolvicMat* second,
                       const ZolvicBokehNoiseParam* param);

}  // namespace zolvic
