#pragma once

#include "algos/bokeh/core/target.h"

namespace zolvic {

int WlsSpatialFilterNeon(ZolvicBokehHandle& handle, MatRef input, MatRef guide, MatRef output,
                         uint8_t lambda, float sigma);

}  // namespace zolvic
