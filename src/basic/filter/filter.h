// The neighbourhood filters. `src` and `dst` are images or matrices of one size and, unless noted,
// of one channel. On the CPU they may be the same. `ksize` is the side of the square window.
// `border_value` is an array of four, one value per channel, which only the constant border reads.
#pragma once

#include <cstdint>

#include "basic/mat/border.h"

namespace zolvic {

// U8. Sizes 3, 5 and 7; the portable and DSP back ends go on to 15, OpenCL to 11. The two sigmas
// must be equal, and 0 selects the size's default.
int ZolvicGaussianBlur(const void* src, void* dst, int ksize, float sigma_x, float sigma_y,
                       ZolvicBorderType border, float border_value[4]);

// U8 of sizes 3, 5 and 7, or F32 of size 3. The edge pixels are repeated.
int ZolvicMedianFilter(const void* src, void* dst, int ksize);

// The same on the luma and on each chroma component of an NV12 or NV21 frame.
int ZolvicMedianFilterYUV(const void* src, void* dst, int ksize, uint32_t format);

// The derivative in x if `dx` is 1, else in y if `dy` is 1, times `scale`. Sizes 1 and 3; U8 to
// S16 (which wraps) or F32, and F32 to F32.
int ZolvicSobelFilter(const void* src, void* dst, int dx, int dy, int ksize,
                      ZolvicBorderType border, float scale, float border_value[4]);

// U8 of sizes 3, 5 and 7, or three channels of F32 of sizes 3 and 5. The portable and DSP back
// ends also have U8 of sizes 9 and 11, and U16 of size 5.
int ZolvicBoxFilter(const void* src, void* dst, int ksize, ZolvicBorderType border,
                    float border_value[4]);

// U8 to S16 (sizes 1, 3 and 5) or S32 (size 7); with `scale_abs`, the magnitude saturated to U8.
int ZolvicLaplacian(const void* src, void* dst, int ksize, uint8_t scale_abs,
                    ZolvicBorderType border, float border_value[4]);

// Correlates U8 with 3x3, 5x5 or 7x7 taps, given row by row, into U8, S16 or F32. For the integer
// results the taps are truncated to 12 fraction bits.
int ZolvicFilter2D(const void* src, void* dst, int ksize, const float* kernel,
                   ZolvicBorderType border, float border_value[4]);

// The same on the back end `impl`. `param` may be null. For OpenCL it points to a fixed local size,
// and for the NEON Gaussian to the number of bands.
int ZolvicGaussianBlurImpl(const void* src, void* dst, int ksize, float sigma_x, float sigma_y,
                           ZolvicBorderType border, float border_value[4], int impl, void* param);
int ZolvicMedianFilterImpl(const void* src, void* dst, int ksize, int impl, void* param);
int ZolvicMedianFilterYUVImpl(const void* src, void* dst, int ksize, uint32_t format, int impl,
                              void* param);
int ZolvicSobelFilterImpl(const void* src, void* dst, int dx, int dy, int ksize,
                          ZolvicBorderType border, float scale, float border_value[4], int impl,
                          void* param);
int ZolvicBoxFilterImpl(const void* src, void* dst, int ksize, ZolvicBorderType border,
                        float border_value[4], int impl, void* param);
int ZolvicLaplacianImpl(const void* src, void* dst, int ksize, uint8_t scale_abs,
                        ZolvicBorderType border, float border_value[4], int impl, void* param);
int ZolvicFilter2DImpl(const void* src, void* dst, int ksize, const float* kernel,
                       ZolvicBorderType border, float border_value[4], int impl, void* param);

// Writes `n` Gaussian coefficients that sum to 1. A sigma that is not above 0 selects the default.
int ZolvicGetGaussianKernel(int n, float* out, float sigma);

}  // namespace zolvic
