// What the steps of the blur stage share.
#pragma once

#include "basic/filter/filter.h"
#include "basic/resize/resize.h"
#include "basic/utils/log.h"
#include "basic/utils/saturate.h"
#include "preview/helpers/pixels.h"
#include "zolvic/bokeh_effect.h"

// Logs `format`, which takes the line and the file, and returns the status of a call that fails.
#define EFFECT_TRY(call, format)                                   \
  do {                                                             \
    if (const int try_status = (call); try_status != ZOLVIC_OK) {  \
      return STAGE_FAIL(try_status, ::zolvic::kEffectTag, format); \
    }                                                              \
  } while (false)

// The same under the name `func`, for the steps that a mode's entry hands to functions of its own:
// their failures are the entry's.
#define EFFECT_TRY_AS(func, call, format)                                              \
  do {                                                                                 \
    if (const int try_status = (call); try_status != ZOLVIC_OK) {                      \
      ::zolvic::ZolvicLogPrint(::zolvic::kEffectTag, ::zolvic::ZOLVIC_LOG_ERROR,       \
                               "[%s %d] " format, func, __LINE__, __LINE__, __FILE__); \
      return try_status;                                                               \
    }                                                                                  \
  } while (false)

namespace zolvic {

inline constexpr char kEffectTag[] = "DUZ_PreviewBokeh";
inline constexpr char kEffectVersion[] = "1.3.0";

inline constexpr int kLevelWithoutBlur = 24;

enum BlurMode : int { kMaskBlur, kBoxBlur, kGatherBlur, kClassBlur };

constexpr bool IsLensBlur(int mode) { return mode == kBoxBlur || mode == kGatherBlur; }

inline int Rescale(const ZolvicImg* src, ZolvicImg* dst) {
  return ZolvicResize(src, dst, ZOLVIC_RESIZE_BILINEAR);
}

inline int Gaussian(const ZolvicImg* src, ZolvicImg* dst, int ksize, float sigma) {
  float border_value[4] = {};
  return ZolvicGaussianBlur(src, dst, ksize, sigma, sigma, ZOLVIC_BORDER_REPLICATE, border_value);
}

}  // namespace zolvic
