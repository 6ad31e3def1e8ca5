/*
 * Pyramidal Lucas-Kanade point tracking with NEON, for one-channel U8 images. OpticalFlowNeon
 * picks the implementation by type and layout, and RunFlowLevels then drives the levels with the
 * pyramid, derivative and tracking functions given to it. At a level, LKFlowProcessNeonPthreadPool
 * splits the points into bands, and each band runs LKTrackerInvokerNeonU8C1 with window buffers of
 * its own. The inner arithmetic is in NeonLanes, which TrackPoints uses on the rows of a window,
 * and in the Scharr functions, which write dx and dy in turn as NeonLanes reads them.
 */
#include <cstdio>

#include "basic/opticalflow/tracker.h"
#include "basic/utils/bands.h"
#include "basic/utils/neon.h"

namespace zolvic {
namespace {

// Widened bytes are at most 255, so reading them as signed changes nothing and lets differences go
// negative.
int16x8_t LoadEight(const uint8_t* from) { return vreinterpretq_s16_u16(vmovl_u8(vld1_u8(from))); }

// Reads exactly four bytes, where an eight-byte load could run past the end of a row. The memcpy
// also makes any alignment of the pointer valid.
int16x4_t LoadFour(const uint8_t* from) {
  uint32_t bytes;
  std::memcpy(&bytes, from, sizeof bytes);
  return vreinterpret_s16_u16(vget_low_u16(vmovl_u8(vreinterpret_u8_u32(vdup_n_u32(bytes)))));
}

// Four samples; load(row, right) gives their neighbours in the upper or lower row.
template <int kShift, typename Load>
int32x4_t InterpolateFour(const BilinearWeights& w, Load load) {
  // The weights go in the order upper left, upper right, lower left, lower right. The products
  // widen to 32 bits before they are added.
  int32x4_t sum = vmull_n_s16(load(0, 0), w[0]);
  sum = vmlal_n_s16(sum, load(0, 1), w[1]);
  sum = vmlal_n_s16(sum, load(1, 0), w[2]);
  sum = vmlal_n_s16(sum, load(1, 1), w[3]);
  // Rounds to nearest by adding half before the shift: with a shift of 5, a sum of 48 gives (48 +
  // 16) >> 5 = 2, where a plain shift gives 1.
  return vrshrq_n_s32(sum, kShift);
}

// The vector part of the window sums. Sample and Compare each return the first x they did not
// handle, and the caller passes its own sum for those leftover pixels to Total. The sums build up
// from row to row and are never cleared, and both methods add to sums 0 and 1, so each new set of
// sums needs a fresh object.
class NeonLanes {
 public:
  static constexpr int kMinEigFlag = ZOLVIC_FLOW_MIN_EIG_NEON;

  // Stores the interpolated patch and slopes of one row, which Compare reads later, and adds up
  // ix*ix, ix*iy and iy*iy in sums 0, 1 and 2. A width of 21 returns 20, leaving one pixel.
  int Sample(const WindowRow& row) {
    int x = 0;
    for (; x + 4 <= row.width; x += 4) {
      const int32x4_t patch = InterpolateFour<kPixelShift>(
          row.weights, [&](int r, int right) { return LoadFour(row.pixels[r] + x + right); });
      // Two pixels, with dx and dy still in turn.
      const auto slopes = [&](int first) {
        return InterpolateFour<kWeightBits>(row.weights, [&](int r, int right) {
          // A step of one pixel is two values here: with first 4 and right 1 the load starts at
          // index 10, the dx of pixel 5.
          return vld1_s16(row.derivatives[r] + 2 * (first + right));
        });
      };
      const int32x4_t low = slopes(x), high = slopes(x + 2);
      // low holds dx0 dy0 dx1 dy1 and high holds dx2 dy2 dx3 dy3, so the even lanes give the four
      // dx and the odd lanes the four dy.
      const int32x4_t ix = vuzp1q_s32(low, high), iy = vuzp2q_s32(low, high);
      // vmovn keeps the low 16 bits without saturating, so these values must already fit int16_t.
      vst1_s16(row.patch + x, vmovn_s32(patch));
      vst1_s16(row.ix + x, vmovn_s32(ix));
      vst1_s16(row.iy + x, vmovn_s32(iy));
      Collect(0, vmulq_s32(ix, ix));
      Collect(1, vmulq_s32(ix, iy));
      Collect(2, vmulq_s32(iy, iy));
    }
    return x;
  }

  // Weighs the difference between the second image and the stored patch by ix and iy, into sums 0
  // and 1. Sample must have filled the row first. A width of 21 returns 16, leaving five pixels.
  int Compare(const WindowRow& row) {
    int x = 0;
    for (; x + 8 <= row.width; x += 8) {
      // With right = 1 the last step reads one pixel beyond the window's width, which the row must
      // provide.
      const auto pixels = [&](int r, int right) { return LoadEight(row.pixels[r] + x + right); };
      const int32x4_t low = InterpolateFour<kPixelShift>(
          row.weights, [&](int r, int right) { return vget_low_s16(pixels(r, right)); });
      const int32x4_t high = InterpolateFour<kPixelShift>(
          row.weights, [&](int r, int right) { return vget_high_s16(pixels(r, right)); });
      const int16x4_t low_diff = vsub_s16(vmovn_s32(low), vld1_s16(row.patch + x));
      const int16x4_t high_diff = vsub_s16(vmovn_s32(high), vld1_s16(row.patch + x + 4));
      const auto weigh = [&](const int16_t* by) {
        // Each lane adds pixel i and pixel i + 4 as integers, so Collect converts once for every
        // eight pixels.
        return vmlal_s16(vmull_s16(low_diff, vld1_s16(by + x)), high_diff, vld1_s16(by + x + 4));
      };
      Collect(0, weigh(row.ix));
      Collect(1, weigh(row.iy));
    }
    return x;
  }

  // Float addition depends on its order, so regrouping these terms can change the last bits of the
  // result and with them the tracked positions.
  float Total(int sum, float rest) const {
    float lanes[4];
    vst1q_f32(lanes, sums_[sum]);
    return (lanes[0] + lanes[1]) + ((lanes[2] + lanes[3]) + rest);
  }

 private:
  // The sums are floats because int32_t would overflow on a large window: at a slope of 4080, the
  // largest ScharrEight gives, one square is 16646400, and the 130th in a lane passes the limit.
  void Collect(int sum, int32x4_t products) {
    sums_[sum] = vaddq_f32(sums_[sum], vcvtq_f32_s32(products));
  }

  float32x4_t sums_[3] = {};
};

}  // namespace

// Tracks the points from start up to but not including end. The two windows are scratch space, so
// calls that run at the same time must not share them.
int LKTrackerInvokerNeonU8C1(const ZolvicMat* I, const ZolvicMat* dI, const ZolvicMat* J,
                             const ZolvicKeyPointArray* prev, ZolvicKeyPointArray* next,
                             ZolvicMat* image_window, ZolvicMat* derivative_window, uint8_t* status,
                             float* err, ZolvicSize win, ZolvicTermCriteria criteria, int level,
                             int max_level, int flags, int start, int end, float min_eig) {
  ZOLVIC_TRY(CheckTrackerOperands({I, dI, J, image_window, derivative_window}, prev, next));
  // An empty band succeeds, but only after its operands have been checked.
  if (start >= end) return ZOLVIC_OK;
  const FlowParam param{*prev, *next, status, err, win, max_level, criteria, flags, min_eig};
  return TrackPoints<NeonLanes>(LevelOf(*I, *dI, *J, win, level), param, *image_window,
                                *derivative_window, start, end);
}

namespace {

// With two threads or more, bands of points on the pool, the first band taking the points that do
// not divide evenly, and the first failed band in band order ORed into the result.
constexpr BandRule kTrackerBands = {
    "LKFlowProcessNeonPthreadPool",
    {BandSplit::kFirstTakesRest, /*granule=*/1, /*min_count=*/2, /*submit_empty=*/true},
    {"ZolvicWorkerPoolAddTask fail", ZOLVIC_ERR_UNKNOWN, /*band_fails=*/false},
    {BandCombine::kFirstFailure, "task: error\n"},
    // Without a token or records the runner fails with the -4 it reports.
    {"ZolvicInitTaskToken fail", "null ptr", ZOLVIC_ERR_NULL_PTR, /*continues=*/false,
     ZOLVIC_ERR_NULL_PTR},
};

}  // namespace

// Tracks all the points of one level, in bands on the pool or in a single call on this thread. By
// the rule above, 10 points on 3 threads split into 4, 3 and 3.
int LKFlowProcessNeonPthreadPool(const ZolvicMat* I, const ZolvicMat* dI, const ZolvicMat* J,
                                 const ZolvicKeyPointArray* prev, ZolvicKeyPointArray* next,
                                 uint8_t* status, float* err, ZolvicSize win,
                                 ZolvicTermCriteria criteria, int level, int max_level, int flags,
                                 int threads, float min_eig) {
  const CallSite site = {__LINE__, "LKFlowProcessNeonPthreadPool"};
  // Must come first, as the count is read through prev and the buffers are made from dI.
  if (!I || !dI || !J || !prev || !next) return FailNull(site);
  const auto count = static_cast<int>(prev->count);
  // Bands share every operand and differ only in their range. The initialiser is positional, so
  // its order must follow the fields of LKTrackerTask.
  const auto band = [&](int start, int end) {
    return LKTrackerTask{start, end,      I,     dI,        J,     prev,    next,      status, err,
                         win,   criteria, level, max_level, flags, min_eig, ZOLVIC_OK, {}};
  };
  // The path without tasks: one pair of buffers and the whole range, with the tracker's status
  // returned directly.
  const auto alone = [&]() -> int {
    const WindowBuffers windows = CreateWindowBuffers(*dI, win);
    if (!windows.image || !windows.derivatives) return FailNull(site);
    return LKTrackerInvokerNeonU8C1(I, dI, J, prev, next, windows.image.get(),
                                    windows.derivatives.get(), status, err, win, criteria, level,
                                    max_level, flags, 0, count, min_eig);
  };
  return RunBands<LKTrackerTask>(kTrackerBands, count, threads, LKTrackerInvokerNeonU8C1Callback,
                                 band, alone);
}

namespace {

// snprintf cuts a long message to fit the band's buffer and still terminates it.
void SetResult(LKTrackerTask& band, int result) {
  band.result = result;
  std::snprintf(band.result_text, sizeof band.result_text, "%s", ZolvicGetErrorString(result));
}

}  // namespace

// The pool's entry point for one band. Failures travel in the band's record, so the return value
// is ZOLVIC_OK even when tracking failed.
int LKTrackerInvokerNeonU8C1Callback(ZolvicTask* task) {
  if (!task || !task->arg) return ZOLVIC_ERR_UNKNOWN;
  auto& band = *static_cast<LKTrackerTask*>(task->arg);
  const CallSite site = {__LINE__, "LKTrackerInvokerNeonU8C1Callback"};
  {
    // The buffers go before the token is signalled.
    const WindowBuffers windows = CreateWindowBuffers(*band.dI, band.win);
    if (!windows.image || !windows.derivatives) {
      Fail(ZOLVIC_ERR_NULL_PTR, windows.image ? "null ptr" : "ZolvicCreateMat failed", site);
      SetResult(band, ZOLVIC_ERR_NULL_PTR);
    } else {
      SetResult(band, LKTrackerInvokerNeonU8C1(band.I, band.dI, band.J, band.prev, band.next,
                                               windows.image.get(), windows.derivatives.get(),
                                               band.status, band.err, band.win, band.criteria,
                                               band.level, band.max_level, band.flags, band.start,
                                               band.end, band.min_eig));
    }
  }
  // Comes after SetResult, since the decrement marks the band as finished and its result must be
  // in place by then.
  ZolvicTaskTokenAtomicDec(task->token);
  return ZOLVIC_OK;
}

namespace {

// Eight pixels of one output row from the rows above, at and below it.
void ScharrEight(const uint8_t* above, const uint8_t* centre, const uint8_t* below, int16_t* out,
                 int x) {
  // Lies within -255 to 255, which leaves room in 16 bits for the weighting below.
  const auto difference = [](const uint8_t* a, const uint8_t* b) {
    return vsubq_s16(LoadEight(a), LoadEight(b));
  };
  // The two diagonals serve both slopes: their sum is the right corners minus the left ones, and
  // their difference the lower corners minus the upper ones.
  const int16x8_t falling = difference(below + x + 1, above + x - 1);
  const int16x8_t rising = difference(above + x + 1, below + x - 1);
  // Corners weigh 3 and the middle 10. With 0 on the left and 255 on the right, both diagonals are
  // 255, so dx = 3 * 510 + 10 * 255 = 4080 and dy = 0.
  const int16x8_t dx = vmlaq_n_s16(vmulq_n_s16(vaddq_s16(falling, rising), 3),
                                   difference(centre + x + 1, centre + x - 1), 10);
  const int16x8_t dy =
      vmlaq_n_s16(vmulq_n_s16(vsubq_s16(falling, rising), 3), difference(below + x, above + x), 10);
  // Interleaves to dx0 dy0 dx1 dy1 and so on, hence the output index of 2 * x and the second half
  // eight values later.
  vst1q_s16(out + 2 * x, vzip1q_s16(dx, dy));
  vst1q_s16(out + 2 * x + 8, vzip2q_s16(dx, dy));
}

// Two output rows a step, which share two source rows, and the last one or two rows alone.
void ScharrRowsNeon(PlaneView<const uint8_t> src, PlaneView<int16_t> dst) {
  // Row -1 and column -1 are read, as are the row and column just past dst's size, so src needs a
  // valid margin of one pixel all round.
  int y = 0;
  // A height of 5 gives the pairs (0, 1) and (2, 3) and leaves row 4; a height of 4 gives one pair
  // and leaves rows 2 and 3.
  for (; y + 2 < dst.height; y += 2) {
    const uint8_t *above = src.row(y - 1), *top = src.row(y), *bottom = src.row(y + 1),
                  *below = src.row(y + 2);
    int16_t *upper = dst.row(y), *lower = dst.row(y + 1);
    ForEachStep<8>(
        dst.width,
        [&](int x) {
          ScharrEight(above, top, bottom, upper, x);
          ScharrEight(top, bottom, below, lower, x);
        },
        [&](int x) {
          // ScharrPixel takes pointers already moved to the pixel, while ScharrEight adds x
          // itself.
          ScharrPixel(above + x, top + x, bottom + x, upper + 2 * x);
          ScharrPixel(top + x, bottom + x, below + x, lower + 2 * x);
        });
  }
  for (; y < dst.height; ++y) {
    const uint8_t *above = src.row(y - 1), *centre = src.row(y), *below = src.row(y + 1);
    int16_t* out = dst.row(y);
    ForEachStep<8>(
        dst.width, [&](int x) { ScharrEight(above, centre, below, out, x); },
        [&](int x) { ScharrPixel(above + x, centre + x, below + x, out + 2 * x); });
  }
}

}  // namespace

// The margin that ScharrRowsNeon reads has to come from the view CalcSharrDeriv passes it.
int CalcSharrDerivNeonU8C1(const ZolvicMat* src, ZolvicMat* dst) {
  return CalcSharrDeriv(src, dst, ScharrRowsNeon, {__LINE__, "CalcSharrDerivNeonU8C1"});
}

int OpticalFlowNeonU8C1(const ZolvicMat* img0, const ZolvicMat* img1,
                        const ZolvicKeyPointArray* prev, ZolvicKeyPointArray* next, uint8_t* status,
                        float* err, ZolvicSize win, int max_level, ZolvicTermCriteria criteria,
                        int flags, int threads, float min_eig) {
  // Called for a pyramid level with its bordered images and derivatives. Any failure becomes
  // ZOLVIC_ERR_UNKNOWN, whatever status the bands gave.
  const auto track = [threads](const FlowLevel& level, const FlowParam& squared) -> int {
    if (LKFlowProcessNeonPthreadPool(
            level.bordered_first, level.bordered_derivatives, level.bordered_second, &squared.prev,
            &squared.next, squared.status, squared.err, squared.win, squared.criteria, level.index,
            squared.max_level, squared.flags, threads, squared.min_eig) == ZOLVIC_OK) {
      return ZOLVIC_OK;
    }
    return PassOn(ZOLVIC_ERR_UNKNOWN, "LKFlowProcessNeonPthreadPool error",
                  {__LINE__, "OpticalFlowNeonU8C1"});
  };
  // Each function is followed by the message for its failure, so the two must be changed together.
  return RunFlowLevels(img0, img1, prev, next, status, err, win, max_level, criteria, flags,
                       min_eig,
                       {BuildOpticalFlowPyramidNeonU8C1,
                        "BuildOpticalFlowPyramidNeonU8C1 fail...",
                        CalcSharrDerivNeonU8C1,
                        "CalcSharrDerivNeonU8C1 error",
                        track,
                        {__LINE__, "OpticalFlowNeonU8C1"}});
}

int OpticalFlowNeon(const ZolvicMat* img0, const ZolvicMat* img1, const ZolvicKeyPointArray* prev,
                    ZolvicKeyPointArray* next, uint8_t* status, float* err, ZolvicSize win,
                    int max_level, ZolvicTermCriteria criteria, int flags, int threads,
                    float min_eig) {
  // A new element type or layout needs a row here with a function of the same signature as
  // OpticalFlowNeonU8C1.
  static constexpr FlowRow kRows[] = {
      {{ZOLVIC_MAT_U8, ZOLVIC_LAYOUT_CH_LAST}, OpticalFlowNeonU8C1, "OpticalFlow impl"},
  };
  return RunOpticalFlow(kRows, img0, img1, prev, next, status, err, win, max_level, criteria, flags,
                        threads, min_eig, {__LINE__, "OpticalFlowNeon"});
}

}  // namespace zolvic
