#include <algorithm>

#include "basic/resize/resize.h"
#include "basic/utils/log.h"
#include "preview/helpers/full_range.h"
#include "preview/helpers/log_tags.h"
#include "zolvic/helpers.h"

using namespace zolvic;
using namespace zolvic::helpers;

namespace {

// The model's input: 256 rows of 256 RGB pixels, whatever the images' sizes.
constexpr int kModelRows = 256;
constexpr int kModelRowBytes = 3 * 256;

}  // namespace

int YUV_Resize_CVT2RGB_Normalization(ZolvicImg* src, ZolvicImg* scratch, ZolvicImg* rgb,
                                     float* out) {
  // The steps' statuses are not examined. Only what would be read or written through null, or an
  // RGB plane too small for the model's rows, is passed over.
  if (!scratch || !rgb || !out || !rgb->data[0] || rgb->width < kModelRows ||
      rgb->height < kModelRows || rgb->pitch[0] < kModelRowBytes) {
    return 0;
  }
  ZolvicResizeYUV(src, scratch, ZOLVIC_RESIZE_BILINEAR, ZOLVIC_IMG_NV12);
  ZolvicImg luma, chroma;
  WrapLuma(*scratch, &luma);
  WrapChroma(*scratch, scratch->height >> 1, &chroma);
  ZolvicCvtcolorYUVToRGB(&luma, &chroma, rgb, ZOLVIC_CVT_NV122RGB_601);
  const PlaneView<const uint8_t> bytes{rgb->data[0], kModelRowBytes, kModelRows, 1, rgb->pitch[0]};
  for (int y = 0; y < bytes.height; ++y) {
    out = std::transform(bytes.row(y), bytes.row(y) + bytes.row_length(), out,
                         [](uint8_t byte) { return byte * (1.0F / 255); });
  }
  return 0;
}
