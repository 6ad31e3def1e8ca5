// The work sizes of the OpenCL filters. Each writes two dimensions and returns 0, or -4 for a null
// pointer. A local size comes from `tune_param` when it is given (tuning.h), else from m, the
// kernel's largest work-group.
#pragma once

#include "basic/runtime/opencl/cl_run.h"

namespace zolvic {

using ClLocalSizeFunc = int(ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                            ZolvicClWorkSize* out, int tune, void* tune_param);

// The same for the box and Filter2D, whose records are typed.
using ClTunedLocalSizeFunc = int(ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                                 ZolvicClWorkSize* out, int tune, ZolvicClTuneParam* tune_param);

// One of them as the runs call it.
template <ClTunedLocalSizeFunc* kLocal>
int UntypedLocalSize(ZolvicClEngine* engine, const ZolvicClKernel* kernel, ZolvicClWorkSize* out,
                     int tune, void* tune_param) {
  return kLocal(engine, kernel, out, tune, static_cast<ZolvicClTuneParam*>(tune_param));
}

// The kernels that write 8 columns in an item: 512 by m >> 9.
ClTunedLocalSizeFunc BoxFilterCols8GetLws;
ClLocalSizeFunc GaussianCols8Rows1GetLws, LaplacianCols8GetLws, SobelFilter3x3GetLws;
// The kernels that write one column: 8 by m >> 3.
ClTunedLocalSizeFunc BoxFilterRemGetLws;
ClLocalSizeFunc GaussianRemGetLws, LaplacianRemGetLws;
// Filter2D: m >> 3 by 4, m >> 5 by 32 and 8 by m >> 3.
ClTunedLocalSizeFunc Filter2d_3x3_ClGetLws, Filter2d_5x5_ClGetLws, Filter2d_7x7_ClGetLws;

// (W_src >> 3) - 1 by H_dst.
int GaussianCols8Rows1GetGws(ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                             const ZolvicMat* src, const ZolvicMat* dst, ZolvicClWorkSize* out);
// The columns from x_rem_start on, by H_dst.
int GaussianRemGetGws(ZolvicClEngine* engine, const ZolvicClKernel* kernel, const ZolvicMat* dst,
                      ZolvicClWorkSize* out, int x_rem_start);
int LaplacianRemGetGws(ZolvicClEngine* engine, const ZolvicClKernel* kernel, const ZolvicMat* dst,
                       ZolvicClWorkSize* out, int x_rem_start);
// The matrix's width by its height.
int FilterClGetGws(ZolvicClEngine* engine, const ZolvicClKernel* kernel, const ZolvicMat* mat,
                   ZolvicClWorkSize* out);

// Copies of sizes that the runners compute themselves; nothing calls them.
int BoxFilter3x3Cols8Rows4GetGws(ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                                 const ZolvicMat* src, const ZolvicMat* dst, ZolvicClWorkSize* out);
int BoxFilter5x5Cols8Rows2GetGws(ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                                 const ZolvicMat* src, const ZolvicMat* dst, ZolvicClWorkSize* out);
int BoxFilter7x7Cols8Rows2GetGws(ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                                 const ZolvicMat* src, const ZolvicMat* dst, ZolvicClWorkSize* out);
int BoxFilter3x3RemGetGws(ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                          const ZolvicMat* dst, ZolvicClWorkSize* out, int x_rem_start);
int BoxFilter5x5RemGetGws(ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                          const ZolvicMat* dst, ZolvicClWorkSize* out, int x_rem_start);
int BoxFilter7x7RemGetGws(ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                          const ZolvicMat* dst, ZolvicClWorkSize* out, int x_rem_start);
int Laplacian3x3Cols8Rows2GetGws(ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                                 const ZolvicMat* src, const ZolvicMat* dst, ZolvicClWorkSize* out);
int Laplacian5X5Cols8Rows2GetGws(ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                                 const ZolvicMat* src, const ZolvicMat* dst, ZolvicClWorkSize* out);
int Laplacian7x7Cols8Rows2GetGws(ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                                 const ZolvicMat* src, const ZolvicMat* dst, ZolvicClWorkSize* out);
// The Sobel sizes: 4 columns in an x item and 8 in a y item of size 1, 4 in an item of size 3.
int SobelFilter1x1GetGwsGx(ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                           const ZolvicMat* dst, ZolvicClWorkSize* out);
int SobelFilter1x1GetGwsGy(ZolvicClEngine* engine, const ZolvicClKernel* kernel,
                           const ZolvicMat* dst, ZolvicClWorkSize* out);
int SobelFilter3x3GetGws(ZolvicClEngine* engine, const ZolvicClKernel* kernel, const ZolvicMat* dst,
                         ZolvicClWorkSize* out);
ClLocalSizeFunc SobelFilter1x1GetLws;

}  // namespace zolvic
