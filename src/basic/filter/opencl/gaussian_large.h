// The Gaussian blurs of sizes 9 and 11 on OpenCL. They make no bordered copy: the GPU blurs the
// interior, where every window lies inside the source, and the CPU the frame of r = 4 or 5 rows
// and columns, where the border rule applies. Both use the same integer taps and rounding.
#pragma once

#include "basic/filter/opencl/front.h"
#include "basic/utils/worker_pool.h"

namespace zolvic {

// The rows of the OpenCL Gaussian table. Only border_value[0] is used.
int Gaussian9x9OpenclU8C1(const ZolvicMat* src, const ZolvicMat* dst, ZolvicBorderType border,
                          int tune, ZolvicClTuneParam* tune_param, float sigma_x, float sigma_y,
                          float border_value[4]);
int Gaussian11x11OpenclU8C1(const ZolvicMat* src, const ZolvicMat* dst, ZolvicBorderType border,
                            int tune, ZolvicClTuneParam* tune_param, float sigma_x, float sigma_y,
                            float border_value[4]);

// The interior: rows and columns r to size - r - 1.
int Gaussian9x9U8C1ClKernelRun(const ZolvicClKernelDesc* main, const ZolvicClKernelDesc* remainder,
                               const ZolvicMat* src, const ZolvicMat* dst, int tune,
                               ZolvicClTuneParam* tune_param, float sigma);
int Gaussian11x11U8C1ClKernelRun(const ZolvicClKernelDesc* main,
                                 const ZolvicClKernelDesc* remainder, const ZolvicMat* src,
                                 const ZolvicMat* dst, int tune, ZolvicClTuneParam* tune_param,
                                 float sigma);

// The frame of the destination; the interior is left alone. The source is at least 2r rows tall,
// and 2r columns wide when it has rows between the top and bottom ones.
int Gaussian9x9NeonU8C1DealBorConst(const ZolvicMat* src, const ZolvicMat* dst, float sigma,
                                    float border_value[4]);
int Gaussian9x9NeonU8C1DealBorRep(const ZolvicMat* src, const ZolvicMat* dst, float sigma);
int Gaussian9x9NeonU8C1DealBorRef(const ZolvicMat* src, const ZolvicMat* dst, float sigma);
int Gaussian11x11ConstantBorder(const ZolvicMat* src, const ZolvicMat* dst, float sigma,
                                float border_value[4]);
int Gaussian11x11ReplicateBorder(const ZolvicMat* src, const ZolvicMat* dst, float sigma,
                                 float border_value[4]);
int Gaussian11x11ReflectBorder(const ZolvicMat* src, const ZolvicMat* dst, float sigma,
                               float border_value[4]);

using Gaussian11x11Border = int(const ZolvicMat* src, const ZolvicMat* dst, float sigma,
                                float border_value[4]);
using GaussianInteriorRun = int(const ZolvicClKernelDesc* main, const ZolvicClKernelDesc* remainder,
                                const ZolvicMat* src, const ZolvicMat* dst, int tune,
                                ZolvicClTuneParam* tune_param, float sigma);

// By border type - 1: constant, replicate, reflect-101.
extern Gaussian11x11Border* const Gaussian11x11BorderTable[3];

// The argument of the frame task. The 9x9 blur chooses by `border`, the 11x11 one calls `band`.
struct ZolvicGaussianBorderTask {
  int status;  // 0 until the task ends.
  const ZolvicMat* src;
  const ZolvicMat* dst;
  float sigma;
  float border_value[4];
  union {
    ZolvicBorderType border;    // 9x9
    Gaussian11x11Border* band;  // 11x11, chosen at submission
  };
};

// The argument of the GPU task; the 11x11 blur calls `run`.
struct ZolvicGaussianKernelTask {
  int status;  // 0 until the task ends.
  const ZolvicClKernelDesc* main;
  const ZolvicClKernelDesc* remainder;
  const ZolvicMat* src;
  const ZolvicMat* dst;
  float sigma;
  int tune;
  ZolvicClTuneParam* tune_param;
  GaussianInteriorRun* run;
};

// Each stores its work's status in its record and signals the task's token.
int GaussianBlurDealBorTaskCallBack(ZolvicTask* task);
int GaussianBlurOpenclTaskCallBack(ZolvicTask* task);
int Gaussian11x11BorderCallBack(ZolvicTask* task);
int Gaussian11x11KernelCallBack(ZolvicTask* task);

// The work size of the 9x9 remainder kernel: w - 8 - x_rem_start by h - 8. Nothing calls it.
int GaussianRemGetGws9x9(ZolvicClEngine* engine, const ZolvicClKernel* kernel, const ZolvicMat* dst,
                         ZolvicClWorkSize* out, int x_rem_start);

}  // namespace zolvic
