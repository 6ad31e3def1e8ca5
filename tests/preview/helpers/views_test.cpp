#include <climits>
#include <opencv2/imgproc.hpp>

#include "support/engine.h"
#include "support/faults.h"
#include "support/report_seam.h"
#include "support/test_mat.h"
#include "zolvic/helpers.h"

namespace zolvic {
namespace {

class ViewsTest : public EngineTest {
 protected:
  stand_in::LogCapture log_;
};

TEST_F(ViewsTest, MaskInputIsTheReducedFrameAsFullRangeRgb) {
  // Luma grows to the right and V downward; U is constant.
  cv::Mat1b frame(768, 512);
  frame.forEach([](uint8_t& value, const int* at) {
    value = at[0] < 512 ? at[1] / 2 : (at[1] % 2 == 0 ? 100 : 64 + (at[0] - 512) / 2);
  });
  cv::Mat3f expected(256, 256);
  expected.forEach([](cv::Vec3f& pixel, const int* at) {
    const int y = at[1], u = 100 - 128, v = 64 + at[0] / 2 - 128;
    pixel = cv::Vec3b(cv::Vec3d(y + 1.403 * v, y - 0.343 * u - 0.714 * v, y + 1.770 * u));
    pixel /= 255;
  });

  TestMat src(frame), scratch({256, 384}, CV_8U), rgb({256, 256}, CV_8UC3);
  ZolvicImg in = src.img(ZOLVIC_IMG_NV12), small = scratch.img(ZOLVIC_IMG_NV12);
  ZolvicImg color = rgb.img(ZOLVIC_IMG_RGB);
  cv::Mat out(256, 256, CV_32FC3);
  ASSERT_EQ(YUV_Resize_CVT2RGB_Normalization(&in, &small, &color, out.ptr<float>()), 0);
  EXPECT_TRUE(MatsNear(out, expected, 1.01 / 255));

  // Every path gives 0 and reports nothing; an RGB image of another size is not read past.
  const cv::Mat before = out.clone();
  small.width = color.width = 128;
  EXPECT_EQ(YUV_Resize_CVT2RGB_Normalization(&in, &small, &color, out.ptr<float>()), 0);
  EXPECT_TRUE(MatsNear(out, before));
  color.width = 256;
  EXPECT_EQ(YUV_Resize_CVT2RGB_Normalization(&in, &small, &color, out.ptr<float>()), 0);
  // Nor is a plane whose rows are too short for the model's: a grey one of the same size.
  TestMat gray({256, 256}, CV_8U);
  ZolvicImg narrow_rows = gray.img();
  out = cv::Scalar::all(2);
  EXPECT_EQ(YUV_Resize_CVT2RGB_Normalization(&in, &small, &narrow_rows, out.ptr<float>()), 0);
  EXPECT_EQ(cv::countNonZero(out.reshape(1) != 2), 0);
  EXPECT_TRUE(gray.untouched());
  EXPECT_EQ(log_.Text(), "");

  // The counts do not follow the images: a larger RGB image gives its first 256 rows of 768
  // bytes, whether or not the steps could fill it.
  TestMat large(RandomMat({300, 260}, CV_8UC3));
  ZolvicImg larger = large.img(ZOLVIC_IMG_RGB);
  small.width = 256;
  EXPECT_EQ(YUV_Resize_CVT2RGB_Normalization(&in, &small, &larger, out.ptr<float>()), 0);
  cv::Mat taken;
  large.cv()(cv::Rect(0, 0, 256, 256)).convertTo(taken, CV_32F, 1.0 / 255);
  EXPECT_TRUE(MatsNear(out, taken, 1e-6));

  // A missing source is the resize's to refuse, and the rest goes on; missing scratch, RGB image
  // or output, which would be read or written through null, are passed over.
  out = cv::Scalar::all(2);
  EXPECT_EQ(YUV_Resize_CVT2RGB_Normalization(nullptr, &small, &color, out.ptr<float>()), 0);
  rgb.cv().convertTo(taken, CV_32F, 1.0 / 255);
  EXPECT_TRUE(MatsNear(out, taken, 1e-6));
  EXPECT_EQ(YUV_Resize_CVT2RGB_Normalization(&in, nullptr, &color, out.ptr<float>()), 0);
  EXPECT_EQ(YUV_Resize_CVT2RGB_Normalization(&in, &small, nullptr, out.ptr<float>()), 0);
  EXPECT_EQ(YUV_Resize_CVT2RGB_Normalization(&in, &small, &color, nullptr), 0);
  EXPECT_EQ(log_.Text(), "");
}

TEST_F(ViewsTest, FalseColorRunsFromRedToBlue) {
  TestMat gray(cv::Mat1b({2, 4}, {0, 51, 60, 102, 153, 204, 205, 255})), rgb({4, 2}, CV_8UC3);
  ZolvicImg in = gray.img(), out = rgb.img(ZOLVIC_IMG_RGB);
  Gray2FalseColorRGB(&in, &out);
  const cv::Mat3b expected({2, 4}, {{255, 0, 0},
                                    {255, 255, 0},
                                    {210, 255, 0},
                                    {0, 255, 0},
                                    {0, 255, 255},
                                    {0, 127, 255},
                                    {0, 125, 255},
                                    {0, 0, 255}});
  EXPECT_TRUE(MatsNear(rgb.cv(), expected));
}

TEST_F(ViewsTest, FalseColorRefusesAPitchShorterThanARow) {
  TestMat gray(cv::Mat1b(3, 4, 200)), rgb({4, 3}, CV_8UC3);
  rgb.cv() = cv::Scalar::all(7);
  ZolvicImg in = gray.img(), out = rgb.img(ZOLVIC_IMG_RGB);
  const std::pair<int*, int> short_pitches[] = {{&out.pitch[0], 3 * 4 - 1}, {&in.pitch[0], 3}};
  for (const auto& [pitch, value] : short_pitches) {
    const int kept = std::exchange(*pitch, value);
    const stand_in::LogCapture log;
    const Reports reports;
    Gray2FalseColorRGB(&in, &out);
    // Refused with the format's message alone, and no status reported: the colour is only logged.
    EXPECT_THAT(log.Text(), testing::HasSubstr("[Gray2FalseColorRGB "));
    EXPECT_THAT(log.Text(), testing::HasSubstr("Image Format of SRC OR DST is incorrect!"));
    EXPECT_TRUE(reports.All().empty()) << reports.Describe();
    EXPECT_EQ(cv::countNonZero(rgb.cv().reshape(1) != 7), 0);
    *pitch = kept;
  }
}

TEST_F(ViewsTest, InsetIsPastedAndClipped) {
  TestMat inset(cv::Mat1b(10, 10, 255));
  ZolvicImg white = inset.img();
  for (const float pos : {0.25F, 0.75F, -0.25F, 2.0F}) {
    const cv::Rect area = cv::Rect(32 * pos, 16 * pos, 16, 8) & cv::Rect(0, 0, 32, 16);
    cv::Mat1b y(16, 32, 120), u(8, 16, 110), v(8, 16, 140), nv12;
    const auto pack = [&] {
      cv::Mat pairs;
      cv::merge(std::vector<cv::Mat>{u, v}, pairs);
      cv::vconcat(y, pairs.reshape(1), nv12);
      return nv12;
    };
    TestMat y_plane(y), u_plane(u, 1), v_plane(v, 2), frame(pack());
    ZolvicImg y_img = y_plane.img(), u_img = u_plane.img(), v_img = v_plane.img();
    ZolvicImg frame_img = frame.img(ZOLVIC_IMG_NV12);
    EXPECT_EQ(MergeShowImg(&white, &y_img, &u_img, &v_img, pos, 0.5F, 0.5F), 0);
    EXPECT_EQ(MergeShowImg(&white, &frame_img, pos, 0.5F, 0.5F), 0);

    y(area) = 235;
    for (cv::Mat1b chroma : {u, v}) chroma({area.tl() / 2, area.size() / 2}) = 128;
    EXPECT_TRUE(MatsNear(y_plane.cv(), y, 1));
    EXPECT_TRUE(MatsNear(u_plane.cv(), u, 1));
    EXPECT_TRUE(MatsNear(v_plane.cv(), v, 1));
    EXPECT_TRUE(MatsNear(frame.cv(), pack(), 1));
  }
}

TEST_F(ViewsTest, InsetTakesTheFramesChromaFromLargerPlanes) {
  // A 32 x 16 frame has 16 x 8 chroma pairs; what the planes hold beyond them stays as it was.
  TestMat inset(cv::Mat1b(10, 10, 255));
  ZolvicImg white = inset.img();
  cv::Mat1b y(16, 32, 120), u(9, 17, 110), v(9, 17, 140);
  u(cv::Rect(16, 0, 1, 9)) = 30, u(cv::Rect(0, 8, 17, 1)) = 30;
  v(cv::Rect(16, 0, 1, 9)) = 40, v(cv::Rect(0, 8, 17, 1)) = 40;
  TestMat y_plane(y), u_plane(u, 1), v_plane(v, 2);
  ZolvicImg y_img = y_plane.img(), u_img = u_plane.img(), v_img = v_plane.img();
  EXPECT_EQ(MergeShowImg(&white, &y_img, &u_img, &v_img, 0.25F, 0.5F, 0.5F), 0);
  EXPECT_EQ(log_.Text(), "");

  y(cv::Rect(8, 4, 16, 8)) = 235;
  for (cv::Mat1b chroma : {u, v}) chroma(cv::Rect(4, 2, 8, 4)) = 128;
  EXPECT_TRUE(MatsNear(y_plane.cv(), y, 1));
  EXPECT_TRUE(MatsNear(u_plane.cv(), u, 1));
  EXPECT_TRUE(MatsNear(v_plane.cv(), v, 1));
  EXPECT_EQ(cv::countNonZero(u_plane.cv().col(16) != 30), 0);
  EXPECT_EQ(cv::countNonZero(v_plane.cv().row(8) != 40), 0);
}

// Chroma planes smaller than the frame's half would be read and written past their ends, and a
// missing frame through null: the call passes over them.
TEST_F(ViewsTest, InsetPassesOverFramesItCannotHold) {
  TestMat inset(cv::Mat1b(10, 10, 255));
  ZolvicImg white = inset.img();
  const cv::Mat y = RandomMat({32, 16}, CV_8U, 1), u = RandomMat({15, 8}, CV_8U, 2),
                v = RandomMat({16, 8}, CV_8U, 3);
  TestMat y_plane(y), u_plane(u), v_plane(v);
  ZolvicImg y_img = y_plane.img(), u_img = u_plane.img(), v_img = v_plane.img();
  EXPECT_EQ(MergeShowImg(&white, &y_img, &u_img, &v_img, 0.25F, 0.5F, 0.5F), 0);
  EXPECT_EQ(MergeShowImg(&white, &y_img, nullptr, &v_img, 0.25F, 0.5F, 0.5F), 0);
  EXPECT_EQ(MergeShowImg(&white, nullptr, &u_img, &v_img, 0.25F, 0.5F, 0.5F), 0);
  EXPECT_EQ(MergeShowImg(&white, nullptr, 0.25F, 0.5F, 0.5F), 0);
  EXPECT_TRUE(MatsNear(y_plane.cv(), y, 0));
  EXPECT_TRUE(MatsNear(u_plane.cv(), u, 0));
  EXPECT_TRUE(MatsNear(v_plane.cv(), v, 0));
}

// The composed frame, the inset and the RGB picture are engine images in ION: with any one of
// them refused, the frame is left as it was.
TEST_F(ViewsTest, InsetLeavesTheFrameWithoutItsTemporaries) {
  TestMat inset(cv::Mat1b(10, 10, 255));
  ZolvicImg white = inset.img();
  const cv::Mat y = RandomMat({32, 16}, CV_8U, 1), u = RandomMat({16, 8}, CV_8U, 2),
                v = RandomMat({16, 8}, CV_8U, 3);
  for (int nth = 1; nth <= 3; ++nth) {
    TestMat y_plane(y), u_plane(u), v_plane(v), frame(RandomMat({32, 24}, CV_8U, 4));
    const cv::Mat packed = frame.cv().clone();
    ZolvicImg y_img = y_plane.img(), u_img = u_plane.img(), v_img = v_plane.img();
    ZolvicImg frame_img = frame.img(ZOLVIC_IMG_NV12);
    {
      FaultGuard faults;
      faults.FailIonAllocation(nth);
      EXPECT_EQ(MergeShowImg(&white, &y_img, &u_img, &v_img, 0.25F, 0.5F, 0.5F), 0);
    }
    if (nth < 3) {
      FaultGuard faults;
      faults.FailIonAllocation(nth);
      EXPECT_EQ(MergeShowImg(&white, &frame_img, 0.25F, 0.5F, 0.5F), 0);
    }
    EXPECT_TRUE(MatsNear(y_plane.cv(), y, 0)) << nth;
    EXPECT_TRUE(MatsNear(u_plane.cv(), u, 0)) << nth;
    EXPECT_TRUE(MatsNear(v_plane.cv(), v, 0)) << nth;
    EXPECT_TRUE(MatsNear(frame.cv(), packed, 0)) << nth;
  }
}

// An inset that cannot be reduced would leave its reduced picture as the new image holds it, to be
// pasted over the frame: the frame is left as it was.
TEST_F(ViewsTest, AnInsetThatCannotBeReducedLeavesTheFrame) {
  const cv::Mat y = RandomMat({32, 16}, CV_8U, 1), u = RandomMat({16, 8}, CV_8U, 2),
                v = RandomMat({16, 8}, CV_8U, 3);
  TestMat y_plane(y), u_plane(u), v_plane(v), frame(RandomMat({32, 24}, CV_8U, 4));
  const cv::Mat packed = frame.cv().clone();
  ZolvicImg y_img = y_plane.img(), u_img = u_plane.img(), v_img = v_plane.img();
  ZolvicImg frame_img = frame.img(ZOLVIC_IMG_NV12);
  EXPECT_EQ(MergeShowImg(nullptr, &y_img, &u_img, &v_img, 0.25F, 0.5F, 0.5F), 0);
  EXPECT_EQ(MergeShowImg(nullptr, &frame_img, 0.25F, 0.5F, 0.5F), 0);
  EXPECT_TRUE(MatsNear(y_plane.cv(), y, 0));
  EXPECT_TRUE(MatsNear(u_plane.cv(), u, 0));
  EXPECT_TRUE(MatsNear(v_plane.cv(), v, 0));
  EXPECT_TRUE(MatsNear(frame.cv(), packed, 0));
}

TEST_F(ViewsTest, AnInsetTooSmallToShowStillRequantisesTheFrame) {
  TestMat inset(cv::Mat1b(10, 10, 255));
  ZolvicImg white = inset.img();
  const cv::Mat y = RandomMat({32, 16}, CV_8U, 1), u = RandomMat({16, 8}, CV_8U, 2),
                v = RandomMat({16, 8}, CV_8U, 3);
  const auto merged = [&](float pos, float w_ratio) {
    TestMat y_plane(y), u_plane(u), v_plane(v);
    ZolvicImg y_img = y_plane.img(), u_img = u_plane.img(), v_img = v_plane.img();
    EXPECT_EQ(MergeShowImg(&white, &y_img, &u_img, &v_img, pos, w_ratio, 0.5F), 0);
    return std::vector<cv::Mat>{y_plane.cv().clone(), u_plane.cv().clone(), v_plane.cv().clone()};
  };
  const std::vector<cv::Mat> outside = merged(2.0F, 0.5F);  // Pasted beyond the frame.
  const std::vector<cv::Mat> empty = merged(0.25F, 0.0F);
  EXPECT_FALSE(MatsNear(outside[0], y));  // The round trip through RGB clips and rounds.
  for (int plane = 0; plane < 3; ++plane) EXPECT_TRUE(MatsNear(empty[plane], outside[plane]));
}

TEST_F(ViewsTest, MarkerIsClipped) {
  const struct {
    int x, y, r, status;
    cv::Rect marked;
  } cases[] = {
      {0, 0, 2, 0, {0, 0, 3, 3}}, {7, 3, 1, 0, {6, 2, 2, 3}}, {3, 3, INT_MAX, 0, {0, 0, 8, 6}},
      {-5, 2, 2, 0, {}},          {3, 3, -1, 0, {}},          {8, 0, 1, -1, {}}};
  for (const auto& c : cases) {
    cv::Mat expected = cv::Mat::zeros(6, 8, CV_8U);
    TestMat mat(expected);
    ZolvicImg img = mat.img();
    EXPECT_EQ(DrawRect(&img, c.x, c.y, c.r), c.status);
    expected(c.marked) = 255;
    EXPECT_TRUE(MatsNear(mat.cv(), expected));
  }
}

TEST_F(ViewsTest, HistogramAppendsALineOfPackedRows) {
  // Width x height bytes from the start of the plane, read as if the rows had no padding: the
  // second row's count comes from the first row's padding (the guard pattern 0xa5).
  TestMat mat(cv::Mat1b({2, 2}, {0, 1, 1, 1}), 3);
  ZolvicImg img = mat.img();
  const std::string path = cache_dir_.Write("hist.csv", "before");
  EXPECT_EQ(saveHist2CSVFile(&img, path.c_str(), "label"), 0);
  // A missing image, pixels or label writes nothing, where it would be read through null.
  ZolvicImg no_pixels = img;
  no_pixels.data[0] = nullptr;
  EXPECT_EQ(saveHist2CSVFile(nullptr, path.c_str(), "label"), 0);
  EXPECT_EQ(saveHist2CSVFile(&no_pixels, path.c_str(), "label"), 0);
  EXPECT_EQ(saveHist2CSVFile(&img, path.c_str(), nullptr), 0);
  EXPECT_EQ(saveHist2CSVFile(&img, nullptr, "label"), 0);
  std::string expected = "before\nlabel,";
  for (int bin = 0; bin < 256; ++bin) expected += bin == 0xa5 ? "2," : bin < 2 ? "1," : "0,";
  EXPECT_EQ(cache_dir_.Read("hist.csv"), expected);
}

}  // namespace
}  // namespace zolvic
