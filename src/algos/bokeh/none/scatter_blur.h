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

// Fills the F32 accumulator `values`, `margin` rows above `src`, `margin` + 2 below and
// `margin` + 1 columns on either side of it, with the vertical differences of `src`, from which a
// prefix sum down the columns gives it back; 0 elsewhere. -5 for other element types or sizes,
// before anything is written.
int MakeBorderAndGradY(const ScatterRowLoops& loops, MatRef src, MatRef values, int margin);

// Reports under `site`, the operation's. `striped`, the NEON target's, spreads in stripes on the
// handle's pool, and without one runs ScatterBlurNone after its first two steps.
int ScatterBlur(ZolvicBokehHandle* handle, CallSite site, const ScatterRowLoops& loops,
                bool striped, const ZolvicScatterTable* table, ZolvicMat* src, ZolvicMat* weight,
                ZolvicMat* radius, ZolvicMat* kernel_map, const ZolvicScatterBlurParam* param,
                ZolvicMat* dst);

// The tasks of the NEON target's stripes.
int ScatterBlurUpCallback(ZolvicTask* task);
int ScatterBlurLittleRadiusCallback(ZolvicTask* task);

int GenScatterTableNone(ZolvicBokehHandle* handle, ZolvicScatterTable* table);
int ScatterBlurNone(ZolvicBokehHandle* handle, const ZolvicScatterTable* table, ZolvicMat* src,
                    ZolvicMat* weight, ZolvicMat* radius, ZolvicMat* kernel_map,
                    const ZolvicScatterBlurParam* param, ZolvicMat* dst);

}  // namespace zolvic
