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

// The row loops in which the back ends differ, and their transforms of a plane of samples in
// place.
struct NoiseRowLoops {
  void (*lift)(LiftingStep step, const int16_t* a, const int16_t* b, int count, int16_t* x);
  void (*combine)(DetailRows own, DetailRows donor, int count, int threshold, int portion);
  int (*forward)(PlaneView<int16_t> plane);
  int (*inverse)(PlaneView<int16_t> plane);
};

// One level of the 5/3 transform by `loops`, in place; the plane's rows are tight, of even length.
// Between the two, each row holds its even coefficients and then its odd ones.
int ForwardWaveletTrans53(const NoiseRowLoops& loops, PlaneView<int16_t> plane);
int InverseWaveletTrans53(const NoiseRowLoops& loops, PlaneView<int16_t> plane);
int ForwardWaveletTrans53None(PlaneView<int16_t> plane);
int InverseWaveletTrans53None(PlaneView<int16_t> plane);

// One block of `combine`.
void CombineDetail(DetailRows own, DetailRows donor, int i, int threshold, int portion);

int BokehNoiseProc(const NoiseRowLoops& loops, MatRef first, MatRef second,
                   const ZolvicBokehNoiseParam& param, CallSite site);

int BokehNoiseProcNone(ZolvicBokehHandle& handle, MatRef first, MatRef second,
                       const ZolvicBokehNoiseParam& param);

}  // namespace zolvic
