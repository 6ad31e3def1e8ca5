// Steps on the stage and on the refine job's preparation that the jobs do not use.
#pragma once

#include <string>

#include "preview/depth/depth_common.h"

namespace zolvic {

// The stage's version, "1.2.0".
std::string DepthVersionRecord();

// Counts the matched values of dispD1 into the stereo group's counters; the count of 0 stays 0, as
// the stereo job's clean-up counts only matches.
void CountDispD1(stPreviewDepth* ctx);

// The refine job's first two steps on the solver group, as one operation: `image`, through a 3 x 3
// median when guideMedian is 1, becomes the guide.
void PrepareGuide(stDepthSolveParams& solve, ZolvicImg* image);

// 0 when the image has a format code, else -5.
int CheckImgFormat(const ZolvicImg* img);

// MaskTag, but only when the parameters ask for the filling that the tags serve.
int MaskTagWhenFilling(const ZolvicImg* mask, stMaskTagParams params);

// The tags' stand-in for a map of too narrow a range (with `mode` 10000), then the holes inside the
// person filled by their mean and by the plane through the matches there.
int SpRefineMaskFilling(stPreviewDepth* ctx, int least_range, int mode);

}  // namespace zolvic
