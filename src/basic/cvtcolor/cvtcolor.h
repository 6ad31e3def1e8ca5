// Colour conversion of images or matrices with even sizes.
//
// A 4:2:0 frame is one matrix with its chroma rows under the luma, or a luma and a chroma matrix
// with a pitch each. Conversions to 4:2:0 take a block's chroma from its top-left pixel, those from
// 4:4:4 from its bottom-right one. The back ends may differ by 1 in a channel (2 in the grey of
// 502 and 503), and so may NEON's blocks of 16 columns and the columns after them.
#pragma once

#include "basic/mat/core/mat.h"

namespace zolvic {

// BT.601 throughout: "_601" means full range, and the other codes are video range.
enum ZolvicCvtCode : int {
  // For ZolvicCvtcolor. The RGB codes also take separate planes. I420 must have tight rows, and
  // 4:4:4 is a planar matrix.
  ZOLVIC_CVT_BGR2GRAY = 101,
  ZOLVIC_CVT_BGR2NV12,
  ZOLVIC_CVT_BGR2NV21,
  ZOLVIC_CVT_BGR2I420,
  ZOLVIC_CVT_RGB2NV12,
  ZOLVIC_CVT_RGB2NV21,
  ZOLVIC_CVT_YUV4442NV12,
  ZOLVIC_CVT_YUV4442NV21,
  ZOLVIC_CVT_NV122YUV444,
  ZOLVIC_CVT_NV212YUV444,
  ZOLVIC_CVT_GRAY2BGR = 201,
  ZOLVIC_CVT_NV122BGR,
  ZOLVIC_CVT_NV212BGR,
  ZOLVIC_CVT_I4202BGR,
  ZOLVIC_CVT_NV122RGB,
  ZOLVIC_CVT_NV212RGB,
  ZOLVIC_CVT_NV212BGRY = 301,
  ZOLVIC_CVT_NV122BGRY,
  ZOLVIC_CVT_NV122BGRGRAY,
  ZOLVIC_CVT_NV212BGRGRAY,
  ZOLVIC_CVT_P0102NV12 = 601,
  ZOLVIC_CVT_TP102P010 = 700,  // OpenCL only.

  // For separate planes.
  ZOLVIC_CVT_NV122RGB_601 = 400,
  ZOLVIC_CVT_NV212RGB_601,
  ZOLVIC_CVT_RGB2NV12_601,
  ZOLVIC_CVT_RGB2NV21_601,
  ZOLVIC_CVT_NV122BGR_601 = 500,
  ZOLVIC_CVT_NV212BGR_601,
  ZOLVIC_CVT_NV122BGRGRAY_601,
  ZOLVIC_CVT_NV212BGRGRAY_601,
  ZOLVIC_CVT_I4202P010 = 600,  // U16. The source's chroma matrix holds U above V.
};

// `extra` may be null. For NEON on separate planes it points to the number of bands, for OpenCL to
// the local work size.

int ZolvicCvtcolor(void* src, void* dst, ZolvicCvtCode code);
int ZolvicCvtcolorImpl(void* src, void* dst, ZolvicCvtCode code, int impl, void* extra);

int ZolvicCvtcolorYUVToRGB(void* y, void* uv, void* rgb, ZolvicCvtCode code);
int ZolvicCvtcolorYUVToRGBImpl(void* y, void* uv, void* rgb, ZolvicCvtCode code, int impl,
                               void* extra);

int ZolvicCvtcolorRGBToYUV(void* rgb, void* y, void* uv, ZolvicCvtCode code);
int ZolvicCvtcolorRGBToYUVImpl(void* rgb, void* y, void* uv, ZolvicCvtCode code, int impl,
                               void* extra);

int ZolvicCvtcolorYUVToYUV(void* src_y, void* src_uv, void* dst_y, void* dst_uv,
                           ZolvicCvtCode code);
int ZolvicCvtcolorYUVToYUVImpl(void* src_y, void* src_uv, void* dst_y, void* dst_uv,
                               ZolvicCvtCode code, int impl, void* extra);

// The back ends. Only NEON's launchers use `bands`, which the others are handed on and ignore.
// The portable ones refuse a null matrix.

int ZolvicCvtcolorNone(ZolvicMat* src, ZolvicMat* dst, ZolvicCvtCode code);
int ZolvicCvtcolorYUVToRGBNone(ZolvicMat* y, ZolvicMat* uv, ZolvicMat* rgb, ZolvicCvtCode code,
                               int threads);
int ZolvicCvtcolorRGBToYUVNone(ZolvicMat* rgb, ZolvicMat* y, ZolvicMat* uv, ZolvicCvtCode code,
                               int threads);
int ZolvicCvtcolorYUVToYUVNone(ZolvicMat* src_y, ZolvicMat* src_uv, ZolvicMat* dst_y,
                               ZolvicMat* dst_uv, ZolvicCvtCode code, int threads);

// NEON refuses a null matrix too; its separate-plane conversions from and to RGB run in n bands.
int ZolvicCvtcolorNeon(ZolvicMat* src, ZolvicMat* dst, ZolvicCvtCode code);
int ZolvicCvtcolorYUVToRGBNeon(ZolvicMat* y, ZolvicMat* uv, ZolvicMat* rgb, ZolvicCvtCode code,
                               int n);
int ZolvicCvtcolorRGBToYUVNeon(ZolvicMat* rgb, ZolvicMat* y, ZolvicMat* uv, ZolvicCvtCode code,
                               int n);
int ZolvicCvtcolorYUVToYUVNeon(ZolvicMat* src_y, ZolvicMat* src_uv, ZolvicMat* dst_y,
                               ZolvicMat* dst_uv, ZolvicCvtCode code, int n);

// Code 700 in ION memory. A null matrix is refused.
int ZolvicCvtcolorOpenCL(ZolvicMat* src, ZolvicMat* dst, ZolvicCvtCode code, uint32_t tune,
                         void* extra);

// Codes 400 to 403, which also give the direction. At least 4 pixels wide.
int ZolvicCvtRgbYuv420Opencl(ZolvicMat* rgb, ZolvicMat* y, ZolvicMat* uv, ZolvicCvtCode code,
                             uint32_t tune, void* extra);

// The full-range codes. Pitches are multiples of 128 pixels, and luma and chroma have the same.
int YuvSepCvtYuvToRgbCdsp(ZolvicMat* y, ZolvicMat* uv, ZolvicMat* rgb, ZolvicCvtCode code);
int YuvSepCvtRgbToYuvCdsp(ZolvicMat* rgb, ZolvicMat* y, ZolvicMat* uv, ZolvicCvtCode code);

}  // namespace zolvic
