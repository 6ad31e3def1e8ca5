/*
 * Picks the kernel for a resize from constant tables and runs it: one table for plain matrices,
 * one for whole YUV frames and one for a region of a frame. The three entry points share one path:
 * refuse null pointers, check the operands, find the row for the element type, layout, channels or
 * format, and method, then hand that row to RunKernel. The tables are constant, so calls share no
 * mutable state. Supporting another combination means adding a row whose kernel has the signature
 * its table expects.
 */
#include "basic/resize/resize.h"

#include "basic/resize/kernels.h"
#include "basic/resize/table.h"

namespace zolvic {
namespace {

// The third key is the channel count. A method covers just the types listed with it: U32 and S32,
// for instance, appear with bilinear alone.
constexpr ResizeRow kRows[] = {
    {{ZOLVIC_MAT_U8, kLast, 1, kNearest}, ResizeNearestU8C1Comm, "ResizeNearestU8C1"},
    {{ZOLVIC_MAT_U8, kLast, 3, kNearest}, ResizeNearestU8C3Comm, "ResizeNearestU8C3"},
    {{ZOLVIC_MAT_U16, kLast, 1, kNearest}, ResizeNearestU16C1Comm, "ResizeNearestU16C1"},
    {{ZOLVIC_MAT_S16, kLast, 1, kNearest}, ResizeNearestS16C1Comm, "ResizeNearestS16C1"},
    {{ZOLVIC_MAT_U8, kLast, 1, kBilinear}, ResizeBilinearU8C1Comm, "ResizeBilinearU8C1"},
    {{ZOLVIC_MAT_U8, kLast, 3, kBilinear}, ResizeBilinearU8C3None, "ResizeBilinearU8C3"},
    {{ZOLVIC_MAT_U16, kLast, 1, kBilinear}, ResizeBilinearU16C1Comm, "ResizeBilinearU16C1"},
    {{ZOLVIC_MAT_S16, kLast, 1, kBilinear}, ResizeBilinearS16C1Comm, "ResizeBilinearS16C1"},
    {{ZOLVIC_MAT_U32, kLast, 1, kBilinear}, ResizeBilinearU32C1Comm, "ResizeBilinearU32C1"},
    {{ZOLVIC_MAT_S32, kLast, 1, kBilinear}, ResizeBilinearS32C1Comm, "ResizeBilinearS32C1"},
    {{ZOLVIC_MAT_F32, kLast, 1, kBilinear}, ResizeBilinearF32C1Comm, "ResizeBilinearF32C1"},
    {{ZOLVIC_MAT_F32, kLast, 4, kBilinear}, ResizeBilinearF32C4Comm, "ResizeBilinearF32C4"},
    {{ZOLVIC_MAT_U8, kLast, 1, kBicubic}, ResizeBicubicU8C1Comm, "ResizeBicubicU8C1"},
    {{ZOLVIC_MAT_F32, kLast, 1, kBicubic}, ResizeBicubicF32C1Comm, "ResizeBicubicF32C1"},
    {{ZOLVIC_MAT_U8, kLast, 1, kArea}, ResizeAreaU8C1Comm, "ResizeAreaU8C1"},
    {{ZOLVIC_MAT_U16, kLast, 1, kArea}, ResizeAreaU16C1Comm, "ResizeAreaU16C1"},
    {{ZOLVIC_MAT_S16, kLast, 1, kArea}, ResizeAreaS16C1Comm, "ResizeAreaS16C1"},
};

// Here the third key is the image format. NV12 and NV21 name the same kernels under different
// report names, and RunKernel is handed no format argument to tell them apart.
constexpr ResizeRow kFrameRows[] = {
    {{ZOLVIC_MAT_U8, kLast, ZOLVIC_IMG_NV12, kNearest},
     Yuv420NearestScaleU8,
     "ResizeU8NV12Nearest"},
    {{ZOLVIC_MAT_U8, kLast, ZOLVIC_IMG_NV12, kBilinear},
     Yuv420BilinearScaleU8,
     "ResizeNV12U8Bilinear"},
    {{ZOLVIC_MAT_U8, kLast, ZOLVIC_IMG_NV21, kNearest},
     Yuv420NearestScaleU8,
     "ResizeNV21U8Nearest"},
    {{ZOLVIC_MAT_U8, kLast, ZOLVIC_IMG_NV21, kBilinear},
     Yuv420BilinearScaleU8,
     "ResizeNV21U8Bilinear"},
    {{ZOLVIC_MAT_U8, kLast, ZOLVIC_IMG_PRGB, kBilinear},
     Yuv444BilinearScaleU8,
     "ResizeYUV444U8Bilinear"},
};

// Regions are served for NV12 and NV21; a ZOLVIC_IMG_PRGB request matches no row here, though
// kFrameRows has one for it.
constexpr ResizeRoiRow kRegionRows[] = {
    {{ZOLVIC_MAT_U8, kLast, ZOLVIC_IMG_NV12, kNearest},
     Yuv420NearestScaleRoiU8,
     "ResizeNV12U8NearestRoi"},
    {{ZOLVIC_MAT_U8, kLast, ZOLVIC_IMG_NV12, kBilinear},
     Yuv420BilinearScaleRoiU8,
     "ResizeNV12U8BilinearRoi"},
    {{ZOLVIC_MAT_U8, kLast, ZOLVIC_IMG_NV21, kNearest},
     Yuv420NearestScaleRoiU8,
     "ResizeNV21U8NearestRoi"},
    {{ZOLVIC_MAT_U8, kLast, ZOLVIC_IMG_NV21, kBilinear},
     Yuv420BilinearScaleRoiU8,
     "ResizeNV21U8BilinearRoi"},
};

}  // namespace

int ZolvicResizeNone(const ZolvicMat* src, ZolvicMat* dst, int method) {
  if (!src || !dst) return FailNull();
  // Passing the source's own type as the expected one means a resize here does not convert
  // elements, unlike the float resizes, which pass ZOLVIC_MAT_F32.
  ZOLVIC_TRY(CheckTableOperands(*src, *dst, src->type()));
  const ResizeRow* row = FindResizeRow(kRows, *src, src->channels(), method);
  if (row && !row->kernel) return FailNull();
  if (row) {
    ZOLVIC_TRY(CheckRowSource(*src));
  }
  return RunKernel(row, "get func fail", src, dst);
}

int ZolvicResizeYUVNone(const ZolvicMat* src, ZolvicMat* dst, uint32_t method, uint32_t format) {
  if (!src || !dst) return FailNull();
  ZOLVIC_TRY(CheckFrameOperands(*src, *dst));
  // The format comes from the caller and not from the matrix, so the same source can match a
  // different row when another format is given.
  const auto* row = FindResizeRow(kFrameRows, *src, format, method);
  if (row && !row->kernel) return FailNull();
  return RunKernel(row, "get func fail", src, dst);
}

int ZolvicResizeYUVRoiNone(const ZolvicMat* src, ZolvicMat* dst, uint32_t method, uint32_t format,
                           ZolvicPoint origin, ZolvicSize size) {
  if (!src || !dst) return FailNull();
  ZOLVIC_TRY(CheckFrameOperands(*src, *dst));
  const auto* row = FindResizeRow(kRegionRows, *src, format, method);
  if (row && !row->kernel) return FailNull();
  // The region goes between source and destination, the argument order of the kernels in
  // kRegionRows.
  return RunKernel(row, "get func fail", src, origin, size, dst);
}

}  // namespace zolvic
