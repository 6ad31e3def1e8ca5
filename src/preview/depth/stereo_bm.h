// Prefilters a pair and has the bokeh library match it.
#pragma once

#include "preview/depth/depth_common.h"

namespace zolvic {

// Works on a copy of the group, and on copies of the images' headers, whose pixels are the
// context's: the disparity lands in stereo.dispRot. A failure is only logged, and 0 returned: the
// job goes on with what that image holds.
int PreviewStereoBMRun(stDepthStereoBlock stereo, ZolvicImg* left, ZolvicImg* right, bool accel);

// The bytes of the work buffer: the largest need of the matcher's back ends and of the prefilter,
// for a left image of `width` x `height`. Signed, so that a term that the parameters make negative
// never wins, and in 64 bits, as 13 bytes a pixel pass 2^31 for images of some 165 million pixels,
// which a launch with a depth divisor of 1 accepts.
int64_t StereoBMWorkBytes(const stDepthStereoBlock& stereo, int width, int height);

// Both prefilters clip their response to -cap..cap and add `cap`.

// The outer columns and the last of an odd number of rows have no response.
void BMPrefilterXSobel(const ZolvicImg* src, ZolvicImg* dst, int cap);

// A pixel against the mean of its window. `buf` is the matching's work buffer, which holds the
// column sums: width + winSize + 2 int32_t at most, column 0 on a 32-byte boundary.
void BMPrefilterNormResponse(const ZolvicImg* src, ZolvicImg* dst, int winSize, int cap,
                             uint8_t* buf);

}  // namespace zolvic
