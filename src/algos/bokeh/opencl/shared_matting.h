#pragma once

#include "algos/bokeh/none/shared_matting.h"

namespace zolvic {

// The CPU's method, except that a sample's energy is that of the whole path to it.
SharedMattingKernel SharedMattingOpencl;

}  // namespace zolvic
