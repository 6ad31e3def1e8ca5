// A disc is its inscribed square and, for each distance beyond that, four caps of one row or
// column; each is a rectangle of an integral image.
#include "algos/bokeh/none/disk_blur.h"

#include "algos/bokeh/core/disc.h"
#include "algos/bokeh/core/plane_checks.h"
#include "basic/mat/border.h"
#include "basic/pyramids/integral.h"
#include "basic/utils/bands.h"

namespace zolvic {
namespace {

struct DiskShapes {
  DiskShapes() {
    for (int r = 0; r < kDiscSteps; ++r) {
      square_half[r] = RoundEven<uint8_t>(static_cast<float>(r + 1) * 0.70711F) - 1;
      FillDiscExtents(r, cap_half_widths[r]);
    }
  }

  uint8_t square_half[kDiscSteps];
  DiscExtents cap_half_widths = {};
};

uint32_t DiskBlurSum(PlaneView<const uint32_t> integral, const DiskShapes& shapes, int x, int y,
                     int radius) {
  const auto box = [&](int cx, int cy, int half_width, int half_height) {
    const uint32_t* above = integral.row(cy - half_height - 1) + cx;
    const uint32_t* last = integral.row(cy + half_height) + cx;
    return last[half_width] - above[half_width] - last[-half_width - 1] + above[-half_width - 1];
  };
  const int half = shapes.square_half[radius];
  uint32_t sum = box(x, y, half, half);
  for (int d = half + 1; d <= radius; ++d) {
    const int e = shapes.cap_half_widths[radius][d];
    sum += box(x, y - d, e, 0) + box(x, y + d, e, 0) + box(x - d, y, 0, e) + box(x + d, y, 0, e);
  }
  return sum;
}

// Of `src` with a mirrored border of `reach`, and one more at the top and left.
int IntegralWithMakeBorder(MatRef src, int reach, MatPtr& integral) {
  const ZolvicSize size = {src.width() + 2 * reach + 1, src.height() + 2 * reach + 1};
  const MatPtr padded = CreateScratchMat(size, 1, ZOLVIC_MAT_U8);
  integral = CreateScratchMat(size, 1, ZOLVIC_MAT_U32);
  if (!padded || !integral) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat failed");
  ZOLVIC_TRY(ZolvicMakeBorder(&src, padded.get(), reach + 1, reach, reach + 1, reach,
                              ZOLVIC_BORDER_REFLECT_101, {}));
  return ZolvicIntegral(padded.get(), integral.get(), ZOLVIC_INTEGRAL_SUM);
}

}  // namespace

int DiskBlur(ZolvicBokehHandle& handle, MatRef src, MatRef mask, MatRef radius, MatRef dst,
             const ZolvicDiskBlurParam& param) {
  ZOLVIC_TRY(CheckPlanes({{src, ZOLVIC_MAT_U8},
                          {mask, ZOLVIC_MAT_U8},
                          {radius, ZOLVIC_MAT_U8},
                          {dst, ZOLVIC_MAT_U8}}));
  const auto radii = PlaneOf<const uint8_t>(radius);
  const int reach = LargestOf(radii);
  ZOLVIC_TRY(Require(reach <= param.radius && reach < kDiscSteps, "bad param"));
  MatPtr src_integral, mask_integral;
  ZOLVIC_TRY(IntegralWithMakeBorder(src, reach, src_integral));
  ZOLVIC_TRY(IntegralWithMakeBorder(mask, reach, mask_integral));

  static const DiskShapes kShapes;
  const auto sum = [&](const MatPtr& integral, int x, int y) {
    return static_cast<float>(DiskBlurSum(PlaneOf<const uint32_t>(*integral), kShapes,
                                          x + reach + 1, y + reach + 1, radii.row(y)[x]));
  };
  const auto stripe = [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      const uint8_t* inside = PlaneOf<const uint8_t>(mask).row(y);
      uint8_t* out = PlaneOf<uint8_t>(dst).row(y);
      for (int x = 0; x < radii.width; ++x) {
        out[x] = inside[x]
                     ? RoundEven<uint8_t>(sum(src_integral, x, y) / sum(mask_integral, x, y) * 255)
                     : 0;
      }
    }
    return ZOLVIC_OK;
  };
  return RunBands(BokehStripes(), src.height(), handle.stripes(), stripe,
                  OwnPool(handle.pool.get()));
}

}  // namespace zolvic
