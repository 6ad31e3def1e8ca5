// The back ends of the optical flow, and the driver that takes them from level to level.
#pragma once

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

int OpticalFlowNone(const ZolvicMat& img0, const ZolvicMat& img1, const FlowParam& param);
int OpticalFlowNeon(const ZolvicMat& img0, const ZolvicMat& img1, const FlowParam& param,
                    int threads);

// One level. Each view may be read for a window and a pixel beyond its edges, where the images are
// reflected and the derivatives are 0.
struct FlowLevel {
  int index;
  PlaneView<const uint8_t> first;
  PlaneView<const int16_t> derivatives;  // Of `first`: dx, dy.
  PlaneView<const uint8_t> second;
};

// One band of the NEON tracker: points start to end - 1 of a level.
struct LKTrackerTask {
  int start;
  int end;
  const FlowLevel* level;
  const FlowParam* param;
  int result;            // The band's status.
  char result_text[32];  // Its text.
};
inline int BandStatusOf(const LKTrackerTask& band) { return band.result; }

// The pool task of one band; its argument is an LKTrackerTask.
int LKTrackerInvokerNeonU8C1Callback(ZolvicTask* task);

// Unscaled Scharr derivatives, dx and dy interleaved. `src` is read one pixel beyond its edges.
using ScharrKernel = void(PlaneView<const uint8_t> src, PlaneView<int16_t> dst);
ScharrKernel CalcSharrDerivNoneU8C1, CalcSharrDerivNeonU8C1;

inline void ScharrPixel(const uint8_t* above, const uint8_t* centre, const uint8_t* below,
                        int16_t* out) {
  const int falling = below[1] - above[-1], rising = above[1] - below[-1];
  out[0] = static_cast<int16_t>(3 * (falling + rising) + 10 * (centre[1] - centre[-1]));
  out[1] = static_cast<int16_t>(3 * (falling - rising) + 10 * (below[0] - above[0]));
}

// Checks the arguments, and calls `track` on each level from the coarsest down.
int RunOpticalFlow(const ZolvicMat& img0, const ZolvicMat& img1, const FlowParam& param,
                   ScharrKernel* scharr, FunctionRef<int(const FlowLevel&)> track);

}  // namespace zolvic
