/*
 * Picks a resize kernel from fixed tables and runs it, for plain matrices, whole YUV frames and a
 * region of a YUV frame. Each entry point rejects null operands, checks the matrices, then
 * searches its own table by source, channel count or image format, and method. A row found there
 * supplies the function that does the whole resize. Only the plain matrix path can hand that
 * function to the process pool, through a record that the task callback unpacks; the two YUV paths
 * call it directly.
 */
#include "basic/resize/resize.h"

#include "basic/resize/kernels.h"
#include "basic/resize/table.h"
#include "basic/utils/bands.h"

namespace zolvic {
namespace {

// The third key field is compared with the source's channel count. Combinations are listed singly,
// so support is uneven: bilinear takes three-channel bytes and four-channel floats, while bicubic
// and area have one-channel rows only.
constexpr ResizeRow kRows[] = {
    {{ZOLVIC_MAT_U8, kLast, 1, kNearest}, ResizeNearestU8C1Comm, "ResizeNearestU8C1"},
    {{ZOLVIC_MAT_U8, kLast, 3, kNearest}, ResizeNearestU8C3Comm, "ResizeNearestU8C3"},
    {{ZOLVIC_MAT_U16, kLast, 1, kNearest}, ResizeNearestU16C1Comm, "ResizeNearestU16C1"},
    {{ZOLVIC_MAT_S16, kLast, 1, kNearest}, ResizeNearestS16C1Comm, "ResizeNearestS16C1"},
    {{ZOLVIC_MAT_U8, kLast, 1, kBilinear}, ResizeBilinearU8C1NeonComm, "ResizeBilinearU8C1Neon"},
    {{ZOLVIC_MAT_U8, kLast, 3, kBilinear}, ResizeBilinearU8C3Neon, "ResizeBilinearU8C3Neon"},
    {{ZOLVIC_MAT_U16, kLast, 1, kBilinear}, ResizeBilinearU16C1NeonComm, "ResizeBilinearU16C1Neon"},
    {{ZOLVIC_MAT_S16, kLast, 1, kBilinear}, ResizeBilinearS16C1NeonComm, "ResizeBilinearS16C1Neon"},
    {{ZOLVIC_MAT_F32, kLast, 1, kBilinear}, ResizeBilinearF32C1NeonComm, "ResizeBilinearF32C1Neon"},
    {{ZOLVIC_MAT_F32, kLast, 4, kBilinear}, ResizeBilinearF32C4NeonComm, "ResizeBilinearF32C4Neon"},
    {{ZOLVIC_MAT_U8, kLast, 1, kBicubic}, ResizeBicubicU8C1NeonComm, "ResizeBicubicU8C1Neon"},
    {{ZOLVIC_MAT_F32, kLast, 1, kBicubic}, ResizeBicubicF32C1NeonComm, "ResizeBicubicF32C1Neon"},
    {{ZOLVIC_MAT_U8, kLast, 1, kArea}, ResizeAreaU8C1NeonComm, "ResizeAreaU8C1Neon"},
    {{ZOLVIC_MAT_U16, kLast, 1, kArea}, ResizeAreaU16C1NeonComm, "ResizeAreaU16C1Neon"},
    {{ZOLVIC_MAT_S16, kLast, 1, kArea}, ResizeAreaS16C1NeonComm, "ResizeAreaS16C1Neon"},
};

// Here the third key field is an image format instead of a channel count. NV12 and NV21 share
// their kernels, which receive just the two matrices and not the format.
constexpr ResizeRow kFrameRows[] = {
    {{ZOLVIC_MAT_U8, kLast, ZOLVIC_IMG_NV12, kNearest},
     Yuv420NearestScaleU8,
     "ResizeNV12U8Nearest"},
    {{ZOLVIC_MAT_U8, kLast, ZOLVIC_IMG_NV12, kBilinear},
     Yuv420BilinearScaleU8Neon,
     "ResizeNV12U8BilinearNEON"},
    {{ZOLVIC_MAT_U8, kLast, ZOLVIC_IMG_NV21, kNearest},
     Yuv420NearestScaleU8,
     "ResizeNV21U8Nearest"},
    {{ZOLVIC_MAT_U8, kLast, ZOLVIC_IMG_NV21, kBilinear},
     Yuv420BilinearScaleU8Neon,
     "ResizeNV21U8BilinearNEON"},
    {{ZOLVIC_MAT_U8, kLast, ZOLVIC_IMG_PRGB, kBilinear},
     Yuv444BilinearScaleU8Neon,
     "ResizeYUV444U8BilinearNEON"},
};

// Kernels of this table also take an origin and a size, hence the separate row type.
constexpr ResizeRoiRow kRegionRows[] = {
    {{ZOLVIC_MAT_U8, kLast, ZOLVIC_IMG_NV12, kNearest},
     Yuv420NearestScaleRoiU8,
     "ResizeU8NV12NearestRoi"},
    {{ZOLVIC_MAT_U8, kLast, ZOLVIC_IMG_NV12, kBilinear},
     Yuv420BilinearScaleRoiU8Neon,
     "ResizeNV12U8BilinearRoiNeon"},
    {{ZOLVIC_MAT_U8, kLast, ZOLVIC_IMG_NV21, kNearest},
     Yuv420NearestScaleRoiU8,
     "ResizeNV21U8NearestRoi"},
    {{ZOLVIC_MAT_U8, kLast, ZOLVIC_IMG_NV21, kBilinear},
     Yuv420BilinearScaleRoiU8Neon,
     "ResizeNV21U8BilinearRoiNeon"},
};

// With a thread count, the whole resize as one task on the pool, which returns the kernel's status.
constexpr BandRule kResizeTask = {
    "ZolvicResizeNeon",
    {BandSplit::kEqual, /*granule=*/1, /*min_count=*/1, /*submit_empty=*/false},
    {"ZolvicWorkerPoolAddTask failed", ZOLVIC_ERR_UNKNOWN, /*band_fails=*/false},
    {BandCombine::kOr},
};

}  // namespace

// Runs on the pool: task->arg must point to a live ResizeTaskRecord, whose kernel does the entire
// resize and whose status goes to FinishBand.
int ResizeTaskCallBack(ZolvicTask* task) {
  if (!task) return FailNull();
  auto& record = *static_cast<ResizeTaskRecord*>(task->arg);
  return FinishBand(*task, record, record.kernel(record.src, record.dst));
}

// With a positive thread count and a pool, the kernel runs there as one task.
int ZolvicResizeNeon(const ZolvicMat* src, ZolvicMat* dst, int method, int* thread_num) {
  if (!src || !dst) return FailNull();
  ZOLVIC_TRY(CheckTableOperands(*src, *dst, src->type()));
  const ResizeRow* row = FindResizeRow(kRows, *src, src->channels(), method);
  if (row && !row->kernel) return FailNull();
  // Checked only after a match, so an unsupported combination is reported as a failed lookup
  // first.
  if (row) {
    ZOLVIC_TRY(CheckRowSource(*src));
  }
  const LookupFailure missing("get func fail");
  const auto alone = [&] { return RunKernel(row, missing, src, dst); };
  // Must come before the record is built, since that reads row->kernel.
  if (!row) return alone();
  // The band bounds are ignored because one kernel call covers the whole output.
  const auto record = [&](int, int) { return ResizeTaskRecord{ZOLVIC_OK, src, dst, row->kernel}; };
  // The count decides whether to use the pool, not how far to split: 8 gives one task, while null,
  // 0 or a negative number gives none.
  const int tasks = thread_num && *thread_num > 0 ? 1 : 0;
  // The one record lives on this stack while the task runs.
  alignas(kBandRecordAlign) unsigned char records[BandBlockBytes<ResizeTaskRecord>(1)];
  return RunBands<ResizeTaskRecord>(kResizeTask, 1, tasks, ResizeTaskCallBack, record, alone,
                                    ProcessPool(), {}, records);
}

int ZolvicResizeYUVNeon(const ZolvicMat* src, ZolvicMat* dst, uint32_t method, uint32_t format) {
  if (!src || !dst) return FailNull();
  ZOLVIC_TRY(CheckFrameOperands(*src, *dst));
  const auto* row = FindResizeRow(kFrameRows, *src, format, method);
  if (row && !row->kernel) return FailNull();
  return RunKernel(row, "get func fail", src, dst);
}

// The origin and size reach the kernel unchanged, between source and destination.
int ZolvicResizeYUVRoiNeon(const ZolvicMat* src, ZolvicMat* dst, uint32_t method, uint32_t format,
                           ZolvicPoint origin, ZolvicSize size) {
  if (!src || !dst) return FailNull();
  ZOLVIC_TRY(CheckFrameOperands(*src, *dst));
  const auto* row = FindResizeRow(kRegionRows, *src, format, method);
  if (row && !row->kernel) return FailNull();
  return RunKernel(row, "get func fail", src, origin, size, dst);
}

}  // namespace zolvic
