// The named kernels of the resize tables, and the steps that they share between back ends.
#pragma once

#include "basic/resize/table.h"

namespace zolvic {

// Nearest, with the top left corners aligned; they serve NEON as well.
int ResizeNearestU8C1Comm(const ZolvicMat* src, ZolvicMat* dst);
int ResizeNearestU8C3Comm(const ZolvicMat* src, ZolvicMat* dst);
int ResizeNearestU16C1Comm(const ZolvicMat* src, ZolvicMat* dst);
int ResizeNearestS16C1Comm(const ZolvicMat* src, ZolvicMat* dst);

// Bilinear and bicubic entry kernels, which refuse channels first and take the fixed factors.
int ResizeBilinearU8C1Comm(const ZolvicMat* src, ZolvicMat* dst);
int ResizeBilinearU16C1Comm(const ZolvicMat* src, ZolvicMat* dst);
int ResizeBilinearS16C1Comm(const ZolvicMat* src, ZolvicMat* dst);
int ResizeBilinearU32C1Comm(const ZolvicMat* src, ZolvicMat* dst);
int ResizeBilinearS32C1Comm(const ZolvicMat* src, ZolvicMat* dst);
int ResizeBilinearF32C1Comm(const ZolvicMat* src, ZolvicMat* dst);
int ResizeBilinearF32C4Comm(const ZolvicMat* src, ZolvicMat* dst);
int ResizeBilinearU8C3Comm(const ZolvicMat& src);  // The layout check of the next.
int ResizeBilinearU8C3None(const ZolvicMat* src, ZolvicMat* dst);
int ResizeBicubicU8C1Comm(const ZolvicMat* src, ZolvicMat* dst);
int ResizeBicubicF32C1Comm(const ZolvicMat* src, ZolvicMat* dst);
int ResizeBilinearU8C1NeonComm(const ZolvicMat* src, ZolvicMat* dst);
int ResizeBilinearU16C1NeonComm(const ZolvicMat* src, ZolvicMat* dst);
int ResizeBilinearS16C1NeonComm(const ZolvicMat* src, ZolvicMat* dst);
int ResizeBilinearF32C1NeonComm(const ZolvicMat* src, ZolvicMat* dst);
int ResizeBilinearF32C4NeonComm(const ZolvicMat* src, ZolvicMat* dst);
int ResizeBilinearU8C3NeonComm(const ZolvicMat& src);
int ResizeBilinearU8C3Neon(const ZolvicMat* src, ZolvicMat* dst);
int ResizeBicubicU8C1NeonComm(const ZolvicMat* src, ZolvicMat* dst);
int ResizeBicubicF32C1NeonComm(const ZolvicMat* src, ZolvicMat* dst);

// Area. The decimations of the portable back end take the shortcuts by 4, 2 and 8, and NEON
// hands them the horizontal factors above 7. U8 pitches are in bytes, U16 and S16 in elements.
int ResizeAreaU8C1Comm(const ZolvicMat* src, ZolvicMat* dst);
int ResizeAreaU16C1Comm(const ZolvicMat* src, ZolvicMat* dst);
int ResizeAreaS16C1Comm(const ZolvicMat* src, ZolvicMat* dst);
int ResizeAreaU8C1Downscale(const uint8_t* src, uint8_t* dst, int sw, int sh, int src_pitch, int dw,
                            int dh, int dst_pitch);
int ResizeAreaU16C1Downscale(const uint16_t* src, uint16_t* dst, int sw, int sh, int src_pitch,
                             int dw, int dh, int dst_pitch);
int ResizeAreaS16C1Downscale(const int16_t* src, int16_t* dst, int sw, int sh, int src_pitch,
                             int dw, int dh, int dst_pitch);
int ResizeAreaU8C1NeonComm(const ZolvicMat* src, ZolvicMat* dst);
int ResizeAreaU16C1NeonComm(const ZolvicMat* src, ZolvicMat* dst);
int ResizeAreaS16C1NeonComm(const ZolvicMat* src, ZolvicMat* dst);

// Frames: NV12 and NV21 whole or by region, and three planes of 4:4:4 stacked in one channel.
int Yuv420NearestScaleU8(const ZolvicMat* src, ZolvicMat* dst);
int Yuv420NearestScaleRoiU8(const ZolvicMat* src, ZolvicPoint origin, ZolvicSize size,
                            ZolvicMat* dst);
int Yuv420BilinearScaleU8(const ZolvicMat* src, ZolvicMat* dst);
int Yuv420BilinearScaleRoiU8(const ZolvicMat* src, ZolvicPoint origin, ZolvicSize size,
                             ZolvicMat* dst);
int Yuv444BilinearScaleU8(const ZolvicMat* src, ZolvicMat* dst);
int Yuv420BilinearScaleU8Neon(const ZolvicMat* src, ZolvicMat* dst);
int Yuv420BilinearScaleRoiU8Neon(const ZolvicMat* src, ZolvicPoint origin, ZolvicSize size,
                                 ZolvicMat* dst);
int Yuv444BilinearScaleU8Neon(const ZolvicMat* src, ZolvicMat* dst);

// The bilinear plane routines of the frames. The scales are the source's pixels per destination
// pixel; the taps follow from the sizes alone. Chroma widths count bytes.
using FramePlaneScale = int(const uint8_t* src, uint8_t* dst, int sw, int sh, int src_pitch, int dw,
                            int dh, int dst_pitch, double scale_x, double scale_y);
FramePlaneScale Yuv420BilinearScaleUV, Yuv420BilinearScaleYNeon, Yuv444BilinearScaleYNeon,
    Yuv420BilinearScaleUVNeon;
// The portable luma routines, which cannot fail.
using FramePlaneFill = void(const uint8_t* src, uint8_t* dst, int sw, int sh, int src_pitch, int dw,
                            int dh, int dst_pitch, double scale_x, double scale_y);
FramePlaneFill Yuv420BilinearScaleY, Yuv444BilinearScaleY;

}  // namespace zolvic
