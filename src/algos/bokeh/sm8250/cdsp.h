// The operations that the SM8250 target sends to the bokeh DSP library. All their matrices must be
// in ION memory.
#pragma once

#include "algos/bokeh/core/target.h"
#include "algos/comm/cdsp_host.h"

namespace zolvic {

// Up to 128 disparities; an S16 map only with a window of 9. Every failure but a missing argument
// (-4) is -5. The work buffer must be given, but the DSP does not use it.
int FindStereoCorrespondenceBMCdsp(ZolvicBokehHandle* handle, ZolvicMat* left, ZolvicMat* right,
                                   ZolvicMat* disparity, ZolvicMat* cost,
                                   const ZolvicStereoBMParam* param, void* buffer, int dy0,
                                   int dy1);
// The map of each is of its own type. Neither checks for null.
StereoBMKernel FindStereoCorrespondenceBMCdspU8;
StereoBMKernel FindStereoCorrespondenceBMCdspS16;

// Every argument must be given.
int GatherBlurCdsp(ZolvicBokehHandle* handle, ZolvicMat* src, ZolvicMat* weight,
                   const ZolvicGatherBlurTable* table, ZolvicMat* radius,
                   const ZolvicGatherBlurParam* param, ZolvicMat* dst);

// The pitches of `src` and `dst` must be multiples of 128.
int LUTCdsp(ZolvicBokehHandle* handle, ZolvicMat* src, ZolvicMat* lut, ZolvicMat* dst);

// Sets *cell_count, to which the portable kernel adds, and only when the call succeeds.
int HashOrderedCoordCdsp(ZolvicBokehHandle* handle, ZolvicMat** src, uint32_t block_shift,
                         const uint32_t* value_shift, ZolvicMat* keys, uint32_t* cell_count,
                         ZolvicMat* cells);

// The matrices in the order of the portable PreviewBlurWithMaskNone; the last is the result.
int PreviewBlurWithMaskCdsp(ZolvicBokehHandle* handle, ZolvicMat* mask, ZolvicMat* image,
                            ZolvicMat* background_weight, ZolvicMat* background,
                            ZolvicMat* blurred_weight, ZolvicMat* blurred_background,
                            ZolvicMat* full_image, ZolvicMat* composite, ZolvicMat* composite_up,
                            ZolvicMat* blend_mask, ZolvicMat* dst, uint32_t ksize, float sigma);

// Opens the handle's session. The close also undoes a failed open.
int OpenBokehCdsp(ZolvicBokehHandle& handle, CallSite site = {});
void CloseBokehCdsp(ZolvicBokehHandle& handle);

// The eight scratch matrices, in their order; -4 at the first that cannot be made.
int AllocateCdspScratch(ZolvicBokehHandle& handle);

}  // namespace zolvic
