// The life of one engine: Launch, a few small frames that reach every stage, and Destroy.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace zolvic {

// An input's first byte makes the host's choices.
enum HostChoice : uint8_t {
  kQuarterTurns = 0x03,
  kCalibMode = 0x04,
  kWideAspect = 0x08,
  kTinyFrames = 0x10,
  kAccelerated = 0xE0,  // Needs all three bits, since such a run is slow.
};

// Each target's own mutation: it gives one field an awkward value, and leaves the input well
// formed. Runs are too slow to wait for changes of single bytes to do that.
void ChangeValue(std::string& input, std::minstd_rand& random);

// The shipped parameter file, with the value after `key` replaced when one is given.
std::string ShippedParams(const std::string& key = "", const std::string& value = "");

void RunPreview(uint8_t choices, const std::string& params, std::vector<uint8_t> calibration);

}  // namespace zolvic
