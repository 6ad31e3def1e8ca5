#pragma once

#include "algos/bokeh/core/target.h"

namespace zolvic {

// One sorted run for each thread, but at most eight. No cell of the lattice spans two runs.
int ThreadInitSplatNeon(ZolvicBokehHandle& handle, uint32_t base, uint8_t base_field,
                        ZolvicSplatParam& param, uint32_t* pairs);

}  // namespace zolvic
