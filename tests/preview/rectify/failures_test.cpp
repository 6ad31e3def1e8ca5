// What the rectification says when it refuses: status, the function that reports and its text.
#include <cmath>
#include <functional>
#include <set>

#include "preview/rectify/alignment.h"
#include "preview/rectify/sampling/remap.h"
#include "stage.h"
#include "support/faults.h"
#include "support/report_cases.h"
#include "support/report_seam.h"

namespace zolvic::rectify {
namespace {

using RectifyFailuresTest = EngineTest;
using testing::HasSubstr;

ImgPtr Blank(int type, int width = 8) {
  const cv::Mat content = cv::Mat::zeros(4, width, type);
  return ImgPtr(CreateNumericImg({content.cols, content.rows}, AsMat(content).type()));
}

TEST_F(RectifyFailuresTest, EachRefusalNamesItsFunctionAndText) {
  const auto blank = [](int type, int width = 8) { return Blank(type, width); };
  const auto disparity = blank(CV_8U), map_xy = blank(CV_16S, 16), map_frac = blank(CV_16U);
  const auto wrong_map = blank(CV_16S, 14);
  float nan_spread = 0;
  const struct {
    const char* what;
    std::function<int()> call;
    int status;
    bool seam;  // Through ZolvicSetError, else a log line.
    const char* func;
    const char* text;
  } cases[] = {
      {"no stage",
       [&] {
         PreviewInitWhenLaunch_CalibAndRectify(nullptr);  // With nowhere to leave a status.
         return ZOLVIC_ERR_NULL_PTR;
       },
       ZOLVIC_ERR_NULL_PTR, true, "PreviewInitWhenLaunch_CalibAndRectify", "null ptr"},
      {"no disparity",
       [&] {
         return PreviewAddDistortionInvAfterGetDepth(nullptr, map_xy.get(), map_frac.get(),
                                                     RECTIFY_UNDIS_MAP);
       },
       ZOLVIC_ERR_NULL_PTR, false, "PreviewAddDistortionInvAfterGetDepth", "Input nullptr in line"},
      {"map of another width",
       [&] {
         return PreviewAddDistortionInvAfterGetDepth(disparity.get(), wrong_map.get(),
                                                     map_frac.get(), RECTIFY_UNDIS_MAP);
       },
       ZOLVIC_ERR_NULL_PTR, false, "PreviewAddDistortionInvAfterGetDepth", "Map0 err in line"},
      {"border",
       [&] {
         return remapImage(disparity.get(), blank(CV_8U).get(), map_xy.get(), map_frac.get(),
                           kBilinear, 6);
       },
       ZOLVIC_ERR_BAD_ARG, true, "remapImage", "Unknown/unsupported border type"},
      {"no pairs",
       [&] {
         nan_spread = CalStandardDeviation(0, {}, {});
         return 0;
       },
       0, false, "CalStandardDeviation", "Input size error at Line "},
  };
  for (const auto& c : cases) {
    const stand_in::LogCapture log;
    const Reports reports;
    EXPECT_EQ(c.call(), c.status) << c.what;
    if (c.seam) {
      ExpectReported(reports, {{c.status, c.func, c.text}}, c.what);
    } else {
      EXPECT_THAT(log.Text(), HasSubstr(std::string("[") + c.func + " ")) << c.what;
      EXPECT_THAT(log.Text(), HasSubstr(c.text)) << c.what;
    }
  }
  EXPECT_TRUE(std::isnan(nan_spread));
}

// Each of the four images, main and auxiliary at D1 and then at D2, reports a line of its own; the
// ones before it stay for the release, and the ones after it are not made.
TEST_F(RectifyFailuresTest, LaunchNamesTheLineOfTheImageItCannotMake) {
  std::set<int> lines;
  for (int nth = 1; nth <= 4; ++nth) {
    stRectify st{};
    st.calibInfo.d1Size = {64, 48};
    st.calibInfo.d1Div = 2;
    st.calibInfo.d2Div = 4;
    const stand_in::LogCapture log;
    {
      FaultGuard faults;
      faults.FailIonAllocation(nth);
      PreviewInitWhenLaunch_CalibAndRectify(&st);
    }
    EXPECT_NE(st.launchStatus, ZOLVIC_OK) << nth;
    const ZolvicImg* images[] = {st.mainD1, st.auxD1, st.mainD2, st.auxD2};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(images[k] != nullptr, k + 1 < nth) << nth << " " << k;
    const std::string text = log.Text();
    const int line = LoggedLine(text, "PreviewInitWhenLaunch_CalibAndRectify",
                                "ZolvicCreateImg fail in line", "  of ");
    EXPECT_GT(line, 0) << text;
    lines.insert(line);
    PreviewDestoryWhenClose_CalibAndRectify(&st);
  }
  EXPECT_EQ(lines.size(), 4U);
}

}  // namespace
}  // namespace zolvic::rectify
