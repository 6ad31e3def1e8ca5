/*
 * Drives the engine as a camera layer would, with one Launch and then a Proc call per frame, and
 * checks which frame comes back, what is blurred and what is refused. Host writes each frame's
 * number into the chroma, so the number that returns tells how old the output is, while the luma
 * of the card and the wall tells where it was blurred. Parameter edits and a WithoutDsp have to be
 * in place before Launch. Most checks then wait for the first blurred output, because frames pass
 * through sharp until a depth is ready.
 */
#include <chrono>
#include <functional>
#include <thread>

#include "host.h"

namespace zolvic {
namespace {

using testing::HasSubstr;

TEST(FrameRoadTest, OutputFollowsTheLatencyTablePacedOrNot) {
  for (const auto& [warm_up, pause_ms] : {std::pair(3, 0), {6, 0}, {4, 33}}) {
    SCOPED_TRACE(warm_up);
    Host host(ParamEdits{{"/StructS/paramS", std::to_string(warm_up - 3)}});
    ASSERT_EQ(host.Launch(), 0);
    // When the first depth is ready depends on the machine; the order of frames does not.
    for (int n = 1, blurred = 0; blurred < 32; ++n) {
      const int shown = host.Send();
      // Sharpness matters only until the first blurred frame; after that the count alone leads
      // here, and a lag other than three fails. The lag grows from two to three at the switch, so
      // one frame is shown twice: if call 9 is the first blurred one, calls 8 and 9 both show
      // frame 6.
      if (blurred > 0 || !host.OutputIsSharp()) {
        ASSERT_GE(n, warm_up + 3);
        ASSERT_EQ(shown, n - 3);
        ++blurred;
      } else {
        // With warm_up 6, calls 1 to 4 show their own frame, calls 5 to 7 repeat frame 4, and call
        // 8 shows frame 6. With warm_up 3, calls 1 to 4 all show frame 1.
        ASSERT_EQ(shown, n <= warm_up - 2 ? n : n <= warm_up + 1 ? warm_up - 2 : n - 2);
        // Ends the wait if no blurred frame ever comes, well before the numbers in the chroma wrap
        // at 1024.
        ASSERT_LT(n, 500);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    }
  }
}

TEST(FrameRoadTest, EachModeAndOrientationBlursTheWallAndKeepsTheCard) {
  for (int run = 0; run < 16; ++run) {
    const int mode = run % 4;
    const int orientation = run / 4 * 90;
    SCOPED_TRACE(testing::Message() << "mode " << mode << " at " << orientation);
    // Each mode and each orientation meets both configurations.
    std::optional<WithoutDsp> portable;
    // Adding run / 4 shifts the alternation by one per orientation: mode 0 runs with the DSP at 0
    // degrees (run 0) and without it at 90 (run 4, where 4 + 1 is odd).
    if ((run + run / 4) % 2 != 0) portable.emplace();
    Host host({{"/StructE/paramM", std::to_string(mode)}}, orientation);
    ASSERT_EQ(host.Launch(), 0) << host.log.Text();
    ASSERT_TRUE(host.SendUntilBlurred());
    EXPECT_GT(host.CardDetail(), 0.9);
  }
}

TEST(FrameRoadTest, EqualDivisorsAndQuarterSizeDepthWork) {
  for (const char* divisor : {"2", "4"}) {
    const WithoutDsp portable;
    Host host(
        ParamEdits{{"/StructS/StructC/paramD1", divisor}, {"/StructS/StructC/paramD2", divisor}});
    ASSERT_EQ(host.Launch(), 0) << host.log.Text();
    ASSERT_TRUE(host.SendUntilBlurred());
    EXPECT_GT(host.CardDetail(), 0.9) << divisor;
  }
}

TEST(FrameRoadTest, EachFrameKeepsItsOwnLevelAndFocus) {
  enum Look { kCardSharp, kWallSharp, kBarelyBlurred, kUntouched };
  const cv::Point card = kPreviewSize / 2;
  const cv::Point wall = kPreviewSize * 85 / 100;
  const struct {
    int level;
    cv::Point touch;
    Look look;
  } script[] = {{0, wall, kWallSharp},    {0, card, kCardSharp},  {23, card, kBarelyBlurred},
                {0, card, kCardSharp},    {24, wall, kUntouched}, {0, wall, kWallSharp},
                {25, card, kUntouched},   {0, card, kCardSharp},  {23, card, kBarelyBlurred},
                {0, {-1, -1}, kWallSharp}};
  constexpr int kLength = std::size(script);

  Host host;
  // The face lies on the wall, so the last entry, whose touch is (-1, -1), must look like a touch
  // of the wall. The entries that touch the card show that a real touch outweighs the face.
  host.frame.faceRect[0] = wall.x;
  host.frame.faceRect[1] = wall.y;
  ASSERT_EQ(host.Launch(), 0);
  ASSERT_TRUE(host.SendUntilBlurred());
  // The three extra turns only push the last three entries through to the output.
  for (int i = 0; i < kLength + 3; ++i) {
    const auto& sent = script[i % kLength];
    host.frame.apertureLevel = sent.level;
    host.frame.touchX = sent.touch.x;
    host.frame.touchY = sent.touch.y;
    EXPECT_EQ(host.SendForLag(), 3);
    if (i < 3) continue;

    // At i = 3 the settings just sent focus on the card, yet the output must be entry 0, with the
    // card blurred. Settings taken from the newest frame instead of the shown one would fail here.
    const Look look = script[i - 3].look;
    EXPECT_EQ(host.OutputIsSharp(), look == kUntouched) << i;
    EXPECT_EQ(host.WallDetail() < 0.1, look == kCardSharp) << i;
    EXPECT_EQ(host.CardDetail() < 0.1, look == kWallSharp) << i;
  }
  EXPECT_THAT(host.log.Text(), HasSubstr("Err: PreviewBokehEffect() err with (-1)!"));
}

// The shipped parameters keep the aperture control, with the card in focus and with the wall
// behind it: each level blurs less than the one before.
TEST(FrameRoadTest, EachLevelChangesTheFrameLessThanTheOneBefore) {
  for (const bool accelerated : {true, false}) {
    for (const bool wall : {false, true}) {
      SCOPED_TRACE(testing::Message() << (accelerated ? "accelerated" : "portable")
                                      << " focus on the " << (wall ? "wall" : "card"));
      std::optional<WithoutDsp> portable;
      if (!accelerated) portable.emplace();
      Host host;
      if (wall) {
        host.frame.touchX = kPreviewSize.width * 85 / 100;
        host.frame.touchY = kPreviewSize.height * 85 / 100;
      }
      ASSERT_EQ(host.Launch(), 0);
      ASSERT_TRUE(host.SendUntilBlurred(wall));
      // Both are views of the host's planes, so `out` changes with each Send. The luma sent stays
      // the same throughout, so the output's lag does not disturb the comparison.
      const cv::Mat in = host.main_y.pixels.cv();
      const cv::Mat out = host.out_y.pixels.cv();
      double before = INFINITY;
      for (int level = 0; level <= 24; ++level) {
        host.frame.apertureLevel = level;
        // The radii follow the level with the next depth.
        for (int i = 0; i < 6; ++i) host.Send();
        const double change = cv::norm(out, in, cv::NORM_L1) / static_cast<double>(in.total());
        EXPECT_LT(change, before) << "level " << level;
        before = change;
      }
      EXPECT_EQ(before, 0);
    }
  }
}

// The first frame is scheduled, and a calibration frame, which reads the auxiliary plane too.
TEST(FrameRoadTest, AnUnusablePlaneChangesNothing) {
  Host host(ParamEdits{{"/StructS/paramS", "0"}});
  ASSERT_EQ(host.Launch(), 0);
  tag_ProcParam& frame = host.frame;
  for (tag_PlaneDesc** slot :
       {&frame.pMainY, &frame.pMainUV, &frame.pAuxY, &frame.pOutY, &frame.pOutUV}) {
    tag_PlaneDesc* good = *slot;
    // Measured against the size given to Launch, an output plane becomes one too large and an
    // input plane one too small.
    const int wrong = slot == &frame.pOutY || slot == &frame.pOutUV ? 1 : -1;
    std::vector<tag_PlaneDesc> bad(4, *good);
    bad[0].data = nullptr;
    bad[1].width += wrong;
    bad[2].height += wrong;
    bad[3].stride = good->width - 1;
    for (tag_PlaneDesc* plane : {&bad[0], &bad[1], &bad[2], &bad[3], {}}) {
      *slot = plane;
      EXPECT_EQ(ZOLVIC_PreviewBokeh_Proc(&host.engine, frame), -1);
    }
    *slot = good;
  }
  EXPECT_TRUE(host.out_y.pixels.untouched() && host.out_uv.pixels.untouched());
  // These are frames 1 to 3, and with paramS 0 each of them shows frame 1. Had the 25 refused
  // calls counted as frames, the warm-up would already be over.
  for (const int shown : {1, 1, 1}) EXPECT_EQ(host.Send(), shown);
}

// Calibration and stereo frames read it; the warm-up, refine frames and those without a job do not.
TEST(FrameRoadTest, OnlyFramesThatReadTheAuxPlaneNeedIt) {
  Host host(ParamEdits{{"/StructS/paramS", "2"},
                       {"/StructTC/Struct_4_3", R"({"paramH": 29, "paramWS": 2, "paramD": 4})"}});
  ASSERT_EQ(host.Launch(), 0);
  tag_PlaneDesc* const aux = host.frame.pAuxY;
  std::string refused;
  // Each turn uses up one frame of the schedule: a refused call does not advance it, so the retry
  // with the plane restored runs that same frame.
  for (int call = 1; call <= 10; ++call) {
    host.frame.pAuxY = nullptr;
    const int status = ZOLVIC_PreviewBokeh_Proc(&host.engine, host.frame);
    refused += status == 0 ? '.' : 'x';
    host.frame.pAuxY = aux;
    if (status != 0) {
      EXPECT_EQ(ZOLVIC_PreviewBokeh_Proc(&host.engine, host.frame), 0);
    }
  }
  // Two in the warm-up; then calibration, stereo, none, stereo, refine, stereo, none, stereo.
  EXPECT_EQ(refused, "..xx.x.x.x");
}

TEST(FrameRoadTest, TheHostsMaskIsClearedOnlyOnRequest) {
  Host host;
  ASSERT_EQ(host.Launch(), 0);
  host.frame.maskEnable = 1;
  host.Send();
  EXPECT_THAT(host.log.Text(), HasSubstr("Err: input mask is NULL !"));

  std::vector<uint8_t> pixels(9 * 24 + 20, 7);  // Ends at its last pixel.
  tag_PlaneDesc mask = {20, 10, 24, pixels.data(), 0};
  host.frame.pMask = &mask;
  host.frame.maskEnable = 0;
  // Send expects status 0, so a mask that disagrees with maskEnable is logged but does not stop
  // the frame.
  host.Send();
  EXPECT_THAT(host.log.Text(), HasSubstr("Err: input mask should be NULL !"));
  EXPECT_THAT(pixels, testing::Each(7));

  host.frame.maskEnable = 1;
  host.Send();
  EXPECT_THAT(pixels, testing::Each(0));
}

}  // namespace
}  // namespace zolvic
