// What the helpers say when they refuse: status, the function that logs, its tag and its text.
#include <functional>

#include "support/engine.h"
#include "support/report_seam.h"
#include "support/test_mat.h"
#include "zolvic/helpers.h"

namespace zolvic {
namespace {

using HelperFailuresTest = EngineTest;
using testing::HasSubstr;

// The images are prepared first and the table's lambdas hold them by reference, so a change to one
// here reaches each row that uses it. The loop then makes the calls one by one, and the pixels are
// compared at the end.
TEST_F(HelperFailuresTest, EachRefusalNamesItsFunctionTagAndText) {
  // Six rows of six bytes serve as a grey picture and as NV12, with four rows of luma and two of
  // chroma pairs. The last column is 5, so the marker at x = 6 lies outside.
  cv::Mat1b frame(6, 6, 100);
  TestMat yuv(frame), other(cv::Mat1b(6, 4, 50));
  // Each image is a header of its own over the same pixels: clearing a pointer in one leaves the
  // others usable.
  ZolvicImg no_luma = yuv.img(ZOLVIC_IMG_NV12);
  no_luma.data[0] = nullptr;
  ZolvicImg no_chroma = yuv.img(ZOLVIC_IMG_NV12);
  no_chroma.data[1] = nullptr;
  // As all three images of a merge, gray is refused for its width: two planes of 6 bytes a row
  // need 12.
  ZolvicImg gray = yuv.img(), narrow = other.img(), no_pixels = yuv.img();
  no_pixels.data[0] = nullptr;
  // Both planes stay in place and the format alone changes, so the refusal can only come from the
  // format.
  ZolvicImg two_planes_of_grey = yuv.img(ZOLVIC_IMG_NV12);
  two_planes_of_grey.format = ZOLVIC_IMG_GRAY;
  // Rows of 8 bytes hold 4 pairs, which fits the halves' width of 4. The sizes agree, leaving the
  // missing pixels as the reason to refuse.
  TestMat pairs_mat(cv::Mat1b(6, 8, 9));
  ZolvicImg pairs = pairs_mat.img(), half = other.img(), no_half = other.img();
  no_half.data[0] = nullptr;
  ZolvicImg no_pairs = pairs_mat.img();
  const ImgPtr planar(ZolvicCreateImg({6, 6}, 1, {ZOLVIC_IMG_PRGB}, 1, 0));
  no_pairs.data[0] = nullptr;
  TestMat smaller_mat(cv::Mat3b(5, 6, cv::Vec3b(1, 2, 3)));
  ZolvicImg smaller_rgb = smaller_mat.img(ZOLVIC_IMG_RGB);
  TestMat same_mat(cv::Mat3b(6, 6, cv::Vec3b(1, 2, 3)));
  ZolvicImg same_rgb = same_mat.img(ZOLVIC_IMG_RGB);
  // For the calls that take bare planes with rows, row bytes and pitch. In the merge, the first
  // plane claims two rows where the second and the result have one.
  uint8_t* const bytes = gray.data[0];
  // Its row gives -1 as the x of both the touch and the face, so neither can supply a focus.
  ZolvicPoint focus{};
  const struct {
    const char* what;
    std::function<int()> call;
    int status;
    const char* func;
    const char* tag;
    // Looked for as a part of the log, so a text may stop early, as those ending in "in line" do.
    const char* text;
    // What the image header's own step reports, when it is the one that refuses.
    const char* header_report = nullptr;
  } cases[] = {
      {"no picture", [&] { return SaveYuvToBmp("x.bmp", nullptr); }, -1, "SaveYuvToBmp",
       "DUZ_Preview_Dump", "ZolvicInitImg Y failed in line"},
      {"no luma", [&] { return SaveYuvToBmp("x.bmp", &no_luma); }, -1, "SaveYuvToBmp",
       "DUZ_Preview_Dump", "ZolvicInitImg Y failed in line", "null ptr"},
      {"no chroma", [&] { return SaveYuvToBmp("x.bmp", &no_chroma); }, -1, "SaveYuvToBmp",
       "DUZ_Preview_Dump", "ZolvicInitImg UV failed in line", "null ptr"},
      {"grey", [&] { return SaveYuvToBmp("x.bmp", &two_planes_of_grey); }, -1, "SaveYuvToBmp",
       "DUZ_Preview_Dump",
       "Input Img Format does not match, must be ZOLVIC_IMG_NV12 or ZOLVIC_IMG_NV21\n"},
      {"marker outside", [&] { return DrawRect(&gray, 6, 0, 1); }, -1, "DrawRect",
       "DUZ_Preview_Proc", "input error at Line "},
      {"false colour of grey",
       [&] {
         // The helper returns nothing, so the 0 is the lambda's own and the log is the sign of
         // refusal.
         Gray2FalseColorRGB(&gray, &gray);
         return 0;
       },
       0, "Gray2FalseColorRGB", "GPFunc", "Image Format of SRC OR DST is incorrect!\n"},
      {"false colour of nothing",
       [&] {
         Gray2FalseColorRGB(nullptr, &same_rgb);
         return 0;
       },
       0, "Gray2FalseColorRGB", "GPFunc", "Image Format of SRC OR DST is incorrect!\n"},
      {"false colour of no pixels",
       [&] {
         Gray2FalseColorRGB(&no_pixels, &same_rgb);
         return 0;
       },
       0, "Gray2FalseColorRGB", "GPFunc", "Image Format of SRC OR DST is incorrect!\n"},
      // The colours of the grey image's rows would be written past the picture's last row.
      {"false colour into a smaller picture",
       [&] {
         // Without padding, six rows of colour take 6 x 18 = 108 bytes, and five rows hold 90.
         Gray2FalseColorRGB(&gray, &smaller_rgb);
         return 0;
       },
       0, "Gray2FalseColorRGB", "GPFunc", "Image Format of SRC OR DST is incorrect!\n"},
      {"marker on nothing", [&] { return DrawRect(nullptr, 0, 0, 1); }, -1, "DrawRect",
       "DUZ_Preview_Proc", "input error at Line "},
      {"no focus", [&] { return ParseTpAndFaceRect(-1, 0, -1, 0, 1, 1, 6, 6, focus); }, -1,
       "ParseTpAndFaceRect", "DUZ_PreviewBokeh",
       "Bokeh input face rect and touch point coordinates error\n"},
      {"split of nothing", [&] { return SepUV(nullptr, 1, 2, 2, bytes, 1, 1, 1, bytes, 1, 1, 1); },
       -1, "SepUV", "DUZ_Preview_Comm", "input NULL image in line"},
      {"merge across rows", [&] { return MergeUV(bytes, 2, 1, 1, bytes, 1, 1, 1, bytes, 1, 2, 2); },
       -1, "MergeUV", "DUZ_Preview_Comm", "input image size erroe in line"},
      {"image split of nothing", [&] { return ZolvicSepUV(nullptr, &gray, &gray); }, -1,
       "ZolvicSepUV", "DUZ_Preview_Comm", "input NULL image in line"},
      {"image split into no pixels", [&] { return ZolvicSepUV(&pairs, &half, &no_half); }, -1,
       "ZolvicSepUV", "DUZ_Preview_Comm", "input NULL image in line"},
      {"image merge into no pixels", [&] { return ZolvicMergeUV(&half, &half, &no_pairs); }, -1,
       "ZolvicMergeUV", "DUZ_Preview_Comm", "input NULL image in line"},
      {"image merge across widths", [&] { return ZolvicMergeUV(&gray, &gray, &gray); }, -1,
       "ZolvicMergeUV", "DUZ_Preview_Comm", "input image size erroe in line"},
      {"crop of nothing", [&] { return ZolvicImgCrop(nullptr, &gray); }, -1, "ZolvicImgCrop",
       "DUZ_Preview_Proc", "input image is NULL at Line "},
      {"crop of no pixels", [&] { return ZolvicImgCrop(&gray, &no_pixels); }, -1, "ZolvicImgCrop",
       "DUZ_Preview_Proc", "input image is NULL at Line "},
      {"crop across widths", [&] { return ZolvicImgCrop(&gray, &narrow); }, -1, "ZolvicImgCrop",
       "DUZ_Preview_Proc", "input image size error at Line "},
      {"planes of nothing", [&] { return ZolvicCvtcolorRGBToPlaneRGB(nullptr, &gray); }, -1,
       "ZolvicCvtcolorRGBToPlaneRGB", "DUZ_RGB2PlaneRGB",
       "ZolvicCvtcolorRGBToPlaneRGB fail in line"},
      {"planes of no pixels",
       [&] {
         // Copied inside the lambda, because same_rgb is captured by reference and clearing its
         // pointer would spoil it for other rows.
         ZolvicImg no_rgb = same_rgb;
         no_rgb.data[0] = nullptr;
         return ZolvicCvtcolorRGBToPlaneRGB(&no_rgb, planar.get());
       },
       -1, "ZolvicCvtcolorRGBToPlaneRGB", "DUZ_RGB2PlaneRGB",
       "ZolvicCvtcolorRGBToPlaneRGB fail in line"},
      {"planes of grey", [&] { return ZolvicCvtcolorRGBToPlaneRGB(&gray, &gray); }, -1,
       "ZolvicCvtcolorRGBToPlaneRGB", "DUZ_RGB2PlaneRGB",
       "ZolvicCvtcolorRGBToPlaneRGB fail in line"},
      {"turn of nothing", [&] { return ImageRotation(nullptr, &gray, 90); }, 0, "ImageRotation",
       "DUZ_Preview_Proc", "input error at Line "},
      {"turn of no pixels", [&] { return ImageRotation(&no_pixels, &gray, 90); }, 0,
       "ImageRotation", "DUZ_Preview_Proc", "input error at Line "},
      {"turn by 45", [&] { return ImageRotation(&gray, &narrow, 45); }, 0, "ImageRotation",
       "DUZ_Preview_Proc", "input angle error at Line "},
  };
  for (const auto& c : cases) {
    // Made anew for each row, before the call, so that the counts below cover this call alone.
    const stand_in::LogCapture log;
    const Reports reports;
    EXPECT_EQ(c.call(), c.status) << c.what;
    // Must stop the test on failure, since the next check reads the first line. A second line
    // would mean that the helper went on after refusing.
    ASSERT_EQ(log.Lines().size(), 1U) << c.what << ": " << log.Text();
    EXPECT_EQ(log.Lines()[0].tag, c.tag) << c.what;
    // The bracket and the space enclose the whole name: "[SepUV " is not found in a line from
    // ZolvicSepUV.
    EXPECT_THAT(log.Text(), HasSubstr(std::string("[") + c.func + " ")) << c.what;
    EXPECT_THAT(log.Text(), HasSubstr(c.text)) << c.what;
    if (c.header_report) {
      ASSERT_EQ(reports.All().size(), 1U) << c.what << reports.Describe();
      EXPECT_EQ(reports.All()[0].info, c.header_report) << c.what;
    } else {
      // Rows that leave header_report out have it null: their refusal is logged but not reported.
      EXPECT_TRUE(reports.All().empty()) << c.what << reports.Describe();
    }
  }
  // Compared once after all the rows, so a failure here tells which picture was written but not by
  // which call.
  EXPECT_TRUE(MatsNear(yuv.cv(), frame));
  EXPECT_TRUE(MatsNear(other.cv(), cv::Mat1b(6, 4, 50)));
  EXPECT_TRUE(MatsNear(smaller_mat.cv(), cv::Mat3b(5, 6, cv::Vec3b(1, 2, 3))));
  EXPECT_TRUE(MatsNear(same_mat.cv(), cv::Mat3b(6, 6, cv::Vec3b(1, 2, 3))));
}

}  // namespace
}  // namespace zolvic
