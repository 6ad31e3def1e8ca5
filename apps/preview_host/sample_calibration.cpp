/*
 * Lays out a camera rig as a calibration block of 1742 bytes and seals it. Fields go to fixed byte
 * offsets, and bytes without a field stay zero.
 */
#include "sample_calibration.h"

#include <cstring>
#include <numeric>

#include "calibration_key.h"
#include "zolvic/helpers.h"

namespace zolvic {

// The offsets are spelt out, not shared with the reader, so that the tests check one by the other.
std::vector<uint8_t> PlainCalibrationBlock(const SampleRig& rig) {
  std::vector<uint8_t> block(1742);
  // The type of the value sets how many bytes are written: the nine doubles at 685 end at 757,
  // where the translation starts.
  const auto put = [&](int offset, const auto& values) {
    std::memcpy(&block[offset], &values, sizeof values);
  };
  const auto intrinsics = [&](const SampleCamera& camera) {
    return std::array{camera.focal, (rig.width - 1) / 2.0, camera.focal, (rig.height - 1) / 2.0};
  };

  // Copies at most 16 characters and no terminator.
  rig.tag.copy(reinterpret_cast<char*>(&block[40]), 16);
  for (const int offset : {225, 229, 233}) put(offset, std::array{rig.width, rig.height});
  for (const int set : {237, 1153}) {
    put(set, intrinsics(rig.main));
    put(set + 40, intrinsics(rig.aux));
    put(set + 80, rig.main.distortion);
    put(set + 144, rig.aux.distortion);
    // Rectified, both views have the main camera's intrinsics and attitude.
    put(set + 208, intrinsics(rig.main));
    put(set + 256, intrinsics(rig.main));
    put(set + 288, rig.main.focal * rig.translation[0]);
    put(set + 296, rig.main.focal * rig.translation[1]);
    put(set + 304, SampleRig().rotation);
    // Writes the transpose, which for a rotation is its inverse: i = 1 takes element 3, and i = 3
    // takes element 1.
    for (int i = 0; i < 9; ++i) put(set + 376 + 8 * i, rig.rotation[i % 3 * 3 + i / 3]);
  }
  put(685, rig.rotation);
  put(757, rig.translation);
  put(833, rig.main.table);
  put(877, rig.aux.table);
  return block;
}

std::vector<uint8_t> SealCalibrationBlock(std::vector<uint8_t> plain) {
  if (plain.empty()) return plain;
  // Sums the plain bytes before the last, starting from 1, so this must come before the
  // scrambling. Bytes 10 and 20 give 31.
  plain.back() = std::accumulate(plain.begin(), plain.end() - 1, 1U) % 255;
  ZolvicEnCodeData(plain.data(), static_cast<int>(plain.size()), kCalibKey, kCalibKeyLength);
  return plain;
}

}  // namespace zolvic
