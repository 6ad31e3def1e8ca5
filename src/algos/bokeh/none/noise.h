// Noise transfer through one level of the integer 5/3 wavelet. A row of coefficients holds its
// even samples and then its odd ones, so that every step is a loop over neighbouring elements.
#pragma once

#include <cstdint>

#include "algos/bokeh/core/target.h"

namespace zolvic {

// x = max(x + sign * ((a + b + bias) >> shift), floor)
struct LiftingStep {
  int16_t Apply(int x, int a, int b) const {
    return std::max(x + sign * ((a + b + bias) >> shift), floor);
  }

  int sign, bias, shift, floor;
};

// The horizontal, vertical and diagonal coefficients of a row of blocks.
struct DetailRows {
  int16_t* band[3];
};

// The row loops in which the back ends differ, and their transforms, which load a luma plane's
// coefficients and store it back.
struct NoiseRowLoops {
  void (*lift)(LiftingStep step, const int16_t* a, const int16_t* b, int count, int16_t* x);
  void (*combine)(DetailRows own, DetailRows donor, int count, int threshold, int portion);
  int (*forward)(PlaneView<const uint8_t> luma, PlaneView<int16_t> plane);
  int (*inverse)(PlaneView<int16_t> plane, PlaneView<uint8_t> luma);
};

// One level of the 5/3 transform by `loops`; the plane's rows are tight, of even length.
void ForwardWaveletTrans53(const NoiseRowLoops& loops, PlaneView<const uint8_t> luma,
                           PlaneView<int16_t> plane);
void InverseWaveletTrans53(const NoiseRowLoops& loops, PlaneView<int16_t> plane,
                           PlaneView<uint8_t> luma);
int ForwardWaveletTrans53None(PlaneView<const uint8_t> luma, PlaneView<int16_t> plane);
int InverseWaveletTrans53None(PlaneView<int16_t> plane, PlaneView<uint8_t> luma);

// One block of `combine`.
void CombineDetail(DetailRows own, DetailRows donor, int i, int threshold, int portion);

int BokehNoiseProc(const NoiseRowLoops& loops, MatRef first, MatRef second,
                   const ZolvicBokehNoiseParam& param, CallSite site);

int BokehNoiseProcNone(ZolvicBokehHandle& handle, MatRef first, MatRef second,
                       const ZolvicBokehNoiseParam& param);

}  // namespace zolvic
