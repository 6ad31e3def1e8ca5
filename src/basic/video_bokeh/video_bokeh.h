// The per-pixel steps of the preview blur. Operands are images or matrices of one size, U8, with
// one channel. An output may be one of the inputs. All back ends give the same bytes.
#pragma once

#include "basic/mat/core/mat.h"

namespace zolvic {

// Mask 255 takes `a`, 0 takes `b`. Except on NEON, all but the mask may have three channels.
int ZolvicVideoBokehImgFusion(const void* a, const void* b, const void* mask, void* dst);
int ZolvicVideoBokehImgFusionImpl(const void* a, const void* b, const void* mask, void* dst,
                                  int impl);

// ZolvicResize of `small` into `dst` bilinearly, then ZolvicVideoBokehImgFusion(dst, sharp, mask,
// dst). Where CoversEnlargeFusion holds (grey U8 images of one plane, `sharp`, `mask` and `dst` of
// one size, twice or four times that of `small`, `dst` apart from the rest) it makes the same bytes
// in one pass over the rows; otherwise it runs the two steps, with their statuses and reports.
bool CoversEnlargeFusion(const void* small, const void* sharp, const void* mask, const void* dst);
int ZolvicVideoBokehEnlargeFusion(const void* small, const void* sharp, const void* mask,
                                  void* dst);

// ZolvicResize of `small` into `enlarged` bilinearly, then ZolvicVideoBokehImgFusion(sharp,
// enlarged, mask, dst), in one pass where CoversFusionOfEnlarged holds (the same images, with
// `enlarged` and `dst` apart from each other and from the inputs), else as the two steps.
bool CoversFusionOfEnlarged(const void* sharp, const void* small, const void* mask,
                            const void* enlarged, const void* dst);
int ZolvicVideoBokehFusionOfEnlarged(const void* sharp, const void* small, const void* mask,
                                     void* enlarged, void* dst);

// Despite its name it inverts: `inv` is 255 - mask, and `out` is `src` weighted by that.
int ZolvicVideoBokehMaskBinar(const void* mask, const void* src, void* inv, void* out);
int ZolvicVideoBokehMaskBinarImpl(const void* mask, const void* src, void* inv, void* out,
                                  int impl);

// Mask 255 takes `img`, 0 takes 255 * num / den, which is 0 where `den` is.
int ZolvicVideoBokehDivideAndImgFusion(const void* num, const void* den, const void* img,
                                       const void* mask, void* dst);
int ZolvicVideoBokehDivideAndImgFusionImpl(const void* num, const void* den, const void* img,
                                           const void* mask, void* dst, int impl);

// 255 * (src / 255) ^ gamma.
int ZolvicVideoBokehGammaTrans(const void* src, void* dst, float gamma);
int ZolvicVideoBokehGammaTransImpl(const void* src, void* dst, float gamma, int impl);

// The back ends, each of which begins with the check of its operator below. Inputs come first,
// outputs last, as in the entries.

using BokehImgFusionBackEnd = int(const ZolvicMat* a, const ZolvicMat* b, const ZolvicMat* mask,
                                  ZolvicMat* dst);
BokehImgFusionBackEnd BokehImgFusionC, BokehImgFusionNeon, BokehImgFusionCdsp;

using BokehMaskBinarBackEnd = int(const ZolvicMat* mask, const ZolvicMat* src, ZolvicMat* inv,
                                  ZolvicMat* out);
BokehMaskBinarBackEnd BokehMaskBinarC, BokehMaskBinarNeon, BokehMaskBinarCdsp;

using BokehDivideBackEnd = int(const ZolvicMat* num, const ZolvicMat* den, const ZolvicMat* img,
                               const ZolvicMat* mask, ZolvicMat* dst);
BokehDivideBackEnd BokehDivideAndImgFusionC, BokehDivideAndImgFusionNeon,
    BokehDivideAndImgFusionCdsp;

using GammaBackEnd = int(const ZolvicMat* src, ZolvicMat* dst, float gamma);
GammaBackEnd GammaTransformU8ToU8C, GammaTransformU8ToU8Neon;

// The operand checks of each operator, a missing matrix first, reported under the name of the
// back end that calls them. The NEON blend takes one channel only.
int CheckBokehImgFusion(const ZolvicMat* a, const ZolvicMat* b, const ZolvicMat* mask,
                        const ZolvicMat* dst, bool neon, CallSite site = {});
int CheckBokehMaskBinar(const ZolvicMat* mask, const ZolvicMat* src, const ZolvicMat* inv,
                        const ZolvicMat* out, CallSite site = {});
int CheckBokehDivideAndImgFusion(const ZolvicMat* num, const ZolvicMat* den, const ZolvicMat* img,
                                 const ZolvicMat* mask, const ZolvicMat* dst, CallSite site = {});
int CheckGammaTransform(const ZolvicMat* src, const ZolvicMat* dst, CallSite site = {});

}  // namespace zolvic
