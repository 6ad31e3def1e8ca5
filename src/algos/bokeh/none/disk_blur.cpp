// A disc is its inscribed square and, for each distance beyond that, four caps of one row or
// column; each is a rectangle of an integral image.
#include "algos/bokeh/none/disk_blur.h"

#include "algos/bokeh/core/disc.h"
#include "algos/bokeh/core/plane_checks.h"
#include "basic/mat/border.h"
#include "basic/pyramids/integral.h"
#include "basic/utils/bands.h"
#include "basic/utils/saturate.h"

namespace zolvic {
namespace {

// At most this many caps lie outside a disc's square, for every radius of the table.
constexpr int kDiskBlurCaps = 12;

// The half side of the square inscribed in the disc of each radius, and the half widths of the
// caps at distances of one and more outside it. Constants, filled once for the process.
uint8_t DiskBlurSquareHalf[kDiscSteps];
uint8_t DiskBlurCapHalfWidths[kDiscSteps][kDiskBlurCaps];

void FillDiskBlurTables() {
  for (int r = 0; r < kDiscSteps; ++r) {
    DiskBlurSquareHalf[r] = RoundEven<uint8_t>(static_cast<float>(r + 1) * 0.70711F) - 1;
    for (int j = 0; j < kDiskBlurCaps; ++j) {
      const int reach = DiskBlurSquareHalf[r] + 2 + j;
      const int square = (r + 1) * (r + 1) - reach * reach;
      const double e = square < 0 ? 0 : std::sqrt(square) - 1;
      DiskBlurCapHalfWidths[r][j] = RoundEven<uint8_t>(static_cast<float>(e));
    }
  }
}

void PrepareDiskBlurTables() {
  static const bool kFilled = (FillDiskBlurTables(), true);
  (void)kFilled;
}

uint32_t DiskBlurSum(PlaneView<const uint32_t> integral, int x, int y, int radius) {
  const auto box = [&](int cx, int cy, int half_width, int half_height) {
    const uint32_t* above = integral.row(cy - half_height - 1) + cx;
    const uint32_t* last = integral.row(cy + half_height) + cx;
    return last[half_width] - above[half_width] - last[-half_width - 1] + above[-half_width - 1];
  };
  const int half = DiskBlurSquareHalf[radius];
  uint32_t sum = box(x, y, half, half);
  for (int d = half + 1; d <= radius; ++d) {
    const int e = DiskBlurCapHalfWidths[radius][d - half - 1];
    sum += box(x, y - d, e, 0) + box(x, y + d, e, 0) + box(x - d, y, 0, e) + box(x + d, y, 0, e);
  }
  return sum;
}

// Of `src` with a mirrored border of `reach`, and one more at the top and left. Returns the OR of
// the two steps' statuses.
int IntegralWithMakeBorder(MatRef src, int reach, MatRef integral) {
  const MatPtr padded = CreateScratchMat(integral.size(), 1, ZOLVIC_MAT_U8);
  if (!padded) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat failed");
  return ZolvicMakeBorder(&src, padded.get(), reach + 1, reach, reach + 1, reach,
                          ZOLVIC_BORDER_REFLECT_101, {}) |
         ZolvicIntegral(padded.get(), const_cast<ZolvicMat*>(&integral), ZOLVIC_INTEGRAL_SUM);
}

// What the blur of one call reads.
struct DiskBlurInputs {
  const ZolvicMat& src_integral;
  const ZolvicMat& mask_integral;
  const ZolvicMat& radius;
  const ZolvicMat& mask;
  int reach;
  const ZolvicMat& dst;
};

// The blur of rows `begin` to `end`.
int BlurWithCirIntegralFunc(const DiskBlurInputs& in, int begin, int end) {
  const auto radii = PlaneOf<const uint8_t>(in.radius);
  const auto sum = [&](const ZolvicMat& integral, int x, int y) {
    return static_cast<float>(DiskBlurSum(PlaneOf<const uint32_t>(integral), x + in.reach + 1,
                                          y + in.reach + 1, radii.row(y)[x]));
  };
  for (int y = begin; y < end; ++y) {
    const uint8_t* inside = PlaneOf<const uint8_t>(in.mask).row(y);
    uint8_t* out = PlaneOf<uint8_t>(in.dst).row(y);
    for (int x = 0; x < radii.width; ++x) {
      out[x] =
          inside[x]
              ? RoundEven<uint8_t>(sum(in.src_integral, x, y) / sum(in.mask_integral, x, y) * 255)
              : 0;
    }
  }
  return ZOLVIC_OK;
}

// Bands of pairs of rows, the last to the end. Each failed band is reported as "task: error\n", and
// the first in band order is the result; a refused one fails with -1 and its rows stay unwritten.
// Without the band records no row is written, and the blur fails with -4.
constexpr BandRule kDiscBands = {
    nullptr,
    {BandSplit::kPairsLastTakesRest, /*granule=*/1, /*min_count=*/1, /*submit_empty=*/false},
    {"ZolvicWorkerPoolAddTask fail", ZOLVIC_ERR_UNKNOWN, /*band_fails=*/true},
    {BandCombine::kFirstFailure, "task: error\n", ZOLVIC_OK, /*continues=*/true, /*each=*/true},
    {"ZolvicInitTaskToken fail", "null ptr", ZOLVIC_ERR_NULL_PTR, /*continues=*/false,
     ZOLVIC_ERR_NULL_PTR},
};

// The rows on the handle's pool, or without one on the calling thread.
int BlurWithCirIntegralNeonPthread(ZolvicBokehHandle& handle, const DiskBlurInputs& in) {
  const auto stripe = [&](int begin, int end) { return BlurWithCirIntegralFunc(in, begin, end); };
  const auto alone = [&] { return BlurWithCirIntegralFunc(in, 0, in.dst.height()); };
  return RunBands(kDiscBands, in.dst.height(), handle.stripes(), stripe, alone,
                  OwnPool(handle.pool.get(), handle.token));
}

// A failed fill of an integral image does not stop the blur; its status joins the result.
template <bool kSplit>
int DiskBlurWith(ZolvicBokehHandle& handle, MatRef src, MatRef mask, MatRef radius, MatRef dst,
                 const ZolvicDiskBlurParam& param, CallSite site) {
  ZOLVIC_TRY(CheckPlanes(
      {{src, ZOLVIC_MAT_U8}, {mask, ZOLVIC_MAT_U8}, {radius, ZOLVIC_MAT_U8}, {dst, ZOLVIC_MAT_U8}},
      "type isn't U8", site));
  const int reach = LargestOf(PlaneOf<const uint8_t>(radius));
  ZOLVIC_TRY(Require(reach <= param.radius && reach < kDiscSteps, "bad param", site));
  const ZolvicSize size = {src.width() + 2 * reach + 1, src.height() + 2 * reach + 1};
  const MatPtr src_integral = CreateScratchMat(size, 1, ZOLVIC_MAT_U32);
  const MatPtr mask_integral = CreateScratchMat(size, 1, ZOLVIC_MAT_U32);
  if (!src_integral || !mask_integral) {
    return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat failed", site);
  }
  const int filled = IntegralWithMakeBorder(src, reach, *src_integral) |
                     IntegralWithMakeBorder(mask, reach, *mask_integral);
  PrepareDiskBlurTables();
  const DiskBlurInputs in = {*src_integral, *mask_integral, radius, mask, reach, dst};
  if (radius.empty()) return filled;
  return filled | (kSplit ? BlurWithCirIntegralNeonPthread(handle, in)
                          : BlurWithCirIntegralFunc(in, 0, dst.height()));
}

}  // namespace

int DiskBlurNone(ZolvicBokehHandle& handle, MatRef src, MatRef mask, MatRef radius, MatRef dst,
                 const ZolvicDiskBlurParam& param) {
  return DiskBlurWith<false>(handle, src, mask, radius, dst, param, CallSite(__LINE__, __func__));
}

int DiskBlurNeon(ZolvicBokehHandle& handle, MatRef src, MatRef mask, MatRef radius, MatRef dst,
                 const ZolvicDiskBlurParam& param) {
  return DiskBlurWith<true>(handle, src, mask, radius, dst, param, CallSite(__LINE__, __func__));
}

}  // namespace zolvic
