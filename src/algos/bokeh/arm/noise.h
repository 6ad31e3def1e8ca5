#pragma once

#include "algos/bokeh/core/target.h"

namespace zolvic {

int BokehNoiseProcNeon(ZolvicBokehHandle& handle, MatRef first, MatRef second,
                       const ZolvicBokehNoiseParam& param);

}  // namespace zolvic
