// A pyramid that owns its levels, and the builds that fill it.
#pragma once

#include "basic/mat/border.h"
#include "basic/mat/core/img.h"

namespace zolvic {

enum ZolvicPyramidKind : int32_t { ZOLVIC_PYRAMID_MAT, ZOLVIC_PYRAMID_IMG };

struct ZolvicPyramid {
  int32_t octaves;
  int32_t layers;  // Of each octave.
  float inv_octave_scale;
  float inv_layer_scale;
  int32_t level_count;
  int32_t kind;   // ZolvicPyramidKind
  void** levels;  // A ZolvicMat or a ZolvicImg each, octave by octave.
};

// Each octave has `extra_layers` + 1 levels, whose pitches are multiples of 128. From one octave or
// layer to the next, a side n becomes (n + 1) / scale; a scale that is not above 0 counts as 1.
// `shape` is {c, h, w}, and `format` must be numeric.
ZolvicPyramid* ZolvicCreatePyramidMat(const int shape[3], uint32_t elem_type, int octaves,
                                      int extra_layers, float octave_scale, float layer_scale);
ZolvicPyramid* ZolvicCreatePyramidImg(ZolvicSize size, int channels, ZolvicImgFormat format,
                                      int planar, int octaves, int extra_layers, float octave_scale,
                                      float layer_scale);
int ZolvicDeletePyramid(ZolvicPyramid** pyramid);

struct PyramidDeleter {
  void operator()(ZolvicPyramid* pyramid) const { ZolvicDeletePyramid(&pyramid); }
};
using PyramidPtr = std::unique_ptr<ZolvicPyramid, PyramidDeleter>;

// Writes `n` integer Gaussian taps and then the shift that divides by about their sum. A sigma that
// is not above 0 selects the size's default, which for 3 and 5 is binomial.
int BuildPyrGaussKernel(int n, uint16_t* taps, float sigma);

// The builds take one channel, and a pyramid of one octave whose first level has the size of `src`
// and whose layer scale is 2. Their default back end is the DSP, which needs two levels or more.

// U8 or U16, with a `ksize` of 5. Level 0 is `src`, and each other level the blurred and halved one
// before it. The portable back end has only the reflect-101 border for U16. `border_value` is an
// array of four, of which the constant border reads the first.
int ZolvicBuildGaussPyramid(const void* src, ZolvicPyramid* pyramid, int ksize,
                            ZolvicBorderType border, float sigma, float border_value[4]);
int ZolvicBuildGaussPyramidImpl(const void* src, ZolvicPyramid* pyramid, int ksize,
                                ZolvicBorderType border, int impl, float sigma,
                                float border_value[4]);

// U8 with the reflect-101 border; `ksize` is odd, and 5 on the DSP. The last level is the Gaussian
// one. Each other is the Gaussian level less the doubled next one, clipped at 0.
int ZolvicBuildLaplacianPyramid(const void* src, ZolvicPyramid* pyramid, int ksize,
                                ZolvicBorderType border, float sigma, float border_value[4]);
int ZolvicBuildLaplacianPyramidImpl(const void* src, ZolvicPyramid* pyramid, int ksize,
                                    ZolvicBorderType border, int impl, float sigma,
                                    float border_value[4]);

}  // namespace zolvic
