// What the depth stage says when it refuses: status, the function that reports and its text.
#include <algorithm>
#include <functional>

#include "preview/depth/mask_fill.h"
#include "preview/depth/smoothing.h"
#include "preview/depth/toolbox/refine_spares.h"
#include "support/depth_stage.h"
#include "support/engine.h"
#include "support/faults.h"
#include "support/report_cases.h"
#include "support/report_seam.h"

namespace zolvic {
namespace {

using DepthFailuresTest = EngineTest;
using testing::HasSubstr;

TEST_F(DepthFailuresTest, EachRefusalNamesItsFunctionAndText) {
  DepthStage stage({40, 30});
  ASSERT_EQ(stage.status, ZOLVIC_OK);
  TestMat content(RandomMat({9, 7}, CV_8U));
  ZolvicImg img = content.img();
  ZolvicImg formatless = img;
  formatless.format = 0;
  bool recalc = false;
  // A launch that stops at a bad key makes no images, so its jobs would have none to work on.
  DepthStage unlaunched({40, 30}, {{"/StructB/paramC", "-1"}});
  ASSERT_EQ(unlaunched.status, ZOLVIC_ERR_UNKNOWN);
  // `seam` says whether the report goes through ZolvicSetError, else it is a log line.
  const struct {
    const char* what;
    std::function<int()> call;
    int status;
    bool seam;
    const char* func;
    const char* text;
  } cases[] = {
      {"no stage", [&] { return PreviewDepth(nullptr, nullptr, true, true, true, recalc); },
       ZOLVIC_ERR_NULL_PTR, true, "PreviewDepth", "null ptr"},
      {"no stage at launch", [&] { return PreviewInitWhenLaunch_StereoDepth(nullptr, 8, 8); },
       ZOLVIC_ERR_NULL_PTR, true, "PreviewInitWhenLaunch_StereoDepth", "null ptr"},
      {"a stage whose launch failed", [&] { return unlaunched.Run(true, true); },
       ZOLVIC_ERR_NULL_PTR, true, "PreviewDepth", "null ptr"},
      // The refine resolution is the main size over D2.
      {"a divisor of 0",
       [&] {
         return DepthStage({40, 30}, {}, 0, 0).status;
       },
       ZOLVIC_ERR_UNKNOWN, false, "PreviewInitWhenLaunch_StereoDepth", "a divisor is below 1\n"},
      {"no stage to fill", [&] { return SpRefineMaskFilling(nullptr, 0, 0); }, ZOLVIC_ERR_NULL_PTR,
       true, "SpRefineMaskFilling", "null ptr"},
      {"sigmas", [&] { return FilterDT(nullptr, &img, 1, 12, 5); }, kRatioNotWhole, false,
       "FilterDT", "FilterDT: change into int failed!!\n"},
      {"mask without format", [&] { return MaskTag(&formatless, stage.stereo.tagParams); },
       ZOLVIC_ERR_BAD_ARG, false, nullptr, nullptr},
      {"format", [&] { return CheckImgFormat(&formatless); }, ZOLVIC_ERR_BAD_ARG, false, nullptr,
       nullptr},
  };
  for (const auto& c : cases) {
    const stand_in::LogCapture log;
    const Reports reports;
    EXPECT_EQ(c.call(), c.status) << c.what;
    if (!c.func) continue;
    if (c.seam) {
      ExpectReported(reports, {{c.status, c.func, c.text}}, c.what);
    } else {
      EXPECT_THAT(log.Text(), HasSubstr(std::string("[") + c.func + " ")) << c.what;
      EXPECT_THAT(log.Text(), HasSubstr(c.text)) << c.what;
    }
  }

  // The reader and the release return nothing: with no stage they touch nothing.
  cJSON* root = cJSON_Parse(ShippedParams({}).c_str());
  PreviewReadParamsFromJSON_StereoDepth(root, nullptr);
  cJSON_Delete(root);
  PreviewDestoryWhenClose_StereoDepth(nullptr);
}

// The smoothing and the guide's median work on a clone; one that cannot be made reports itself,
// and the image keeps its values: the smoothing still returns 0 and the guide is still set.
TEST_F(DepthFailuresTest, ARefusedCloneLeavesTheImageAsItWas) {
  DepthStage stage({40, 30});
  ASSERT_EQ(stage.status, ZOLVIC_OK);
  stage.solve.guideMedian = 1;
  const struct {
    const char* what;
    ZolvicImg* img;
    std::function<int()> call;
  } cases[] = {
      {"smoothing", stage.refined,
       [&] { return PreviewDepthSmooth(&stage, stage.refined, 12, 12, 5); }},
      {"guide median", stage.mainD2,
       [&] {
         stage.solve.guide = nullptr;
         PrepareGuide(stage.solve, stage.mainD2);
         return stage.solve.guide == stage.mainD2 ? ZOLVIC_OK : ZOLVIC_ERR_UNKNOWN;
       }},
  };
  for (const auto& c : cases) {
    const cv::Mat pixels = AsCv(*c.img);
    RandomMat(pixels.size(), CV_8U).copyTo(pixels);
    const cv::Mat original = pixels.clone();
    FaultGuard faults;
    faults.FailIonAllocation(1);
    const stand_in::LogCapture log;
    const Reports reports;
    EXPECT_EQ(c.call(), ZOLVIC_OK) << c.what;
    EXPECT_TRUE(MatsNear(pixels, original)) << c.what;
    const std::vector<Report> made = reports.All();
    EXPECT_TRUE(std::any_of(made.begin(), made.end(), [](const Report& report) {
      return report.func == "ZolvicCloneImg";
    })) << c.what;
    EXPECT_THAT(log.Text(), testing::Not(HasSubstr("Create Image fail"))) << c.what;
  }
}

// The smoothing, the tagging and the guide's preparation go on past a filter that refuses its
// arguments, and nothing but the filter's own report is written.
TEST_F(DepthFailuresTest, RefusedFiltersAreNotReportedAgain) {
  DepthStage stage({40, 30});
  ASSERT_EQ(stage.status, ZOLVIC_OK);
  stMaskTagParams even_kernel = stage.stereo.tagParams;
  even_kernel.blurKsize = 4;
  ZolvicImg* const wide_guide = stage.conf;  // No median takes 16-bit pixels.
  const struct {
    const char* what;
    std::function<int()> call;
    const char* text;
  } cases[] = {
      {"smoothing", [&] { return PreviewDepthSmooth(&stage, stage.refined, 12, 5, 5); },
       "FilterDT: change into int failed!!"},
      {"tagging", [&] { return MaskTag(stage.mask, even_kernel); }, nullptr},
      {"guide median",
       [&] {
         stage.solve.guideMedian = 1;
         stage.solve.guide = nullptr;
         const Reports reports;
         PrepareGuide(stage.solve, wide_guide);
         const bool refused = !reports.All().empty();
         return refused && stage.solve.guide == wide_guide ? ZOLVIC_OK : ZOLVIC_ERR_UNKNOWN;
       },
       nullptr},
  };
  for (const auto& c : cases) {
    const stand_in::LogCapture log;
    EXPECT_EQ(c.call(), ZOLVIC_OK) << c.what;
    if (c.text) {
      EXPECT_THAT(log.Text(), HasSubstr(c.text)) << c.what;
    }
    EXPECT_THAT(log.Text(), testing::Not(HasSubstr("Err: "))) << c.what;
  }
}

}  // namespace
}  // namespace zolvic
