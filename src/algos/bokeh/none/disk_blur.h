#pragma once

#include "algos/bokeh/core/target.h"

namespace zolvic {

// 255 times the source's disc sum over the mask's. Both compute the same; the NEON target's splits
// the rows over the handle's pool.
int DiskBlurNone(ZolvicBokehHandle* handle, ZolvicMat* src, ZolvicMat* mask, ZolvicMat* radius,
                 ZolvicMat* dst, const ZolvicDiskBlurParam* param);
int DiskBlurNeon(ZolvicBokehHandle* handle, ZolvicMat* src, ZolvicMat* mask, ZolvicMat* radius,
                 ZolvicMat* dst, const ZolvicDiskBlurParam* param);

}  // namespace zolvic
