// The accelerated configuration, and the ways out of it.

#include <adreno/adreno_stand_in.h>
#include <ai_vision/ai_vision_stand_in.h>
#include <fastrpc/fastrpc_stand_in.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "host.h"
#include "preview/pipeline/engine.h"
#include "support/faults.h"

namespace zolvic {
namespace {

using testing::ContainsRegex;
using testing::HasSubstr;

// Each fault alone must push the launch onto the portable path. A blurred preview alone would not
// prove that, so the DSP and segmentation counters must also stay at zero.
TEST(FallbackTest, WithoutTheGpuOrTheDspThePortableConfigurationPreviews) {
  const std::function<void(stand_in::Gpu&, FaultGuard&)> faults[] = {
      [](stand_in::Gpu& gpu, FaultGuard&) { gpu.present = false; },
      [](stand_in::Gpu& gpu, FaultGuard&) { gpu.version = "OpenCL 1.2 of another make"; },
      [](stand_in::Gpu&, FaultGuard& guard) { guard.RefuseDsp(); }};
  for (const auto& fault : faults) {
    FaultGuard guard;
    stand_in::Gpu gpu;
    fault(gpu, guard);
    stand_in::SetGpu(gpu);
    const stand_in::DspCapture dsp;
    // The accelerated configuration's divisor would fail the launch.
    Host host(ParamEdits{{"/StructS/StructH/paramD1", "1000"}});
    EXPECT_EQ(host.Launch(), 0);
    // Puts back the default GPU as soon as the launch is over. The frames below then run with the
    // faults gone, so the zero counts also show that the configuration picked at launch is kept.
    stand_in::SetGpu({});
    guard.Disarm();

    ASSERT_TRUE(host.SendUntilBlurred());
    EXPECT_GT(host.CardDetail(), 0.9);
    EXPECT_EQ(dsp.Count("bokeh_bm") + dsp.Count("bokeh_gather_blur"), 0);
    EXPECT_EQ(stand_in::SegmentedFrames(), 0);
  }
}

TEST(AcceleratedTest, LaunchUsesTheDspAndThePersonMask) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  const stand_in::DspCapture dsp;
  Host host;
  ASSERT_EQ(host.Launch(), 0);
  ASSERT_TRUE(host.SendUntilBlurred());
  EXPECT_GT(host.CardDetail(), 0.9);
  // The portable configuration blurs too, so only these counts tell that the accelerated parts did
  // the work.
  EXPECT_GT(dsp.Count("bokeh_bm"), 0);
  EXPECT_GT(dsp.Count("bokeh_gather_blur"), 0);
  EXPECT_GT(stand_in::SegmentedFrames(), 0);
}

// Sends frames until a refine job has followed a stereo job, and returns its result.
cv::Mat FirstRefinedDepth(Host& host) {
  EXPECT_EQ(host.Launch(), 0);
  for (int i = 0; i < 3; ++i) host.Send();
  stPreviewEngine& engine = *static_cast<stPreviewEngine*>(host.engine);
  // The main thread's hand-off is taken before the depth thread's, and both last until the copy
  // below is made.
  const HandOff main(engine.mainThread);
  const HandOff depth(engine.depthJob.ctrl);
  // Cloned because the caller's matrix must not depend on an image that belongs to the engine.
  return AsCv(*engine.depthJob.context.refined).clone();
}

TEST(AcceleratedTest, APersonMaskFillsTheHolesOfAFigureWithoutTexture) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  // Only a badge at the figure's top can be matched; the rest has the wall's mean grey.
  CardScene scene(kPreviewSize, kWallDisparity, kCardDisparity, 0, /*blank_card=*/true);
  const cv::Rect badge(110, 85, 100, 24);
  Texture(badge.size(), 5).copyTo(scene.main(badge));
  // A point at x in the main view lies at x - kCardDisparity in the auxiliary one, so the badge is
  // pasted that far to the left.
  scene.main(badge).copyTo(scene.aux(badge - cv::Point(kCardDisparity, 0)));
  cv::Mat scores = cv::Mat::zeros(512, 512, CV_32F);
  scores({128, 128, 256, 256}) = 1;

  double errors[2];
  // The flag doubles as the index into errors: 0 without the mask, 1 with it.
  for (const bool masked : {false, true}) {
    Host host(ParamEdits{{"/StructB/StructHS", R"({"paramE": -4, "paramF": 32})"}});
    host.Show(scene);
    if (masked) stand_in::ScriptSegmentation({scores.reshape(1, 1)});
    const cv::Mat depth = FirstRefinedDepth(host);
    // The 4 mirrors the paramE of -4 set above. A disparity of 16, for example, would give 255 - 8
    // * (8 + 4) = 159.
    const int card_code = 255 - 8 * (kCardDisparity / 2 + 4);
    errors[masked] = std::abs(cv::mean(depth({30, 40, 20, 8}))[0] - card_code);
  }
  EXPECT_LT(errors[true], 10);
  // Without this margin the test would also pass if the mask made no difference.
  EXPECT_GT(errors[false], errors[true] + 5);
}

// A failed blur still counts as a result: the last blurred frame stays, its luma and its chroma
// alike, until the DSP recovers.
TEST(AcceleratedTest, TheDspFailingHoldsTheLastBlurredFrame) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  Host host;
  host.mark_luma = true;
  ASSERT_EQ(host.Launch(), 0);
  ASSERT_TRUE(host.SendUntilBlurred());
  std::vector<int> shown;
  const auto send = [&] {
    shown.push_back(host.Send());
    EXPECT_EQ(host.ShownLumaMark(), shown.back() % kLumaMarks) << "call " << host.sent;
  };
  {
    FaultGuard faults;
    faults.FailDspCall(1, INT_MAX / 2);
    for (int i = 0; i < 8; ++i) send();
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    // Blurs finished before the fault may still appear in the first calls. As the list is sorted,
    // equal ends here mean that shown[6] is the same frame too.
    EXPECT_EQ(shown[5], shown[7]);
    // The usual lag is 3 frames, as checked after the recovery; a held frame must fall more than 6
    // behind.
    EXPECT_GT(host.sent - shown.back(), 3 + 3);
    EXPECT_LT(host.WallDetail(), 0.6);
    EXPECT_THAT(host.log.Text(),
                ContainsRegex("\\[QxGatherBlurYUV [0-9]+\\] ZolvicBokehGatherBlur fail in line"));
  }
  // The guard's scope has ended, so these calls run without the fault and have six frames to
  // return to the usual lag.
  for (int i = 0; i < 6; ++i) send();
  EXPECT_EQ(host.sent - shown.back(), 3);
  EXPECT_LT(host.WallDetail(), 0.6);
}

TEST(AcceleratedTest, AFailingSegmentationLibraryIsOnlyLogged) {
  ZOLVIC_SKIP_WITHOUT_OPENCL();
  Host host;
  stand_in::ScriptSegmentation({{}, /*fail_init=*/true});
  ASSERT_EQ(host.Launch(), 0);
  EXPECT_TRUE(host.SendUntilBlurred());
  EXPECT_THAT(host.log.Text(), HasSubstr("ALGO_VIDEO_SEG_Process Init failed"));
  // Not covered by the check above: "Process Init failed" does not contain "Process fail", so two
  // separate messages are required.
  EXPECT_THAT(host.log.Text(), HasSubstr("ALGO_VIDEO_SEG_Process fail"));
}

}  // namespace
}  // namespace zolvic
