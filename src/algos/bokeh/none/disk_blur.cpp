// A disc is its inscribed square and, for each distance beyond that, four caps of one row or
// column; each is a rectangle of an integral image.
#include "algos/bokeh/none/disk_blur.h"

#include <atomic>
#include <cmath>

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
// caps at distances of one and more outside it. Each target keeps one copy for the process and
// fills it at the start of every call, while other calls may be filling or reading it: the bytes
// are atomic, so that those writes of the same constants are no data race.
struct DiskBlurTables {
  std::atomic<uint8_t> DiskBlurSquareHalf[kDiscSteps];
  std::atomic<uint8_t> DiskBlurCapHalfWidths[kDiscSteps][kDiskBlurCaps];
};
static_assert(std::atomic<uint8_t>::is_always_lock_free &&
              sizeof(DiskBlurTables) == kDiscSteps * (1 + kDiskBlurCaps));

DiskBlurTables g_none_tables;
DiskBlurTables g_neon_tables;

void FillDiskBlurTables(DiskBlurTables& tables) {
  for (int r = 0; r < kDiscSteps; ++r) {
    const int half = RoundEven<uint8_t>(static_cast<float>(r + 1) * 0.70711F) - 1;
    tables.DiskBlurSquareHalf[r].store(static_cast<uint8_t>(half), std::memory_order_relaxed);
    for (int j = 0; j < kDiskBlurCaps; ++j) {
      const int reach = half + 2 + j;
      const int square = (r + 1) * (r + 1) - reach * reach;
      const double e = square < 0 ? 0 : std::sqrt(square) - 1;
      tables.DiskBlurCapHalfWidths[r][j].store(RoundEven<uint8_t>(static_cast<float>(e)),
                                               std::memory_order_relaxed);
    }
  }
}

// Of the integrated image over the disc of radius index `r` about (row, column) of `integral`,
// whose rows are `stride` elements apart; wraps.
template <DiskBlurTables& kTables>
uint32_t DiskBlurSum(const uint32_t* integral, uint32_t stride, uint32_t row, uint32_t column,
                     uint8_t r) {
  const auto at = [&](int y, int x) { return integral[static_cast<ptrdiff_t>(y) * stride + x]; };
  const auto rect = [&](int top, int bottom, int left, int right) {
    return at(bottom, right) - at(top - 1, right) - at(bottom, left - 1) + at(top - 1, left - 1);
  };
  const int y = static_cast<int>(row), x = static_cast<int>(column);
  const int c = kTables.DiskBlurSquareHalf[r].load(std::memory_order_relaxed);
  uint32_t sum = rect(y - c, y + c, x - c, x + c);
  for (int d = c + 1; d <= r; ++d) {
    const int e = kTables.DiskBlurCapHalfWidths[r][d - c - 1].load(std::memory_order_relaxed);
    sum += rect(y - d, y - d, x - e, x + e) + rect(y + d, y + d, x - e, x + e) +
           rect(y - e, y + e, x - d, x - d) + rect(y - e, y + e, x + d, x + d);
  }
  return sum;
}

// Of `src` with a mirrored border of `radius`, and one more at the top and left. Returns the OR of
// the two steps' statuses.
int IntegralWithMakeBorder(const ZolvicMat* src, int32_t radius, ZolvicMat* dst) {
  if (!src || !dst) return FailNull();
  const MatPtr padded = CreateMat(dst->size(), 1, ZOLVIC_MAT_U8);
  if (!padded) return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat failed");
  return ZolvicMakeBorder(src, padded.get(), radius + 1, radius, radius + 1, radius,
                          ZOLVIC_BORDER_REFLECT_101, 0, 0, 0, 0) |
         ZolvicIntegral(padded.get(), dst, ZOLVIC_INTEGRAL_SUM);
}

// The blur of rows `begin` to `end` - 1, with the tables of the caller's target.
template <DiskBlurTables& kTables>
int BlurWithCirIntegralFunc(const ZolvicMat* src_integral, const ZolvicMat* mask_integral,
                            const ZolvicMat* radius, const ZolvicMat* mask, int32_t r_max,
                            ZolvicMat* dst, int32_t begin, int32_t end) {
  if (!src_integral || !mask_integral || !radius || !mask || !dst) {
    return FailNull(CallSite(__LINE__, "BlurWithCirIntegralFunc"));
  }
  const auto radii = PlaneOf<const uint8_t>(*radius);
  const auto values = PlaneOf<const uint32_t>(*src_integral);
  const auto weights = PlaneOf<const uint32_t>(*mask_integral);
  const auto sum = [&](PlaneView<const uint32_t> integral, int x, int y) {
    const auto stride = static_cast<uint32_t>(integral.pitch / sizeof(uint32_t));
    return static_cast<float>(DiskBlurSum<kTables>(integral.row(0), stride, y + r_max + 1,
                                                   x + r_max + 1, radii.row(y)[x]));
  };
  for (int y = begin; y < end; ++y) {
    const uint8_t* inside = PlaneOf<const uint8_t>(*mask).row(y);
    uint8_t* out = PlaneOf<uint8_t>(*dst).row(y);
    for (int x = 0; x < radii.width; ++x) {
      out[x] = inside[x] ? RoundEven<uint8_t>(sum(values, x, y) / sum(weights, x, y) * 255) : 0;
    }
  }
  return ZOLVIC_OK;
}

// One band of the NEON target's rows.
struct DiskBlurTask {
  const ZolvicMat* src_integral;
  const ZolvicMat* mask_integral;
  const ZolvicMat* radius;
  const ZolvicMat* mask;
  int32_t r_max;
  ZolvicMat* dst;
  int32_t begin, end;
  int status;
  const char* status_text;  // Of `status`.
};

int DiskBlurTaskCallBack(ZolvicTask* task) {
  if (!task || !task->arg) return ZOLVIC_ERR_UNKNOWN;
  auto& band = *static_cast<DiskBlurTask*>(task->arg);
  const int status = Guarded([&] {
    return BlurWithCirIntegralFunc<g_neon_tables>(band.src_integral, band.mask_integral,
                                                  band.radius, band.mask, band.r_max, band.dst,
                                                  band.begin, band.end);
  });
  band.status_text = ZolvicGetErrorString(status);
  return FinishBand(*task, band, status);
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
int BlurWithCirIntegralNeonPthread(ZolvicBokehHandle* handle, const ZolvicMat* src_integral,
                                   const ZolvicMat* mask_integral, const ZolvicMat* radius,
                                   const ZolvicMat* mask, int32_t r_max, ZolvicMat* dst) {
  FillDiskBlurTables(g_neon_tables);
  const auto band = [&](int begin, int end) {
    return DiskBlurTask{src_integral, mask_integral, radius, mask,      r_max,
                        dst,          begin,         end,    ZOLVIC_OK, nullptr};
  };
  const auto alone = [&] {
    return BlurWithCirIntegralFunc<g_neon_tables>(src_integral, mask_integral, radius, mask, r_max,
                                                  dst, 0, dst->height());
  };
  return RunBands<DiskBlurTask>(kDiscBands, dst->height(), handle->stripes(), DiskBlurTaskCallBack,
                                band, alone, OwnPool(handle->pool.get(), handle->token));
}

// A failed fill of an integral image does not stop the blur; its status joins the result.
template <bool kSplit>
int DiskBlurWith(ZolvicBokehHandle* handle, ZolvicMat* src, ZolvicMat* mask, ZolvicMat* radius,
                 ZolvicMat* dst, const ZolvicDiskBlurParam* param, CallSite site) {
  if (!handle || !src || !mask || !radius || !dst || !param) return FailNull(site);
  ZOLVIC_TRY(CheckPlanes({{*src, ZOLVIC_MAT_U8},
                          {*mask, ZOLVIC_MAT_U8},
                          {*radius, ZOLVIC_MAT_U8},
                          {*dst, ZOLVIC_MAT_U8}},
                         "type isn't U8", site));
  const int32_t r_max = param->radius;
  // A radius above the border of the integral images would read outside them, and one above the
  // tables' last outside the tables.
  const int largest = LargestOf(PlaneOf<const uint8_t>(*radius));
  ZOLVIC_TRY(Require(largest <= r_max && largest < kDiscSteps, "bad param", site));
  const ZolvicSize size = {src->width() + 2 * r_max + 1, src->height() + 2 * r_max + 1};
  const MatPtr src_integral = CreateMat(size, 1, ZOLVIC_MAT_U32);
  const MatPtr mask_integral = CreateMat(size, 1, ZOLVIC_MAT_U32);
  if (!src_integral || !mask_integral) {
    return Fail(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat failed", site);
  }
  const int filled = IntegralWithMakeBorder(src, r_max, src_integral.get()) |
                     IntegralWithMakeBorder(mask, r_max, mask_integral.get());
  if constexpr (kSplit) {
    return filled | BlurWithCirIntegralNeonPthread(handle, src_integral.get(), mask_integral.get(),
                                                   radius, mask, r_max, dst);
  } else {
    FillDiskBlurTables(g_none_tables);
    if (radius->empty()) return filled;
    return filled | BlurWithCirIntegralFunc<g_none_tables>(src_integral.get(), mask_integral.get(),
                                                           radius, mask, r_max, dst, 0,
                                                           dst->height());
  }
}

}  // namespace

int DiskBlurNone(ZolvicBokehHandle* handle, ZolvicMat* src, ZolvicMat* mask, ZolvicMat* radius,
                 ZolvicMat* dst, const ZolvicDiskBlurParam* param) {
  return DiskBlurWith<false>(handle, src, mask, radius, dst, param, CallSite(__LINE__, __func__));
}

int DiskBlurNeon(ZolvicBokehHandle* handle, ZolvicMat* src, ZolvicMat* mask, ZolvicMat* radius,
                 ZolvicMat* dst, const ZolvicDiskBlurParam* param) {
  return DiskBlurWith<true>(handle, src, mask, radius, dst, param, CallSite(__LINE__, __func__));
}

}  // namespace zolvic
