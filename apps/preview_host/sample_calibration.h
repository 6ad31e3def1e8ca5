// Stands in for the factory: writes the calibration block of a made-up camera pair.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zolvic {

struct SampleCamera {
  double focal = 3000;                 // In pixels of the sensor, whose centre is on the axis.
  std::array<double, 8> distortion{};  // k1, k2, p1, p2, k3, k4, k5, k6
  std::array<float, 11> table{};       // Percent at 0, 0.1, ... 1 of the corner radius.
};

// As it stands, a parallel pair without distortion whose main view is the left one.
struct SampleRig {
  std::string tag = "SAMPLE";
  uint16_t width = 4000;
  uint16_t height = 3000;
  SampleCamera main;
  SampleCamera aux;
  std::array<double, 9> rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::array<double, 3> translation = {-16, 0, 0};
};

// Both of its calibration sets describe the rig.
std::vector<uint8_t> PlainCalibrationBlock(const SampleRig& rig);

// Makes the last byte the checksum and scrambles all under the build's key.
std::vector<uint8_t> SealCalibrationBlock(std::vector<uint8_t> plain);

inline std::vector<uint8_t> MakeCalibrationBlock(const SampleRig& rig = {}) {
  return SealCalibrationBlock(PlainCalibrationBlock(rig));
}

}  // namespace zolvic
