/*
 * Writes bitmaps through the dump functions and SaveYuvToBmp, reads them back and compares their
 * pixels with the source memory or with values worked out by hand. The dumps are judged only by
 * the files and log text they leave. Take deletes the file it returns, so a later empty result
 * means that nothing new was written; a test must therefore take one dump before making another
 * that matches the same pattern.
 */
#include <filesystem>
#include <functional>
#include <opencv2/imgcodecs.hpp>

#include "basic/utils/file.h"
#include "support/engine.h"
#include "support/faults.h"
#include "support/test_mat.h"
#include "zolvic/helpers.h"

namespace zolvic {
namespace {

// Dumps called with a single flag land here; those given an ending and the two flags for
// stretching and cropping land in the vendor folder.
constexpr char kGallery[] = "/sdcard/DCIM/camera";
constexpr char kVendorData[] = "/data/vendor/camera";

class BitmapsTest : public EngineTest {
 protected:
  // Reads and removes the dump whose name begins with "probe_" and ends with `ending`.
  static cv::Mat Take(const char* folder, const std::string& ending = "") {
    for (const auto& file :
         std::filesystem::directory_iterator(std::string(DeviceRoot()) + folder)) {
      // The digits differ from dump to dump, so the name is matched as a pattern. `ending` goes in
      // unescaped and may itself be a regular expression, and the whole name must match: a file
      // ending in "_end" is not found with an empty ending.
      const auto is_probe = testing::MatchesRegex("probe_[0-9]+" + ending + "\\.bmp");
      if (!testing::Value(file.path().filename().string(), is_probe)) continue;
      cv::Mat picture = cv::imread(file.path(), cv::IMREAD_UNCHANGED);
      // Returning right after the removal means the iterator never advances over a changed folder.
      std::filesystem::remove(file.path());
      return picture;
    }
    return {};
  }

  stand_in::LogCapture log_;
};

TEST_F(BitmapsTest, ColorDumpReadsThePlaneAsPackedRows) {
  // The writer gets the first plane as it is, so rows of a padded image run into their padding.
  TestMat rgb(RandomMat({7, 5}, CV_8UC3));
  ZolvicImg img = rgb.img(ZOLVIC_IMG_RGB);
  DumpRGBImage(nullptr, &img, "probe", false, nullptr);
  EXPECT_TRUE(Take(kGallery).empty());
  DumpRGBImage(nullptr, &img, "probe", true, nullptr);
  // A Mat built without a step takes rows of 7 * 3 = 21 bytes, which is how the writer walks the
  // plane whatever the image's pitch.
  EXPECT_TRUE(MatsNear(Take(kGallery), cv::Mat(5, 7, CV_8UC3, img.data[0])));
}

TEST_F(BitmapsTest, GrayDumpsCropAndNormalise) {
  cv::Mat1b padded({2, 5}, {0, 64, 128, 200, 201, 1, 2, 3, 202, 203});
  // Three visible columns over a pitch of five: 200 to 203 are padding.
  const ZolvicMat mat = AsMat(padded.colRange(0, 3));
  ZolvicImg img;
  ASSERT_TRUE(ZolvicGetImg(&mat, &img, ZOLVIC_IMG_GRAY));
  DumpGrayImage(nullptr, &img, "probe", true, nullptr);
  EXPECT_TRUE(MatsNear(Take(kGallery), padded));

  // The range comes from the visible pixels alone, 0 to 128, and results round down: 64 * 255 /
  // 128 = 127.5 gives 127, and 3 gives 5. Had the padding's 203 counted, 64 would give 80.
  // Uncropped, the stretched picture has zeros in the padding columns.
  const cv::Mat1b stretched({2, 5}, {0, 127, 255, 0, 0, 1, 3, 5, 0, 0});
  for (const bool normalise : {false, true}) {
    for (const bool crop : {false, true}) {
      DumpGrayImage(nullptr, &img, "probe", "end", normalise, crop);
      EXPECT_TRUE(MatsNear(Take(kVendorData, "_end"),
                           (normalise ? stretched : padded).colRange(0, crop ? 3 : 5)));
    }
  }

  // The plain dumps hand the writer the pitch as the width, so a header of no width still shows
  // its rows; the cropped and stretched ones have no picture to make of it.
  img.width = 0;
  DumpGrayImage(nullptr, &img, "probe", true, nullptr);
  EXPECT_TRUE(MatsNear(Take(kGallery), padded));
  DumpGrayImage(nullptr, &img, "probe", "end", false, false);
  EXPECT_TRUE(MatsNear(Take(kVendorData, "_end"), padded));
  DumpGrayImage(nullptr, &img, "probe", "end", true, false);
  DumpGrayImage(nullptr, &img, "probe", "end", false, true);
  EXPECT_TRUE(Take(kVendorData, "_end").empty());
}

TEST_F(BitmapsTest, GrayDumpsWithoutTheirPictureWriteNothing) {
  TestMat gray(RandomMat({5, 2}, CV_8U));
  ZolvicImg img = gray.img();
  for (const bool normalise : {false, true}) {
    FaultGuard faults;
    faults.FailIonAllocation(1);
    // Cropping stays on in both rounds because the plain dump hands over the existing plane and
    // would not depend on a new picture.
    DumpGrayImage(nullptr, &img, "probe", "end", normalise, true);
    EXPECT_TRUE(Take(kVendorData, "_end").empty()) << normalise;
  }
}

TEST_F(BitmapsTest, NamesStayInTheirFolder) {
  TestMat gray(RandomMat({4, 4}, CV_8U), 0);
  ZolvicImg img = gray.img();
  // This path leads back into the gallery, so a name that was let through would leave a file where
  // Take looks.
  DumpGrayImage(nullptr, &img, "../camera/probe", true, nullptr);
  EXPECT_TRUE(Take(kGallery).empty());
  DumpGrayImage(nullptr, &img, "probe", std::string(5000, 'x').c_str(), false, true);
  // The pattern accepts any ending, so a dump saved under a shortened name would be found too, as
  // long as it kept ".bmp".
  EXPECT_TRUE(Take(kVendorData, ".*").empty());
  ASSERT_EQ(log_.Lines().size(), 2U);
  for (const auto& line : log_.Lines())
    EXPECT_THAT(line.text, testing::HasSubstr("[DumpGrayImage "));
}

TEST_F(BitmapsTest, YuvIsSavedInItsOwnChromaOrder) {
  cv::Mat1b frame(6, 6, 100);
  // Two channels make each element one chroma pair. As NV12 it is U 128, V 200, so red is 100 +
  // 1.402 * 72, about 201, and blue stays 100; as NV21 the pair swaps and blue rises instead. The
  // expected pixels are in B, G, R order.
  frame.rowRange(4, 6).reshape(2) = cv::Scalar(128, 200);
  TestMat yuv(frame);
  const std::string path = cache_dir_.path() + "/frame.bmp";
  ZolvicImg nv12 = yuv.img(ZOLVIC_IMG_NV12), nv21 = yuv.img(ZOLVIC_IMG_NV21), gray = yuv.img();
  ASSERT_EQ(SaveYuvToBmp(path.c_str(), &nv12), 0);
  EXPECT_TRUE(MatsNear(cv::imread(path), cv::Mat3b(4, 6, cv::Vec3b(100, 49, 201))));
  ASSERT_EQ(SaveYuvToBmp(path.c_str(), &nv21), 0);
  EXPECT_TRUE(MatsNear(cv::imread(path), cv::Mat3b(4, 6, cv::Vec3b(227, 75, 100))));
  EXPECT_EQ(SaveYuvToBmp(path.c_str(), &gray), -1);

  // The path is the writer's to refuse, and its result is not examined.
  const stand_in::LogCapture log;
  EXPECT_EQ(SaveYuvToBmp(nullptr, &nv12), 0);
  EXPECT_EQ(log.Text(), "");
}

TEST_F(BitmapsTest, OnlyAWrongFormatIsRefusedWithAMessage) {
  TestMat gray_mat(RandomMat({4, 4}, CV_8U)), rgb_mat(RandomMat({4, 4}, CV_8UC3));
  ZolvicImg gray = gray_mat.img(), rgb = rgb_mat.img(ZOLVIC_IMG_RGB);
  ZolvicImg no_gray = gray, no_rgb = rgb;
  no_gray.width = 0;
  no_rgb.data[0] = nullptr;
  const struct {
    const char* what;
    std::function<void()> call;
    // Whether the message is expected; no bitmap may appear in either case. A null image counts as
    // a wrong format except in the plain grey dump, which passes over it silently, as the dumps do
    // with a right format that has no pixels.
    bool refused;
  } cases[] = {
      {"grey as colour", [&] { DumpRGBImage(nullptr, &gray, "probe", true, nullptr); }, true},
      {"colour as grey", [&] { DumpGrayImage(nullptr, &rgb, "probe", "end", true, true); }, true},
      {"no colour image", [&] { DumpRGBImage(nullptr, nullptr, "probe", true, nullptr); }, true},
      {"no grey image", [&] { DumpGrayImage(nullptr, nullptr, "probe", "end", true, true); }, true},
      {"no grey image, unchecked", [&] { DumpGrayImage(nullptr, nullptr, "probe", true, nullptr); },
       false},
      {"colour without pixels", [&] { DumpRGBImage(nullptr, &no_rgb, "probe", true, nullptr); },
       false},
      {"grey without pixels", [&] { DumpGrayImage(nullptr, &no_gray, "probe", "end", true, true); },
       false},
  };
  for (const auto& c : cases) {
    // A fresh capture for each case keeps an earlier refusal's message from satisfying a later
    // one.
    const stand_in::LogCapture log;
    c.call();
    EXPECT_EQ(log.Text().find("NormImg dumping fail in line") != std::string::npos, c.refused)
        << c.what << ": " << log.Text();
    EXPECT_TRUE(Take(kGallery).empty()) << c.what;
    EXPECT_TRUE(Take(kVendorData, "_end").empty()) << c.what;
  }
}

}  // namespace
}  // namespace zolvic
