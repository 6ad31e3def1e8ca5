// A camera layer for the tests, whose planes have padded rows and end at their last pixel.
#pragma once

#include <optional>

#include "support/engine.h"
#include "support/faults.h"
#include "support/preview_scene.h"
#include "support/test_mat.h"
#include "zolvic/preview_bokeh.h"

namespace zolvic {

inline const cv::Size kPreviewSize = {320, 280};
inline const cv::Size kSmallPreviewSize = {160, 128};
inline constexpr int kWallDisparity = 2;
inline constexpr int kCardDisparity = 20;

struct HostPlane {
  HostPlane(cv::Size size, int padding);

  TestMat pixels;
  tag_PlaneDesc desc;
};

// Shows the card scene and touches the card. When it dies, nothing of the engine may be left.
class Host {
 public:
  explicit Host(const ParamEdits& edits = {}, int orientation = 0, cv::Size size = kPreviewSize);
  ~Host();

  int Launch();
  void Destroy();
  void Show(const CardScene& scene);

  // Sends the next frame, whose chroma carries its number. Returns the number that comes back.
  int Send();
  // The two halves of Send: the next frame's number into its planes, and the number that the
  // output's chroma carries.
  void MarkNextFrame();
  int ShownFrame() const;
  // With mark_luma, a stripe of the luma carries the number too, modulo kLumaMarks. The number
  // that the output's stripe carries.
  int ShownLumaMark() const;
  // The same, but returns how many frames old that one is.
  int SendForLag();
  // Waits until the three threads have run all that they were handed.
  void Settle() const;
  // Sends frames until the wall, or the card, comes back blurred.
  testing::AssertionResult SendUntilBlurred(bool card = false);

  // The output's detail as a share of the input's.
  double CardDetail() const;
  double WallDetail() const;
  bool OutputIsSharp() const;

  stand_in::LogCapture log;
  TempDir dir;
  std::string params_path;
  std::vector<uint8_t> calibration;
  HostPlane main_y, main_uv, aux_y, out_y, out_uv;
  tag_LaunchParam launch{};
  tag_ProcParam frame{};
  void* engine = nullptr;
  int sent = 0;
  bool mark_luma = false;
};

inline constexpr int kLumaMarks = 32;

// Makes the next frame of any engine a calibration frame, as in a fresh process.
void RestartJobCycle();

// While one lives, Launch falls back to the portable configuration.
class WithoutDsp {
 public:
  WithoutDsp();

 private:
  FaultGuard faults_;
};

// The same, without the time that it takes to start OpenCL first.
struct WithoutGpu {
  WithoutGpu();
  ~WithoutGpu();
};

}  // namespace zolvic
