// A box filter along each row and column, on an axis that is stretched where the image changes.
#include "algos/bokeh/none/dt_filter.h"

#include "algos/bokeh/core/plane_checks.h"
#include "basic/mat/transpose.h"
#include "basic/utils/bands.h"
#include "basic/utils/saturate.h"

namespace zolvic {
namespace {

// So that coordinates and radii add up within 32 bits, and window sums are exact as floats.
constexpr int kMaxCoordinate = 1 << 29;
constexpr int kMaxSide = 32767;

// Stripes of rows / n + 1 rows, the last shorter. Each failed stripe has its own "task: error\n",
// and the first in stripe order is the result; a refused one fails with -1.
constexpr BandRule kDtStripes = {
    nullptr,
    {BandSplit::kQuotientPlusOne, /*granule=*/1, /*min_count=*/1, /*submit_empty=*/false},
    {"ZolvicWorkerPoolAddTask failed", ZOLVIC_ERR_UNKNOWN, /*band_fails=*/true},
    {BandCombine::kFirstFailure, "task: error\n", ZOLVIC_OK, /*continues=*/true, /*each=*/true},
};

}  // namespace

// The image with its lines as rows, and their pixels' coordinates.
struct DtLines {
  explicit DtLines(ZolvicSize size)
      : image(CreateScratchMat(size, 1, ZOLVIC_MAT_U8)),
        coordinates(CreateScratchMat(size, 1, ZOLVIC_MAT_S32)) {}

  MatPtr image, coordinates;
};

namespace {

using Lines = DtLines;

int TransformDomain(const ZolvicBokehHandle& handle, const DtRowLoops& loops, const Lines& lines,
                    int ratio) {
  const auto image = PlaneOf<const uint8_t>(*lines.image);
  const auto stripe = [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      loops.coordinates(image.row(y), image.width, ratio,
                        PlaneOf<int32_t>(*lines.coordinates).row(y));
    }
    return ZOLVIC_OK;
  };
  return RunBands(kDtStripes, image.height, handle.stripes(), stripe,
                  OwnPool(handle.pool.get(), handle.token));
}

// The window of a pixel at t holds those from t - radius up to, but without, t + radius.
void SumWindows(const uint8_t* row, const int32_t* at, int width, int radius, int32_t* sums,
                int32_t* counts) {
  int low = 0, high = 0, sum = 0;
  for (int x = 0; x < width; ++x) {
    while (at[low] < at[x] - radius) sum -= row[low++];
    while (high < width && at[high] < at[x] + radius) sum += row[high++];
    sums[x] = sum;
    counts[x] = high - low;
  }
}

}  // namespace

// Box-filters rows `first` to `end` of `lines` in place.
int FilterDtStripe(const DTFilterTask& stripe) {
  const auto image = PlaneOf<uint8_t>(*stripe.lines->image);
  const auto sums = AllocateArray<int32_t>(image.width),
             counts = AllocateArray<int32_t>(image.width);
  if (!sums || !counts) return Fail(ZOLVIC_ERR_NO_MEM, "ZolvicAllocateHeap fail");
  for (int y = stripe.first; y < stripe.end; ++y) {
    SumWindows(image.row(y), PlaneOf<int32_t>(*stripe.lines->coordinates).row(y), image.width,
               stripe.radius, sums.get(), counts.get());
    stripe.steps->loops.divide(sums.get(), counts.get(), image.width, image.row(y));
  }
  return ZOLVIC_OK;
}

// Filters `lines` in place and leaves the transpose in `across`.
int RunDtPass(const ZolvicBokehHandle& handle, const DtSteps& steps, const DtLines& lines,
              const DtLines& across, int radius) {
  const auto stripe = [&](int first, int end) {
    return DTFilterTask{ZOLVIC_OK, &steps, &lines, radius, first, end};
  };
  const auto alone = [&] { return steps.stripe(stripe(0, lines.image->height())); };
  ZOLVIC_TRY(RunBands<DTFilterTask>(kDtStripes, lines.image->height(), handle.stripes(),
                                    DTFilterTaskCallBack, stripe, alone,
                                    OwnPool(handle.pool.get(), handle.token)));
  return ZolvicTranspose(lines.image.get(), across.image.get());
}

namespace {

int TransformedDomainBoxFilter(const ZolvicBokehHandle& handle, const DtSteps& steps,
                               const DtLines& lines, const DtLines& across, int radius) {
  return RunDtPass(handle, steps, lines, across, radius);
}

constexpr DtSteps kPortableSteps = {
    {
        [](const uint8_t* row, int count, int ratio, int32_t* coordinates) {
          for (int x = 1; x < count; ++x)
            coordinates[x] = coordinates[x - 1] + 1 + ratio * std::abs(row[x] - row[x - 1]);
        },
        [](const int32_t* sums, const int32_t* counts, int count, uint8_t* means) {
          for (int x = 0; x < count; ++x) means[x] = DtWindowMean(sums[x], counts[x]);
        },
    },
    TransformedDomainBoxFilter,
    FilterDtStripe,
};

int DtFilterIntNone(ZolvicBokehHandle& handle, const DtSteps& steps, MatRef src, MatRef dst,
                    uint32_t iterations, float sigma_s, float ratio) {
  return FilterDomainTransform(handle, steps, src, dst, iterations, sigma_s, ratio,
                               CallSite(__LINE__, __func__));
}

}  // namespace

int DTFilterTaskCallBack(ZolvicTask* task) {
  if (!task || !task->arg) return ZOLVIC_ERR_UNKNOWN;
  auto& stripe = *static_cast<DTFilterTask*>(task->arg);
  return FinishBand(*task, stripe, Guarded([&] { return stripe.steps->stripe(stripe); }));
}

int DtFilter(ZolvicBokehHandle& handle, const DtSteps& steps, MatRef src, MatRef dst,
             uint32_t iterations, float sigma_s, float sigma_r, CallSite site,
             int (*work)(ZolvicBokehHandle& handle, const DtSteps& steps, MatRef src, MatRef dst,
                         uint32_t iterations, float sigma_s, float ratio)) {
  const float ratio = sigma_s / sigma_r;
  ZOLVIC_TRY(Require(ratio == std::trunc(ratio), "FilterDT: change into int failed!!\n", site));
  // One U8 channel, and coordinates that stay within 32 bits.
  ZOLVIC_TRY(CheckPlanes({{src, ZOLVIC_MAT_U8}, {dst, ZOLVIC_MAT_U8}}, "type isn't U8", site));
  const int side = std::max(src.width(), src.height());
  ZOLVIC_TRY(Require(!src.empty() && side <= kMaxSide && ratio >= 0 &&
                         (1 + 255.0 * ratio) * side <= kMaxCoordinate,
                     "bad param", site));
  return work(handle, steps, src, dst, iterations, sigma_s, ratio);
}

int FilterDomainTransform(ZolvicBokehHandle& handle, const DtSteps& steps, MatRef src, MatRef dst,
                          uint32_t iterations, float sigma_s, float ratio, CallSite site) {
  const DtRowLoops& loops = steps.loops;
  const Lines rows(src.size()), columns({src.height(), src.width()});
  if (!rows.image || !rows.coordinates || !columns.image || !columns.coordinates) {
    return Fail(ZOLVIC_ERR_BAD_ARG, "ZolvicCreateMat fail...\n", site);
  }
  CopyPlane(BytesOf(src), BytesOf(*rows.image));
  ZOLVIC_TRY(ZolvicTranspose(rows.image.get(), columns.image.get()));
  ZOLVIC_TRY(TransformDomain(handle, loops, rows, static_cast<int>(ratio)));
  ZOLVIC_TRY(TransformDomain(handle, loops, columns, static_cast<int>(ratio)));

  const int passes = static_cast<uint8_t>(iterations);
  const float last_radius = sigma_s * 3 * (1 / std::sqrt(std::ldexp(1.0F, 2 * passes) - 1));
  for (int pass = passes - 1; pass >= 0; --pass) {
    const int radius = std::min(Saturate<int>(std::fma(last_radius, std::ldexp(1.0F, pass), 0.5F)),
                                2 * kMaxCoordinate);
    ZOLVIC_TRY(steps.pass(handle, steps, rows, columns, radius));
    ZOLVIC_TRY(steps.pass(handle, steps, columns, rows, radius));
  }
  CopyPlane(BytesOf(*rows.image), BytesOf(dst));
  return ZOLVIC_OK;
}

int DtFilterNone(ZolvicBokehHandle& handle, MatRef src, MatRef dst, uint32_t iterations,
                 float sigma_s, float sigma_r) {
  return DtFilter(handle, kPortableSteps, src, dst, iterations, sigma_s, sigma_r,
                  CallSite(__LINE__, __func__), DtFilterIntNone);
}

}  // namespace zolvic
