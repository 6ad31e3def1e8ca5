// What the helpers say when they refuse: status, the function that logs and its text.
#include <functional>

#include "support/engine.h"
#include "support/report_cases.h"
#include "support/report_seam.h"
#include "support/test_mat.h"
#include "zolvic/helpers.h"

namespace zolvic {
namespace {

using HelperFailuresTest = EngineTest;
using testing::HasSubstr;

TEST_F(HelperFailuresTest, EachRefusalNamesItsFunctionAndText) {
  cv::Mat1b frame(6, 6, 100);
  TestMat yuv(frame);
  ZolvicImg no_chroma = yuv.img(ZOLVIC_IMG_NV12);
  no_chroma.data[1] = nullptr;
  ZolvicImg no_luma = yuv.img(ZOLVIC_IMG_NV12);
  no_luma.data[0] = nullptr;
  ZolvicImg marked = yuv.img();
  ZolvicImg two_planes_of_grey = yuv.img(ZOLVIC_IMG_NV12);
  two_planes_of_grey.format = ZOLVIC_IMG_GRAY;
  const ReportCase cases[] = {
      {"no luma", [&] { return SaveYuvToBmp("x.bmp", &no_luma); }, -1, "SaveYuvToBmp",
       "ZolvicInitImg Y failed in line"},
      {"no chroma", [&] { return SaveYuvToBmp("x.bmp", &no_chroma); }, -1, "SaveYuvToBmp",
       "ZolvicInitImg UV failed in line"},
      {"grey", [&] { return SaveYuvToBmp("x.bmp", &two_planes_of_grey); }, -1, "SaveYuvToBmp",
       "Input Img Format does not match, must be ZOLVIC_IMG_NV12 or ZOLVIC_IMG_NV21\n"},
      {"marker outside", [&] { return DrawRect(&marked, 6, 0, 1); }, -1, "DrawRect",
       "input error at Line "},
  };
  for (const auto& c : cases) {
    const stand_in::LogCapture log;
    const Reports reports;
    EXPECT_EQ(c.call(), c.status) << c.what;
    EXPECT_THAT(log.Text(), HasSubstr(std::string("[") + c.func + " ")) << c.what;
    EXPECT_THAT(log.Text(), HasSubstr(c.info)) << c.what;
    EXPECT_TRUE(reports.All().empty()) << c.what << reports.Describe();
  }
  EXPECT_TRUE(MatsNear(yuv.cv(), frame));
}

}  // namespace
}  // namespace zolvic
