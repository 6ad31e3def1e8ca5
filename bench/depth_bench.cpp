#include <memory>

#include "basic/resize/resize.h"
#include "bench.h"
#include "preview/depth/bilateral_solver.h"
#include "preview/depth/brightness.h"
#include "preview/depth/mask_fill.h"
#include "preview/depth/smoothing.h"
#include "preview/depth/stereo_bm.h"
#include "support/depth_stage.h"

namespace zolvic {
namespace {

const BenchRows kRows([] {
  const CardScene scene(kFrameSize / 2, 3, 20);
  const auto stage = std::make_shared<DepthStage>(scene.main.size());
  stage->Load(scene.main, scene.aux);
  stage->Run(true, false);

  AddRow("depth/stereo_job", [=] { return stage->Run(true, false); });
  // The matcher's prefilter of one image, as the stereo job runs it.
  AddRow("depth/prefilter_x_sobel", [=] {
    BMPrefilterXSobel(stage->mainD1, stage->stereo.bmWorkA, stage->stereo.paramB);
    return 0;
  });
  AddRow("depth/refine_job", [=] { return stage->Run(false, true); });
  // The brightness match of the stereo job's two images, whose means agree: the means alone.
  const BenchMat main_d1(kFrameSize / 2, CV_8U), aux_d1(kFrameSize / 2, CV_8U);
  AddRow("depth/match_brightness", [=] {
    ZolvicImg main{}, aux{};
    ZolvicGetImg(main_d1.get(), &main, ZOLVIC_IMG_NUMERIC);
    ZolvicGetImg(aux_d1.get(), &aux, ZOLVIC_IMG_NUMERIC);
    return MatchAuxBrightness(&main, &aux);
  });

  // The refine job's inverted gradient map of the person mask, as the tagging gives it.
  const auto gradient =
      std::make_shared<BenchMat>(cv::Size(stage->mask->width, stage->mask->height), CV_32S);
  AddRow("depth/inverted_gradient", [=] {
    ZolvicImg grad{};
    ZolvicGetImg(gradient->get(), &grad, ZOLVIC_IMG_NUMERIC);
    return InvertedGradientMap(stage->mask, &grad);
  });

  // The refine job's solver, on the stereo disparity enlarged and its confidence, as the job
  // gives them to it.
  ZolvicResize(stage->dispD1, stage->refined, ZOLVIC_RESIZE_NEAREST);
  PreviewDepthConfidence(stage.get());
  stage->solve.guide = stage->mainD2;
  const cv::Mat unsolved = AsCv(*stage->refined).clone();
  AddRow("depth/solve", [=] {
    unsolved.copyTo(AsCv(*stage->refined));
    BilateralGridSolve(nullptr, stage.get());
    return 0;
  });

  // The refine job's smoothing, on the disparity that the job has solved.
  stage->Run(false, true);
  const cv::Mat solved = AsCv(*stage->refined).clone();
  AddRow("depth/smooth", [=] {
    solved.copyTo(AsCv(*stage->refined));
    return PreviewDepthSmooth(stage.get(), stage->refined, 12, 12, 5);
  });
  // The refine job's last step once its ring is full, on the solved disparity.
  AddRow("depth/temporal_blend", [=] {
    solved.copyTo(AsCv(*stage->refined));
    return PreviewDepthTemporalBlend(stage.get());
  });
});

}  // namespace
}  // namespace zolvic
