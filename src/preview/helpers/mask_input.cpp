#include "basic/resize/resize.h"
#include "basic/utils/log.h"
#include "preview/helpers/full_range.h"
#include "preview/helpers/log_tags.h"
#include "zolvic/helpers.h"

using namespace zolvic;
using namespace zolvic::helpers;

int YUV_Resize_CVT2RGB_Normalization(const ZolvicImg* src, ZolvicImg* scratch, ZolvicImg* rgb,
                                     float* out) {
  // The model's input is always 256 rows of 768 values; the steps' statuses are not examined.
  // Images that could not hold it are left alone, since the loop below does not follow their size.
  constexpr ZolvicSize kModelSize = {256, 256};
  if (!src || !scratch || !rgb || !out || SizeOf(*rgb) != kModelSize) return 0;
  ZolvicResizeYUV(src, scratch, ZOLVIC_RESIZE_BILINEAR, ZOLVIC_IMG_NV12);
  ZolvicImg luma, chroma;
  WrapLuma(*scratch, &luma);
  WrapChroma(*scratch, scratch->height >> 1, &chroma);
  ZolvicCvtcolorYUVToRGB(&luma, &chroma, rgb, ZOLVIC_CVT_NV122RGB_601);
  const auto bytes = PlaneOf<const uint8_t>(*rgb, 3);
  for (int y = 0; y < bytes.height; ++y) {
    out = std::transform(bytes.row(y), bytes.row(y) + bytes.row_length(), out,
                         [](uint8_t byte) { return byte * (1.0F / 255); });
  }
  return 0;
}
