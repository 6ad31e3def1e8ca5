// The separate-plane conversions on the worker pool: one task for each band of rows.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>

#include "basic/cvtcolor/frame.h"
#include "basic/utils/bands.h"

namespace zolvic {

// One band: the launcher's three matrices in its argument order, and the band's full-resolution
// rows (destination rows from Y and UV, Y rows from RGB).
struct YUVSepCvtBandTask {
  const ZolvicMat* mat0;
  const ZolvicMat* mat1;
  ZolvicMat* mat2;
  int start;
  int end;
  int status;  // The band kernel's, once the band has run.
};

// A band kernel converts rows start to end - 1. Those from RGB write their second matrix too, the
// luma, which the record holds as it holds the source planes.
template <typename Mat1>
using YUVSepCvtBand = int(const ZolvicMat* mat0, Mat1* mat1, ZolvicMat* mat2, int start, int end);

template <typename Mat1>
Mat1* SecondOf(const ZolvicMat* mat1) {
  return const_cast<Mat1*>(mat1);
}

// The pool task of one band of the conversion that kBand does.
template <typename Mat1, YUVSepCvtBand<Mat1>* kBand>
int YUVSepCvtTaskCallBack(ZolvicTask* task) {
  auto& band = *static_cast<YUVSepCvtBandTask*>(task->arg);
  return FinishBand(*task, band,
                    kBand(band.mat0, SecondOf<Mat1>(band.mat1), band.mat2, band.start, band.end));
}

namespace cvt {

// Bands of 2 ceil(h / n) rows, h being the chroma height, and all n of them queued, empty ones too.
// A band that cannot be queued fails with -1; the first failed band in band order is the result.
// The reports go under the launcher's name.
inline constexpr BandRule kSepBandRule = {
    nullptr,
    {BandSplit::kEqual, /*granule=*/2, /*min_count=*/1, /*submit_empty=*/true},
    {"ZolvicWorkerPoolAddTask fail", ZOLVIC_ERR_NULL_PTR, /*band_fails=*/true},
    {BandCombine::kFirstFailure, "task: error\n", ZOLVIC_ERR_NULL_PTR},
    {"ZolvicInitTaskToken fail", "null ptr"},
};

// Converts `rows` full-resolution rows in `bands` bands of kBand; `launcher` is the caller's.
// The bands are cut from the rows that `chroma_rows` serve, and end at the last of `rows`.
template <auto* kBand, typename Mat1>
int RunSepBands(const ZolvicMat* mat0, Mat1* mat1, ZolvicMat* mat2, int chroma_rows, int rows,
                int bands, CallSite launcher = {}) {
  const auto band = [&](int start, int end) {
    const int first = std::min(start, rows), last = std::min(end, rows);
    return YUVSepCvtBandTask{mat0, mat1, mat2, first, last, ZOLVIC_OK};
  };
  const auto alone = [&] { return kBand(mat0, mat1, mat2, 0, rows); };
  const int served = static_cast<int>(std::min<int64_t>(2 * int64_t{chroma_rows}, INT_MAX));
  return RunBands<YUVSepCvtBandTask>(kSepBandRule, served, bands,
                                     YUVSepCvtTaskCallBack<Mat1, kBand>, band, alone, ProcessPool(),
                                     launcher);
}

}  // namespace cvt
}  // namespace zolvic
