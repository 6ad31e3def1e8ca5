#pragma once

#include "algos/bokeh/core/target.h"

namespace zolvic {

int DtFilterWPNeon(ZolvicBokehHandle& handle, MatRef src, MatRef dst, uint32_t iterations,
                   float sigma_s, float sigma_r);

}  // namespace zolvic
