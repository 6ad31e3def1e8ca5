#pragma once

#include "algos/bokeh/core/target.h"

namespace zolvic {

// `table` holds 256 bytes. `dst` may be `src`.
void LookUpPlane(PlaneView<const uint8_t> src, const uint8_t* table, PlaneView<uint8_t> dst);

// The table is the first 256 bytes of `lut`'s data, whatever its rows' pitch.
int CheckLut(MatRef src, MatRef lut, MatRef dst, CallSite site);
int LookUp(MatRef src, MatRef lut, MatRef dst, CallSite site);

inline int LUTNone(ZolvicBokehHandle& /*handle*/, MatRef src, MatRef lut, MatRef dst) {
  return LookUp(src, lut, dst, CallSite(__LINE__, __func__));
}

}  // namespace zolvic
