#include "algos/bokeh/core/fill_judgement.h"

#include "basic/utils/bands.h"
#include "basic/utils/saturate.h"

namespace zolvic {
namespace {

ZolvicPoint PointAt(const FillJudgementOperands& o, ptrdiff_t i) {
  return {o.points[2 * i], o.points[2 * i + 1]};
}

bool Within(const FillBounds& bounds, ZolvicPoint p) {
  return p.x >= bounds.first.x && p.x <= bounds.last.x && p.y >= bounds.first.y &&
         p.y <= bounds.last.y;
}

bool IsSurrounded(PlaneView<const int32_t> grid, ZolvicPoint p, int radius) {
  for (int y = p.y - radius; y <= p.y + radius; ++y) {
    const int32_t* centre = grid.pixel(p.x, y);
    if (centre[radius] - centre[-radius] != 2 * radius) return false;
  }
  return true;
}

// Ranges of count / n + 1 points, the last shorter. Each failed range has its own "task: error\n",
// and a refused one fails with -1.
constexpr BandRule kPointRanges = {
    nullptr,
    {BandSplit::kQuotientPlusOne, /*granule=*/1, /*min_count=*/1, /*submit_empty=*/false},
    {"ZolvicWorkerPoolAddTask failed", ZOLVIC_ERR_UNKNOWN, /*band_fails=*/true},
    {BandCombine::kFirstFailure, "task: error\n", ZOLVIC_OK, /*continues=*/true, /*each=*/true},
};

int TestPoints(const FillJudgementTask& range) {
  const FillJudgementOperands& o = *range.operands;
  for (int i = range.first; i < range.end; ++i) {
    const ZolvicPoint p = PointAt(o, i);
    range.flags[i] = Within(*range.bounds, p) && IsSurrounded(range.grid, p, o.radius);
  }
  return ZOLVIC_OK;
}

}  // namespace

int FillJudgementCallBack(ZolvicTask* task) {
  if (!task || !task->arg) return ZOLVIC_ERR_UNKNOWN;
  auto& range = *static_cast<FillJudgementTask*>(task->arg);
  return FinishBand(*task, range, Guarded([&] { return TestPoints(range); }));
}

int ZolvicFillJudgementLoop(const FillJudgementOperands& o, int bands, ZolvicWorkerPool* pool,
                            ZolvicTaskToken* token) {
  const CallSite site(__LINE__, __func__);
  return JudgeFill(
      o, ZOLVIC_MAT_MEM_HEAP, [&](const FillBounds& bounds, MatRef grid, MatRef flags) {
        const auto range = [&](int first, int end) {
          return FillJudgementTask{ZOLVIC_OK,  &o,    &bounds, PlaneOf<const int32_t>(grid),
                                   flags.data, first, end};
        };
        const auto alone = [&] { return TestPoints(range(0, o.count)); };
        return RunBands<FillJudgementTask>(kPointRanges, o.count, bands, FillJudgementCallBack,
                                           range, alone, OwnPool(pool, token), site);
      });
}

int JudgeFill(const FillJudgementOperands& operands, uint32_t memory, FillTest test) {
  const FillJudgementOperands& o = operands;
  const ZolvicSize size = {o.width, Saturate<int>(o.height)};
  if (*o.out_count < 0) return Fail(ZOLVIC_ERR_BAD_ARG, "bad param");
  if (o.count < 1 || o.radius < 0 || o.radius >= std::min(size.w, size.h)) return ZOLVIC_OK;

  const MatPtr grid = CreateMat(size, 1, ZOLVIC_MAT_S32, ZOLVIC_LAYOUT_CH_LAST | memory);
  const MatPtr flags = CreateMat({o.count, 1}, 1, ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST | memory);
  if (!grid || !flags) return PassOn(ZOLVIC_ERR_NULL_PTR, "ZolvicCreateMat fail");
  for (int i = 0; i < o.count; ++i) {
    const ZolvicPoint p = PointAt(o, i);
    if (Within({{0, 0}, {size.w - 1, size.h - 1}}, p)) PlaneOf<int32_t>(*grid).row(p.y)[p.x] = i;
  }

  const int margin = o.radius + 1;
  const FillBounds bounds = {{std::max(margin, o.x_min), margin},
                             {std::min(size.w - margin, o.x_max), size.h - margin}};
  ZOLVIC_TRY(test(bounds, *grid, *flags));
  for (ptrdiff_t i = 0; i < o.count; ++i) {
    if (flags->data[i]) std::copy_n(o.points + 2 * i, 2, o.out + ptrdiff_t{2} * (*o.out_count)++);
  }
  return ZOLVIC_OK;
}

int FillJudgementNone(ZolvicBokehHandle& /*handle*/, const FillJudgementOperands& operands) {
  return ZolvicFillJudgementLoop(operands, 1, nullptr, nullptr);
}

int FillJudgementNeon(ZolvicBokehHandle& handle, const FillJudgementOperands& operands) {
  return ZolvicFillJudgementLoop(operands, handle.stripes(), handle.pool.get(), handle.token);
}

}  // namespace zolvic
