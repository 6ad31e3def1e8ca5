#pragma once

#include "algos/bokeh/core/target.h"

namespace zolvic {

// The round discs of all 41 radii, without rings.
void FillGatherBlurTable(ZolvicGatherBlurTable& table);

// -5 unless the planes have one size and their types, and the table serves the parameters.
// The text of the first fault of the operands, or null.
const char* GatherBlurFault(MatRef src, MatRef weight, const ZolvicGatherBlurTable& table,
                            MatRef radius, const ZolvicGatherBlurParam& param, MatRef dst);
int CheckGatherBlur(MatRef src, MatRef weight, const ZolvicGatherBlurTable& table, MatRef radius,
                    const ZolvicGatherBlurParam& param, MatRef dst, CallSite site);

// The blur itself, with its checks, for callers without a handle. `dst` may be `src`.
int GatherBlurPlanes(PlaneView<const uint8_t> src, PlaneView<const uint16_t> weight,
                     const ZolvicGatherBlurTable& table, PlaneView<const uint8_t> radius,
                     const ZolvicGatherBlurParam& param, PlaneView<uint8_t> dst);

// The element types are the caller's to get right; only what would take the blur outside its
// planes, table or temporaries is refused.
int GatherBlurNone(ZolvicBokehHandle* handle, ZolvicMat* src, ZolvicMat* weight,
                   const ZolvicGatherBlurTable* table, ZolvicMat* radius,
                   const ZolvicGatherBlurParam* param, ZolvicMat* dst);

}  // namespace zolvic
