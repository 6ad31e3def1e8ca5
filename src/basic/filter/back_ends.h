// The filters' back ends. Each takes its operation's arguments, with the images as matrix views.
#pragma once

#include "basic/filter/filter.h"
#include "basic/utils/plane_view.h"
#include "basic/utils/worker_pool.h"

namespace zolvic {

// Each takes its matrices by pointer and refuses a null one under its own name.
using GaussianBackEnd = int(const ZolvicMat* src, ZolvicMat* dst, int ksize, float sigma_x,
                            float sigma_y, ZolvicBorderType border, float value[4]);
using MedianBackEnd = int(const ZolvicMat* src, ZolvicMat* dst, int ksize);
using MedianYuvBackEnd = int(const ZolvicMat* src, ZolvicMat* dst, int ksize, uint32_t format);
using SobelBackEnd = int(const ZolvicMat* src, ZolvicMat* dst, int dx, int dy, int ksize,
                         ZolvicBorderType border, float scale, float value[4]);
using BoxBackEnd = int(const ZolvicMat* src, ZolvicMat* dst, int ksize, ZolvicBorderType border,
                       float value[4]);
using LaplacianBackEnd = int(const ZolvicMat* src, ZolvicMat* dst, int ksize, uint8_t scale_abs,
                             ZolvicBorderType border, float value[4]);
using Filter2DBackEnd = int(const ZolvicMat* src, ZolvicMat* dst, int ksize, const float* kernel,
                            ZolvicBorderType border, float value[4]);

// On the CPU without vectors.
GaussianBackEnd ZolvicGaussianBlurNone;
MedianBackEnd ZolvicMedianFilterNone;
MedianYuvBackEnd ZolvicMedianFilterYUVNone;
SobelBackEnd ZolvicSobelFilterNone;
BoxBackEnd ZolvicBoxFilterNone;
LaplacianBackEnd ZolvicLaplacianNone;
Filter2DBackEnd Filter2DNone;

// With NEON, which take the four values by value. The blur's `threads` may be null, else it is
// the number of bands for the worker pool.
int ZolvicGaussianBlurNeon(const ZolvicMat* src, ZolvicMat* dst, int ksize, float sigma_x,
                           float sigma_y, ZolvicBorderType border, ZolvicBorderValue value,
                           int* threads);
MedianBackEnd ZolvicMedianFilterNeon;
MedianYuvBackEnd ZolvicMedianFilterYUVNeon;
int ZolvicSobelFilterNeon(const ZolvicMat* src, ZolvicMat* dst, int dx, int dy, int ksize,
                          ZolvicBorderType border, float scale, ZolvicBorderValue value);
int ZolvicBoxFilterNeon(const ZolvicMat* src, ZolvicMat* dst, int ksize, ZolvicBorderType border,
                        ZolvicBorderValue value);
int ZolvicLaplacianNeon(const ZolvicMat* src, ZolvicMat* dst, int ksize, uint8_t scale_abs,
                        ZolvicBorderType border, ZolvicBorderValue value);
int Filter2DNeon(const ZolvicMat* src, ZolvicMat* dst, int ksize, const float* kernel,
                 ZolvicBorderType border, ZolvicBorderValue value);

// One band of the NEON Gaussian: a crop of the bordered source, 2r rows taller than its band of
// the destination, and the kernel that filters the one into the other.
struct ZolvicGaussianBandTask {
  int status;      // The kernel's, once the band has run.
  ZolvicMat* src;  // Crops that share the data; the submitter deletes them after the wait.
  ZolvicMat* dst;
  float sigma_x;
  float sigma_y;
  int (*kernel)(const ZolvicMat* src, ZolvicMat* dst, float sigma_x, float sigma_y);
};

// Deletes the band's crops.
void ReleaseBand(ZolvicGaussianBandTask& band);

// The pool task of one band; its argument is a ZolvicGaussianBandTask.
int GaussianBlurTaskCallBack(ZolvicTask* task);

// On the DSP, which makes the border itself: the border value is never sent.
GaussianBackEnd ZolvicGaussianBlurCdsp;
SobelBackEnd ZolvicSobelFilterCdsp;
BoxBackEnd ZolvicBoxFilterCdsp;
LaplacianBackEnd ZolvicLaplacianCdsp;

// `tune` and `tune_param` choose the local sizes, as basic/runtime/opencl/tuning.h describes. The
// images are at least 14, 12, 10, 16 and 18 pixels wide for the sizes 3 to 11, and as tall as the
// size for 9 and 11.
int ZolvicGaussianBlurOpencl(const ZolvicMat* src, const ZolvicMat* dst, int ksize, float sigma_x,
                             float sigma_y, ZolvicBorderType border, float value[4], int tune,
                             void* tune_param);
int ZolvicSobelFilterOpencl(ZolvicMat* src, ZolvicMat* dst, int dx, int dy, int ksize,
                            ZolvicBorderType border, float scale, float value[4], int tune,
                            void* tune_param);
int ZolvicBoxFilterOpencl(const ZolvicMat* src, const ZolvicMat* dst, int ksize,
                          ZolvicBorderType border, float value[4], int tune, void* tune_param);
int ZolvicLaplacianOpencl(const ZolvicMat* src, const ZolvicMat* dst, int ksize, uint8_t scale_abs,
                          ZolvicBorderType border, float value[4], int tune, void* tune_param);
int ZolvicFilter2DOpencl(const ZolvicMat* src, const ZolvicMat* dst, int ksize, const float* kernel,
                         ZolvicBorderType border, float value[4], int tune, void* tune_param);

}  // namespace zolvic
