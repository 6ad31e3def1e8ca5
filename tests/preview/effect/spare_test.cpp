// The stage's operations that its job does not use, its texts, and what it does with odd keys.
#include <android/log_stand_in.h>
#include <ion/ion_stand_in.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <set>

#include "preview/effect/blur_modes.h"
#include "preview/effect/focus.h"
#include "preview/effect/radius_map.h"
#include "preview/effect/spare_maps.h"
#include "preview/effect/toolbox.h"
#include "support/effect_stage.h"
#include "support/engine.h"
#include "support/report_cases.h"
#include "support/report_seam.h"

namespace zolvic {
namespace {

using EffectSpareTest = EngineTest;
using testing::HasSubstr;
using testing::Not;

const cv::Size kSize = {160, 120};

TEST_F(EffectSpareTest, HistogramAddsEveryPixel) {
  const cv::Mat values = RandomMat({33, 7}, CV_8U, 5);
  TestMat image(values);
  const ZolvicImg img = image.img();
  uint32_t hist[256] = {};
  hist[3] = 1000;
  ASSERT_EQ(CalcHist(&img, hist), ZOLVIC_OK);
  uint32_t expected[256] = {};
  expected[3] = 1000;
  for (int y = 0; y < values.rows; ++y) {
    for (int x = 0; x < values.cols; ++x) ++expected[values.at<uint8_t>(y, x)];
  }
  EXPECT_TRUE(std::equal(hist, hist + 256, expected));

  const stand_in::LogCapture log;
  EXPECT_EQ(CalcHist(nullptr, hist), ZOLVIC_ERR_NULL_PTR);
  EXPECT_EQ(CalcHist(&img, nullptr), ZOLVIC_ERR_NULL_PTR);
  EXPECT_THAT(log.Text(), HasSubstr("[CalcHist "));
  EXPECT_THAT(log.Text(), HasSubstr("NULL_PTR at Line "));
}

TEST_F(EffectSpareTest, StretchedTableEndsTheFarSpanAtTheLimit) {
  stBokehPreview ctx{};
  ctx.bandLow = 40;
  ctx.bandHigh = 90;
  ctx.tailLow = 10;
  ctx.tailHigh = 250;
  ctx.farRadiusMax = 12;
  ctx.nearRadiusMax = 6;
  ctx.farExponent = 0.5F;
  ctx.nearExponent = 2;
  const int stretch = 150;
  ctx.stretchLimit = stretch;
  ASSERT_EQ(CircleofConfusionMappingStretch(&ctx), ZOLVIC_OK);
  for (int i = 0; i < 256; ++i) {
    float expected = 0;
    if (i > ctx.bandHigh) {
      const float share = static_cast<float>(i - ctx.bandHigh) * (1.0F / (stretch - ctx.bandHigh));
      expected = std::fmin(std::pow(share, 0.5F) * 12, 12.0F);
    } else if (i < ctx.bandLow) {
      const float share =
          static_cast<float>(ctx.bandLow - i) * (1.0F / (ctx.bandLow - ctx.tailLow));
      expected = std::fmin(std::pow(share, 2.0F) * 6, 6.0F);
    }
    EXPECT_FLOAT_EQ(ctx.radiusLut[i], expected) << i;
  }
  EXPECT_FLOAT_EQ(ctx.radiusLut[150], 12);
  EXPECT_FLOAT_EQ(ctx.radiusLut[200], 12);
}

TEST_F(EffectSpareTest, VersionsAndTheirLines) {
  EXPECT_STREQ(PreviewBokehEffectVersionText(), "1.3.0");
  EXPECT_STREQ(qxPreviewBokehEffectVersionText(), "1.1.1");
  ZolvicSetLogLevel(ZOLVIC_LOG_INFO);  // As the launch sets it.
  const stand_in::LogCapture log;
  qxPreviewBokehEffectVersion();
  PreviewVersion_BokehEffect();
  EXPECT_THAT(log.Text(), HasSubstr("qxPreviewBokehEffect version = 1.1.1 \n"));
  EXPECT_THAT(log.Text(), HasSubstr("veZedavEffect version = 1.3.0 \n"));
}

// A failing step names itself and hands back its status.
TEST_F(EffectSpareTest, FailuresCarryTheirStatusAndText) {
  EffectStage stage(kSize, 2);
  ASSERT_EQ(stage.status, ZOLVIC_OK);
  EffectStage box(kSize, 1);
  ASSERT_EQ(box.status, ZOLVIC_OK);
  ZolvicImg* empty = nullptr;
  // A mode's blur whose new radii cannot be scaled: the failure is the mode entry's.
  const auto without_radii = [](EffectStage& mode, auto entry) {
    ZolvicImg* const radii = mode.mapD2;
    mode.mapD2 = nullptr;
    mode.depthChanged = 1;
    const int status = entry(&mode, mode.y.get(), mode.u.get(), mode.v.get());
    mode.mapD2 = radii;
    return status;
  };
  // The step of a stage without a context, or whose launch made no images, has nothing to read.
  const auto step = [&](stBokehPreview* ctx) {
    return PreviewBokehEffect(ctx, {}, 24, stage.y.get(), nullptr, true, stage.u.get(),
                              stage.v.get());
  };
  stBokehPreview unlaunched{};
  // Level 24 copies each whole input plane, which these outputs cannot hold.
  const ImgPtr small(CreateGrayImg({8, 8}));
  const auto copy_into = [&](ZolvicImg* outY, ZolvicImg* outV) {
    return PreviewBokehEffect(&stage, {}, 24, outY, nullptr, false, stage.u.get(), outV);
  };
  const struct {
    const char* name;
    std::function<int()> call;
    int status;
    const char* text;
  } cases[] = {
      {"step without a context", [&] { return step(nullptr); }, ZOLVIC_ERR_NULL_PTR,
       "[PreviewBokehEffect "},
      {"step without images", [&] { return step(&unlaunched); }, ZOLVIC_ERR_NULL_PTR,
       "NULL_PTR at Line "},
      {"copy into a smaller plane", [&] { return copy_into(small.get(), stage.v.get()); }, -2,
       "[PreviewBokehEffect "},
      {"copy without a plane", [&] { return copy_into(stage.y.get(), nullptr); }, -2,
       "InputPtr error in Line"},
      {"segmentation", [&] { return DofSegmentation(&stage, empty); }, ZOLVIC_ERR_NULL_PTR,
       "[DofSegmentation "},
      {"clipping", [&] { return EliminateAbnormalDisp(nullptr, stage.depth); }, ZOLVIC_ERR_NULL_PTR,
       "NULL_PTR at Line "},
      {"level", [&] { return stage.Run(25); }, -1, "Bokeh input aperature error\n"},
      {"set level", [&] { return QxPreviewSetBlurLevel(&stage, 25); }, -1,
       "input aperture out of range in line"},
      {"box without source",
       [&] { return QxBoxBlur(nullptr, nullptr, 1, kBoxArea.data(), 4, nullptr); }, -2,
       "[QxBoxBlur "},
      {"weights without images", [&] { return SegDofToRefineRadius(nullptr, nullptr, 4, 2); }, -1,
       "Input NULL pointer in line"},
      {"no chroma", [&] { return QxGatherBlurYUV(&stage, stage.y.get(), nullptr, stage.v.get()); },
       -2, "InputPtr error in Line"},
      {"box radii", [&] { return without_radii(box, QxBoxBlurYUV); }, ZOLVIC_ERR_NULL_PTR,
       "[QxBoxBlurYUV "},
      {"range of nothing", [&] { return ImgMaxMin(nullptr, nullptr, nullptr); },
       ZOLVIC_ERR_NULL_PTR, "[ImgMaxMin "},
      {"reversing nothing", [&] { return ReverseDisparity(nullptr); }, ZOLVIC_ERR_NULL_PTR,
       "[ReverseDisparity "},
      {"median of nothing", [&] { return CalFocusDisp(nullptr, nullptr); }, ZOLVIC_ERR_NULL_PTR,
       "[CalFocusDisp "},
      {"table of nothing", [&] { return CircleofConfusionMapping(nullptr); }, ZOLVIC_ERR_NULL_PTR,
       "[CircleofConfusionMapping "},
      {"stretched table of nothing", [&] { return CircleofConfusionMappingStretch(nullptr); },
       ZOLVIC_ERR_NULL_PTR, "[CircleofConfusionMappingStretch "},
      {"float table of nothing", [&] { return DofSegLUT(stage.depth, nullptr, stage.mapD2); },
       ZOLVIC_ERR_NULL_PTR, "[DofSegLUT "},
      {"radii into nothing", [&] { return ReCalcRadiusMapWithDsRatio(&stage, 1, nullptr); },
       ZOLVIC_ERR_NULL_PTR, "NULL_PTR at Line "},
      {"disc radii", [&] { return without_radii(stage, QxGatherBlurYUV); }, ZOLVIC_ERR_NULL_PTR,
       "[QxGatherBlurYUV "},
      {"dividing nothing",
       [&] {
         ZolvicImg* const depth = stage.depth;
         stage.depth = nullptr;
         const int status = DivideDisparity(&stage);
         stage.depth = depth;
         return status;
       },
       ZOLVIC_ERR_NULL_PTR, "[DivideDisparity "},
      {"dividing without a context", [&] { return DivideDisparity(nullptr); }, ZOLVIC_ERR_NULL_PTR,
       "[DivideDisparity "},
      {"dividing without a mark",
       [&] {
         stand_in::FailIonAllocation(1);  // The mark is an engine image.
         const int status = DivideDisparity(&stage);
         stand_in::FailIonAllocation(0);
         return status;
       },
       ZOLVIC_ERR_NULL_PTR, "ZolvicCreateImg fail at line"},
  };
  for (const auto& c : cases) {
    const stand_in::LogCapture log;
    EXPECT_EQ(c.call(), c.status) << c.name;
    EXPECT_THAT(log.Text(), HasSubstr(c.text)) << c.name;
  }
  // The launch without a record reports through the failure helper; the reader and the release
  // have nothing to do.
  const Reports reports;
  EXPECT_EQ(PreviewInitWhenLaunch_BokehEffect(nullptr, 8, 8), ZOLVIC_ERR_NULL_PTR);
  ExpectReported(reports, {{ZOLVIC_ERR_NULL_PTR, "PreviewInitWhenLaunch_BokehEffect", "null ptr"}});
  cJSON* root = cJSON_Parse(ShippedParams().c_str());
  PreviewReadParamsFromJSON_BokehEffect(root, nullptr);
  cJSON_Delete(root);
  EXPECT_EQ(PreviewDestoryWhenClose_BokehEffect(nullptr), ZOLVIC_OK);
}

// An image that cannot be made at launch is told of by the text of its group: the common images'
// and those of modes 0 and 3 share one, modes 1 and 2 have their own.
TEST_F(EffectSpareTest, ALaunchWithoutAnImageTellsItsGroup) {
  const std::string file = "src/preview/effect/effect.cpp";
  const std::string common = " of " + file + ".\n";
  const struct {
    int mode;
    std::set<std::string> endings;
  } cases[] = {{0, {common}},
               {1, {common, " of file" + file + ". \n"}},
               {2, {common, " of file" + file + ".\n"}},
               {3, {common}}};
  for (const auto& c : cases) {
    std::set<std::string> endings;
    for (int nth = 1; nth < 100; ++nth) {
      const stand_in::LogCapture log;
      stand_in::FailIonAllocation(nth);
      const EffectStage stage(kSize, c.mode);
      stand_in::FailIonAllocation(0);
      if (stage.status == ZOLVIC_OK) break;
      const std::string text = log.Text();
      const std::string fail = "ZolvicCreateImg fail in line";
      const size_t at = text.find(fail);
      ASSERT_NE(at, std::string::npos) << c.mode << " " << nth;
      size_t end = at + fail.size();
      while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
      const std::string ending = text.substr(end, text.find('\n', end) + 1 - end);
      endings.insert(ending);
      // Mode 2 builds its disc table after the common images, before its own.
      if (c.mode == 2) {
        EXPECT_EQ(stage.discTable.count[1] != 0, ending != common) << nth;
      }
    }
    EXPECT_EQ(endings, c.endings) << c.mode;
  }
}

// The level's Gaussian is set for the mode that blurs with it, and the other group is left alone.
TEST_F(EffectSpareTest, EachModeTakesOnlyItsOwnGaussianOfTheLevel) {
  const struct {
    int mode;
    int ksize;
    float sigma;
    int strong;
  } cases[] = {{0, 7, 1.6F, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 11}, {7, 7, 1.6F, 0}};
  for (const auto& c : cases) {
    EffectStage stage(kSize, c.mode);
    ASSERT_EQ(stage.status, ZOLVIC_OK);
    ASSERT_EQ(stage.Run(5), ZOLVIC_OK) << c.mode;
    EXPECT_EQ(stage.mode0.ksize, c.ksize) << c.mode;
    EXPECT_EQ(stage.mode0.sigma, c.sigma) << c.mode;
    EXPECT_EQ(stage.mode3.radius, c.strong) << c.mode;
    EXPECT_EQ(stage.mode3.sigma, c.strong * 0.35F) << c.mode;
  }
}

// The mean depth around a focus point beyond the depth map has no pixels: that is logged, and
// the job goes on from the middle value. A point on the frame's edge still has its window.
TEST_F(EffectSpareTest, AFocusBeyondTheDepthMapIsLoggedAndKeepsTheMiddleValue) {
  EffectStage stage(kSize, 0);
  ASSERT_EQ(stage.status, ZOLVIC_OK);
  {
    const stand_in::LogCapture log;
    ASSERT_EQ(stage.Run(5, {kSize.width, kSize.height}), ZOLVIC_OK);
    EXPECT_EQ(stage.focusValue, 210);
    EXPECT_THAT(log.Text(), Not(HasSubstr("cal focus dist error")));
  }
  for (const ZolvicPoint focus : {ZolvicPoint{4 * kSize.width, 8}, ZolvicPoint{-200, -200}}) {
    const stand_in::LogCapture log;
    ASSERT_EQ(stage.Run(5, focus), ZOLVIC_OK);
    EXPECT_EQ(stage.focusValue, 128);
    EXPECT_THAT(log.Text(), HasSubstr("[QxPreviewCalFocusDist "));
    EXPECT_THAT(log.Text(), HasSubstr("cal focus dist error in line"));
  }
}

// Mode 2 writes the job's blur parameters before it makes its source, whose failure ends the job.
TEST_F(EffectSpareTest, TheDiscParametersAreWrittenBeforeTheSource) {
  EffectStage stage(kSize, 2, {}, 4);
  ASSERT_EQ(stage.status, ZOLVIC_OK);
  ASSERT_EQ(stage.Run(0), ZOLVIC_OK);
  const QxGatherParam written = stage.gatherCpuParam;
  EXPECT_EQ(written.radius, (stage.radiusMax + stage.radiusScale - 1) / stage.radiusScale);
  stage.gatherCpuParam = {};
  ZolvicImg* const work = stage.yWork;
  stage.yWork = nullptr;  // The full-size Gaussian has nowhere to go.
  EXPECT_NE(stage.Run(0), ZOLVIC_OK);
  stage.yWork = work;
  const QxGatherParam again = stage.gatherCpuParam;
  EXPECT_EQ(std::memcmp(&again, &written, sizeof(written)), 0);
}

// The tails of an image by two shares of its pixels, and an image through a table of 256 entries.
TEST_F(EffectSpareTest, TailsAndTablesOfAnyImage) {
  cv::Mat1b values(10, 10);
  for (int i = 0; i < 100; ++i) values(i / 10, i % 10) = static_cast<uint8_t>(100 + i);
  const TestMat img(values);
  const ZolvicImg view = img.img();
  const struct {
    float low_share, high_share;
    int low, high;
  } cases[] = {{0.05F, 0.95F, 106, 193}, {0, 0, 101, 255}, {1, 0.5F, 0, 148}};
  for (const auto& c : cases) {
    int32_t low = -1, high = -1;
    EXPECT_EQ(ImgTailValues(&view, c.low_share, c.high_share, &low, &high), ZOLVIC_OK);
    EXPECT_EQ(low, c.low) << c.low_share;
    EXPECT_EQ(high, c.high) << c.high_share;
  }

  uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(255 - i);
  TestMat out(values.size(), CV_8U);
  ZolvicImg out_view = out.img();
  EXPECT_EQ(ImgMapTable(&view, table, &out_view), ZOLVIC_OK);
  EXPECT_TRUE(MatsNear(out.cv(), 255 - values));
  TestMat other(cv::Size(9, 10), CV_8U);
  ZolvicImg other_view = other.img();
  EXPECT_EQ(ImgMapTable(&view, table, &other_view), -1);
  EXPECT_TRUE(other.untouched());
}

// The mode records in their order, as the host's copy of the header has them.
TEST_F(EffectSpareTest, TheModeRecordsHoldTheirMembersInOrder) {
  const size_t mode0[] = {
      offsetof(stBokehMode0, sigma),       offsetof(stBokehMode0, weightG),
      offsetof(stBokehMode0, blurFull),    offsetof(stBokehMode0, depthRef),
      offsetof(stBokehMode0, focusLut),    offsetof(stBokehMode0, invWeight),
      offsetof(stBokehMode0, maskedY),     offsetof(stBokehMode0, invWeightBlur),
      offsetof(stBokehMode0, maskedYBlur), offsetof(stBokehMode0, blurG)};
  const size_t mode3[] = {offsetof(stBokehMode3, smallY),      offsetof(stBokehMode3, classG),
                          offsetof(stBokehMode3, weightLight), offsetof(stBokehMode3, weightStrong),
                          offsetof(stBokehMode3, blurG),       offsetof(stBokehMode3, blendLight),
                          offsetof(stBokehMode3, lightFull),   offsetof(stBokehMode3, strongFull)};
  EXPECT_TRUE(std::is_sorted(std::begin(mode0), std::end(mode0)));
  EXPECT_TRUE(std::is_sorted(std::begin(mode3), std::end(mode3)));
}

TEST_F(EffectSpareTest, OddModeBlursAsModeZeroAndZeroStepKeepsTheLast) {
  {
    const stand_in::LogCapture log;
    EffectStage zero(kSize, 1, {{"/StructB/StructHS/paramF", "0"}});
    EXPECT_EQ(zero.status, ZOLVIC_OK);
    EXPECT_EQ(zero.dispStep, 0);
    EXPECT_THAT(log.Text(), HasSubstr("[PreviewReadParamsFromJSON_BokehEffect "));
    EXPECT_THAT(log.Text(), HasSubstr("Json params error!\n"));
  }
  // The step is divided in double precision: 2^24 + 1 has no float of its own.
  EffectStage fine(kSize, 1, {{"/StructB/StructHS/paramF", "16777217"}});
  EXPECT_EQ(fine.dispStep, static_cast<float>(256.0 / 16777217));
  EXPECT_NE(fine.dispStep, 256.0F / 16777216);
  EffectStage odd(kSize, 7);
  ASSERT_EQ(odd.status, ZOLVIC_OK);
  EXPECT_NE(odd.mode0.blurG, nullptr);
  EXPECT_EQ(odd.mode1.radiusG, nullptr);
  EXPECT_EQ(odd.mode2.radiusG, nullptr);
  ASSERT_EQ(odd.Run(0), ZOLVIC_OK);
  EXPECT_GT(odd.radiusMax, 0);  // Its maps are radii.
  EXPECT_FALSE(MatsNear(AsCv(*odd.y), AsCv(*odd.inY)));
}

TEST_F(EffectSpareTest, MaskWeightsComeFromTheTableOfAValidDepth) {
  EffectStage stage(kSize, 0);
  ASSERT_EQ(stage.status, ZOLVIC_OK);
  ASSERT_EQ(stage.Run(5), ZOLVIC_OK);
  ASSERT_EQ(stage.mode0.depthRef, stage.depth);
  const cv::Mat table = AsCv(*stage.mode0.focusLut);
  const cv::Mat depth = AsCv(*stage.depth);
  cv::Mat expected;
  cv::LUT(depth, table, expected);
  EXPECT_TRUE(MatsNear(AsCv(*stage.mapD2), expected));
  EXPECT_EQ(table.at<uint8_t>(0, stage.bandLow), 255);
  // A near margin far beyond the depths puts the ramp's foot at 200 - 10^6, as its first entry
  // shows: trunc(999800 / 10^6 * 255).
  stage.mode0.nearMargin = 1000000;
  stage.bandLow = 200;
  stage.bandHigh = 220;
  ASSERT_EQ(QxPreviewCalFocusMask(&stage), ZOLVIC_OK);
  EXPECT_EQ(table.at<uint8_t>(0, 0), 254);

  // A depth map of another size is refused, and the last weights stay.
  const cv::Mat kept = AsCv(*stage.mapD2).clone();
  ImgPtr small(CreateGrayImg({8, 8}));
  ZolvicImg* own = stage.depth;
  stage.depth = small.get();
  stage.mode0.depthRef = nullptr;
  const stand_in::LogCapture log;
  ZolvicPoint centre = {};
  EXPECT_EQ(QxPreviewBlurParamInit(&stage, &centre, 5), ZOLVIC_OK);
  EXPECT_THAT(log.Text(), HasSubstr("input depth size error at Line "));
  EXPECT_EQ(stage.mode0.depthRef, nullptr);
  AsCv(*stage.depth) = 0;
  EXPECT_EQ(QxPreviewCalFocusMask(&stage), ZOLVIC_OK);
  stage.depth = own;
  EXPECT_TRUE(MatsNear(AsCv(*stage.mapD2), kept));
}

TEST_F(EffectSpareTest, ClassBlurKeepsItsOwnLimitAndLightBlend) {
  EffectStage stage(kSize, 3);
  ASSERT_EQ(stage.status, ZOLVIC_OK);
  ASSERT_EQ(stage.Run(0), ZOLVIC_OK);
  EXPECT_EQ(stage.mode3.radiusMaxCopy, stage.radiusMax);
  ASSERT_NE(stage.mode3.blendLight, nullptr);
  // Where the strong weight is 0, the output is the light blend.
  const cv::Mat strong = AsCv(*stage.mode3.weightStrong) != 0;
  ASSERT_GT(cv::countNonZero(strong == 0), 0);
  EXPECT_TRUE(MatsNear(AsCv(*stage.y).clone().setTo(0, strong),
                       AsCv(*stage.mode3.blendLight).clone().setTo(0, strong)));
}

}  // namespace
}  // namespace zolvic
