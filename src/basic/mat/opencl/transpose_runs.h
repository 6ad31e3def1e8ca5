// The passes of the GPU transpose: 8 x 8 blocks, then the columns and rows that they leave.
#pragma once

#include "basic/mat/none/transpose.h"
#include "basic/runtime/opencl/cl_run.h"

namespace zolvic {

// (w >> 3, h >> 3) blocks; (w - x_rem_start, h - y_rem_start) bytes.
int TransposeU8GetGws(ZolvicClEngine* engine, const ZolvicClKernel* kernel, const ZolvicMat* src,
                      ZolvicClWorkSize* out);
int TransposeU8RemGetGws(ZolvicClEngine* engine, const ZolvicClKernel* kernel, const ZolvicMat* src,
                         int x_rem_start, int y_rem_start, ZolvicClWorkSize* out);
// Without a parameter (32, W / 32) for the blocks; (512, W / 512) for the rows below them and
// (W / 512, 512) for the columns beside them, W being the kernel's work-group limit.
int TransposeU8GetLws(ZolvicClEngine* engine, ZolvicClKernel* kernel, ZolvicClWorkSize* out,
                      int tune, void* lws_param);
int TransposeU8RemGetLws(ZolvicClEngine* engine, ZolvicClKernel* kernel, ZolvicClWorkSize* out,
                         int tune, void* lws_param, int x_rem_start, int y_rem_start);

// One pass with the arguments `args`: 0 the blocks, 1 a strip.
int TransposeU8KernelRun(ZolvicClEngine* engine, const ZolvicClKernelDesc* desc,
                         const ClKernelArgs* args, const ZolvicMat* src, const ZolvicMat* dst,
                         int x_rem_start, int y_rem_start, int pass, int tune, void* lws_param);
int TransposeU8ClKernelRun(const ZolvicClKernelDesc* main, const ZolvicClKernelDesc* rem,
                           const ZolvicMat* src, ZolvicMat* dst, int tune, void* lws_param);

}  // namespace zolvic
