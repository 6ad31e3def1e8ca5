#include "algos/bokeh/arm/dt_filter.h"

#include <vector>

#include "algos/bokeh/none/dt_filter.h"
#include "basic/mat/convert.h"
#include "basic/mat/transpose.h"
#include "basic/utils/neon.h"
#include "basic/utils/saturate.h"

namespace zolvic {
namespace {

// Stripes of rows / n + 1 rows, the last shorter. Each failed stripe has its own "task: error\n",
// and the first in stripe order is the result; a refused one fails with -1.
constexpr BandRule kDtStripes = {
    nullptr,
    {BandSplit::kQuotientPlusOne, /*granule=*/1, /*min_count=*/1, /*submit_empty=*/false},
    {"ZolvicWorkerPoolAddTask failed", ZOLVIC_ERR_UNKNOWN, /*band_fails=*/true},
    {BandCombine::kFirstFailure, "task: error\n", ZOLVIC_OK, /*continues=*/true, /*each=*/true},
};

// 1 + ratio * |a - b| in 16 bits, eight at a time.
int16x8_t Steps(const int16_t* a, const int16_t* b, int16_t ratio) {
  return vaddq_s16(vmulq_n_s16(vabdq_s16(vld1q_s16(a), vld1q_s16(b)), ratio), vdupq_n_s16(1));
}

// The steps of rows `begin` to `end` - 1 and of the row above them, if any: Dx of every one of
// these rows but the last, Dy of every one but the first, and Dy of row 0 in the first stripe.
void GradXYNeon(PlaneView<const int16_t> image, PlaneView<int16_t> dx, PlaneView<int16_t> dy,
                int ratio, int begin, int end) {
  const auto k = static_cast<int16_t>(ratio);
  const int width = image.width;
  const int top = begin > 0 ? begin - 1 : begin;
  for (int y = top; y < end - 1; ++y) {
    const int16_t* row = image.row(y);
    int16_t* steps = dx.row(y);
    steps[0] = 1;
    ForEachStep<8>(
        width - 1, [=](int x) { vst1q_s16(steps + x + 1, Steps(row + x + 1, row + x, k)); },
        [=](int x) { steps[x + 1] = static_cast<int16_t>(1 + k * std::abs(row[x + 1] - row[x])); });
  }
  if (begin == 0 && end > 0) std::fill_n(dy.row(0), width, int16_t{1});
  for (int y = top + 1; y < end; ++y) {
    const int16_t *row = image.row(y), *above = image.row(y - 1);
    int16_t* steps = dy.row(y);
    ForEachStep<8>(
        width, [=](int x) { vst1q_s16(steps + x, Steps(row + x, above + x, k)); },
        [=](int x) { steps[x] = static_cast<int16_t>(1 + k * std::abs(row[x] - above[x])); });
  }
}

// The running sums of each row, eight at a time with the carry of those before.
void RunningSumsNeon(PlaneView<int16_t> plane) {
  const int16x8_t zero = vdupq_n_s16(0);
  for (int y = 0; y < plane.height; ++y) {
    int16_t* row = plane.row(y);
    int16x8_t carry = zero;
    int x = 0;
    for (; x + 8 <= plane.width; x += 8) {
      int16x8_t sums = vld1q_s16(row + x);
      sums = vaddq_s16(sums, vextq_s16(zero, sums, 7));
      sums = vaddq_s16(sums, vextq_s16(zero, sums, 6));
      sums = vaddq_s16(sums, vextq_s16(zero, sums, 4));
      sums = vaddq_s16(sums, carry);
      vst1q_s16(row + x, sums);
      carry = vdupq_laneq_s16(sums, 7);
    }
    for (x = std::max(x, 1); x < plane.width; ++x) {
      row[x] = static_cast<int16_t>(row[x] + row[x - 1]);
    }
  }
}

// Four means of windows of up to 100 pixels, by the Q15 reciprocal, which is exact in single
// precision: 32768 / n is an integer or at least 1 / n from one.
int16x4_t SmallWindowMeans(int32x4_t sums, int32x4_t counts) {
  const int32x4_t reciprocal =
      vbslq_s32(vceqq_s32(counts, vdupq_n_s32(0)), vdupq_n_s32(32768),
                vcvtq_s32_f32(vdivq_f32(vdupq_n_f32(32768), vcvtq_f32_s32(counts))));
  return vmovn_s32(vshrq_n_s32(vmulq_s32(reciprocal, sums), 15));
}

// The box filter of the portable target, its comparisons made on 16-bit bounds: below t - radius
// leaves the window, up to t + radius - 1 enters it, each bound held to the 16 bits. Each line's
// windows are found first, then their means taken eight at a time; the larger windows, rarer, by
// the portable target's rounded division.
void TransformedDomainBoxFilterNeon(PlaneView<const int16_t> in, PlaneView<int16_t> out,
                                    PlaneView<const int16_t> coordinates, uint32_t radius) {
  const int cols = in.width;
  const int32_t reach = static_cast<int32_t>(std::min<uint32_t>(radius, 1 << 16));
  std::vector<int32_t> sums(cols), counts(cols);
  for (int r = 0; r < in.height; ++r) {
    const int16_t* c = coordinates.row(r);
    ScanDtWindows(
        in.row(r), c, cols, [&](int x, int16_t at) { return at < Saturate<int16_t>(c[x] - reach); },
        [&](int x, int16_t at) {
          return reach ? at <= Saturate<int16_t>(c[x] + reach - 1) : at < c[x];
        },
        [&](int x, int32_t sum, int32_t count) {
          sums[x] = sum;
          counts[x] = count;
        });
    const auto mean = [&](int x) { return DtWindowMean(sums[x], counts[x]); };
    const auto eight = [&](int x) {
      alignas(16) int16_t means[8];
      const int16x4_t low = SmallWindowMeans(vld1q_s32(&sums[x]), vld1q_s32(&counts[x]));
      const int16x4_t high = SmallWindowMeans(vld1q_s32(&sums[x + 4]), vld1q_s32(&counts[x + 4]));
      vst1q_s16(means, vcombine_s16(low, high));
      for (int i = 0; i < 8; ++i) out.row(x + i)[r] = counts[x + i] <= 100 ? means[i] : mean(x + i);
    };
    ForEachStep<8>(cols, eight, [&](int x) { out.row(x)[r] = mean(x); });
  }
}

// One pass over the rows of `in`, in stripes on the pool or on the calling thread.
int TransformedDomainBoxFilterWPNeon(const ZolvicBokehHandle& handle, PlaneView<const int16_t> in,
                                     PlaneView<int16_t> out, PlaneView<const int16_t> coordinates,
                                     uint32_t radius, CallSite site) {
  const auto stripe = [&](int first, int end) {
    return DTFilterTask{ZOLVIC_OK,
                        in.rows(first, end),
                        out.window(first, 0, end - first, out.height),
                        coordinates.rows(first, end),
                        radius,
                        first,
                        end};
  };
  const auto alone = [&] {
    TransformedDomainBoxFilterNeon(in, out, coordinates, radius);
    return ZOLVIC_OK;
  };
  return RunBands<DTFilterTask>(kDtStripes, in.height, handle.stripes(), DTFilterTaskCallBack,
                                stripe, alone, OwnPool(handle.pool.get(), handle.token), site);
}

int DtFilterIntWPNeon(const ZolvicBokehHandle& handle, ZolvicMat& src, ZolvicMat& dst,
                      uint32_t iterations, float sigma_s, int ratio) {
  const CallSite site(__LINE__, __func__);
  DtMats mats;
  ZOLVIC_TRY(CreateDtMats(mats, src, kDtI, kDtCy, site));
  const auto plane = [&](DtMat which) { return PlaneOf<int16_t>(*mats[which]); };
  if (const int widened = ZolvicConvertTo(&src, mats[kDtI].get(), 1, 0); widened != ZOLVIC_OK) {
    PassOn(widened, "ZolvicConvertTo failed...\n", site);
  }
  const PlaneView<const int16_t> image = plane(kDtI);
  ZOLVIC_TRY(RunBands(
      kDtStripes, image.height, handle.stripes(),
      [&](int begin, int end) {
        GradXYNeon(image, plane(kDtDx), plane(kDtDy), ratio, begin, end);
        return ZOLVIC_OK;
      },
      OwnPool(handle.pool.get(), handle.token), site));
  // The last row's steps, which no stripe makes.
  if (const int last = image.height - 1; last >= 0) {
    const int16_t* row = image.row(last);
    int16_t* steps = plane(kDtDx).row(last);
    for (int x = 0; x < image.width; ++x) {
      steps[x] = x ? Saturate<int16_t>(1 + static_cast<float>(std::abs(row[x] - row[x - 1])) *
                                               static_cast<float>(ratio))
                   : int16_t{1};
    }
  }

  ZOLVIC_TRY(DtCoordinatesAndPasses(mats, src, iterations, sigma_s, site, RunningSumsNeon,
                                    [&](PlaneView<const int16_t> in, PlaneView<int16_t> out,
                                        PlaneView<const int16_t> coordinates, uint32_t radius) {
                                      return TransformedDomainBoxFilterWPNeon(
                                          handle, in, out, coordinates, radius, site);
                                    }));
  const int converted = ZolvicConvertTo(mats[kDtI].get(), &dst, 1, 0);
  return converted == ZOLVIC_OK ? ZOLVIC_OK
                                : PassOn(converted, "ZolvicConvertTo failed...\n", site);
}

}  // namespace

int DTFilterTaskCallBack(ZolvicTask* task) {
  if (!task || !task->arg) return ZOLVIC_ERR_UNKNOWN;
  auto& stripe = *static_cast<DTFilterTask*>(task->arg);
  TransformedDomainBoxFilterNeon(stripe.in, stripe.out, stripe.coordinates, stripe.radius);
  return FinishBand(*task, stripe, ZOLVIC_OK);
}

int DtFilterWPNeon(ZolvicBokehHandle* handle, ZolvicMat* src, ZolvicMat* dst, uint32_t iterations,
                   float sigma_s, float sigma_r) {
  const CallSite site(__LINE__, __func__);
  if (!handle || !src || !dst) return FailNull(site);
  int ratio = 0;
  ZOLVIC_TRY(DtRatio(sigma_s, sigma_r, ratio, site));
  return DtFilterIntWPNeon(*handle, *src, *dst, iterations, sigma_s, ratio);
}

}  // namespace zolvic
