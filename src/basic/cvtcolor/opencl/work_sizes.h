// The work sizes of the two GPU conversions, the same as their runs compute for themselves.
#pragma once

#include "basic/mat/core/mat.h"
#include "basic/runtime/opencl/cl_run.h"

namespace zolvic {

// `mat` is the colour image, or the TP10 frame's luma.
int CvtRgbYuv420ClGetGws(ZolvicClEngine* engine, ZolvicClKernel* kernel, ZolvicMat* mat,
                         ZolvicClWorkSize* out);
int CvtRgbYuv420ClGetLws(ZolvicClEngine* engine, ZolvicClKernel* kernel, ZolvicClWorkSize* out,
                         uint32_t tune, void* param);
int Tp102P010ClGetGws(ZolvicClEngine* engine, ZolvicClKernel* kernel, ZolvicMat* mat,
                      ZolvicClWorkSize* out);
int Tp102P010ClGetLws(ZolvicClEngine* engine, ZolvicClKernel* kernel, ZolvicClWorkSize* out,
                      uint32_t tune, void* param);

}  // namespace zolvic
