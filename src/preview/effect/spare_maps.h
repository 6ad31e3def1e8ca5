// Operations of the radius map and the stage's version that the job does not use.
#pragma once

#include "preview/effect/effect_common.h"

namespace zolvic {

// Adds the values of an 8-bit image to `hist`; -4 without either.
int CalcHist(const ZolvicImg* img, uint32_t* hist);

// The radius table with the far span ending at the context's stretchLimit instead of tailHigh; -4
// without it.
int CircleofConfusionMappingStretch(stBokehPreview* ctx);

// The stage's version, and that of the older release, whose line is logged by the last.
const char* PreviewBokehEffectVersionText();
const char* qxPreviewBokehEffectVersionText();
void qxPreviewBokehEffectVersion();

}  // namespace zolvic
