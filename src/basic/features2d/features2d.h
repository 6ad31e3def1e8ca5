// Corner detectors on one channel of U8. Each appends its points to `*out`, which it creates when
// null. When it cannot grow the array, the array is gone and `*out` is null.
#pragma once

#include "basic/features2d/key_points.h"
#include "basic/mat/core/mat.h"

namespace zolvic {

// Minimum-eigenvalue corners of an image or matrix, strongest first and equal ones in raster order.
// Only their `x` and `y` are written.
//   max_corners   0 for no limit
//   block_size    scales the measure, whose neighbourhood is always 3x3
//   aperture      of the Sobel pair; on NEON and OpenCL, which always take 3, it too only scales
//   harris        bit 0 must be clear
//   quality       a corner must exceed this fraction of the largest measure
//   min_distance  between two corners, in pixels
int ZolvicGoodFeatureToTrack(const void* src, ZolvicKeyPointArray** out, int max_corners,
                             int block_size, int aperture, int harris, double quality,
                             float min_distance);

// `lws_param` is null, or points to a ZolvicClLwsParam for OpenCL.
int ZolvicGoodFeatureToTrackImpl(const void* src, ZolvicKeyPointArray** out, int max_corners,
                                 int block_size, int aperture, int harris, int impl,
                                 const void* lws_param, double quality, float min_distance);

// FAST corners in raster order, on a circle of 16 (`type` 2), 12 (`type` 1) or 8 pixels. The low
// byte of `nonmax` keeps only the local maxima of the score; without it the responses are 0.
int FASTComm(const ZolvicMat* src, ZolvicKeyPointArray** out, int threshold, uint32_t nonmax,
             int type);

// The byte offsets of a circle's pixels from its centre, repeated so that an arc need not wrap.
inline constexpr int kFastRingLength = 25;
void MakeFastRing(int ring[kFastRingLength], int stride, int pattern_size);

// The largest threshold at which `centre` is still a corner, but at least `threshold` - 1.
int CornerScore(const uint8_t* centre, const int ring[kFastRingLength], int threshold,
                int pattern_size);

}  // namespace zolvic
