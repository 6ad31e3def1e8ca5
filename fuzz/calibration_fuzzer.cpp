// The calibration block, through Launch and a few frames. An input is a HostChoice and the plain
// block: a sealed one would hardly ever pass its checksum.

#include <cmath>
#include <cstring>

#include "fuzzer.h"
#include "preview_run.h"
#include "sample_calibration.h"

namespace zolvic {
namespace {

constexpr double kValues[] = {0,   1,    -1,    3,      -99.9, 1e-9,     1e-300,
                              1e4, -1e9, 1e300, -1e300, NAN,   INFINITY, -INFINITY};
constexpr uint16_t kSides[] = {0, 1, 2, 100, 32768, 65535};

// Overwrites one of the `count` numbers that begin at `offset` of the block.
template <typename T>
void Put(std::string& input, size_t offset, int count, T value, std::minstd_rand& random) {
  const size_t place = 1 + offset + random() % count * sizeof value;
  if (place + sizeof value <= input.size()) std::memcpy(&input[place], &value, sizeof value);
}

std::string Input(char choices, const SampleRig& rig) {
  const std::vector<uint8_t> block = PlainCalibrationBlock(rig);
  return choices + std::string(block.begin(), block.end());
}

}  // namespace

void ChangeValue(std::string& input, std::minstd_rand& random) {
  const double value = kValues[random() % std::size(kValues)];
  switch (random() % 6) {
    case 0:  // The sensors' sizes.
      return Put(input, 225, 6, kSides[random() % std::size(kSides)], random);
    case 1:  // The radial tables.
      return Put(input, 833, 22, static_cast<float>(std::fmod(value, 100)), random);
    case 2:  // The cameras' intrinsics.
      return Put(input, 237, 10, value, random);
    case 3:  // The rotation and the translation between them.
      return Put(input, 685, 15, value, random);
    default:  // Anything of either calibration set.
      return Put(input, random() % 2 ? 237 : 1153, 56, value, random);
  }
}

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
