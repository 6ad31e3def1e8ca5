/*
 * Declares the entry point of the scatter blur whose row work is done by NEON kernels.
 */
#pragma once

#include "algos/bokeh/core/target.h"

namespace zolvic {

int ScatterBlurWPNeon(ZolvicBokehHandle* handle, const ZolvicScatterTable* table, ZolvicMat* src,
                      ZolvicMat* weight, ZolvicMat* radius, ZolvicMat* kernel_map,
                      const ZolvicScatterBlurParam* param, ZolvicMat* dst);

}  // namespace zolvic
