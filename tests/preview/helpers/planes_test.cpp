#include <climits>
#include <cstring>
#include <vector>

#include "support/engine.h"
#include "support/test_mat.h"
#include "zolvic/helpers.h"

namespace zolvic {
namespace {

class PlanesTest : public EngineTest {
 protected:
  stand_in::LogCapture log_;
};

TEST_F(PlanesTest, CropCopiesRowsOrWholeBlocks) {
  // Unequal pitches: the row bytes of each row, the destination's padding left as it was.
  const cv::Mat content = RandomMat({37, 5}, CV_8U);
  TestMat src(content, 3), dst(content.size(), CV_8U, 8);
  EXPECT_EQ(ImgCrop(src->data, dst->data, 5, 37, src->pitch, dst->pitch), 0);
  EXPECT_TRUE(MatsNear(dst.cv(), content));

  // Equal pitches: pitch x rows in one block, the padding of every row (the last one too) included.
  const cv::Mat block = RandomMat({48, 5}, CV_8U);
  cv::Mat into(5, 48, CV_8U, cv::Scalar(7));
  EXPECT_EQ(ImgCrop(block.data, into.data, 5, 37, 48, 48), 0);
  EXPECT_TRUE(MatsNear(into, block));
  into = 7;
  EXPECT_EQ(ImgCrop(block.data, into.data, 0, 37, 48, 48), 0);
  EXPECT_EQ(cv::countNonZero(into != 7), 0);

  // Negative counts, which would be copied as huge sizes, copy nothing.
  into = 7;
  EXPECT_EQ(ImgCrop(block.data, into.data, -1, 37, 48, 48), 0);
  EXPECT_EQ(ImgCrop(block.data, into.data, 5, -1, 48, 40), 0);
  EXPECT_EQ(ImgCrop(block.data, into.data, -1, 37, 48, 40), 0);
  EXPECT_EQ(ImgCrop(block.data, into.data, 5, 37, -48, -48), 0);
  EXPECT_EQ(cv::countNonZero(into != 7), 0);

  // A missing plane is logged, nothing is copied, and the result stays 0.
  EXPECT_EQ(ImgCrop(nullptr, nullptr, 1, 1, 1, 1), 0);
  EXPECT_THAT(log_.Text(), testing::ContainsRegex("ImgCrop 1.1.*ImgCrop 1.2"));
}

TEST_F(PlanesTest, ImageCropCopiesTheBlockOrTheRows) {
  // Engine images hold pitch x height bytes, so an equal pitch copies the whole block.
  const cv::Mat content = RandomMat({12, 4}, CV_8U);
  const ImgPtr src(ZolvicCreateImg({9, 4}, 1, {ZOLVIC_IMG_GRAY}, 0, 12));
  std::memcpy(src->data[0], content.data, content.total());
  const ImgPtr same(ZolvicCreateImg({9, 4}, 1, {ZOLVIC_IMG_GRAY}, 0, 12));
  const ImgPtr lower(ZolvicCreateImg({9, 3}, 1, {ZOLVIC_IMG_GRAY}, 0, 0));
  const ImgPtr higher(ZolvicCreateImg({9, 5}, 1, {ZOLVIC_IMG_GRAY}, 0, 0));
  EXPECT_EQ(ZolvicImgCrop(src.get(), same.get()), 0);
  EXPECT_EQ(cv::countNonZero(cv::Mat(4, 12, CV_8U, same->data[0]) != content), 0);
  EXPECT_EQ(ZolvicImgCrop(src.get(), lower.get()), 0);
  EXPECT_TRUE(MatsNear(AsCv(*lower), content(cv::Rect(0, 0, 9, 3))));

  // A lower destination of the same pitch takes its own rows, not the source's whole block, which
  // would run past it: the row under it stays as it was.
  cv::Mat1b under(4, 12, 7);
  ZolvicImg shorter;
  ASSERT_EQ(ZolvicInitImg(&shorter, {9, 3}, 1, {ZOLVIC_IMG_GRAY}, -1, under.data, 12), ZOLVIC_OK);
  EXPECT_EQ(ZolvicImgCrop(src.get(), &shorter), 0);
  EXPECT_EQ(cv::countNonZero(under.rowRange(0, 3) != content.rowRange(0, 3)), 0);
  EXPECT_EQ(cv::countNonZero(under.row(3) != 7), 0);

  // A taller destination would read past the source: refused with the size message.
  std::memset(higher->data[0], 7, higher->plane[0]);
  EXPECT_EQ(ZolvicImgCrop(src.get(), higher.get()), -1);
  EXPECT_EQ(cv::countNonZero(AsCv(*higher) != 7), 0);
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
      {{-1, -1}, {0, 0, 0, 0}, {0, 0}, 0},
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

TEST_F(PlanesTest, SplitsAsManyPairsAsHalfTheRowBytes) {
  // 1281 row bytes hold 640 pairs; a row count unlike the others is refused with nothing written.
  const cv::Mat pairs = RandomMat({1282, 2}, CV_8U);
  const struct {
    int uv_rows, uv_row_bytes, u_rows, status;
  } cases[] = {{2, 1281, 2, 0}, {2, 1281, 1, -1}};
  for (const auto& c : cases) {
    cv::Mat u(2, 640, CV_8U, cv::Scalar(7)), v(2, 640, CV_8U, cv::Scalar(7));
    EXPECT_EQ(SepUV(pairs.data, c.uv_rows, c.uv_row_bytes, 1282, u.data, c.u_rows, 640, 640, v.data,
                    2, 640, 640),
              c.status);
    cv::Mat expected[2] = {cv::Mat(u.size(), CV_8U, cv::Scalar(7)), expected[0].clone()};
    if (c.status == 0) cv::split(pairs.colRange(0, 1280).reshape(2), expected);
    EXPECT_TRUE(MatsNear(u, expected[0]) && MatsNear(v, expected[1])) << c.u_rows;
  }
}

// Planes as large as a frame's, whose rows start at odd addresses, inside cache lines and on
// them, with a last step of fewer than 32 pairs; the bytes between the rows stay as they were.
TEST_F(PlanesTest, MergesLargePlanesAtEveryRowStart) {
  constexpr int kCols = 723, kRows = 363;
  const cv::Mat u = RandomMat({kCols, kRows}, CV_8U, 5), v = RandomMat({kCols, kRows}, CV_8U, 6);
  struct Layout {
    int pitch;
    int offset;
  };
  for (const Layout layout : {Layout{2 * kCols + 5, 0}, Layout{1472, 0}, Layout{1472, 6}}) {
    std::vector<uint8_t> block(size_t{1} * layout.pitch * kRows + 64, 0xa5);
    uint8_t* const pairs = reinterpret_cast<uint8_t*>(
        (reinterpret_cast<uintptr_t>(block.data()) + 63) / 64 * 64 + layout.offset);
    ASSERT_EQ(MergeUV(u.data, kRows, kCols, static_cast<int>(u.step), v.data, kRows, kCols,
                      static_cast<int>(v.step), pairs, kRows, 2 * kCols, layout.pitch),
              0);
    for (int y = 0; y < kRows; ++y) {
      const uint8_t* row = pairs + size_t{1} * y * layout.pitch;
      for (int x = 0; x < kCols; ++x) {
        ASSERT_EQ(row[2 * x], u.at<uint8_t>(y, x)) << layout.pitch << " " << x << " " << y;
        ASSERT_EQ(row[2 * x + 1], v.at<uint8_t>(y, x)) << layout.pitch << " " << x << " " << y;
      }
      if (y + 1 == kRows) break;
      for (int x = 2 * kCols; x < layout.pitch; ++x) ASSERT_EQ(row[x], 0xa5) << x << " " << y;
    }
  }
}

TEST_F(PlanesTest, MakesPlanarRgbAcrossPitches) {
  const cv::Mat content = RandomMat({7, 3}, CV_8UC3);
  std::vector<cv::Mat> planes;
  cv::split(content, planes);
  cv::Mat expected;
  cv::vconcat(planes, expected);

  TestMat src(content);
  ZolvicImg in = src.img(ZOLVIC_IMG_RGB);
  const ImgPtr padded(ZolvicCreateImg({7, 3}, 1, {ZOLVIC_IMG_PRGB}, 1, 16));
  const ImgPtr tight(ZolvicCreateImg({7, 3}, 1, {ZOLVIC_IMG_PRGB}, 1, 0));
  ASSERT_EQ(ZolvicCvtcolorRGBToPlaneRGB(&in, padded.get()), 0);
  ASSERT_EQ(ZolvicCvtcolorRGBToPlaneRGB(padded.get(), tight.get()), 0);
  EXPECT_TRUE(MatsNear(AsCv(*tight), expected));

  // Planar into planar of the same size and pitch copies the block of the three planes, padding
  // and all.
  const ImgPtr alike(ZolvicCreateImg({7, 3}, 1, {ZOLVIC_IMG_PRGB}, 1, 16));
  const uint64_t block = padded->plane[0] * 3;
  for (uint64_t i = 0; i < block; ++i) padded->data[0][i] = static_cast<uint8_t>(i * 7 + 1);
  ASSERT_EQ(ZolvicCvtcolorRGBToPlaneRGB(padded.get(), alike.get()), 0);
  EXPECT_EQ(std::memcmp(alike->data[0], padded->data[0], block), 0);
  --tight->height;
  EXPECT_EQ(ZolvicCvtcolorRGBToPlaneRGB(&in, tight.get()), -1);
}

TEST_F(PlanesTest, RotatesLikeOpenCv) {
  TestMat src(RandomMat({5, 3}, CV_8U));
  ZolvicImg in = src.img();
  for (const int turns : {1, 2, 3}) {
    cv::Mat expected;
    cv::rotate(src.cv(), expected, cv::ROTATE_90_CLOCKWISE + turns - 1);
    TestMat dst(expected.size(), CV_8U);
    ZolvicImg out = dst.img();
    // A failed check is logged and writes nothing, but the result is 0 all the same.
    EXPECT_EQ(ImageRotation(&in, &out, 45), 0);
    EXPECT_EQ(ImageRotation(&in, &out, turns == 2 ? 90 : 180), 0);
    EXPECT_TRUE(dst.untouched());
    EXPECT_EQ(ImageRotation(&in, &out, 90 * turns), 0);
    EXPECT_TRUE(MatsNear(dst.cv(), expected));
  }

  // A plane turned into itself would be read after parts of it were written over: refused, and
  // left as it was.
  TestMat square(RandomMat({4, 4}, CV_8U));
  const cv::Mat before = square.cv().clone();
  ZolvicImg own = square.img();
  for (const int angle : {90, 180, 270}) {
    EXPECT_EQ(ImageRotation(&own, &own, angle), 0);
    EXPECT_TRUE(MatsNear(square.cv(), before)) << angle;
  }
  EXPECT_THAT(log_.Text(), testing::HasSubstr("input error at Line"));
}

}  // namespace
}  // namespace zolvic
