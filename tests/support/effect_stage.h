// A launched blur stage with a card before a wall, for the targets that link it.
#pragma once

#include <cJSON.h>

#include <opencv2/imgproc.hpp>

#include "support/preview_scene.h"
#include "support/test_mat.h"
#include "zolvic/bokeh_effect.h"

namespace zolvic {

// Launches a blur stage from edited parameters, then fills its planes with textures and its depth
// with two flat levels. Run blurs into the y, u and v images held here, so the stage's inputs stay
// apart from the outputs.
struct EffectStage : stBokehPreview {
  EffectStage(cv::Size size, int mode, ParamEdits edits = {}, int divisor = 2) : stBokehPreview() {
    D1 = divisor;
    D2 = 4;
    // Set after the caller's edits, so `mode` wins over a paramM among them; `edits` is a copy,
    // and the caller's own stays as it was.
    edits["/StructE/paramM"] = std::to_string(mode);
    cJSON* root = cJSON_Parse(ShippedParams(edits).c_str());
    PreviewReadParamsFromJSON_BokehEffect(root, this);
    cJSON_Delete(root);
    status = PreviewInitWhenLaunch_BokehEffect(this, size.width, size.height);
    // After a failed launch y, u and v stay null, so check `status` before Run.
    if (status != ZOLVIC_OK) return;

    Texture(size).copyTo(AsCv(*inY));
    cv::resize(AsCv(*inY), AsCv(*guideY), size / D1, 0, 0, cv::INTER_AREA);
    Texture(size / 2, 2).copyTo(AsCv(*inU));
    Texture(size / 2, 3).copyTo(AsCv(*inV));
    AsCv(*depth) = 210;
    // The card's corner is at size / 16 and its extent is size / 8: for 640 x 480, an 80 x 60
    // block at (40, 30).
    AsCv (*depth)({size / 16, size / 8}) = 70;
    depthChanged = 1;
    y.reset(CreateGrayImg(SizeOf(*inY)));
    u.reset(CreateGrayImg(SizeOf(*inU)));
    v.reset(CreateGrayImg(SizeOf(*inV)));
  }
  ~EffectStage() { PreviewDestoryWhenClose_BokehEffect(this); }
  EffectStage(const EffectStage&) = delete;
  EffectStage& operator=(const EffectStage&) = delete;

  int Run(int aperture, ZolvicPoint focus = {}) {
    return PreviewBokehEffect(this, focus, aperture, y.get(), nullptr, true, u.get(), v.get());
  }

  int status = 0;
  ImgPtr y, u, v;
};

}  // namespace zolvic
