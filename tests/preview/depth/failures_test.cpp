// What the depth stage says when it refuses: status, the function that reports and its text.
#include <functional>

#include "preview/depth/mask_fill.h"
#include "preview/depth/smoothing.h"
#include "preview/depth/toolbox/refine_spares.h"
#include "support/depth_stage.h"
#include "support/engine.h"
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
}

}  // namespace
}  // namespace zolvic
