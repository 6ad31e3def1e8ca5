// The back ends of the optical flow, and the driver that takes them from level to level.
#pragma once

#include "basic/mat/border.h"
#include "basic/mat/core/kernel_table.h"
#include "basic/mat/core/mat.h"
#include "basic/opticalflow/opticalflow.h"
#include "basic/utils/function_ref.h"
#include "basic/utils/worker_pool.h"

namespace zolvic {

struct FlowParam {
  const ZolvicKeyPointArray& prev;
  ZolvicKeyPointArray& next;
  uint8_t* status;
  float* err;
  ZolvicSize win;
  int max_level;
  ZolvicTermCriteria criteria;
  int flags;
  float min_eig;
};

// The back ends, with the band count of NEON, which the portable one ignores.
using FlowBackEnd = int(const ZolvicMat* img0, const ZolvicMat* img1,
                        const ZolvicKeyPointArray* prev, ZolvicKeyPointArray* next, uint8_t* status,
                        float* err, ZolvicSize win, int max_level, ZolvicTermCriteria criteria,
                        int flags, int threads, float min_eig);
FlowBackEnd OpticalFlowNone, OpticalFlowNeon;

// One level: the bordered images and derivatives, and views of them within their borders. Each
// view may be read for a window and a pixel beyond its edges, where the images are reflected and
// the derivatives are 0.
struct FlowLevel {
  int index;
  PlaneView<const uint8_t> first;
  PlaneView<const int16_t> derivatives;  // Of `first`: dx, dy.
  PlaneView<const uint8_t> second;
  const ZolvicMat* bordered_first;
  const ZolvicMat* bordered_derivatives;
  const ZolvicMat* bordered_second;
};

// The level of bordered matrices, whose borders are one pixel more than the window.
FlowLevel LevelOf(const ZolvicMat& first, const ZolvicMat& derivatives, const ZolvicMat& second,
                  ZolvicSize win, int index);

// One band of the NEON tracker: points start to end - 1 of a level, with all that the tracker
// takes.
struct LKTrackerTask {
  int start;
  int end;
  const ZolvicMat* I;
  const ZolvicMat* dI;
  const ZolvicMat* J;
  const ZolvicKeyPointArray* prev;
  ZolvicKeyPointArray* next;
  uint8_t* status;
  float* err;
  ZolvicSize win;
  ZolvicTermCriteria criteria;
  int level;
  int max_level;
  int flags;
  float min_eig;
  int result;            // The band's status.
  char result_text[32];  // Its text.
};
inline int& BandStatusOf(LKTrackerTask& band) { return band.result; }

// The pool task of one band; its argument is an LKTrackerTask.
int LKTrackerInvokerNeonU8C1Callback(ZolvicTask* task);

// Unscaled Scharr derivatives of a U8 image of one channel, dx and dy interleaved into an S16
// matrix of its size.
using ScharrKernel = int(const ZolvicMat* src, ZolvicMat* dst);
ScharrKernel CalcSharrDerivNoneU8C1, CalcSharrDerivNeonU8C1;

// The kernels' rows, over `src` bordered by one pixel.
using ScharrRows = void(PlaneView<const uint8_t> src, PlaneView<int16_t> dst);

// Makes the bordered copy that `rows` reads, under `site`'s name.
int CalcSharrDeriv(const ZolvicMat* src, ZolvicMat* dst, ScharrRows* rows, CallSite site);

inline void ScharrPixel(const uint8_t* above, const uint8_t* centre, const uint8_t* below,
                        int16_t* out) {
  const int falling = below[1] - above[-1], rising = above[1] - below[-1];
  out[0] = static_cast<int16_t>(3 * (falling + rising) + 10 * (centre[1] - centre[-1]));
  out[1] = static_cast<int16_t>(3 * (falling - rising) + 10 * (below[0] - above[0]));
}

// Sets levels[0] to `level0` and fills levels[1] to levels[max_level], which the caller created,
// each a step down from the one before with the five-tap kernel, `border` and `value`.
int BuildOpticalFlowPyramidNoneU8C1(ZolvicMat* level0, ZolvicMat** levels, int max_level,
                                    ZolvicBorderType border, const float value[4]);
int BuildOpticalFlowPyramidNeonU8C1(ZolvicMat* level0, ZolvicMat** levels, int max_level,
                                    ZolvicBorderType border, const float value[4]);

// The drivers, with their back end's arguments.
FlowBackEnd OpticalFlowNoneU8C1, OpticalFlowNeonU8C1;

// A back end's driver, keyed by element type and layout.
using FlowRow = ZolvicKernelRow<2, FlowBackEnd>;

// The trackers of one level, on the bordered images I and J and the bordered derivatives dI of
// I: all points with window buffers of its own, and points start to end - 1 with the caller's.
// The criteria's epsilon is squared. The first-image window has one S16 channel, the derivative
// window two, both of the window's size.
int LKTrackerInvokerNoneU8C1(const ZolvicMat* I, const ZolvicMat* dI, const ZolvicMat* J,
                             const ZolvicKeyPointArray* prev, ZolvicKeyPointArray* next,
                             uint8_t* status, float* err, ZolvicSize win,
                             ZolvicTermCriteria criteria, int level, int max_level, int flags,
                             float min_eig);
int LKTrackerInvokerNeonU8C1(const ZolvicMat* I, const ZolvicMat* dI, const ZolvicMat* J,
                             const ZolvicKeyPointArray* prev, ZolvicKeyPointArray* next,
                             ZolvicMat* image_window, ZolvicMat* derivative_window, uint8_t* status,
                             float* err, ZolvicSize win, ZolvicTermCriteria criteria, int level,
                             int max_level, int flags, int start, int end, float min_eig);

// The NEON tracker over all points: on the calling thread with fewer than two threads or without
// a worker pool, and otherwise in bands on the big pool.
int LKFlowProcessNeonPthreadPool(const ZolvicMat* I, const ZolvicMat* dI, const ZolvicMat* J,
                                 const ZolvicKeyPointArray* prev, ZolvicKeyPointArray* next,
                                 uint8_t* status, float* err, ZolvicSize win,
                                 ZolvicTermCriteria criteria, int level, int max_level, int flags,
                                 int threads, float min_eig);

// The two window buffers of a tracker, with the derivatives' element type and flag word. The
// second is made only when the first was.
struct WindowBuffers {
  MatPtr image;
  MatPtr derivatives;
};
WindowBuffers CreateWindowBuffers(const ZolvicMat& derivatives, ZolvicSize win);

// What a driver is made of. Failures are reported under `site`'s name.
struct FlowDriver {
  decltype(BuildOpticalFlowPyramidNoneU8C1)* build;
  const char* build_failure;
  ScharrKernel* scharr;
  const char* scharr_failure;
  FunctionRef<int(const FlowLevel&, const FlowParam&)> track;
  CallSite site;
};

// The checks of a driver; then it builds both pyramids, and calls `track` on each level from the
// coarsest down, with a record of the arguments whose epsilon is squared.
int RunFlowLevels(const ZolvicMat* img0, const ZolvicMat* img1, const ZolvicKeyPointArray* prev,
                  ZolvicKeyPointArray* next, uint8_t* status, float* err, ZolvicSize win,
                  int max_level, ZolvicTermCriteria criteria, int flags, float min_eig,
                  const FlowDriver& driver);

// The checks of both back ends, and then the driver of their one row, whose failure is reported
// with the row's name.
int RunOpticalFlow(const FlowRow (&rows)[1], const ZolvicMat* img0, const ZolvicMat* img1,
                   const ZolvicKeyPointArray* prev, ZolvicKeyPointArray* next, uint8_t* status,
                   float* err, ZolvicSize win, int max_level, ZolvicTermCriteria criteria,
                   int flags, int threads, float min_eig, CallSite site);

}  // namespace zolvic
