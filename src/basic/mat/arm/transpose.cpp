/*
 * Transposes U8 and S16 matrices in NEON blocks, in one go or in bands of source rows on the
 * worker pool. TransposeNeon finds the frame for the element type; the frame checks the operands
 * once and gives RunBands both a maker of band records and a direct call of the kernel. The pool
 * callback unpacks a record and runs that same kernel on its rows. Source rows become destination
 * columns, so bands with separate rows write separate elements although they touch the same
 * destination rows.
 */
#include "basic/mat/arm/transpose.h"

#include "basic/mat/core/kernel_table.h"
#include "basic/mat/core/operands.h"
#include "basic/mat/transpose.h"
#include "basic/utils/bands.h"

namespace zolvic {
namespace {

using Block = int (*)(const uint8_t*, uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t);

// Copies columns x0 to the end of rows [y0, y1) one element at a time. It does nothing if either
// range is empty, so callers need not test for leftovers.
template <typename T>
void Singles(const ZolvicMat& src, const ZolvicMat& dst, int y0, int y1, int x0) {
  const PlaneView<const T> in = ElementRows<const T>(src);
  const PlaneView<T> out = ElementRows<T>(dst);
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < in.width; ++x) out.row(x)[y] = in.row(y)[x];
  }
}

// Strips of kBig rows in kBig-square blocks (kSquare) and one block of half the columns (kTall),
// then at most one strip of kHalf rows in blocks of kBig columns (kWide) and one of kHalf (kSmall);
// single elements only for the last columns and rows.
template <typename T, int kBig, Block kSquare, Block kTall, Block kWide, Block kSmall>
int TransposeBlocks(const ZolvicMat& src, const ZolvicMat& dst, int row_start, int row_end) {
  constexpr int kHalf = kBig / 2;
  const uint8_t* in = src.data;
  uint8_t* out = dst.data;
  const uint32_t ps = ElementRows<const T>(src).pitch, pd = ElementRows<T>(dst).pitch;
  const int w = src.width();
  int y = row_start;
  // For U8, 30 rows of 45 columns go like this: rows 0 to 15 take squares at columns 0 and 16, a
  // tall block at 32 and singles from 40; rows 16 to 23 do the same with wide and small blocks;
  // rows 24 to 29 are all singles.
  for (; y + kBig <= row_end; y += kBig) {
    int x = 0;
    for (; x + kBig <= w; x += kBig) kSquare(in, out, ps, pd, x, y);
    // Fewer than kBig columns remain here, so one half-width block at most can fit.
    if (x + kHalf <= w) {
      kTall(in, out, ps, pd, x, y);
      x += kHalf;
    }
    Singles<T>(src, dst, y, y + kBig, x);
  }
  if (y + kHalf <= row_end) {
    int x = 0;
    for (; x + kBig <= w; x += kBig) kWide(in, out, ps, pd, x, y);
    if (x + kHalf <= w) {
      kSmall(in, out, ps, pd, x, y);
      x += kHalf;
    }
    Singles<T>(src, dst, y, y + kHalf, x);
    y += kHalf;
  }
  // Fewer than kHalf rows are left, possibly none.
  Singles<T>(src, dst, y, row_end, 0);
  return ZOLVIC_OK;
}

// Bands of whole groups of 8 rows (U8) or 4 (S16), empty ones too, all on the pool.
constexpr BandRule TransposeBandRule(const char* func, int granule) {
  // The granule equals kHalf of the matching kernel, so a band of whole granules has no single
  // rows: 24 rows of U8 make a strip of 16 and one of 8.
  return {
      func,
      {BandSplit::kEqual, granule, /*min_count=*/1, /*submit_empty=*/true},
      {"ZolvicWorkerPoolAddTask failed", ZOLVIC_ERR_UNKNOWN, /*band_fails=*/false},
      {BandCombine::kOr},
      {"null ptr", "null ptr", ZOLVIC_ERR_NULL_PTR, /*continues=*/true},
  };
}

// Ties an element type to its rule, callback and kernel, so that the callback and the frame are
// written once. The primary template has no definition, so another type does not compile.
template <typename T>
struct TransposeBand;
template <>
struct TransposeBand<uint8_t> {
  static constexpr BandRule kRule = TransposeBandRule("TransposeU8Neon", 8);
  static constexpr auto kCallBack = TransposeU8CallBack;
  static constexpr auto kKernel = TransposeU8NeonKernel;
};
template <>
struct TransposeBand<int16_t> {
  static constexpr BandRule kRule = TransposeBandRule("TransposeS16Neon", 4);
  static constexpr auto kCallBack = TransposeS16CallBack;
  static constexpr auto kKernel = TransposeS16NeonKernel;
};

template <typename T>
int TransposeCallBack(ZolvicTask* task) {
  if (!task) return PassOn(ZOLVIC_ERR_NULL_PTR, "null ptr");
  // The task's argument must be a ZolvicTransposeBandTask; the cast cannot check it.
  auto& band = *static_cast<ZolvicTransposeBandTask*>(task->arg);
  // An empty band's kernel has no rows to move. A band cannot fail once it runs.
  TransposeBand<T>::kKernel(band.src, band.dst, band.row_start, band.row_end);
  return FinishBand(*task, band, ZOLVIC_OK);
}

template <typename T>
int TransposeBands(const ZolvicMat* src, ZolvicMat* dst, int thread_num, CallSite site) {
  if (!src || !dst) return FailNull(site);
  // This must come before any band is made, because the kernels check nothing themselves.
  ZOLVIC_TRY(CheckTransposeShapes(*src, *dst, site));
  // Nothing to move: no token, no records, no band.
  if (src->height() == 0 || src->width() == 0) return ZOLVIC_OK;
  const auto band = [&](int start, int end) {
    // The record's source pointer is not const, but the kernel takes it as const and only reads
    // through it.
    return ZolvicTransposeBandTask{const_cast<ZolvicMat*>(src), dst, start, end, ZOLVIC_OK};
  };
  const auto alone = [&] { return TransposeBand<T>::kKernel(src, dst, 0, src->height()); };
  return RunBands<ZolvicTransposeBandTask>(TransposeBand<T>::kRule, src->height(), thread_num,
                                           TransposeBand<T>::kCallBack, band, alone);
}

constexpr ZolvicKernelRow<2, int(const ZolvicMat* src, ZolvicMat* dst, int thread_num)> kRows[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST}, TransposeU8Neon, "TransposeU8Neon"},
    {{ZOLVIC_MAT_S16, ZOLVIC_LAYOUT_CH_LAST}, TransposeS16Neon, "TransposeS16Neon"},
};

}  // namespace

int TransposeU8CallBack(ZolvicTask* task) { return TransposeCallBack<uint8_t>(task); }
int TransposeS16CallBack(ZolvicTask* task) { return TransposeCallBack<int16_t>(task); }

int TransposeU8NeonKernel(const ZolvicMat* src, ZolvicMat* dst, int row_start, int row_end) {
  // The blocks are named rows by columns and stand in the order square, tall, wide, small. All
  // four have the same function type, so swapping the middle two would compile and move the wrong
  // area.
  return TransposeBlocks<uint8_t, 16, TransposeU8Neon16x16, TransposeU8Neon16x8,
                         TransposeU8Neon8x16, TransposeU8Neon8x8>(*src, *dst, row_start, row_end);
}

int TransposeS16NeonKernel(const ZolvicMat* src, ZolvicMat* dst, int row_start, int row_end) {
  // A register holds eight 16-bit lanes, so the full side is 8 and the half side 4.
  return TransposeBlocks<int16_t, 8, TransposeS16Neon8x8, TransposeS16Neon8x4, TransposeS16Neon4x8,
                         TransposeS16Neon4x4>(*src, *dst, row_start, row_end);
}

int TransposeU8Neon(const ZolvicMat* src, ZolvicMat* dst, int thread_num) {
  return TransposeBands<uint8_t>(src, dst, thread_num, {__LINE__, "TransposeU8Neon"});
}

int TransposeS16Neon(const ZolvicMat* src, ZolvicMat* dst, int thread_num) {
  return TransposeBands<int16_t>(src, dst, thread_num, {__LINE__, "TransposeS16Neon"});
}

int TransposeNeon(const ZolvicMat* src, ZolvicMat* dst, int thread_num) {
  if (!src || !dst) return FailNull();
  ZOLVIC_TRY(CheckImageKind({src, dst}));
  const auto* row = FindTransposeRow(kRows, *src, *dst);
  if (row && !row->kernel) return Fail(ZOLVIC_ERR_UNKNOWN, "the null func got");
  return RunKernel(row, "failed to get func", src, dst, thread_num);
}

}  // namespace zolvic
