#include "basic/mat/arm/transpose.h"

#include "basic/mat/core/kernel_table.h"
#include "basic/mat/transpose.h"
#include "basic/utils/bands.h"

namespace zolvic {
namespace {

// Bands of whole groups of 8 rows (U8) or 4 (S16), empty ones too, all on the pool.
constexpr BandRule TransposeBandRule(const char* func, int granule) {
  return {
      func,
      {BandSplit::kEqual, granule, /*min_count=*/1, /*submit_empty=*/true},
      {"ZolvicWorkerPoolAddTask failed", ZOLVIC_ERR_UNKNOWN, /*band_fails=*/false},
      {BandCombine::kOr},
  };
}

template <typename T>
struct TransposeBand;
template <>
struct TransposeBand<uint8_t> {
  static constexpr BandRule kRule = TransposeBandRule("TransposeU8Neon", 8);
  static constexpr auto kCallBack = TransposeU8CallBack;
};
template <>
struct TransposeBand<int16_t> {
  static constexpr BandRule kRule = TransposeBandRule("TransposeS16Neon", 4);
  static constexpr auto kCallBack = TransposeS16CallBack;
};

// Source rows row_start to row_end - 1 of the whole matrices.
template <typename T>
void TransposeRows(const ZolvicMat& src, const ZolvicMat& dst, int row_start, int row_end) {
  if (row_start >= row_end) return;
  TransposePlaneNeon(PlaneOf<const T>(src).rows(row_start, row_end),
                     PlaneOf<T>(dst).window(row_start, 0, row_end - row_start, dst.height()));
}

template <typename T>
int TransposeCallBack(ZolvicTask* task) {
  if (!task) return PassOn(ZOLVIC_ERR_NULL_PTR, "null ptr");
  auto& band = *static_cast<ZolvicTransposeBandTask*>(task->arg);
  TransposeRows<T>(*band.src, *band.dst, band.row_start, band.row_end);
  return FinishBand(*task, band, ZOLVIC_OK);
}

template <typename T>
int TransposeBands(const ZolvicMat& src, const ZolvicMat& dst, int thread_num) {
  const auto band = [&](int start, int end) {
    return ZolvicTransposeBandTask{&src, &dst, start, end, ZOLVIC_OK};
  };
  const auto alone = [&] { return TransposeRows<T>(src, dst, 0, src.height()), ZOLVIC_OK; };
  return RunBands<ZolvicTransposeBandTask>(TransposeBand<T>::kRule, src.height(), thread_num,
                                           TransposeBand<T>::kCallBack, band, alone);
}

constexpr ZolvicKernelRow<2, int(const ZolvicMat&, const ZolvicMat&, int)> kRows[] = {
    {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST}, TransposeBands<uint8_t>, "TransposeU8Neon"},
    {{ZOLVIC_MAT_S16, ZOLVIC_LAYOUT_CH_LAST}, TransposeBands<int16_t>, "TransposeS16Neon"},
};

}  // namespace

int TransposeU8CallBack(ZolvicTask* task) { return TransposeCallBack<uint8_t>(task); }
int TransposeS16CallBack(ZolvicTask* task) { return TransposeCallBack<int16_t>(task); }

int TransposeNeon(const ZolvicMat& src, const ZolvicMat& dst, int thread_num) {
  return RunKernel(FindRow(kRows, {src.type(), src.layout()}), "failed to get func", src, dst,
                   thread_num);
}

}  // namespace zolvic
