/*
 * Detects corners on the CPU with plain scalar loops. CornerEigenValsVecs builds the measure from
 * gradients, their products and a bordered copy of the products; KeepStrong then clears the weak
 * values and Dilate takes the maximum around each pixel. TomasiNone lends these steps to
 * DetectCorners, which owns the two maps, fixes the order and picks the points.
 * GoodFeaturesToTrackNone gets there through a one-row table, so a source of another type or
 * layout never reaches the kernel.
 */
#include "basic/features2d/tomasi.h"

#include "basic/filter/filter.h"
#include "basic/mat/core/kernel_table.h"

namespace zolvic {
namespace {

// Packs three floats per pixel: dx = 2 and dy = -3 give 4, -6, 9. MeasureCorners relies on this
// order and on the stride of 3.
void MultiplyGradients(PlaneView<const float> gx, PlaneView<const float> gy,
                       PlaneView<float> products) {
  for (int y = 0; y < products.height; ++y) {
    float* out = products.row(y);
    for (int x = 0; x < products.width; ++x, out += 3) {
      const float dx = gx.row(y)[x], dy = gy.row(y)[x];
      out[0] = dx * dx;
      out[1] = dx * dy;
      out[2] = dy * dy;
    }
  }
}

// The one-pixel border shifts the image by one, so row y and column x of the bordered plane are
// the top left of the window around pixel (x, y) of `dst`.
void MeasureCorners(PlaneView<const float> bordered_products, PlaneView<float> dst) {
  for (int y = 0; y < dst.height; ++y) {
    for (int x = 0; x < dst.width; ++x) {
      float sums[3] = {};
      for (int row = y; row < y + 3; ++row) {
        const float* in = bordered_products.row(row) + 3 * x;
        for (int c = 0; c < 3; ++c) sums[c] += in[c] + in[c + 3] + in[c + 6];
      }
      // The sums are not averaged: 5, 0 and 3 give a half gap of 1 and the result 4 - 1 = 3.
      dst.row(y)[x] = SmallerEigenvalue(sums[0], sums[1], sums[2]);
    }
  }
}

void KeepStrong(PlaneView<float> measure, double quality) {
  float largest = 0;
  for (int y = 0; y < measure.height; ++y) {
    for (int x = 0; x < measure.width; ++x) largest = std::max(largest, measure.row(y)[x]);
  }
  const auto threshold = static_cast<float>(largest * quality);
  for (int y = 0; y < measure.height; ++y) {
    float* row = measure.row(y);
    // A value equal to the threshold goes too: with a largest of 8 and a quality of 0.25, 2 is
    // cleared and 2.5 stays.
    for (int x = 0; x < measure.width; ++x) row[x] = row[x] > threshold ? row[x] : 0;
  }
}

void Dilate(PlaneView<const float> bordered, PlaneView<float> dst) {
  for (int y = 0; y < dst.height; ++y) {
    for (int x = 0; x < dst.width; ++x) dst.row(y)[x] = MaxAround(bordered, x + 1, y + 1);
  }
}

}  // namespace

int CornerEigenValsVecs(const ZolvicMat* src, ZolvicMat* dst, int block_size, int aperture,
                        ZolvicBorderType border) {
  if (!src || !dst) return FailNull();
  // Where the source lies, up to the first that cannot be made.
  MatPtr products, bordered, gx, gy;
  if (!(products = CreateMat(src->size(), 3, ZOLVIC_MAT_F32, src->flag)) ||
      !(bordered =
            CreateMat({src->width() + 2, src->height() + 2}, 3, ZOLVIC_MAT_F32, src->flag)) ||
      !(gx = CreateMat(src->size(), 1, ZOLVIC_MAT_F32, src->flag)) ||
      !(gy = CreateMat(src->size(), 1, ZOLVIC_MAT_F32, src->flag))) {
    return FailCornerMap();
  }

  // For a U8 source with block size 3 and aperture 3 this is 1 / (4 * 3 * 255) = 1/3060, and each
  // product carries its square. The block size acts only here; the window stays 3x3.
  const float scale = DerivativeScale(block_size, aperture, src->type());
  float border_value[4] = {};
  ZOLVIC_TRY(ZolvicSobelFilter(src, gx.get(), 1, 0, aperture, border, scale, border_value));
  ZOLVIC_TRY(ZolvicSobelFilter(src, gy.get(), 0, 1, aperture, border, scale, border_value));
  kOnMats<MultiplyGradients>(*gx, *gy, *products);
  // The border goes around the products, not the gradients, so window sums at the edge take in
  // products already made.
  if (ZolvicMakeBorder(products.get(), bordered.get(), 1, 1, 1, 1, border, 0, 0, 0, 0) !=
      ZOLVIC_OK) {
    PassOn(ZOLVIC_ERR_BAD_ARG, "ZolvicMakeBorder fail...");
    return ZOLVIC_ERR_UNKNOWN;
  }
  return kOnMats<MeasureCorners>(*bordered, *dst);
}

int TomasiNone(const ZolvicMat* src, ZolvicKeyPointArray** out, int max_corners, int block_size,
               int aperture, int /*harris*/, double quality, float min_distance) {
  const auto measure = [&](const ZolvicMat& map) {
    return CornerEigenValsVecs(src, const_cast<ZolvicMat*>(&map), block_size, aperture,
                               ZOLVIC_BORDER_REFLECT_101);
  };
  const CallSite site = {__LINE__, "TomasiNone"};
  const auto dilate = [&](const ZolvicMat& map, const ZolvicMat& dilated) {
    return DilateBordered(map, dilated, Dilate, site);
  };
  const CornerParam param{max_corners, block_size, aperture, 0, quality, min_distance};
  return DetectCorners(src, *out, param, {"ZolvicAllocate fail...", measure, KeepStrong, dilate},
                       site);
}

namespace {

using TomasiRow = ZolvicKernelRow<2, decltype(TomasiNone)>;

constexpr TomasiRow kTomasiRows[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST}, TomasiNone, "tomasi none impl"},
};

}  // namespace

int GoodFeaturesToTrackNone(const ZolvicMat* src, ZolvicKeyPointArray** out, int max_corners,
                            int block_size, int aperture, int harris, double quality,
                            float min_distance) {
  return RunCpuTomasiRow(kTomasiRows, src, out, max_corners, block_size, aperture, harris, quality,
                         min_distance, {__LINE__, "GoodFeaturesToTrackNone"});
}

}  // namespace zolvic
