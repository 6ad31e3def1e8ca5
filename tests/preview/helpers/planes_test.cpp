#include <climits>

#include "support/engine.h"
#include "support/test_mat.h"
#include "zolvic/helpers.h"

namespace zolvic {
namespace {

class PlanesTest : public EngineTest {
 protected:
  stand_in::LogCapture log_;
};

TEST_F(PlanesTest, CropStopsAtTheLastPixel) {
  const cv::Mat content = RandomMat({37, 5}, CV_8U);
  for (const int dst_padding : {3, 8}) {
    TestMat src(content, 3), dst(content.size(), CV_8U, dst_padding);
    EXPECT_EQ(ImgCrop(src->data, dst->data, 5, 37, src->pitch, dst->pitch), 0);
    EXPECT_TRUE(MatsNear(dst.cv(), content));
  }
  EXPECT_EQ(ImgCrop(nullptr, nullptr, 1, 1, 1, 1), -1);
  EXPECT_THAT(log_.Text(), testing::ContainsRegex("ImgCrop 1.1.*ImgCrop 1.2"));
}

TEST_F(PlanesTest, ImageCropChecksHeights) {
  const cv::Mat content = RandomMat({9, 4}, CV_8U);
  TestMat src(content, 3), lower({9, 3}, CV_8U, 3), higher({9, 5}, CV_8U);
  ZolvicImg in = src.img(), low = lower.img(), high = higher.img();
  EXPECT_EQ(ZolvicImgCrop(&in, &low), 0);
  EXPECT_TRUE(MatsNear(lower.cv(), content.rowRange(0, 3)));
  EXPECT_EQ(ZolvicImgCrop(&in, &high), -1);
  EXPECT_TRUE(higher.untouched());
}

TEST_F(PlanesTest, AlignsStrides) {
  const int cases[][3] = {{-5, 7, 128},    {128, 7, 128}, {129, 7, 256},
                          {1080, 7, 1152}, {5, 0, 5},     {0, 0, 1}};
  for (const auto& c : cases) EXPECT_EQ(QxGetStrideAlign(c[0], c[1]), c[2]);
}

TEST_F(PlanesTest, FocusIsTouchThenFaceThenCentre) {
  const struct {
    cv::Point touch;
    cv::Rect face;
    cv::Point focus;
    int status;
  } cases[] = {
      {{640, 480}, {100, 100, 51, 40}, {640, 480}, 0},
      {{-1, 10}, {100, 100, 51, 40}, {125, 120}, 0},
      {{10, 481}, {600, 0, 40, 480}, {620, 240}, 0},
      {{641, 0}, {600, 0, 41, 10}, {320, 240}, -1},
      {{-1, -1}, {100, 100, INT_MAX, 40}, {320, 240}, -1},
  };
  for (const auto& c : cases) {
    ZolvicPoint focus{};
    EXPECT_EQ(ParseTpAndFaceRect(c.touch.x, c.touch.y, c.face.x, c.face.y, c.face.width,
                                 c.face.height, 640, 480, focus),
              c.status);
    EXPECT_EQ(cv::Point(focus.x, focus.y), c.focus);
  }
}

TEST_F(PlanesTest, SplitsAndMergesChroma) {
  const cv::Mat pairs = RandomMat({37, 4}, CV_8UC2);
  cv::Mat expected[2];
  cv::split(pairs, expected);
  TestMat src(pairs.reshape(1)), u({37, 4}, CV_8U, 1), v({37, 4}, CV_8U, 2), dst({74, 4}, CV_8U);
  ZolvicImg in = src.img(), u_img = u.img(), v_img = v.img(), out = dst.img();

  ASSERT_EQ(ZolvicSepUV(&in, &u_img, &v_img), 0);
  EXPECT_TRUE(MatsNear(u.cv(), expected[0]));
  EXPECT_TRUE(MatsNear(v.cv(), expected[1]));
  ASSERT_EQ(ZolvicMergeUV(&u_img, &v_img, &out), 0);
  EXPECT_TRUE(MatsNear(dst.cv(), src.cv()));

  --v_img.height;
  EXPECT_EQ(ZolvicSepUV(&in, &u_img, &v_img), -1);
  EXPECT_EQ(ZolvicMergeUV(&u_img, &v_img, &out), -1);
}

TEST_F(PlanesTest, MakesPlanarRgbAcrossPitches) {
  const cv::Mat content = RandomMat({7, 3}, CV_8UC3);
  std::vector<cv::Mat> planes;
  cv::split(content, planes);
  cv::Mat expected;
  cv::vconcat(planes, expected);

  TestMat src(content);
  const ZolvicImg in = src.img(ZOLVIC_IMG_RGB);
  const ImgPtr padded(ZolvicCreateImg({7, 3}, 1, {ZOLVIC_IMG_PRGB}, 1, 16));
  const ImgPtr tight(ZolvicCreateImg({7, 3}, 1, {ZOLVIC_IMG_PRGB}, 1, 0));
  ASSERT_EQ(ZolvicCvtcolorRGBToPlaneRGB(&in, padded.get()), 0);
  ASSERT_EQ(ZolvicCvtcolorRGBToPlaneRGB(padded.get(), tight.get()), 0);
  EXPECT_TRUE(MatsNear(AsCv(*tight), expected));
  --tight->height;
  EXPECT_EQ(ZolvicCvtcolorRGBToPlaneRGB(&in, tight.get()), -1);
}

TEST_F(PlanesTest, RotatesLikeOpenCv) {
  TestMat src(RandomMat({5, 3}, CV_8U));
  const ZolvicImg in = src.img();
  for (const int turns : {1, 2, 3}) {
    cv::Mat expected;
    cv::rotate(src.cv(), expected, cv::ROTATE_90_CLOCKWISE + turns - 1);
    TestMat dst(expected.size(), CV_8U);
    ZolvicImg out = dst.img();
    EXPECT_EQ(ImageRotation(&in, &out, 45), -1);
    EXPECT_EQ(ImageRotation(&in, &out, turns == 2 ? 90 : 180), -1);
    EXPECT_TRUE(dst.untouched());
    EXPECT_EQ(ImageRotation(&in, &out, 90 * turns), 0);
    EXPECT_TRUE(MatsNear(dst.cv(), expected));
  }
}

}  // namespace
}  // namespace zolvic
