// The depth stage through its exported interface.

#include <ion/ion_stand_in.h>

#include <set>
#include <type_traits>

#include "preview/depth/stereo_bm.h"
#include "support/depth_stage.h"
#include "support/engine.h"
#include "support/faults.h"

namespace zolvic {
namespace {

using DepthStageTest = EngineTest;
using testing::HasSubstr;

const cv::Size kSize = {320, 300};
const ParamEdits kRange = {{"/StructB/StructHS", R"({"paramE": -4, "paramF": 32})"}};

int CodeOf(int disparity) { return 255 - 8 * (disparity + 4); }

testing::AssertionResult AllNear(const cv::Mat& part, int code, int tolerance) {
  return MatsNear(part, cv::Mat(part.size(), CV_8U, code), tolerance);
}

TEST_F(DepthStageTest, RecoversTheLayersAtEachOrientationDespiteUnequalExposure) {
  for (const int orientation : {0, 90, 180, 270}) {
    SCOPED_TRACE(orientation);
    const CardScene scene(kSize, 3, 14, orientation);
    DepthStage stage(kSize, kRange, orientation, orientation < 180 ? 4 : 2);
    ASSERT_EQ(stage.status, ZOLVIC_OK);
    stage.Load(scene.main, scene.aux * 0.7);
    const int ion_blocks = stand_in::IonAllocationCount();

    EXPECT_EQ(stage.Run(true, false), ZOLVIC_OK);
    EXPECT_TRUE(AllNear(OnCard(AsCv(*stage.dispD1)), CodeOf(14), 0));
    EXPECT_TRUE(AllNear(OnWall(AsCv(*stage.dispD1)), CodeOf(3), 0));

    EXPECT_EQ(stage.Run(false, true), ZOLVIC_OK);
    EXPECT_TRUE(AllNear(OnCard(AsCv(*stage.refined)), CodeOf(14), 6));
    EXPECT_TRUE(AllNear(OnWall(AsCv(*stage.refined)), CodeOf(3), 8));
    // The only ION blocks of the two runs are the refine job's working images, which its steps
    // create as engine images: the tagging's gradient map, its blurred mask and the two bordered
    // copies of that blur's passes, the fill mask, the solver grid's four per-pixel records, the
    // smoothing's clone and the filter's working images (the x86 filter, which reads the guide
    // across, needs one, the other two).
#if defined(__AVX2__)
    constexpr int kFilterImages = 1;
#else
    constexpr int kFilterImages = 2;
#endif
    EXPECT_EQ(stand_in::IonAllocationCount(), ion_blocks + 10 + kFilterImages);
  }
}

// The refine job's working images are engine images in ION, so that each one refused fails its
// own step, with the step's text.
TEST_F(DepthStageTest, TheRefineJobsWorkingImagesAreEngineImages) {
  const CardScene scene(kSize, 3, 14, 0);
  for (const auto& [nth, step] :
       {std::pair{1, "[MaskTag "}, {2, "[GradientBorder "}, {5, "[PreviewSpDispMskFill "}}) {
    DepthStage stage(kSize, kRange, 0, 4);
    ASSERT_EQ(stage.status, ZOLVIC_OK);
    stage.Load(scene.main, scene.aux);
    ASSERT_EQ(stage.Run(true, false), ZOLVIC_OK);
    FaultGuard faults;
    faults.FailIonAllocation(nth);
    const stand_in::LogCapture log;
    stage.Run(false, true);
    EXPECT_THAT(log.Text(), HasSubstr(std::string(step))) << nth;
    EXPECT_THAT(log.Text(), HasSubstr("Create Image fail in line")) << nth;
  }
}

TEST_F(DepthStageTest, TheLeftStripTakesTheMatchesOfTheOtherImage) {
  // A near card runs down the whole height just right of the 27 columns that the whole range
  // cannot match, and hides the 11 columns of the wall left of it from the other camera; the
  // strip itself shows the wall.
  const cv::Rect card(38, 0, 90, kSize.height);
  const cv::Mat wall = Texture(kSize + cv::Size(3, 0), 1);
  cv::Mat main = wall({{0, 0}, kSize}).clone();
  cv::Mat aux = wall({{3, 0}, kSize}).clone();
  const cv::Mat face = Texture(card.size(), 2);
  face.copyTo(main(card));
  face.copyTo(aux(card - cv::Point(14, 0)));
  DepthStage stage(kSize, kRange);
  stage.Load(main, aux);

  stage.Run(true, false);
  // The other camera sees the wall from column 3 on, and leaves its own first 4 columns
  // unmatched; the windows of the last few columns reach what the card hides.
  const cv::Mat strip = AsCv(*stage.dispD1).colRange(7, 22);
  const cv::Mat matched = strip != 0;
  EXPECT_GT(cv::countNonZero(matched), 0.95 * matched.total());
  EXPECT_EQ(cv::countNonZero(matched & (strip != CodeOf(3))), 0);

  stage.Run(false, true);
  EXPECT_TRUE(AllNear(AsCv(*stage.refined)(cv::Rect(0, 10, 10, 130)), CodeOf(3), 30));
}

TEST_F(DepthStageTest, TheBaselineChoosesTheLeftImage) {
  const CardScene scene(kSize, 3, 14);
  DepthStage stage(kSize, kRange);
  stage.Load(scene.aux, scene.main);
  const stand_in::LogCapture log;
  stage.baseline = 0;
  stage.Run(true, false);
  EXPECT_THAT(log.Text(), HasSubstr("Baseline == 0 Error!!"));
  EXPECT_EQ(cv::countNonZero(AsCv(*stage.dispD1)), 0);

  stage.baseline = 16;
  stage.Run(true, false);
  EXPECT_TRUE(AllNear(OnCard(AsCv(*stage.dispD1)), CodeOf(14), 0));
}

// The stereo job takes no notice of a rotation that fails, neither when it turns its two images
// nor when it turns the disparity back: nothing is logged for it and the job goes on.
TEST_F(DepthStageTest, AFailedRotationIsPassedOverInSilence) {
  const CardScene scene(kSize, 3, 14);
  DepthStage stage(kSize, kRange);
  stage.Load(scene.main, scene.aux);
  stage.orientation = 45;
  const stand_in::LogCapture log;
  EXPECT_EQ(stage.Run(true, false), ZOLVIC_OK);
  const std::string text = log.Text();
  for (const char* step : {"[PreviewDepth ", "[PreviewDepthPostStereo ", "[Rotate ", "Rotation"}) {
    EXPECT_EQ(text.find(step), std::string::npos) << step;
  }
}

// With a largest disparity m below 0 the width less -m must hold the number of disparities.
TEST_F(DepthStageTest, ARangeWiderThanTheImageIsNotMatched) {
  const struct {
    const char* range;
    int width;
    bool refused;
  } cases[] = {{R"({"paramE": 0, "paramF": 64})", 63, true},
               {R"({"paramE": 0, "paramF": 64})", 64, false},
               {R"({"paramE": -10, "paramF": 5})", 10, true},
               {R"({"paramE": -10, "paramF": 5})", 11, false}};
  for (const auto& [range, width, refused] : cases) {
    DepthStage stage({width, 20}, {{"/StructB/StructHS", range}});
    const stand_in::LogCapture log;
    EXPECT_EQ(stage.Run(true, true), ZOLVIC_OK);
    EXPECT_EQ(log.Text().find("StereoBMCalc DataType Error") != std::string::npos, refused)
        << range << " " << width;
  }
}

// The matching takes its group by value.
static_assert(std::is_same_v<decltype(&PreviewStereoBMRun),
                             int (*)(stDepthStereoBlock, ZolvicImg*, ZolvicImg*, bool)>);

// The matching writes through copies of the group and of the images' headers into the context's
// disparity, and returns 0 whether it matches or not: a range wider than the image and a refused
// match are only their lines.
TEST_F(DepthStageTest, MatchingWritesThroughItsCopiesAndAlwaysReturnsZero) {
  const CardScene scene(kSize, 3, 14);
  DepthStage stage(kSize, kRange);
  stage.Load(scene.main, scene.aux);
  ASSERT_EQ(stage.Run(true, false), ZOLVIC_OK);
  cv::Mat disparity = AsCv(*stage.stereo.dispRot);
  const cv::Mat matched = disparity.clone();
  ASSERT_GT(cv::countNonZero(matched), 0);
  disparity = 0;
  EXPECT_EQ(PreviewStereoBMRun(stage.stereo, stage.mainRot, stage.auxRot, false), ZOLVIC_OK);
  EXPECT_TRUE(MatsNear(disparity, matched));

  for (const bool too_wide : {true, false}) {
    stDepthStereoBlock stereo = stage.stereo;
    if (too_wide) {
      stereo.paramF = kSize.width + 1;
    } else {
      stereo.handle = nullptr;
    }
    disparity = 7;
    const stand_in::LogCapture log;
    EXPECT_EQ(PreviewStereoBMRun(stereo, stage.mainRot, stage.auxRot, false), ZOLVIC_OK);
    EXPECT_THAT(log.Text(), HasSubstr("[PreviewStereoBMCalc ")) << too_wide;
    EXPECT_THAT(log.Text(), HasSubstr(too_wide ? "] StereoBMCalc DataType Error in line"
                                               : "] ZolvicFindStereoCorrespondenceBM fail in line"))
        << too_wide;
    EXPECT_EQ(cv::countNonZero(disparity != 7), 0) << too_wide;
  }
}

TEST_F(DepthStageTest, APoorSceneAsksForAlignmentAndSkipsTheRefineJob) {
  const CardScene scene(kSize, 3, 14);
  const cv::Mat flat(kSize, CV_8U, 90);
  const struct {
    cv::Mat main, aux;
    const char* least_share;
    bool recalc;
  } cases[] = {{scene.main, scene.aux, "0.5", false},
               {scene.main, Texture(kSize, 9), "0.5", true},
               {flat, flat, "0", true}};
  for (const auto& [main, aux, least_share, recalc] : cases) {
    DepthStage stage(kSize, {{"/StructSC/paramA", "1"}, {"/StructSC/paramR", least_share}});
    stage.Load(main, aux);
    const stand_in::LogCapture log;
    EXPECT_EQ(stage.Run(true, true), ZOLVIC_OK);
    EXPECT_EQ(stage.recalc, recalc);
    EXPECT_EQ(stage.solve.guide == nullptr, recalc);
  }
}

TEST_F(DepthStageTest, TheLaunchMakesItsImagesInOrderAndStopsAtTheFirstThatFails) {
  // With the divisors apart and the blend on, each of these is an image of its own.
  const auto images = [](const DepthStage& s) {
    return std::vector<const ZolvicImg*>{s.mainD1,
                                         s.auxD1,
                                         s.mainRot,
                                         s.auxRot,
                                         s.stereo.bmWorkA,
                                         s.stereo.bmWorkB,
                                         s.stereo.dispRot,
                                         s.mainD2,
                                         s.dispD1,
                                         s.confD1,
                                         s.stereo.tagParams.tag,
                                         s.refined,
                                         s.conf,
                                         s.mask,
                                         s.ring[0],
                                         s.ring[1],
                                         s.ring[2]};
  };
  std::set<long> made_before_failing;
  for (int nth = 1; nth < 96; ++nth) {
    FaultGuard faults;
    faults.FailIonAllocation(nth);
    const stand_in::LogCapture log;
    const DepthStage stage(kSize, {{"/StructCA/paramS", "1"}});
    const std::vector<const ZolvicImg*> made = images(stage);
    const auto first_missing = std::find(made.begin(), made.end(), nullptr);
    EXPECT_EQ(std::count(first_missing, made.end(), nullptr), made.end() - first_missing) << nth;
    if (first_missing == made.end()) continue;  // The fault met another allocation.
    EXPECT_EQ(stage.status, -1) << nth;
    EXPECT_THAT(log.Text(), HasSubstr("[PreviewInitWhenLaunch_StereoDepth ")) << nth;
    EXPECT_THAT(log.Text(), HasSubstr("ZolvicCreateImg fail in line")) << nth;
    made_before_failing.insert(first_missing - made.begin());
  }
  EXPECT_EQ(made_before_failing.size(), 17U);
}

TEST_F(DepthStageTest, TheDepthConfidenceAsksForTheGreyRowsPitch) {
  // The request is the aligned pitch of a grey row, which two bytes a pixel may exceed.
  const struct { int width, pitch; } cases[] = {{40, 128}, {100, 200}, {200, 400}};
  for (const auto& [width, pitch] : cases) {
    const DepthStage stage({width, 30}, {}, 0, 2);
    ASSERT_EQ(stage.status, ZOLVIC_OK);
    EXPECT_EQ(stage.confD1->pitch[0], pitch) << width;
    EXPECT_EQ(stage.conf, stage.confD1);
  }
}

TEST_F(DepthStageTest, ABadKeyFailsTheLaunchUnderItsFullPath) {
  const ParamEdits cases = {{"/StructB/StructHS/paramF", "257"}, {"/StructB/paramC", "-1"},
                            {"/StructC/paramL0", "9"},           {"/StructC/paramSX", "0"},
                            {"/StructC/paramL", "\"one\""},      {"/StructI/paramW", "4"},
                            {"/StructI/paramI", "256"},          {"/StructCA/paramSigma2", ""}};
  for (auto [path, value] : cases) {
    const stand_in::LogCapture log;
    EXPECT_EQ(DepthStage(kSize, {{path, value}}).status, ZOLVIC_ERR_UNKNOWN) << path;
    std::string key = path.substr(1);
    std::replace(key.begin(), key.end(), '/', '.');
    EXPECT_THAT(log.Text(), HasSubstr(key));
  }

  // No disparities at all launches; the matcher then refuses each stereo job.
  DepthStage no_disparities(kSize, {{"/StructB/StructHS/paramF", "0"}});
  EXPECT_EQ(no_disparities.status, ZOLVIC_OK);
  no_disparities.Run(true, true);

  DepthStage without_tagging(kSize, {{"/StructI", ""}});
  EXPECT_EQ(without_tagging.status, ZOLVIC_OK);
  EXPECT_EQ(without_tagging.Run(true, true), ZOLVIC_OK);
}

}  // namespace
}  // namespace zolvic
