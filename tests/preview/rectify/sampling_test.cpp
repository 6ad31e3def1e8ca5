#include <cmath>

#include "preview/rectify/fit/homography.h"
#include "preview/rectify/fit/matrix_ops.h"
#include "preview/rectify/library/steps.h"
#include "preview/rectify/sampling/remap.h"
#include "preview/rectify/sampling/resize_bilinear.h"
#include "preview/rectify/sampling/warp.h"
#include "stage.h"

namespace zolvic::rectify {
namespace {

using SamplingTest = EngineTest;

ImgPtr ImgOf(const cv::Mat& content) {
  ImgPtr img(CreateNumericImg({content.cols, content.rows}, AsMat(content).type()));
  content.copyTo(AsCv(*img));
  return img;
}

// Smooth, so that groups of pixels share a window, or scattered; both reach past every edge.
cv::Mat2f SourceMap(cv::Size size, cv::Size source, bool smooth) {
  if (!smooth) return RandomMat(size, CV_32FC2, -9, source.width + 9);
  cv::Mat2f map(size);
  map.forEach([&](cv::Vec2f& from, const int at[]) {
    from = cv::Vec2f(at[1] * (0.6 + at[0] * 0.05) - 3, at[0] + 5 * std::sin(at[1] * 0.04) - 2);
  });
  return map;
}

TEST_F(SamplingTest, RemapMatchesOpenCv) {
  const cv::Size size = {301, 37};
  for (const bool smooth : {true, false}) {
    const cv::Size source = smooth ? cv::Size(290, 33) : cv::Size(21, 17);
    cv::Mat xy;
    cv::Mat fraction;
    cv::Mat quantised;
    cv::convertMaps(SourceMap(size, source, smooth), {}, xy, fraction, CV_16SC2);
    cv::convertMaps(xy, fraction, quantised, cv::noArray(), CV_32FC2);
    const ImgPtr xy_img = ImgOf(xy.reshape(1));
    const ImgPtr fraction_img = ImgOf(fraction);
    // Nearest doubles the fraction and truncates toward zero.
    cv::Mat2s nearest = xy.clone();
    nearest.forEach([&](cv::Vec2s& whole, const int at[]) {
      for (const int i : {0, 1}) whole[i] += 2.0 * (quantised.at<cv::Vec2f>(at)[i] - whole[i]);
    });

    for (const int type : {CV_8U, CV_16U, CV_32F}) {
      TestMat src(RandomMat(source, type));
      for (int border = kConstant; border <= kTransparent; ++border) {
        for (const int method : {kNearest, kBilinear}) {
          cv::Mat expected = RandomMat(size, type, 2);
          TestMat dst(expected);
          ZolvicImg in{};
          ZolvicImg out{};
          ASSERT_EQ(remapImage(ZolvicGetImg(src.get(), &in, ZOLVIC_IMG_NUMERIC),
                               ZolvicGetImg(dst.get(), &out, ZOLVIC_IMG_NUMERIC), xy_img.get(),
                               fraction_img.get(), method, border),
                    0);
          cv::remap(src.cv(), expected, method ? xy : nearest, method ? fraction : cv::Mat(),
                    method, border);
          EXPECT_TRUE(MatsNear(dst.cv(), expected,
                               type == CV_8U    ? 0
                               : type == CV_16U ? 1
                                                : 1e-4))
              << "type " << type << " border " << border << " method " << method;
        }
      }
    }
  }
}

// The pixel size is the source's pitch over its width. An 8-bit image of 5 pixels 10 bytes apart
// is taken as 16-bit pixels: moved whole by the nearest method, refused by the bilinear one, whose
// 16-bit kernel would weigh pairs of bytes as numbers. A kernel whose pixels a row of either image
// cannot hold (32-bit ones over 15 bytes of 5 pixels, or 16-bit ones into a tight destination) is
// refused before it writes.
TEST_F(SamplingTest, RemapTakesThePixelSizeFromThePitch) {
  const cv::Mat content = RandomMat({5, 4}, CV_8U, 3);
  cv::Mat xy(4, 5, CV_16SC2), fraction(4, 5, CV_16U, cv::Scalar(16 | 16 << 5));
  xy.forEach<cv::Vec2s>([](cv::Vec2s& at, const int* p) { at = {short(p[1]), short(p[0])}; });
  const ImgPtr xy_img = ImgOf(xy.reshape(1));
  const ImgPtr fraction_img = ImgOf(fraction);
  const auto remap = [&](const TestMat& src, TestMat& dst, int method) {
    ZolvicImg in = src.img(), out = dst.img();
    return remapImage(&in, &out, xy_img.get(), fraction_img.get(), method, kReplicate);
  };

  const TestMat tight(content, 0);
  for (const int method : {kNearest, kBilinear}) {
    TestMat dst(content.size(), CV_8U, 0);
    ASSERT_EQ(remap(tight, dst, method), 0);
    cv::Mat expected;
    cv::remap(content, expected, xy, method ? fraction : cv::Mat(), method, cv::BORDER_REPLICATE);
    if (method == kNearest) cv::remap(content, expected, xy + cv::Scalar(1, 1), {}, 0, 1);
    EXPECT_TRUE(MatsNear(dst.cv(), expected)) << method;
  }

  // Rows of 5 pixels over buffers of `pitch` bytes a row.
  const auto over = [](cv::Mat& rows) {
    ZolvicImg img{};
    EXPECT_EQ(ZolvicInitImg(&img, {5, rows.rows}, 1, {ZOLVIC_IMG_NUMERIC, ZOLVIC_MAT_U8}, 0,
                            rows.data, rows.cols),
              0);
    return img;
  };
  const auto remap_rows = [&](cv::Mat& src, cv::Mat& dst, int method) {
    ZolvicImg in = over(src), out = over(dst);
    return remapImage(&in, &out, xy_img.get(), fraction_img.get(), method, kReplicate);
  };
  cv::Mat padded = RandomMat({10, 4}, CV_8U, 5);
  cv::Mat three_bytes = RandomMat({15, 4}, CV_8U, 6);
  const cv::Mat before = RandomMat({10, 4}, CV_8U, 4);
  cv::Mat wide = before.clone();
  ASSERT_EQ(remap_rows(padded, wide, kNearest), 0);
  cv::Mat expected;
  cv::remap(cv::Mat(4, 5, CV_16U, padded.data), expected, xy + cv::Scalar(1, 1), {}, 0, 1);
  EXPECT_TRUE(MatsNear(cv::Mat(4, 5, CV_16U, wide.data), expected));

  before.copyTo(wide);
  cv::Mat narrow(4, 5, CV_8U, cv::Scalar(7));
  EXPECT_EQ(remap_rows(padded, wide, kBilinear), -5);
  EXPECT_EQ(remap_rows(padded, narrow, kNearest), -5);
  EXPECT_EQ(remap_rows(three_bytes, wide, kNearest), -5);
  EXPECT_TRUE(MatsNear(wide, before));
  EXPECT_EQ(cv::countNonZero(narrow != 7), 0);
}

// An identity leaves the image alone; one pixel of the last row off its place, by a whole step or a
// fraction, and the image is remapped after all.
TEST_F(SamplingTest, RemapsInPlaceUnlessEveryPixelStaysWhereItIs) {
  const cv::Size size = {37, 9};
  cv::Mat2f identity(size);
  identity.forEach([](cv::Vec2f& from, const int at[]) { from = cv::Vec2f(at[1], at[0]); });
  const cv::Point last(size.width - 1, size.height - 1);
  for (const cv::Vec2f& moved : {cv::Vec2f(0, 0), cv::Vec2f(-3, 0), cv::Vec2f(0, -0.5F)}) {
    cv::Mat2f map = identity.clone();
    map(last) += moved;
    cv::Mat xy;
    cv::Mat fraction;
    cv::convertMaps(map, {}, xy, fraction, CV_16SC2);
    const ImgPtr xy_img = ImgOf(xy.reshape(1));
    const ImgPtr fraction_img = ImgOf(fraction);
    for (const Interpolation method : {kNearest, kBilinear}) {
      const cv::Mat image = RandomMat(size, CV_8U);
      cv::Mat remapped = image.clone();
      std::vector<uint8_t> scratch(size.area());
      ASSERT_EQ(RemapInPlace(PlaneOf<uint8_t>(AsMat(remapped)),
                             TightPlane(scratch.data(), size.width, size.height), xy_img.get(),
                             fraction_img.get(), method),
                0);
      cv::Mat expected;
      cv::remap(image, expected, map, {},
                method == kNearest ? cv::INTER_NEAREST : cv::INTER_LINEAR);
      EXPECT_TRUE(MatsNear(remapped, expected)) << moved << " method " << method;
    }
  }
}

TEST_F(SamplingTest, RemapRefusesWhatItHasNoKernelFor) {
  const auto blank = [](int type, int width = 8) { return ImgOf(cv::Mat::zeros(4, width, type)); };
  const auto remap = [&](int type, int map_width, int method, int border) {
    return remapImage(blank(type).get(), blank(type).get(), blank(CV_16S, 2 * map_width).get(),
                      blank(CV_16U, map_width).get(), method, border);
  };
  EXPECT_EQ(remap(CV_32S, 8, kNearest, kWrap), 0);
  EXPECT_EQ(remap(CV_32S, 8, kBilinear, kWrap), -5);
  EXPECT_EQ(remap(CV_8U, 7, kBilinear, kWrap), -5);
  EXPECT_EQ(remap(CV_8U, 8, 2, kWrap), -5);
  EXPECT_EQ(remap(CV_8U, 8, kBilinear, 6), -5);
}

// OpenCV's border conventions, with the texts printed as they stand: only the mirrors and the wrap
// need a length, and an unknown code leaves the coordinate as it is.
TEST_F(SamplingTest, BorderCoordinatesFollowTheirConvention) {
  const struct {
    int p, len, border, coordinate;
    const char* printed;
  } cases[] = {
      {2, 5, 9, 2, ""},
      {-1, 5, kConstant, -1, ""},
      {-3, 5, kReplicate, 0, ""},
      {7, 5, kReplicate, 4, ""},
      {-1, 5, kReflect, 0, ""},
      {-7, 5, kReflect, 3, ""},
      {6, 5, kReflect, 3, ""},
      {-1, 5, kReflect101, 1, ""},
      {6, 5, kReflect101, 2, ""},
      {-2, 1, kReflect, 0, ""},
      {3, 1, kReflect101, 0, ""},
      {-1, 5, kWrap, 4, ""},
      {12, 5, kWrap, 2, ""},
      {-1, 0, kWrap, 0, "length err"},
      {2, 0, kReflect, 0, "length err"},
      {-1, 0, kReflect101, 0, "length err"},
      {-1, 0, kConstant, -1, ""},
      {-3, 0, kReplicate, 0, ""},
      {3, 0, kReplicate, -1, ""},
      {-4, 5, 6, -4, "Unknown/unsupported border type"},
      {3, 0, 9, 3, "Unknown/unsupported border type"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(borderCoord(c.p, c.len, c.border), c.coordinate)
        << c.p << " " << c.len << " " << c.border;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed)
        << c.p << " " << c.len << " " << c.border;
  }
}

TEST_F(SamplingTest, ResizeIsWithinOneOfOpenCv) {
  for (const cv::Size from : {cv::Size(67, 45), {1, 9}, {2, 1}}) {
    const TestMat src(RandomMat(from, CV_8U));
    for (const cv::Size to : {from, cv::Size(71, 48), {33, 22}, {9, 200}, {1, 1}}) {
      cv::Mat actual;
      cv::Mat expected;
      resizeBilinearU8(src.cv(), actual, to);
      cv::resize(src.cv(), expected, to);
      EXPECT_TRUE(MatsNear(actual, expected, 1)) << from << " to " << to;
    }
  }
}

TEST_F(SamplingTest, WarpIsWithinTwoOfOpenCvAndBlackElsewhere) {
  // The second width leaves pieces of rows shorter than a vector.
  for (const cv::Size size : {cv::Size(300, 90), cv::Size(263, 41)}) {
    const TestMat src(Texture(size, 15));
    for (const cv::Matx33f& h : {cv::Matx33f(1.06, 0.02, -9.3, -0.02, 1.05, 2.1, 1e-5, -2e-5, 1),
                                 cv::Matx33f(0.3, -0.4, 99.1, 0.2, 0.5, -7.3, 0, 1e-3, 1)}) {
      const cv::Mat tight = src.cv().clone();
      const Block<uint8_t[]> warped = qxWarpImage(h.val, tight.data, tight.cols, tight.rows, false);
      ASSERT_TRUE(warped);
      const cv::Mat dst(tight.size(), CV_8U, warped.get());
      cv::Mat expected;
      cv::Mat coverage;
      cv::warpPerspective(src.cv(), expected, h, src.cv().size());
      cv::warpPerspective(cv::Mat(expected.size(), CV_8U, 255), coverage, h, expected.size());
      cv::Mat inside;
      cv::erode(coverage == 255, inside, {});
      EXPECT_LE(cv::norm(dst, expected, cv::NORM_INF, inside), 2) << size;
      EXPECT_EQ(cv::norm(dst, cv::NORM_INF, coverage < 255), 0) << size;
    }
  }

  const TestMat src(Texture({300, 90}, 15));
  const cv::Mat tight = src.cv().clone();
  const Block<uint8_t[]> black =
      qxWarpImage(cv::Matx33f::zeros().val, tight.data, tight.cols, tight.rows, false);
  EXPECT_EQ(cv::countNonZero(cv::Mat(tight.size(), CV_8U, black.get())), 0);
}

// The warp's arithmetic read literally, a pixel at a time.
cv::Mat LiteralWarp(const cv::Mat& src, const cv::Matx33f& h) {
  const Matrix3 inverse = matrixLib::inverse(homographyFromArray(h.val));
  const float* g = inverse.data();
  cv::Mat out = cv::Mat::zeros(src.size(), CV_8U);
  for (int y = 0; y < src.rows; ++y) {
    const auto fy = static_cast<float>(y);
    const float row_u = std::fma(g[1], fy, g[2]);
    const float row_v = std::fma(g[4], fy, g[5]);
    const float row_w = std::fma(g[7], fy, g[8]);
    for (int x = 0; x < src.cols; ++x) {
      const auto fx = static_cast<float>(x);
      const float q = 1 / std::fma(g[6], fx, row_w);
      const float u = std::fma(g[0], fx, row_u) * q;
      if (!(u >= 0)) continue;
      const float v = std::fma(g[3], fx, row_v) * q;
      if (v >= static_cast<float>(src.rows - 1) || u >= static_cast<float>(src.cols - 1) ||
          !(v >= 0)) {
        continue;
      }
      const int iu = static_cast<int>(u), iv = static_cast<int>(v);
      const auto at = [&](int dy, int dx) {
        return static_cast<float>(src.at<uint8_t>(iv + dy, iu + dx));
      };
      const float a = u - std::trunc(u), b = v - std::trunc(v);
      const float top = std::fma(1 - a, at(0, 0), a * at(0, 1));
      const float bottom = std::fma(1 - a, at(1, 0), a * at(1, 1));
      const float value = std::fma(b, bottom, std::fma(std::trunc(v) - v, top, top));
      out.at<uint8_t>(y, x) = static_cast<uint8_t>(static_cast<int>(value));
    }
  }
  return out;
}

// Exact against that reading: near the identity, where groups of pixels share a window; at a
// third of the size, where they do not; and turned, reaching past every edge. The widths leave
// pieces of rows shorter than a vector, of one pixel, and of 16 to 31.
TEST_F(SamplingTest, WarpIsItsArithmeticExactly) {
  for (const cv::Size size :
       {cv::Size(300, 90), cv::Size(263, 41), cv::Size(257, 19), cv::Size(277, 23)}) {
    const cv::Mat src = RandomMat(size, CV_8U, 0, 256);
    for (const cv::Matx33f& h : {cv::Matx33f(1.06, 0.02, -9.3, -0.02, 1.05, 2.1, 1e-5, -2e-5, 1),
                                 cv::Matx33f(0.3, 0.01, 4.2, -0.01, 0.35, 2.3, 0, 0, 1),
                                 cv::Matx33f(0.3, -0.4, 99.1, 0.2, 0.5, -7.3, 0, 1e-3, 1)}) {
      const cv::Mat tight = src.clone();
      const Block<uint8_t[]> warped = qxWarpImage(h.val, tight.data, tight.cols, tight.rows, false);
      ASSERT_TRUE(warped);
      const cv::Mat dst(tight.size(), CV_8U, warped.get());
      EXPECT_EQ(cv::norm(dst, LiteralWarp(src, h), cv::NORM_INF), 0) << size << h;
    }
  }
}

// The identity keeps every pixel but those of the last column and row, which lie outside, and so
// does its negative, whose positions in the first column come out as -0.
TEST_F(SamplingTest, WarpOfTheIdentityKeepsItsPixelsAtTheEdges) {
  const float negative[] = {-1, 0, 0, 0, -1, 0, 0, 0, -1};
  // The second width leaves pieces of rows shorter than a vector.
  for (const cv::Size size : {cv::Size(300, 90), cv::Size(263, 41)}) {
    const cv::Mat src = RandomMat(size, CV_8U, 1, 256);
    for (const float* h : {kIdentity, negative}) {
      const Block<uint8_t[]> warped = qxWarpImage(h, src.data, src.cols, src.rows, false);
      ASSERT_TRUE(warped);
      const cv::Mat out(src.size(), CV_8U, warped.get());
      const cv::Rect kept(0, 0, size.width - 1, size.height - 1);
      EXPECT_TRUE(MatsNear(out(kept), src(kept))) << size << (h == negative);
      EXPECT_EQ(
          cv::countNonZero(out.col(size.width - 1)) + cv::countNonZero(out.row(size.height - 1)), 0)
          << size << (h == negative);
    }
  }
}

// Rows wider than a 16-bit position still warp as any other: the identity keeps every pixel but
// those of the last column and row.
TEST_F(SamplingTest, WarpOfVeryWideRowsKeepsItsPixels) {
  const cv::Mat src = RandomMat({40000, 3}, CV_8U, 1, 256);
  const Block<uint8_t[]> warped = qxWarpImage(kIdentity, src.data, src.cols, src.rows, false);
  ASSERT_TRUE(warped);
  const cv::Mat out(src.size(), CV_8U, warped.get());
  EXPECT_TRUE(MatsNear(out(cv::Rect(0, 0, 39999, 2)), src(cv::Rect(0, 0, 39999, 2))));
  EXPECT_EQ(cv::countNonZero(out.col(39999)) + cv::countNonZero(out.row(2)), 0);
}

// Sizes whose product does not fit in 32 bits get no block, rather than one whose size wrapped
// around and that the rows would overrun; nor do those whose product is negative, rather than one
// of about 4 GB.
TEST_F(SamplingTest, WarpGivesNoBlockForASizeBeyond32Bits) {
  const uint8_t src[4] = {};
  for (const cv::Size size :
       {cv::Size(65537, 65536), cv::Size(INT32_MAX, 3), cv::Size(-4, 3), cv::Size(3, -1)}) {
    EXPECT_FALSE(qxWarpImage(kIdentity, src, size.width, size.height, false)) << size;
  }
}

}  // namespace
}  // namespace zolvic::rectify
