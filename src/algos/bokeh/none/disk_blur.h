#pragma once

#include "algos/bokeh/core/target.h"

namespace zolvic {

// For every target: in stripes when the handle has a pool.
int DiskBlur(ZolvicBokehHandle& handle, MatRef src, MatRef mask, MatRef radius, MatRef dst,
             const ZolvicDiskBlurParam& param);

}  // namespace zolvic
