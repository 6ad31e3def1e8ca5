// What the benches that drive whole frames share: planes described for Proc, a frame of them,
// and a wait for the pipeline's threads.
#pragma once

#include <opencv2/core.hpp>

#include "preview/pipeline/engine.h"
#include "zolvic/preview_bokeh.h"

namespace zolvic {

inline tag_PlaneDesc Describe(const cv::Mat& plane) {
  return {plane.cols, plane.rows, static_cast<int32_t>(plane.step), plane.data, 0};
}

// A frame of main Y, main UV, auxiliary Y and the two output planes, in that order, with no
// touch point or face and aperture level 8.
inline tag_ProcParam FrameOf(tag_PlaneDesc (&planes)[5]) {
  tag_ProcParam frame{};
  frame.pMainY = &planes[0];
  frame.pMainUV = &planes[1];
  frame.pAuxY = &planes[2];
  frame.pOutY = &planes[3];
  frame.pOutUV = &planes[4];
  frame.touchX = frame.touchY = -1;
  frame.apertureLevel = 8;
  return frame;
}

// Locks each thread's mutex in the pipeline's order and waits for its job to end; no Proc runs.
inline void WaitForThreads(stPreviewEngine& engine) {
  for (stThreadCtrl* ctrl : {&engine.mainThread, &engine.depthJob.ctrl, &engine.bokehJob.ctrl}) {
    std::unique_lock lock(ctrl->mutex);
    ctrl->cond.wait(lock, [ctrl] { return !ctrl->go() || !ctrl->running; });
  }
}

}  // namespace zolvic
