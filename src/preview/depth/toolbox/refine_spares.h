// Steps of the refine job's preparation that the job does not use.
#pragma once

#include "preview/depth/depth_common.h"

namespace zolvic {

// 0 when the image has a format code, else -5.
int CheckImgFormat(const ZolvicImg* img);

// MaskTag, but only when the parameters ask for the filling that the tags serve.
int MaskTagWhenFilling(const ZolvicImg* mask, stMaskTagParams params);

// The tags' stand-in for a map of too narrow a range (with `mode` 10000), then the holes inside the
// person filled by their mean and by the plane through the matches there.
int SpRefineMaskFilling(stPreviewDepth* ctx, int least_range, int mode);

}  // namespace zolvic
