#include <memory>

#include "bench.h"
#include "support/effect_stage.h"

namespace zolvic {
namespace {

const BenchRows kRows([] {
  for (int mode = 0; mode < 4; ++mode) {
    const auto stage = std::make_shared<EffectStage>(kFrameSize, mode);
    AddRow("effect/mode" + std::to_string(mode), [=] { return stage->Run(8); });
  }
});

}  // namespace
}  // namespace zolvic
