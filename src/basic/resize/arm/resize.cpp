#include "basic/resize/resize.h"

#include "basic/resize/area.h"
#include "basic/resize/arm/area_rows.h"
#include "basic/resize/arm/cubic_rows.h"
#include "basic/resize/arm/enlarge_rows.h"
#include "basic/resize/arm/mean_rows.h"
#include "basic/resize/arm/tap_rows.h"
#include "basic/resize/bicubic.h"
#include "basic/resize/bilinear.h"
#include "basic/resize/kernels.h"
#include "basic/resize/none/nearest.h"
#include "basic/resize/table.h"
#include "basic/resize/yuv.h"
#include "basic/utils/bands.h"

namespace zolvic {
namespace {

constexpr int kNeon = ZOLVIC_IMPL_NEON;

constexpr ResizeRow kRows[] = {
    {{ZOLVIC_MAT_U8, 1, kNearest}, ResizeNearestU8C1Comm, "ResizeNearestU8C1"},
    {{ZOLVIC_MAT_U8, 3, kNearest}, ResizeNearestU8C3Comm, "ResizeNearestU8C3"},
    {{ZOLVIC_MAT_U16, 1, kNearest}, ResizeNearestU16C1Comm, "ResizeNearestU16C1"},
    {{ZOLVIC_MAT_S16, 1, kNearest}, ResizeNearestS16C1Comm, "ResizeNearestS16C1"},
    {{ZOLVIC_MAT_U8, 1, kBilinear},
     kOnMats<ResizeBilinear<kNeon, uint8_t>>,
     "ResizeBilinearU8C1Neon"},
    {{ZOLVIC_MAT_U8, 3, kBilinear}, kOnMats<ResizeBilinearU8C3<kNeon>>, "ResizeBilinearU8C3Neon"},
    {{ZOLVIC_MAT_U16, 1, kBilinear},
     kOnMats<ResizeBilinear<kNeon, uint16_t>>,
     "ResizeBilinearU16C1Neon"},
    {{ZOLVIC_MAT_S16, 1, kBilinear},
     kOnMats<ResizeBilinear<kNeon, int16_t>>,
     "ResizeBilinearS16C1Neon"},
    {{ZOLVIC_MAT_F32, 1, kBilinear},
     kOnMats<ResizeBilinear<kNeon, float>>,
     "ResizeBilinearF32C1Neon"},
    {{ZOLVIC_MAT_F32, 4, kBilinear},
     kOnMats<ResizeBilinearF32C4<kNeon>>,
     "ResizeBilinearF32C4Neon"},
    {{ZOLVIC_MAT_U8, 1, kBicubic}, kOnMats<ResizeBicubic<kNeon, uint8_t>>, "ResizeBicubicU8C1Neon"},
    {{ZOLVIC_MAT_F32, 1, kBicubic}, kOnMats<ResizeBicubic<kNeon, float>>, "ResizeBicubicF32C1Neon"},
    {{ZOLVIC_MAT_U8, 1, kArea}, ResizeAreaU8C1NeonComm, "ResizeAreaU8C1Neon"},
    {{ZOLVIC_MAT_U16, 1, kArea}, ResizeAreaU16C1NeonComm, "ResizeAreaU16C1Neon"},
    {{ZOLVIC_MAT_S16, 1, kArea}, ResizeAreaS16C1NeonComm, "ResizeAreaS16C1Neon"},
};

constexpr ResizeRow kFrameRows[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_IMG_NV12, kNearest}, Yuv420NearestScaleU8, "ResizeNV12U8Nearest"},
    {{ZOLVIC_MAT_U8, ZOLVIC_IMG_NV12, kBilinear},
     Yuv420BilinearScaleU8Neon,
     "ResizeNV12U8BilinearNEON"},
    {{ZOLVIC_MAT_U8, ZOLVIC_IMG_NV21, kNearest}, Yuv420NearestScaleU8, "ResizeNV21U8Nearest"},
    {{ZOLVIC_MAT_U8, ZOLVIC_IMG_NV21, kBilinear},
     Yuv420BilinearScaleU8Neon,
     "ResizeNV21U8BilinearNEON"},
    {{ZOLVIC_MAT_U8, ZOLVIC_IMG_PRGB, kBilinear},
     Yuv444BilinearScaleU8Neon,
     "ResizeYUV444U8BilinearNEON"},
};

constexpr ResizeRoiRow kRegionRows[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_IMG_NV12, kNearest}, Yuv420NearestScaleRoiU8, "ResizeU8NV12NearestRoi"},
    {{ZOLVIC_MAT_U8, ZOLVIC_IMG_NV12, kBilinear},
     Yuv420BilinearScaleRoiU8Neon,
     "ResizeNV12U8BilinearRoiNeon"},
    {{ZOLVIC_MAT_U8, ZOLVIC_IMG_NV21, kNearest}, Yuv420NearestScaleRoiU8, "ResizeNV21U8NearestRoi"},
    {{ZOLVIC_MAT_U8, ZOLVIC_IMG_NV21, kBilinear},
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

int ResizeTaskCallBack(ZolvicTask* task) {
  if (!task) return FailNull();
  auto& record = *static_cast<ResizeTaskRecord*>(task->arg);
  return FinishBand(*task, record, record.kernel(*record.src, *record.dst));
}

int ZolvicResizeNeon(const ZolvicMat& src, const ZolvicMat& dst, int method, int thread_num) {
  const ResizeRow* row = FindResizeRow(kRows, src, src.channels(), method);
  const LookupFailure missing("get func fail");
  const auto alone = [&] { return RunKernel(row, missing, src, dst); };
  if (!row) return alone();
  const auto record = [&](int, int) {
    return ResizeTaskRecord{ZOLVIC_OK, &src, &dst, row->kernel};
  };
  return RunBands<ResizeTaskRecord>(kResizeTask, 1, thread_num > 0 ? 1 : 0, ResizeTaskCallBack,
                                    record, alone);
}

int ZolvicResizeYUVNeon(const ZolvicMat& src, const ZolvicMat& dst, int method, int format) {
  return RunKernel(FindResizeRow(kFrameRows, src, format, method), "get func fail", src, dst);
}

int ZolvicResizeYUVRoiNeon(const ZolvicMat& src, const ZolvicMat& dst, int method, int format,
                           ZolvicPoint origin, ZolvicSize size) {
  return RunKernel(FindResizeRow(kRegionRows, src, format, method), "get func fail", src, origin,
                   size, dst);
}

}  // namespace zolvic
