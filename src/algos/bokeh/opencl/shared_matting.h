#pragma once

#include "algos/bokeh/none/shared_matting.h"
#include "basic/runtime/opencl/cl_run.h"

namespace zolvic {

// The CPU's method, except that a sample's energy is that of the whole path to it. The image is
// U8 of three channels, the trimap, matte and confidence U8 of one, all of the record's size.
// `tune` and `tune_param` tune the kernels' local sizes as tuning.h describes (0 and null: none).
int SharedMattingOpencl(ZolvicBokehHandle* handle, ZolvicMat* image, ZolvicMat* trimap,
                        ZolvicSharedMattingCtx* ctx, ZolvicMat* matte, ZolvicMat* confidence,
                        uint32_t tune, void* tune_param);

// A buffer over a caller's matrix, with the bytes to its next pixel, row and channel.
struct MattingClBuffer {
  cl_mem mem;
  cl_int4 steps;
};

// The kernels' runners, in the order in which they run. Each runs its row over the record's
// pixels, or over the `count` pixels of the unknown list, and reports its failures under its own
// name; -4 for a null argument.
int ExpandknownClKernelRun(ZolvicBokehHandle* handle, ZolvicClKernelDescOpt* row,
                           MattingClBuffer image, MattingClBuffer trimap, cl_mem labels,
                           cl_mem list, cl_mem count, const ZolvicSharedMattingCtx* ctx,
                           uint32_t tune, void* tune_param);
int SampleClKernelRun(ZolvicBokehHandle* handle, ZolvicClKernelDescOpt* row, cl_mem labels,
                      cl_mem list, cl_mem f_samples, cl_mem b_samples,
                      const ZolvicSharedMattingCtx* ctx, int count, uint32_t tune,
                      void* tune_param);
int GathringClKernelRun(ZolvicBokehHandle* handle, ZolvicClKernelDescOpt* row,
                        MattingClBuffer image, cl_mem labels, cl_mem list, cl_mem f_samples,
                        cl_mem b_samples, cl_mem tuples, cl_mem index,
                        const ZolvicSharedMattingCtx* ctx, int count, uint32_t tune,
                        void* tune_param);
int RefineSampleClKernelRun(ZolvicBokehHandle* handle, ZolvicClKernelDescOpt* row,
                            MattingClBuffer image, cl_mem labels, cl_mem delta, cl_mem estimates,
                            MattingClBuffer matte, const ZolvicSharedMattingCtx* ctx, uint32_t tune,
                            void* tune_param);
int RefineSampleUnClKernelRun(ZolvicBokehHandle* handle, ZolvicClKernelDescOpt* row,
                              MattingClBuffer image, cl_mem delta, cl_mem list, cl_mem tuples,
                              cl_mem index, cl_mem estimates, cl_mem trust,
                              const ZolvicSharedMattingCtx* ctx, int count, uint32_t tune,
                              void* tune_param);
int LocalSmoothClKernelRun(ZolvicBokehHandle* handle, ZolvicClKernelDescOpt* row,
                           MattingClBuffer image, cl_mem delta, cl_mem list, cl_mem estimates,
                           MattingClBuffer matte, cl_mem trust, const ZolvicSharedMattingCtx* ctx,
                           int count, uint32_t tune, void* tune_param);
int ConvertConfiClKernelRun(ZolvicBokehHandle* handle, ZolvicClKernelDescOpt* row, cl_mem labels,
                            cl_mem trust, MattingClBuffer confidence,
                            const ZolvicSharedMattingCtx* ctx, uint32_t tune, void* tune_param);

}  // namespace zolvic
