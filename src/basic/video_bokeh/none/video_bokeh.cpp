/*
 * Computes the operators one pixel at a time with the functions of pixels.h, without vector code.
 * Each entry checks its operands, prepares the reciprocals if it divides, and runs a plane
 * function through kOnMats.
 */
#include "basic/video_bokeh/video_bokeh.h"

#include "basic/mat/core/kernel_table.h"
#include "basic/video_bokeh/none/pixels.h"

namespace zolvic {
namespace {

using In = PlaneView<const uint8_t>;
using Out = PlaneView<uint8_t>;

template <int kChannels>
void Fuse(In a, In b, In mask, Out dst) {
  for (int y = 0; y < dst.height; ++y) {
    for (int x = 0; x < dst.width; ++x) {
      for (int c = 0; c < kChannels; ++c) {
        // The mask has one value per pixel, shared by the channels, while the images interleave
        // theirs: with three channels, pixel 5 and channel 2 give byte 17, weighted by mask byte
        // 5.
        const int i = kChannels * x + c;
        dst.row(y)[i] = FusePixel(a.row(y)[i], b.row(y)[i], mask.row(y)[x]);
      }
    }
  }
}

void InvertMask(In mask, In src, Out inv, Out out) {
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      const uint8_t inverse = 255 - mask.row(y)[x];
      // Computed before inv is stored, since inv may be the same plane as src.
      const uint8_t weighted = DivideBy255(inverse * src.row(y)[x]);
      inv.row(y)[x] = inverse;
      out.row(y)[x] = weighted;
    }
  }
}

void DivideAndFuse(In num, In den, In img, In mask, Out dst, const ReciprocalTable* reciprocals) {
  for (int y = 0; y < dst.height; ++y) {
    for (int x = 0; x < dst.width; ++x) {
      const uint8_t quotient = DividePixel(num.row(y)[x], den.row(y)[x], *reciprocals);
      dst.row(y)[x] = FusePixel(img.row(y)[x], quotient, mask.row(y)[x]);
    }
  }
}

void Gamma(In src, Out dst, float gamma) {
  // One entry per byte value, so the power is not taken per pixel. With gamma 2, 128 becomes 255 *
  // (128 / 255)^2 = 64.25, stored as 64.
  const auto table = GammaTable(gamma);
  for (int y = 0; y < dst.height; ++y) {
    for (int x = 0; x < dst.width; ++x) dst.row(y)[x] = table[src.row(y)[x]];
  }
}

}  // namespace

int BokehImgFusionC(const ZolvicMat* a, const ZolvicMat* b, const ZolvicMat* mask, ZolvicMat* dst) {
  ZOLVIC_TRY(CheckBokehImgFusion(a, b, mask, dst, /*neon=*/false));
  // The check has let through only 1 or 3 channels, so whatever is not 3 is 1 here.
  return (a->channels() == 3 ? kOnMats<Fuse<3>> : kOnMats<Fuse<1>>)(*a, *b, *mask, *dst);
}

int BokehMaskBinarC(const ZolvicMat* mask, const ZolvicMat* src, ZolvicMat* inv, ZolvicMat* out) {
  ZOLVIC_TRY(CheckBokehMaskBinar(mask, src, inv, out));
  return kOnMats<InvertMask>(*mask, *src, *inv, *out);
}

int BokehDivideAndImgFusionC(const ZolvicMat* num, const ZolvicMat* den, const ZolvicMat* img,
                             const ZolvicMat* mask, ZolvicMat* dst) {
  ZOLVIC_TRY(CheckBokehDivideAndImgFusion(num, den, img, mask, dst));
  const ReciprocalTable reciprocals = Reciprocals();
  return kOnMats<DivideAndFuse>(*num, *den, *img, *mask, *dst, &reciprocals);
}

int GammaTransformU8ToU8C(const ZolvicMat* src, ZolvicMat* dst, float gamma) {
  ZOLVIC_TRY(CheckGammaTransform(src, dst));
  return kOnMats<Gamma>(*src, *dst, gamma);
}

}  // namespace zolvic
