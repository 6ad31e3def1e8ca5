// The homography that maps the points `src` onto the points `dst` of the same index.
//
// `h` is a 3x3 image or matrix of F32 or F64, which selects the precision. It is written only on
// success, and then is finite with a last element of 1. The only back end is the portable one.
#pragma once

#include "basic/features2d/key_points.h"
#include "basic/mat/core/mat.h"

namespace zolvic {

// By RANSAC, a fit to the inliers and a refinement; equal inputs give equal results. A pair is an
// inlier when its error, scaled by `x_scale` and `y_scale`, is at most `reproj_threshold` pixels.
// `mask` is null, or gets 1 or 0 for each pair as soon as some model has four inliers.
int ZolvicFindHomographyMask(const ZolvicKeyPointArray* src, const ZolvicKeyPointArray* dst,
                             void* h, int32_t* mask, int max_iters, float reproj_threshold,
                             float confidence, float x_scale, float y_scale);
int ZolvicFindHomographyMaskImpl(const ZolvicKeyPointArray* src, const ZolvicKeyPointArray* dst,
                                 void* h, int32_t* mask, int max_iters, float reproj_threshold,
                                 float confidence, float x_scale, float y_scale, int impl);

// The same without a mask or scales.
int ZolvicFindHomography(const ZolvicKeyPointArray* src, const ZolvicKeyPointArray* dst, void* h,
                         int max_iters, float reproj_threshold, float confidence);
int ZolvicFindHomographyImpl(const ZolvicKeyPointArray* src, const ZolvicKeyPointArray* dst,
                             void* h, int max_iters, float reproj_threshold, float confidence,
                             int impl);

// The least-squares fit to all pairs, by the normalised direct linear transform.
int ZolvicCalHomography(const ZolvicKeyPointArray* src, const ZolvicKeyPointArray* dst, void* h);
int ZolvicCalHomographyImpl(const ZolvicKeyPointArray* src, const ZolvicKeyPointArray* dst, void* h,
                            int impl);

// The portable dispatchers, on the view of `h`.
int ZolvicFindHomographyMaskNone(const ZolvicKeyPointArray* src, const ZolvicKeyPointArray* dst,
                                 const ZolvicMat* h, int32_t* mask, int max_iters,
                                 float reproj_threshold, float confidence, float x_scale,
                                 float y_scale);
int ZolvicCalHomographyNone(const ZolvicKeyPointArray* src, const ZolvicKeyPointArray* dst,
                            const ZolvicMat* h);

}  // namespace zolvic
