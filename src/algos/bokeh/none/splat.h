#pragma once

#include "algos/bokeh/core/target.h"

namespace zolvic {

// One sorted run of every pixel's pair, its length in counts[0]. At least three images present.
int ThreadInitSplatNone(ZolvicBokehHandle* handle, uint32_t base, uint8_t base_field,
                        ZolvicSplatParam* param, uint32_t* pairs);

}  // namespace zolvic
