// A launched depth stage, for the targets that link it.
#pragma once

#include <cJSON.h>

#include <opencv2/imgproc.hpp>

#include "algos/bokeh/core/bokeh.h"
#include "support/preview_scene.h"
#include "support/test_mat.h"
#include "zolvic/stereo_depth.h"

namespace zolvic {

// Prepares a depth stage in the order the launch needs: bokeh handle and sizes, then parameters,
// then the launch itself, whose result is left in `status`. A `size` of 100 x 80 launches with a
// main image of 200 x 160. Tests fill the inputs with Load and then call Run.
struct DepthStage : stPreviewDepth {
  // The main size is twice `size`, the depth resolution.
  explicit DepthStage(cv::Size size, const ParamEdits& edits = {}, int turn = 0, int divisor = 4)
      : stPreviewDepth() {
    const ZolvicBokehInitParam portable = {1, ZOLVIC_BOKEH_TARGET_NONE, 0};
    bokehHandle = ZolvicBokehInit(&portable, &status);
    orientation = turn;
    D1 = 2;
    D2 = divisor;
    baseline = -16;
    d1Width = size.width;
    d1Height = size.height;
    cJSON* root = cJSON_Parse(ShippedParams(edits).c_str());
    PreviewReadParamsFromJSON_StereoDepth(root, this);
    cJSON_Delete(root);
    status = PreviewInitWhenLaunch_StereoDepth(this, 2 * size.width, 2 * size.height);
  }
  ~DepthStage() {
    // The stage is closed first, while the bokeh handle it holds still exists.
    PreviewDestoryWhenClose_StereoDepth(this);
    ZolvicBokehUnit(&bokehHandle);
  }
  // A copy would hold the same handles and release them a second time.
  DepthStage(const DepthStage&) = delete;
  DepthStage& operator=(const DepthStage&) = delete;

  // The images must have the size and type of mainD1 and auxD1, since the copies go into the
  // stage's own pixels. mainD2 is averaged down from the same main image.
  void Load(const cv::Mat& main, const cv::Mat& aux) const {
    main.copyTo(AsCv(*mainD1));
    aux.copyTo(AsCv(*auxD1));
    cv::resize(main, AsCv(*mainD2), AsCv(*mainD2).size(), 0, 0, cv::INTER_AREA);
  }
  int Run(bool do_stereo, bool do_refine) {
    return PreviewDepth(this, nullptr, do_stereo, do_refine, true, recalc);
  }

  int status = 0;
  bool recalc = false;
};

}  // namespace zolvic
