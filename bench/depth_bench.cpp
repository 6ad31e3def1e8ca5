#include <memory>

#include "bench.h"
#include "support/depth_stage.h"

namespace zolvic {
namespace {

const BenchRows kRows([] {
  const CardScene scene(kFrameSize / 2, 3, 20);
  const auto stage = std::make_shared<DepthStage>(scene.main.size());
  stage->Load(scene.main, scene.aux);
  stage->Run(true, false);

  AddRow("depth/stereo_job", [=] { return stage->Run(true, false); });
  AddRow("depth/refine_job", [=] { return stage->Run(false, true); });
});

}  // namespace
}  // namespace zolvic
