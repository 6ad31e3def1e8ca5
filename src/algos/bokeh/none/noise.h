// Noise transfer through one level of the integer 5/3 wavelet. The coefficients are kept in place
// and interleaved: of each 2 x 2 block, the top left holds the approximation, the top right the
// horizontal detail, the bottom left the vertical and the bottom right the diagonal one. Both
// passes lift the samples where they lie: a row's samples of one parity at a time, a column's as
// whole rows.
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

// The two rows of a row of blocks: block i holds its horizontal detail at top[2i + 1], its
// vertical one at bottom[2i] and its diagonal one at bottom[2i + 1].
struct DetailRows {
  int16_t *top, *bottom;
};

// The row loops in which the back ends differ, and their transforms of a plane of samples in
// place.
struct NoiseRowLoops {
  void (*lift)(LiftingStep step, const int16_t* a, const int16_t* b, int count, int16_t* x);
  // Every other sample of a row, by its neighbours: x[2i] from x[2i - 1] and x[2i + 1].
  void (*lift_alternate)(LiftingStep step, int count, int16_t* x);
  void (*combine)(DetailRows own, DetailRows donor, int count, int threshold, int portion);
  int (*forward)(ZolvicMat* mat);
  int (*inverse)(ZolvicMat* mat);
};

// One level of the 5/3 transform by `loops`, in place, of an S16 matrix with one channel, of even
// width and height. -4 for a null matrix.
int ForwardWaveletTrans53(const NoiseRowLoops& loops, ZolvicMat* mat, CallSite site);
int InverseWaveletTrans53(const NoiseRowLoops& loops, ZolvicMat* mat, CallSite site);
int ForwardWaveletTrans53None(ZolvicMat* mat);
int InverseWaveletTrans53None(ZolvicMat* mat);

// One block of `combine`.
void CombineDetail(DetailRows own, DetailRows donor, int i, int threshold, int portion);

// How a back end's operation ends: the sites of its own reports and of the refusal of a luma plane
// of odd size, and whether it returns its forward transforms' statuses (or 0).
struct NoiseProcSites {
  CallSite proc, odd_size;
  bool returns_forward;
};

int BokehNoiseProc(const NoiseRowLoops& loops, ZolvicBokehHandle* handle, ZolvicMat* first,
                   ZolvicMat* second, const ZolvicBokehNoiseParam* param, NoiseProcSites sites);

// Rewrites the luma rows of `first` in place; -5 for a luma plane of odd width or height.
int BokehNoiseProcNone(ZolvicBokehHandle* handle, ZolvicMat* first, ZolvicMat* second,
                       const ZolvicBokehNoiseParam* param);

}  // namespace zolvic
