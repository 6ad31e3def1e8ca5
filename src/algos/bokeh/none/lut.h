#pragma once

#include "algos/bokeh/core/target.h"

namespace zolvic {

// `table` holds 256 bytes. `dst` may be `src`.
void LookUpPlane(PlaneView<const uint8_t> src, const uint8_t* table, PlaneView<uint8_t> dst);

// The table is the first 256 bytes of `lut`'s data, whatever its rows' pitch; src and dst are
// taken row by row.
int LUTNone(ZolvicBokehHandle* handle, ZolvicMat* src, ZolvicMat* lut, ZolvicMat* dst);

}  // namespace zolvic
