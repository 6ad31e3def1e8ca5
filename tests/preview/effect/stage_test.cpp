// The blur stage through its exported interface.

#include <ion/ion_stand_in.h>

#include <cctype>
#include <cmath>
#include <iomanip>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "support/effect_stage.h"
#include "support/engine.h"
#include "support/faults.h"

namespace zolvic {
namespace {

using EffectStageTest = EngineTest;
using testing::HasSubstr;

const cv::Size kSize = {320, 240};
constexpr ZolvicPoint kOnWall = {272, 204};

double WallDetail(const ZolvicImg* img) { return Detail(OnWall(AsCv(*img))); }

// Mode 0's band ends one value short of the nearest and the farthest layer, and modes 1 and 2 let
// their weights reach far at a quarter of the size.
int Slack(const EffectStage& stage) { return stage.blurMode == 0 || stage.D1 == 4 ? 5 : 0; }

TEST_F(EffectStageTest, EachModeKeepsTheFocusedLayerAndBlursTheOtherByLevel) {
  for (int run = 0; run < 8; ++run) {
    SCOPED_TRACE(run);
    EffectStage stage(kSize, run % 4, {}, run < 4 ? 2 : 4);
    ASSERT_EQ(stage.status, ZOLVIC_OK);
    const cv::Mat in = AsCv(*stage.inY);
    const cv::Mat out = AsCv(*stage.y);
    const int ion_blocks = stand_in::IonAllocationCount();

    ASSERT_EQ(stage.Run(20), ZOLVIC_OK);
    const double gentle = WallDetail(stage.y.get());
    ASSERT_EQ(stage.Run(0), ZOLVIC_OK);
    EXPECT_TRUE(MatsNear(OnCard(out), OnCard(in), Slack(stage)));
    EXPECT_LT(gentle, WallDetail(stage.inY));
    EXPECT_LT(WallDetail(stage.y.get()), gentle);
    EXPECT_LT(WallDetail(stage.u.get()), 0.9 * WallDetail(stage.inU));
    EXPECT_NEAR(cv::mean(AsCv(*stage.v))[0], cv::mean(AsCv(*stage.inV))[0], 1.5);
    EXPECT_NEAR(cv::mean(out)[0], cv::mean(in)[0], 1.5);

    ASSERT_EQ(stage.Run(0, kOnWall), ZOLVIC_OK);
    EXPECT_TRUE(MatsNear(OnWall(out), OnWall(in), Slack(stage)));
    EXPECT_LT(Detail(OnCard(out)), Detail(OnCard(in)) / 4);
    // Three jobs, each with the blur's own temporaries: the bordered source and its sums in
    // mode 1, and in mode 2 the bordered source, its two sums, the bordered weights and their
    // products; in both the chroma's weights and, as the depth is new, the weights' copy that
    // the refinement of the radii erodes, and the erosion's bordered copy; in mode 3 the strong
    // blur's bordered source and its rows filtered across, and the copies of the blurred chroma
    // planes that are fused by the light blur's weights. Mode 0 makes none. Besides, each
    // Gaussian blur of an image makes its bordered copy in the image's memory: four a job, three
    // in mode 3, and five in modes 1 and 2 at a quarter of the size.
    const int per_job = stage.blurMode == 1   ? 5
                        : stage.blurMode == 2 ? 8
                        : stage.blurMode == 3 ? 4
                                              : 0;
    const int copies = stage.blurMode == 3 ? 3 : stage.blurMode != 0 && stage.D1 == 4 ? 5 : 4;
    EXPECT_EQ(stand_in::IonAllocationCount() - ion_blocks, 3 * (per_job + copies));
  }
}

TEST_F(EffectStageTest, RadiiLastUntilTheDepthChangesAndTheLastLevelCopies) {
  for (const int mode : {1, 2, 3}) {
    EffectStage stage(kSize, mode);
    stage.Run(0);
    const cv::Mat first = AsCv(*stage.y).clone();
    stage.depthChanged = 0;
    const stand_in::LogCapture log;
    EXPECT_EQ(stage.Run(25), -1);
    EXPECT_THAT(log.Text(), HasSubstr("Bokeh input aperature error"));
    EXPECT_EQ(stage.Run(24), ZOLVIC_OK);
    EXPECT_TRUE(MatsNear(AsCv(*stage.y), AsCv(*stage.inY)));
    EXPECT_TRUE(MatsNear(AsCv(*stage.v), AsCv(*stage.inV)));
    EXPECT_EQ(stage.Run(20, kOnWall), ZOLVIC_OK);
    EXPECT_TRUE(MatsNear(AsCv(*stage.y), first)) << mode;
  }
}

TEST_F(EffectStageTest, TheBandAndTheRadiiFollowTheirFormulas) {
  EffectStage stage(kSize, 2, {{"/StructB1", R"({"StructR1": 0.01, "StructR2": 0.01,
      "StructB": 0.002, "StructF": 0.5, "StructL11": 2, "StructL2": 1, "StructBG": 0.5,
      "StructFG": 2, "StructBR": 1, "StructCR": 1, "StructSR": 4})"}});
  cv::Mat depth = AsCv(*stage.depth);
  depth.rowRange(0, 5) = 10;
  depth.at<uint8_t>(59, 0) = 250;
  ASSERT_EQ(stage.Run(11), ZOLVIC_OK);
  EXPECT_EQ(depth.at<uint8_t>(59, 0), 210);
  // 255 - 1 / (1 / 185 + 0.002), and 255 - 1 / (1 / 185 - 0.001).
  EXPECT_THAT((std::array{stage.tailLow, stage.bandLow, stage.focusValue, stage.bandHigh}),
              testing::ElementsAre(10, 28, 70, 120));
  EXPECT_EQ(stage.farRadiusMax, 19);  // 2 * 4 * ln 91 / 2, rounded up.
  EXPECT_EQ(stage.nearRadiusMax, 5);
  EXPECT_FLOAT_EQ(stage.radiusLut[130], 19.0F / 3);
  EXPECT_FLOAT_EQ(stage.radiusLut[19], 5.0F / 4);

  // With a band width two float steps above 1 / 185, the near side's 1 / 185 - width is -2^-30:
  // the band's low edge lies at 255 + 2^30, and every depth below it blurs.
  const float width = std::nextafter(std::nextafter(1.0F / 185, 1.0F), 1.0F);
  std::ostringstream keys;
  keys << std::setprecision(9) << R"({"StructR1": 0.01, "StructR2": 0.01, "StructB": )" << width
       << R"(, "StructF": 1, "StructL11": 2, "StructL2": 1, "StructBG": 0.5, "StructFG": 2,
      "StructBR": 1, "StructCR": 1, "StructSR": 4})";
  EffectStage beyond(kSize, 2, {{"/StructB1", keys.str()}});
  AsCv(*beyond.depth).rowRange(0, 5) = 10;
  ASSERT_EQ(beyond.Run(11), ZOLVIC_OK);
  EXPECT_EQ(beyond.focusValue, 70);
  EXPECT_EQ(beyond.bandLow, 255 + (1 << 30));
  EXPECT_GT(beyond.radiusLut[70], 0);

  // Mode 0, whose distances are 7279.122 * 8 / (255 - value + 32).
  EffectStage masked(kSize, 0, {{"/StructB/StructHS", R"({"paramE": -4, "paramF": 32})"}});
  AsCv(*masked.depth).rowRange(0, 5) = 10;
  ASSERT_EQ(masked.Run(5), ZOLVIC_OK);
  EXPECT_NEAR(masked.focusDistance, 268.35, 0.01);
  EXPECT_EQ(masked.bandLow, 16);   // At 0.8 times that.
  EXPECT_EQ(masked.bandHigh, 93);  // At 1.12 times that.
}

// Clipping the farthest share of the map onto a large object would leave no depth beyond the band.
TEST_F(EffectStageTest, TheSideOutOfFocusBlursWhenALargeObjectHidesMostOfTheBackground) {
  const cv::Rect background(16, 4, kSize.width - 32, kSize.height / 10 - 8);
  const cv::Rect object(16, kSize.height / 3, kSize.width - 32, kSize.height / 2);
  struct Case {
    ZolvicPoint focus;
    cv::Rect sharp, blurred;
  };
  for (const int mode : {1, 2, 3}) {
    for (const auto& [focus, sharp, blurred] :
         {Case{{}, object, background}, Case{{160, 12}, background, object}}) {
      EffectStage stage(kSize, mode);
      cv::Mat depth = AsCv(*stage.depth);
      depth = 128;
      depth.rowRange(0, depth.rows / 10) = 230;
      ASSERT_EQ(stage.Run(8, focus), ZOLVIC_OK);
      const cv::Mat in = AsCv(*stage.inY);
      const cv::Mat out = AsCv(*stage.y);
      SCOPED_TRACE(testing::Message() << "mode " << mode << " focus at " << focus.y);
      EXPECT_GT(Detail(out(sharp)), 0.9 * Detail(in(sharp)));
      EXPECT_LT(Detail(out(blurred)), Detail(in(blurred)) / 2);
    }
  }
}

// A flat scene with a few stray depths beyond its tails: the band covers the clipped tails, and
// the strays are too few to count as a background folded onto the focus, so nothing blurs.
TEST_F(EffectStageTest, AFlatSceneWithStrayDepthsStaysSharp) {
  for (const int mode : {1, 2, 3}) {
    SCOPED_TRACE(mode);
    EffectStage stage(kSize, mode);
    cv::Mat depth = AsCv(*stage.depth);
    ASSERT_EQ(depth.total(), 4800U);
    depth = 128;
    depth.row(0).colRange(0, 9) = 20;
    depth.row(59).colRange(0, 9) = 250;
    ASSERT_EQ(stage.Run(8), ZOLVIC_OK);
    EXPECT_EQ(std::tuple(stage.tailLow, stage.tailHigh, stage.radiusMax), std::tuple(128, 128, 0));
    EXPECT_TRUE(MatsNear(AsCv(*stage.y), AsCv(*stage.inY)));
  }
}

TEST_F(EffectStageTest, ExtremeDepthsFocusPointsAndGainsStayDefined) {
  const ParamEdits extreme = {{"/StructB1/StructL1", "1e30"},
                              {"/StructB1/StructCR", "4"},
                              {"/StructB1/StructB", "0.5"},
                              {"/StructB/StructHS/paramE", "0"}};
  for (int mode = 0; mode < 4; ++mode) {
    EffectStage stage({66, 50}, mode, extreme);
    ASSERT_EQ(stage.Run(0), ZOLVIC_OK);
    EXPECT_EQ(stage.Run(0, {INT_MAX, INT_MIN}), ZOLVIC_OK);
    for (const int value : {0, 255}) {
      AsCv(*stage.depth) = value;
      EXPECT_EQ(stage.Run(0, {66, 50}), ZOLVIC_OK);
      EXPECT_TRUE(MatsNear(AsCv(*stage.y), AsCv(*stage.inY), Slack(stage)))
          << mode << " at " << value;
    }
  }

  EffectStage classes(kSize, 3, {{"/StructB1/StructL1", "99"}, {"/StructB1/StructCR", "2"}});
  classes.Run(0);
  EXPECT_EQ(classes.radiusMax, 255);

  // A limit keeps its low 8 bits: 320 steps of 1 / 8 pixel are 64. A negative one, which would
  // wrap to a radius past the disc and box tables, is 0.
  EffectStage wide(
      kSize, 1,
      {{"/StructB1/StructSR", "8"}, {"/StructB1/StructCR", "4"}, {"/StructB1/StructL1", "100"}});
  ASSERT_EQ(wide.Run(11), ZOLVIC_OK);
  EXPECT_EQ(wide.farRadiusMax, 320 - 256);
  EXPECT_EQ(wide.radiusMax, std::max(wide.farRadiusMax, wide.nearRadiusMax));
  EffectStage negative(kSize, 2, {{"/StructB1/StructL11", "-1"}});
  ASSERT_EQ(negative.Run(11), ZOLVIC_OK);
  EXPECT_EQ(negative.farRadiusMax, 0);
}

// Not in mode 1, which darkens where the radius is under one pixel.
TEST_F(EffectStageTest, FlatFramesStayFlatAtEveryRadius) {
  for (const int run : {0, 2, 3, 4, 6, 7}) {
    EffectStage stage(kSize, run % 4, {}, run < 4 ? 2 : 4);
    for (int x = 0; x < stage.depth->width; ++x) AsCv(*stage.depth).col(x) = 3 * x;
    for (const int value : {0, 255}) {
      for (ZolvicImg* in : {stage.inY, stage.guideY, stage.inU, stage.inV}) AsCv(*in) = value;
      ASSERT_EQ(stage.Run(0), ZOLVIC_OK);
      // Each fixed-point step may round down.
      EXPECT_TRUE(MatsNear(AsCv(*stage.y), AsCv(*stage.inY), 4)) << run << " at " << value;
      EXPECT_TRUE(MatsNear(AsCv(*stage.u), AsCv(*stage.inU), 4)) << run << " at " << value;
    }
  }
}

TEST_F(EffectStageTest, AnImageThatCannotBeCreatedFailsTheLaunch) {
  const stand_in::LogCapture log;
  for (int mode = 0; mode < 4; ++mode) {
    int failing = 0;
    for (int status = -1; status == -1;) {
      FaultGuard faults;
      faults.FailIonAllocation(++failing);
      stBokehPreview ctx{};
      ctx.D1 = ctx.D2 = 2;
      ctx.blurMode = mode;
      const uint64_t in_use = MemoryInUse();
      const int allocations = stand_in::IonAllocationCount();
      status = PreviewInitWhenLaunch_BokehEffect(&ctx, 64, 48);
      EXPECT_EQ(status, stand_in::IonAllocationCount() - allocations < failing ? 0 : -1);
      PreviewDestoryWhenClose_BokehEffect(&ctx);
      EXPECT_EQ(MemoryInUse(), in_use) << mode << " at " << failing;
    }
    EXPECT_GT(failing, 10);
  }
  EXPECT_THAT(log.Text(), HasSubstr("ZolvicCreateImg fail"));
}

// Divisors of 0 would divide the sizes by zero: the launch refuses them before any image. Any
// other divisor that leaves an image without pixels fails as that image, and the launch holds
// nothing after it.
TEST_F(EffectStageTest, DivisorsWithoutPixelsFailTheLaunch) {
  const struct {
    int D1, D2;
    const char* text;
  } cases[] = {{0, 2, "Json params error!\n"},          {2, 0, "Json params error!\n"},
               {-2, 2, "ZolvicCreateImg fail in line"}, {65, 2, "ZolvicCreateImg fail in line"},
               {2, 65, "ZolvicCreateImg fail in line"}, {2, 50, "ZolvicCreateImg fail in line"},
               {50, 2, "ZolvicCreateImg fail in line"}};
  for (const auto& c : cases) {
    const stand_in::LogCapture log;
    const uint64_t in_use = MemoryInUse();
    stBokehPreview ctx{};
    ctx.D1 = c.D1;
    ctx.D2 = c.D2;
    ctx.blurMode = 1;
    EXPECT_EQ(PreviewInitWhenLaunch_BokehEffect(&ctx, 64, 48), -1) << c.D1 << " " << c.D2;
    EXPECT_THAT(log.Text(), HasSubstr(c.text)) << c.D1 << " " << c.D2;
    EXPECT_EQ(ctx.inY, nullptr);
    EXPECT_EQ(MemoryInUse(), in_use) << c.D1 << " " << c.D2;
    PreviewDestoryWhenClose_BokehEffect(&ctx);
  }
}

// The two source lines of a message "[func N] ... line M of ...": N and M.
std::optional<std::pair<int, int>> SiteLines(const std::string& text) {
  const size_t open = text.find("] [");
  if (open == std::string::npos) return std::nullopt;
  const size_t space = text.find(' ', open + 3);
  const size_t close = text.find(']', open + 3);
  if (space == std::string::npos || close == std::string::npos || space > close)
    return std::nullopt;
  const std::string first = text.substr(space + 1, close - space - 1);
  for (size_t at = text.find("ine", close); at != std::string::npos;
       at = text.find("ine", at + 3)) {
    size_t end = at + 3;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    if (end == at + 3 || text.compare(end, 3, " of") != 0) continue;
    if (first.empty() || first.find_first_not_of("0123456789") != std::string::npos) break;
    return std::pair(std::stoi(first), std::stoi(text.substr(at + 3, end - at - 3)));
  }
  return std::nullopt;
}

// Each memory request of a job refused in turn: a job that reports success has blurred the whole
// frame, as one without refusals does; none shows planes of an earlier job. Each message gives
// one source line twice.
TEST_F(EffectStageTest, AJobThatLacksMemoryReportsItAndASuccessfulOneIsWhole) {
  const stand_in::LogCapture log;
  for (const auto& [mode, divisor] : {std::pair(0, 2), {2, 2}, {2, 4}, {3, 2}}) {
    EffectStage stage(kSize, mode, {}, divisor);
    ASSERT_EQ(stage.status, ZOLVIC_OK);
    ASSERT_EQ(stage.Run(3), ZOLVIC_OK);
    const cv::Mat planes[] = {AsCv(*stage.y).clone(), AsCv(*stage.u).clone(),
                              AsCv(*stage.v).clone()};
    int failures = 0;
    for (int nth = 1;; ++nth) {
      for (ImgPtr* plane : {&stage.y, &stage.u, &stage.v}) AsCv(**plane) = 7;
      const int allocations = stand_in::IonAllocationCount();
      int status = 0;
      {
        FaultGuard faults;
        faults.FailIonAllocation(nth);
        status = stage.Run(3);
      }
      if (stand_in::IonAllocationCount() - allocations < nth) break;
      if (status != ZOLVIC_OK) {
        ++failures;
        continue;
      }
      EXPECT_TRUE(MatsNear(AsCv(*stage.y), planes[0]) && MatsNear(AsCv(*stage.u), planes[1]) &&
                  MatsNear(AsCv(*stage.v), planes[2]))
          << "mode " << mode << " over " << divisor << ", request " << nth;
    }
    EXPECT_GT(failures, 0) << mode << " over " << divisor;
  }
  int sites = 0;
  for (const stand_in::LogLine& line : log.Lines()) {
    const std::optional<std::pair<int, int>> lines = SiteLines(line.text);
    if (!lines) continue;
    ++sites;
    EXPECT_EQ(lines->first, lines->second) << line.text;
  }
  EXPECT_GT(sites, 0);
}

TEST_F(EffectStageTest, BadKeysAndAFailingBlurAreReported) {
  const stand_in::LogCapture log;
  for (const auto& [key, value] :
       ParamEdits{{"StructSR", "40"}, {"StructCR", "4.2"}, {"StructL11", ""}}) {
    EXPECT_EQ(EffectStage(kSize, 2, {{"/StructB1/" + key, value}}).status, -1);
    EXPECT_THAT(log.Text(), HasSubstr("StructB1." + key));
  }

  EffectStage stage(kSize, 2);
  stage.accel = 1;  // Without a handle, whose word is then not the library's.
  EXPECT_EQ(stage.Run(0), ZOLVIC_ERR_BAD_ARG);
  stage.u.reset();
  EXPECT_EQ(stage.Run(24), -2);
}

}  // namespace
}  // namespace zolvic
