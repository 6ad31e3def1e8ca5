// Match, fit and warp, as the stage calls them. Each prints to the parameters' `logStream`, if they
// have one. They report no failure, but may throw when memory runs out.
#pragma once

#include "basic/utils/memory.h"
#include "preview/rectify/common.h"

namespace zolvic::rectify {

inline constexpr float kIdentity[] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

inline const char* rectifyLibVersion() { return "1.2.2D"; }

// Appends the pairs, in the pixels of the images whatever `paramDS` is.
void rectifyMatch(GrayView main, GrayView aux, const RectifyParams& params, Points& mainPts,
                  Points& auxPts);

// Fits by the variant `algType` to points of an image `d2Width` wide, and gives `Hout` at the scale
// of `d1`. Returns the variant's score, and keeps variant 2's shear in `params`.
double rectifyHomography(RectifyParams& params, ZolvicSize d1, int d2Width, const Points& mainPts,
                         const Points& auxPts, const float Hin[9], float Hout[9]);

// A new block of pitch x height bytes: `image`, rows `pitch` apart, warped by H; null without one.
Block<uint8_t[]> rectifyWarp(const uint8_t* image, int pitch, int height, const float H[9],
                             const RectifyParams& params);

// All three at one scale; the warped auxiliary image has tight rows.
Block<uint8_t[]> rectifyStep(GrayView main, GrayView aux, const float Hin[9], float Hout[9],
                             RectifyParams& params);

}  // namespace zolvic::rectify
