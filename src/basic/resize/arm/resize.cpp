#include "basic/resize/resize.h"

#include "basic/resize/area.h"
#include "basic/resize/arm/area_rows.h"
#include "basic/resize/arm/cubic_rows.h"
#include "basic/resize/arm/enlarge_rows.h"
#include "basic/resize/arm/mean_rows.h"
#include "basic/resize/arm/tap_rows.h"
#include "basic/resize/bicubic.h"
#include "basic/resize/bilinear.h"
#include "basic/resize/none/nearest.h"
#include "basic/resize/table.h"
#include "basic/resize/yuv.h"
#include "basic/utils/bands.h"

namespace zolvic {
namespace {

constexpr int kNeon = ZOLVIC_IMPL_NEON;

constexpr ResizeRow kRows[] = {
    {{ZOLVIC_MAT_U8, 1, kNearest}, kOnMats<ResizeNearest<uint8_t, 1>>, "ResizeNearestU8C1"},
    {{ZOLVIC_MAT_U8, 3, kNearest}, kOnMats<ResizeNearest<uint8_t, 3>>, "ResizeNearestU8C3"},
    {{ZOLVIC_MAT_U16, 1, kNearest}, kOnMats<ResizeNearest<uint16_t, 1>>, "ResizeNearestU16C1"},
    {{ZOLVIC_MAT_S16, 1, kNearest}, kOnMats<ResizeNearest<int16_t, 1>>, "ResizeNearestS16C1"},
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
    {{ZOLVIC_MAT_U8, 1, kArea}, kOnMats<ResizeArea<kNeon, uint8_t>>, "ResizeAreaU8C1Neon"},
    {{ZOLVIC_MAT_U16, 1, kArea}, kOnMats<ResizeArea<kNeon, uint16_t>>, "ResizeAreaU16C1Neon"},
    {{ZOLVIC_MAT_S16, 1, kArea}, kOnMats<ResizeArea<kNeon, int16_t>>, "ResizeAreaS16C1Neon"},
};

constexpr ResizeRow kFrameRows[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_IMG_NV12, kNearest}, Yuv420Scale<Yuv420Nearest>, "ResizeNV12U8Nearest"},
    {{ZOLVIC_MAT_U8, ZOLVIC_IMG_NV12, kBilinear},
     Yuv420Scale<Yuv420Bilinear<kNeon>>,
     "ResizeNV12U8BilinearNEON"},
    {{ZOLVIC_MAT_U8, ZOLVIC_IMG_NV21, kNearest}, Yuv420Scale<Yuv420Nearest>, "ResizeNV21U8Nearest"},
    {{ZOLVIC_MAT_U8, ZOLVIC_IMG_NV21, kBilinear},
     Yuv420Scale<Yuv420Bilinear<kNeon>>,
     "ResizeNV21U8BilinearNEON"},
    {{ZOLVIC_MAT_U8, ZOLVIC_IMG_PRGB, kBilinear},
     kOnMats<Yuv444Bilinear<kNeon>>,
     "ResizeYUV444U8BilinearNEON"},
};

constexpr ResizeRoiRow kRegionRows[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_IMG_NV12, kNearest},
     Yuv420ScaleRoi<Yuv420Nearest>,
     "ResizeU8NV12NearestRoi"},
    {{ZOLVIC_MAT_U8, ZOLVIC_IMG_NV12, kBilinear},
     Yuv420ScaleRoi<Yuv420Bilinear<kNeon>>,
     "ResizeNV12U8BilinearRoiNeon"},
    {{ZOLVIC_MAT_U8, ZOLVIC_IMG_NV21, kNearest},
     Yuv420ScaleRoi<Yuv420Nearest>,
     "ResizeNV21U8NearestRoi"},
    {{ZOLVIC_MAT_U8, ZOLVIC_IMG_NV21, kBilinear},
     Yuv420ScaleRoi<Yuv420Bilinear<kNeon>>,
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
  const auto alone = [&] { return RunKernel(row, "get func fail", src, dst); };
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
