#include "basic/resize/resize.h"

#include "basic/resize/area.h"
#include "basic/resize/bicubic.h"
#include "basic/resize/bilinear.h"
#include "basic/resize/none/nearest.h"
#include "basic/resize/none/rows.h"
#include "basic/resize/table.h"
#include "basic/resize/yuv.h"

namespace zolvic {
namespace {

constexpr int kNone = ZOLVIC_IMPL_NONE;

constexpr ResizeRow kRows[] = {
    {{ZOLVIC_MAT_U8, 1, kNearest}, kOnMats<ResizeNearest<uint8_t, 1>>, "ResizeNearestU8C1"},
    {{ZOLVIC_MAT_U8, 3, kNearest}, kOnMats<ResizeNearest<uint8_t, 3>>, "ResizeNearestU8C3"},
    {{ZOLVIC_MAT_U16, 1, kNearest}, kOnMats<ResizeNearest<uint16_t, 1>>, "ResizeNearestU16C1"},
    {{ZOLVIC_MAT_S16, 1, kNearest}, kOnMats<ResizeNearest<int16_t, 1>>, "ResizeNearestS16C1"},
    {{ZOLVIC_MAT_U8, 1, kBilinear}, kOnMats<ResizeBilinear<kNone, uint8_t>>, "ResizeBilinearU8C1"},
    {{ZOLVIC_MAT_U8, 3, kBilinear}, kOnMats<ResizeBilinearU8C3<kNone>>, "ResizeBilinearU8C3"},
    {{ZOLVIC_MAT_U16, 1, kBilinear},
     kOnMats<ResizeBilinear<kNone, uint16_t>>,
     "ResizeBilinearU16C1"},
    {{ZOLVIC_MAT_S16, 1, kBilinear},
     kOnMats<ResizeBilinear<kNone, int16_t>>,
     "ResizeBilinearS16C1"},
    {{ZOLVIC_MAT_U32, 1, kBilinear},
     kOnMats<ResizeBilinear<kNone, uint32_t>>,
     "ResizeBilinearU32C1"},
    {{ZOLVIC_MAT_S32, 1, kBilinear},
     kOnMats<ResizeBilinear<kNone, int32_t>>,
     "ResizeBilinearS32C1"},
    {{ZOLVIC_MAT_F32, 1, kBilinear}, kOnMats<ResizeBilinear<kNone, float>>, "ResizeBilinearF32C1"},
    {{ZOLVIC_MAT_F32, 4, kBilinear}, kOnMats<ResizeBilinearF32C4<kNone>>, "ResizeBilinearF32C4"},
    {{ZOLVIC_MAT_U8, 1, kBicubic}, kOnMats<ResizeBicubic<kNone, uint8_t>>, "ResizeBicubicU8C1"},
    {{ZOLVIC_MAT_F32, 1, kBicubic}, kOnMats<ResizeBicubic<kNone, float>>, "ResizeBicubicF32C1"},
    {{ZOLVIC_MAT_U8, 1, kArea}, kOnMats<ResizeArea<kNone, uint8_t>>, "ResizeAreaU8C1"},
    {{ZOLVIC_MAT_U16, 1, kArea}, kOnMats<ResizeArea<kNone, uint16_t>>, "ResizeAreaU16C1"},
    {{ZOLVIC_MAT_S16, 1, kArea}, kOnMats<ResizeArea<kNone, int16_t>>, "ResizeAreaS16C1"},
};

constexpr ResizeRow kFrameRows[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_IMG_NV12, kNearest}, Yuv420Scale<Yuv420Nearest>, "ResizeU8NV12Nearest"},
    {{ZOLVIC_MAT_U8, ZOLVIC_IMG_NV12, kBilinear},
     Yuv420Scale<Yuv420Bilinear<kNone>>,
     "ResizeNV12U8Bilinear"},
    {{ZOLVIC_MAT_U8, ZOLVIC_IMG_NV21, kNearest}, Yuv420Scale<Yuv420Nearest>, "ResizeNV21U8Nearest"},
    {{ZOLVIC_MAT_U8, ZOLVIC_IMG_NV21, kBilinear},
     Yuv420Scale<Yuv420Bilinear<kNone>>,
     "ResizeNV21U8Bilinear"},
    {{ZOLVIC_MAT_U8, ZOLVIC_IMG_PRGB, kBilinear},
     kOnMats<Yuv444Bilinear<kNone>>,
     "ResizeYUV444U8Bilinear"},
};

constexpr ResizeRoiRow kRegionRows[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_IMG_NV12, kNearest},
     Yuv420ScaleRoi<Yuv420Nearest>,
     "ResizeNV12U8NearestRoi"},
    {{ZOLVIC_MAT_U8, ZOLVIC_IMG_NV12, kBilinear},
     Yuv420ScaleRoi<Yuv420Bilinear<kNone>>,
     "ResizeNV12U8BilinearRoi"},
    {{ZOLVIC_MAT_U8, ZOLVIC_IMG_NV21, kNearest},
     Yuv420ScaleRoi<Yuv420Nearest>,
     "ResizeNV21U8NearestRoi"},
    {{ZOLVIC_MAT_U8, ZOLVIC_IMG_NV21, kBilinear},
     Yuv420ScaleRoi<Yuv420Bilinear<kNone>>,
     "ResizeNV21U8BilinearRoi"},
};

}  // namespace

int ZolvicResizeNone(const ZolvicMat& src, const ZolvicMat& dst, int method) {
  return RunKernel(FindResizeRow(kRows, src, src.channels(), method), "get func fail", src, dst);
}

int ZolvicResizeYUVNone(const ZolvicMat& src, const ZolvicMat& dst, int method, int format) {
  return RunKernel(FindResizeRow(kFrameRows, src, format, method), "get func fail", src, dst);
}

int ZolvicResizeYUVRoiNone(const ZolvicMat& src, const ZolvicMat& dst, int method, int format,
                           ZolvicPoint origin, ZolvicSize size) {
  return RunKernel(FindResizeRow(kRegionRows, src, format, method), "get func fail", src, origin,
                   size, dst);
}

}  // namespace zolvic
