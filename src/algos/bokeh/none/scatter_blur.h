#pragma once

#include "algos/bokeh/core/target.h"

namespace zolvic {

// The row loops in which the back ends differ.
struct ScatterRowLoops {
  // difference = row - above
  void (*gradient)(const uint8_t* row, const uint8_t* above, int count, float* difference);
  // row += above
  void (*accumulate)(const float* above, int count, float* row);
  void (*normalize)(const float* values, const float* weights, const uint8_t* src, int count,
                    uint8_t* dst);
};

// A pixel that nothing has reached keeps its value.
inline constexpr double kLeastScatterWeight = 0.0001;

uint8_t NormalizeScattered(float value, float weight, uint8_t src);

// The vertical differences of `src`, from which a prefix sum down the columns gives it back, into
// the F32 accumulator `values`: `margin` around `src` and one more row below. Its border stays
// as it was. -5 for other element types or sizes, before anything is written.
int MakeBorderAndGradY(const ScatterRowLoops& loops, MatRef src, const uint8_t* black,
                       MatRef values, int margin);

// Reports under `site`, the operation's. `striped`, the NEON target's, spreads in stripes on the
// handle's pool, and without one runs ScatterBlurNone after its first two steps.
int ScatterBlur(ZolvicBokehHandle& handle, CallSite site, const ScatterRowLoops& loops,
                bool striped, const ZolvicScatterTable& table, MatRef src, MatRef weight,
                MatRef radius, MatRef kernel_map, const ZolvicScatterBlurParam& param, MatRef dst);

// The tasks of the NEON target's stripes.
int ScatterBlurUpCallback(ZolvicTask* task);
int ScatterBlurLittleRadiusCallback(ZolvicTask* task);

int GenScatterTableNone(ZolvicBokehHandle& handle, ZolvicScatterTable& table);
int ScatterBlurNone(ZolvicBokehHandle& handle, const ZolvicScatterTable& table, MatRef src,
                    MatRef weight, MatRef radius, MatRef kernel_map,
                    const ZolvicScatterBlurParam& param, MatRef dst);

}  // namespace zolvic
