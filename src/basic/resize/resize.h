// Resizing of images and matrices to the size of the destination, which must not overlap the
// source.
#pragma once

#include "basic/mat/core/mat.h"
#include "basic/utils/worker_pool.h"

namespace zolvic {

enum ZolvicResizeMethod : int {
  ZOLVIC_RESIZE_NEAREST = 1,  // Aligns the top left corners; the others align pixel centres.
  ZOLVIC_RESIZE_BILINEAR,
  ZOLVIC_RESIZE_BICUBIC,
  ZOLVIC_RESIZE_AREA,
};

enum ZolvicChromaOrder : uint32_t { ZOLVIC_CHROMA_NV12, ZOLVIC_CHROMA_NV21 };

// Interleaved channels. Operands of one shape and pitch are copied, whatever the method.
int ZolvicResize(const void* src, void* dst, int method);

// `format` is ZOLVIC_IMG_NV12, ZOLVIC_IMG_NV21, or ZOLVIC_IMG_PRGB for the three planes of a 4:4:4
// frame stacked in one channel.
int ZolvicResizeYUV(const void* src, void* dst, uint32_t method, uint32_t format);

// From a region of an NV12 or NV21 frame, given in luma pixels.
int ZolvicResizeYUVRoi(const void* src, void* dst, uint32_t method, uint32_t format,
                       ZolvicPoint origin, ZolvicSize size);

// Nearest, from three channels of U8 to three of F32 over `divisor`.
int ZolvicResizeNorm(const void* src, void* dst, int method, float divisor);

// Nearest, from luma and two channels of chroma to Y, U and V as F32 over `divisor`.
int ZolvicResizeYuvNorm(const void* y, const void* uv, void* dst, uint32_t chroma_order,
                        float divisor);

// `param` may be null. For OpenCL it points to a local size. For the NEON back end of
// ZolvicResizeImpl it points to an int, which moves the work to the worker pool when positive.
int ZolvicResizeImpl(const void* src, void* dst, int method, int impl, void* param);
int ZolvicResizeYUVImpl(const void* src, void* dst, uint32_t method, uint32_t format, int impl,
                        void* param);
int ZolvicResizeYUVRoiImpl(const void* src, void* dst, uint32_t method, uint32_t format,
                           ZolvicPoint origin, ZolvicSize size, int impl, void* param);
int ZolvicResizeNormImpl(const void* src, void* dst, int method, float divisor, int impl,
                         void* param);
int ZolvicResizeYuvNormImpl(const void* y, const void* uv, void* dst, uint32_t chroma_order,
                            float divisor, int impl, void* param);

// The back ends, which take operands that the dispatcher has checked.
int ZolvicResizeNone(const ZolvicMat* src, ZolvicMat* dst, int method);
int ZolvicResizeNeon(const ZolvicMat* src, ZolvicMat* dst, int method, int* thread_num);

// The NEON back end's one task on the pool: the whole resize.
struct ResizeTaskRecord {
  int status;  // The kernel's, once the task has run.
  const ZolvicMat* src;
  ZolvicMat* dst;
  int (*kernel)(const ZolvicMat* src, ZolvicMat* dst);
};
int ResizeTaskCallBack(ZolvicTask* task);
int ZolvicResizeOpencl(const ZolvicMat* src, ZolvicMat* dst, int method, uint32_t tune,
                       void* tune_param);
int ZolvicResizeCdsp(const ZolvicMat* src, ZolvicMat* dst, int method);

int ZolvicResizeYUVNone(const ZolvicMat* src, ZolvicMat* dst, uint32_t method, uint32_t format);
int ZolvicResizeYUVNeon(const ZolvicMat* src, ZolvicMat* dst, uint32_t method, uint32_t format);
int ZolvicResizeYUVOpencl(const ZolvicMat* src, ZolvicMat* dst, uint32_t method, uint32_t format,
                          uint32_t tune, void* tune_param);

int ZolvicResizeYUVRoiNone(const ZolvicMat* src, ZolvicMat* dst, uint32_t method, uint32_t format,
                           ZolvicPoint origin, ZolvicSize size);
int ZolvicResizeYUVRoiNeon(const ZolvicMat* src, ZolvicMat* dst, uint32_t method, uint32_t format,
                           ZolvicPoint origin, ZolvicSize size);

int ZolvicResizeNormOpencl(const ZolvicMat* src, ZolvicMat* dst, int method, uint32_t tune,
                           void* tune_param, float divisor);

int ZolvicResizeNormNone(const ZolvicMat* src, ZolvicMat* dst, int method, float divisor);
int ZolvicResizeNormNeon(const ZolvicMat* src, ZolvicMat* dst, int method, float divisor);
// This one serves NEON as well.
int ResizeYuvNormNone(const ZolvicMat* y, const ZolvicMat* uv, ZolvicMat* dst,
                      uint32_t chroma_order, float divisor);

}  // namespace zolvic
