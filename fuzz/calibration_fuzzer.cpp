// The calibration block, through Launch and a few frames. An input is a HostChoice and the plain
// block: a sealed one would hardly ever pass its checksum.

#include "fuzzer.h"
#include "preview_run.h"
#include "sample_calibration.h"

namespace zolvic {
namespace {

std::string Input(char choices, const SampleRig& rig) {
  const std::vector<uint8_t> block = PlainCalibrationBlock(rig);
  return choices + std::string(block.begin(), block.end());
}

}  // namespace

std::vector<std::string> Seeds() {
  SampleRig distorted;
  distorted.main.distortion = distorted.aux.distortion = {0.1, -0.05, 0.001, 0.001, 0.01};
  distorted.main.table = distorted.aux.table = {0, 0.1F, 0.2F, 0.3F, 0.2F, 0, -1, -2, -4, -6, -9};
  return {Input(0, {}), Input(kTinyFrames, distorted), Input(kCalibMode | 1, distorted)};
}

void Fuzz(const std::string& input) {
  if (input.empty()) return;
  RunPreview(input[0], ShippedParams(), SealCalibrationBlock({input.begin() + 1, input.end()}));
}

}  // namespace zolvic
