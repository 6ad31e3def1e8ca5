// The least that a host does. It succeeds when a grey frame comes back through the pipeline.

#include <zolvic/preview_bokeh.h>

#include "sample_calibration.h"

// Launches an engine, passes it one flat frame four times and destroys it; the exit code is 0 only
// if each of these calls returns 0 and the output bytes equal the input.
int main() {
  constexpr int kWidth = 320;
  constexpr int kHeight = 240;
  constexpr uint8_t kGrey = 128;

  std::vector<uint8_t> calibration = zolvic::MakeCalibrationBlock();
  char params[] = PARAMS;
  tag_LaunchParam launch{};
  launch.pCalibData = calibration.data();
  launch.calibDataLen = calibration.size();
  launch.pParamPath = params;
  launch.mainWidth = launch.mainStride = launch.auxWidth = launch.auxStride = kWidth;
  launch.mainHeight = launch.auxHeight = kHeight;
  void* engine = nullptr;
  if (ZOLVIC_PreviewBokeh_Launch(&engine, launch) != 0) return 1;

  // 320 * 240 * 3 / 2 = 115200 bytes: 76800 of Y, then 38400 of UV from offset 76800, at the same
  // row stride.
  std::vector<uint8_t> in(kWidth * kHeight * 3 / 2, kGrey);
  // Starts as zeros, so it cannot match the grey input unless the pipeline writes it.
  std::vector<uint8_t> out(in.size());
  tag_PlaneDesc planes[] = {{kWidth, kHeight, kWidth, &in[0], 0},
                            {kWidth, kHeight / 2, kWidth, &in[kWidth * kHeight], 0},
                            {kWidth, kHeight, kWidth, &out[0], 0},
                            {kWidth, kHeight / 2, kWidth, &out[kWidth * kHeight], 0}};
  tag_ProcParam frame{};
  frame.pMainY = frame.pAuxY = &planes[0];
  frame.pMainUV = &planes[1];
  frame.pOutY = &planes[2];
  frame.pOutUV = &planes[3];
  for (int i = 0; i < 4; ++i) {
    if (ZOLVIC_PreviewBokeh_Proc(&engine, frame) != 0) return 1;
  }
  return ZOLVIC_PreviewBokeh_Destroy(&engine) != 0 || out != in;
}
