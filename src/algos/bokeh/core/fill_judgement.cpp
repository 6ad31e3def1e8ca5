#include "algos/bokeh/core/fill_judgement.h"

#include "basic/utils/bands.h"
#include "basic/utils/saturate.h"

namespace zolvic {
namespace {

ZolvicPoint PointAt(const FillJudgementOperands& o, ptrdiff_t i) {
  return {o.points[2 * i], o.points[2 * i + 1]};
}

bool OnGrid(const FillJudgementOperands& o, ZolvicPoint p) {
  return p.x >= 0 && p.x < o.width && p.y >= 0 && int64_t{p.y} < int64_t{o.height};
}

// Zero-filled, each point's index at its place; null when memory runs out. A point off the grid
// is left out, as it would be written outside it.
Block<int32_t[]> FillGrid(const FillJudgementOperands& o, CallSite site) {
  const uint64_t cells = uint64_t{o.height} * static_cast<uint64_t>(std::max(o.width, 0));
  Block<int32_t[]> grid = AllocateArray<int32_t>(cells, site);
  if (!grid) return nullptr;
  for (int i = 0; i < o.count; ++i) {
    const ZolvicPoint p = PointAt(o, i);
    if (OnGrid(o, p)) grid[int64_t{p.y} * o.width + p.x] = i;
  }
  return grid;
}

// Whether point i lies within the bounds of the radius and each row of its neighbourhood has its
// ends 2r apart in the list. Wide enough that no radius overflows.
bool Passes(const FillJudgementOperands& o, const int32_t* grid, ptrdiff_t i) {
  const int64_t r = o.radius, x = o.points[2 * i], y = o.points[2 * i + 1];
  const int64_t width = o.width, height = o.height;
  if (r < 0 || x < std::max(r + 1, int64_t{o.x_min}) ||
      x > std::min(width - (r + 1), int64_t{o.x_max}) || y < r + 1 || y > height - r - 1) {
    return false;
  }
  for (int64_t row = y - r; row <= y + r; ++row) {
    const int32_t* centre = grid + row * width + x;
    if (int64_t{centre[r]} - centre[-r] != 2 * r) return false;
  }
  return true;
}

void Append(const FillJudgementOperands& o, ptrdiff_t i) {
  std::copy_n(o.points + 2 * i, 2, o.out + ptrdiff_t{2} * (*o.out_count)++);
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
  for (int i = range.first; i < range.end; ++i) {
    range.flags[i] = Passes(*range.operands, range.grid, i);
  }
  return ZOLVIC_OK;
}

}  // namespace

int FillJudgementCallBack(ZolvicTask* task) {
  if (!task || !task->arg) return ZOLVIC_ERR_UNKNOWN;
  auto& range = *static_cast<FillJudgementTask*>(task->arg);
  return FinishBand(*task, range, Guarded([&] { return TestPoints(range); }));
}

int ZolvicFillJudgementLoop(const FillJudgementOperands& operands, const int32_t* grid,
                            uint8_t* flags, int threads, ZolvicWorkerPool* pool,
                            ZolvicTaskToken* token) {
  const CallSite site(__LINE__, __func__);
  const FillJudgementOperands& o = operands;
  if (o.count < 1) return ZOLVIC_OK;  // No point, no range.
  const auto range = [&](int first, int end) {
    return FillJudgementTask{ZOLVIC_OK, &o, grid, flags, first, end};
  };
  const auto alone = [&] { return TestPoints(range(0, o.count)); };
  return RunBands<FillJudgementTask>(kPointRanges, o.count, threads, FillJudgementCallBack, range,
                                     alone, OwnPool(pool, token), site);
}

namespace {

// The start that both targets share: their pointers checked and the grid built, under the
// caller's name; then `judge` with the operands and the grid.
template <typename Judge>
int JudgeOnGrid(ZolvicBokehHandle* handle, const FillJudgementOperands& o, CallSite site,
                Judge judge) {
  if (!handle || !o.points || !o.out) return FailNull(site);
  const Block<int32_t[]> grid = FillGrid(o, site);
  if (!grid) return ZOLVIC_ERR_UNKNOWN;
  return judge(grid.get());
}

}  // namespace

int FillJudgementNone(ZolvicBokehHandle* handle, const int32_t* points, int32_t* out,
                      uint32_t height, int width, int radius, int x_min, int x_max, int count,
                      int32_t* out_count) {
  const FillJudgementOperands o{points, out, height, width, radius, x_min, x_max, count, out_count};
  return JudgeOnGrid(handle, o, CallSite(__LINE__, __func__), [&](const int32_t* grid) -> int {
    if (radius >= 0) {
      for (int i = 0; i < count; ++i) {
        if (Passes(o, grid, i)) Append(o, i);
      }
    }
    return ZOLVIC_OK;
  });
}

int FillJudgementNeon(ZolvicBokehHandle* handle, const int32_t* points, int32_t* out,
                      uint32_t height, int width, int radius, int x_min, int x_max, int count,
                      int32_t* out_count) {
  const CallSite site(__LINE__, __func__);
  const FillJudgementOperands o{points, out, height, width, radius, x_min, x_max, count, out_count};
  return JudgeOnGrid(handle, o, site, [&](const int32_t* grid) -> int {
    const Block<uint8_t[]> flags = AllocateArray<uint8_t>(std::max(count, 0), site);
    if (!flags) return ZOLVIC_ERR_UNKNOWN;
    ZOLVIC_TRY(ZolvicFillJudgementLoop(o, grid, flags.get(), handle->stripes(), handle->pool.get(),
                                       handle->token));
    for (int i = 0; i < count; ++i) {
      if (flags[i]) Append(o, i);
    }
    return ZOLVIC_OK;
  });
}

}  // namespace zolvic
