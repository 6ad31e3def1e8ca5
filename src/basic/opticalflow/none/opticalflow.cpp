/*
 * Tracks points one pixel at a time, with no vector code. OpticalFlowNone hands its one-row table
 * to RunOpticalFlow, which checks the arguments and calls OpticalFlowNoneU8C1. That gives
 * RunFlowLevels the pyramid builder, the derivative kernel and a callback, and RunFlowLevels calls
 * the callback once for each level, coarsest first. The positions in `next` carry the result from
 * one level to the following one.
 */
#include "basic/opticalflow/tracker.h"

namespace zolvic {
namespace {

// Leaves every column to the tracker's own loops.
struct NoLanes {
  // The tracker tests this bit of `flags` before it writes eigenvalues into `err`, so
  // ZOLVIC_FLOW_MIN_EIG_NEON has no effect here.
  static constexpr int kMinEigFlag = ZOLVIC_FLOW_MIN_EIG_NONE;

  // The tracker's column loop starts at the returned index, so 0 makes it sample the whole row.
  int Sample(const WindowRow& /*row*/) const { return 0; }
  int Compare(const WindowRow& /*row*/) const { return 0; }
  // Nothing was collected in lanes, so the loop's own sum is already the total.
  float Total(int /*sum*/, float rest) const { return rest; }
};

// Reads one pixel beyond each edge of `dst`'s area, so `src` must be a view inside a border, as
// CalcSharrDeriv makes it. Column 3 writes elements 6 (dx) and 7 (dy). The largest magnitude is 16
// * 255 = 4080, which fits an int16_t.
void ScharrRowsNone(PlaneView<const uint8_t> src, PlaneView<int16_t> dst) {
  for (int y = 0; y < dst.height; ++y) {
    for (int x = 0; x < dst.width; ++x) {
      ScharrPixel(src.row(y - 1) + x, src.row(y) + x, src.row(y + 1) + x, dst.row(y) + 2 * x);
    }
  }
}

}  // namespace

int CalcSharrDerivNoneU8C1(const ZolvicMat* src, ZolvicMat* dst) {
  return CalcSharrDeriv(src, dst, ScharrRowsNone, {__LINE__, "CalcSharrDerivNoneU8C1"});
}

int LKTrackerInvokerNoneU8C1(const ZolvicMat* I, const ZolvicMat* dI, const ZolvicMat* J,
                             const ZolvicKeyPointArray* prev, ZolvicKeyPointArray* next,
                             uint8_t* status, float* err, ZolvicSize win,
                             ZolvicTermCriteria criteria, int level, int max_level, int flags,
                             float min_eig) {
  ZOLVIC_TRY(CheckTrackerOperands({I, dI, J}, prev, next));
  const WindowBuffers windows = CreateWindowBuffers(*dI, win);
  if (!windows.image || !windows.derivatives) return FailNull();
  // An empty point array is a success, but only after the operands and buffers have passed their
  // checks.
  if (prev->count == 0) return ZOLVIC_OK;
  const FlowParam param{*prev, *next, status, err, win, max_level, criteria, flags, min_eig};
  // The cast holds for calls through RunOpticalFlow, which refuses counts above INT32_MAX.
  return TrackPoints<NoLanes>(LevelOf(*I, *dI, *J, win, level), param, *windows.image,
                              *windows.derivatives, 0, static_cast<int>(prev->count));
}

int OpticalFlowNoneU8C1(const ZolvicMat* img0, const ZolvicMat* img1,
                        const ZolvicKeyPointArray* prev, ZolvicKeyPointArray* next, uint8_t* status,
                        float* err, ZolvicSize win, int max_level, ZolvicTermCriteria criteria,
                        int flags, int /*threads*/, float min_eig) {
  // Epsilon arrives here already squared and must be passed on as it is.
  const auto track = [](const FlowLevel& level, const FlowParam& squared) -> int {
    if (LKTrackerInvokerNoneU8C1(
            level.bordered_first, level.bordered_derivatives, level.bordered_second, &squared.prev,
            &squared.next, squared.status, squared.err, squared.win, squared.criteria, level.index,
            squared.max_level, squared.flags, squared.min_eig) == ZOLVIC_OK) {
      return ZOLVIC_OK;
    }
    return PassOn(ZOLVIC_ERR_UNKNOWN, "LKTrackerInvokerNoneU8C1 fail...",
                  {__LINE__, "OpticalFlowNoneU8C1"});
  };
  return RunFlowLevels(img0, img1, prev, next, status, err, win, max_level, criteria, flags,
                       min_eig,
                       {BuildOpticalFlowPyramidNoneU8C1,
                        "BuildOpticalFlowPyramidNoneU8C1 fail...",
                        CalcSharrDerivNoneU8C1,
                        "calcSharrDerivNoneU8C1 fail...",
                        track,
                        {__LINE__, "OpticalFlowNoneU8C1"}});
}

int OpticalFlowNone(const ZolvicMat* img0, const ZolvicMat* img1, const ZolvicKeyPointArray* prev,
                    ZolvicKeyPointArray* next, uint8_t* status, float* err, ZolvicSize win,
                    int max_level, ZolvicTermCriteria criteria, int flags, int threads,
                    float min_eig) {
  // RunOpticalFlow takes an array of exactly one row, so a second element type or layout also
  // needs a change to its signature.
  static constexpr FlowRow kRows[] = {
      {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST}, OpticalFlowNoneU8C1, "OpticalFlow impl"},
  };
  return RunOpticalFlow(kRows, img0, img1, prev, next, status, err, win, max_level, criteria, flags,
                        threads, min_eig, {__LINE__, "OpticalFlowNone"});
}

}  // namespace zolvic
