#pragma once

#include "algos/bokeh/core/target.h"

namespace zolvic {

int ScatterBlurWPNeon(ZolvicBokehHandle& handle, const ZolvicScatterTable& table, MatRef src,
                      MatRef weight, MatRef radius, MatRef kernel_map,
                      const ZolvicScatterBlurParam& param, MatRef dst);

}  // namespace zolvic
