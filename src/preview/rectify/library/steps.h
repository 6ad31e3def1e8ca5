// Match, fit and warp, as the stage calls them. Each prints to the parameters' `logStream`, if they
// have one. They report no failure, but may throw when memory runs out.
#pragma once

#include <algorithm>

#include "basic/utils/memory.h"
#include "preview/rectify/common.h"

namespace zolvic::rectify {

inline constexpr float kIdentity[] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

inline const char* rectifyLibVersion() { return "1.2.2D"; }

// A side of an image that matching reduces by 2^shift; a shift past the width of an int leaves 0.
inline int ReducedSide(int side, int shift) { return side >> std::min(shift, 31); }

// Images with rows of exactly their width. Appends the pairs, in the pixels of the images as
// matching saw them: reduced by 2^paramDS. The handle is not used.
void rectifyMatch(ZolvicBokehHandle* handle, const uint8_t* main, int mainWidth, int mainHeight,
                  const uint8_t* aux, int auxWidth, int auxHeight, const RectifyParams* params,
                  Points& mainPts, Points& auxPts);

// Fits by the variant `algType` to points of an image `d2Pitch` wide, and gives `Hout` at the scale
// of an image `d1Pitch` wide. Returns the variant's score, and keeps variant 2's shear in `params`.
double rectifyHomography(RectifyParams* params, int d1Pitch, int d1Height, int d2Pitch,
                         const Points& mainPts, const Points& auxPts, const float Hin[9],
                         float Hout[9]);

// A new block of pitch x height bytes: `image`, rows `pitch` apart, warped by H; null without one.
Block<uint8_t[]> rectifyWarp(const uint8_t* image, int pitch, int height, const float H[9],
                             const RectifyParams* params);

// All three at one scale, for images with rows of exactly their width.
Block<uint8_t[]> rectifyStep(const uint8_t* main, int width, int height, const uint8_t* aux,
                             int auxWidth, int auxHeight, const float Hin[9], float Hout[9],
                             RectifyParams* params);

}  // namespace zolvic::rectify
