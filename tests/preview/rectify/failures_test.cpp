// What the rectification says when it refuses: status, the function that reports and its text.
#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>

#include "preview/rectify/alignment.h"
#include "preview/rectify/calibration/undistort.h"
#include "preview/rectify/polynomial/factory_rectify.h"
#include "preview/rectify/sampling/remap.h"
#include "stage.h"
#include "support/faults.h"
#include "support/report_cases.h"
#include "support/report_seam.h"

namespace zolvic::rectify {
namespace {

using RectifyFailuresTest = EngineTest;
using testing::HasSubstr;

// The zeroed matrix lends only its size and its type, translated to the engine's; its pixels are
// not copied. The image has 4 rows, and the returned pointer owns it.
ImgPtr Blank(int type, int width = 8) {
  const cv::Mat content = cv::Mat::zeros(4, width, type);
  return ImgPtr(CreateNumericImg({content.cols, content.rows}, AsMat(content).type()));
}

TEST_F(RectifyFailuresTest, EachRefusalNamesItsFunctionAndText) {
  const auto blank = [](int type, int width = 8) { return Blank(type, width); };
  // A whole map holds two 16-bit values per pixel, x and y, so a map for the 8-pixel disparity is
  // 16 wide, while its fraction map is 8. The 14 of `wrong_map` covers only 7 pixels.
  const auto disparity = blank(CV_8U), map_xy = blank(CV_16S, 16), map_frac = blank(CV_16U);
  const auto wrong_map = blank(CV_16S, 14);
  // Starts at 0, so the NaN check after the loop passes only if the last case ran and wrote it.
  float nan_spread = 0;
  stCalibRemapInfo no_size{};
  uint8_t pixels[8] = {};
  const float table[11] = {};
  // The main camera has its table and the auxiliary one has none, so the refusal can come only
  // from the second camera.
  stCalibRemapInfo no_aux_table{};
  no_aux_table.undisMode = RECTIFY_UNDIS_MAP;
  no_aux_table.mainDistTable = const_cast<float*>(table);
  Points main_points = {{1, 2}}, aux_points = {{1, 2}};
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
         // The status is the lambda's own constant, so this case rests on the report alone.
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
      {"no temporary, before the maps are measured",
       [&] {
         // The map is the misfit of the previous case on purpose: both faults are present, and the
         // text expected is the allocation's, which pins the order of the two checks.
         FaultGuard faults;
         faults.FailIonAllocation(1);
         return PreviewAddDistortionInvAfterGetDepth(disparity.get(), wrong_map.get(),
                                                     map_frac.get(), RECTIFY_UNDIS_MAP);
       },
       ZOLVIC_ERR_NULL_PTR, false, "PreviewAddDistortionInvAfterGetDepth",
       "ZolvicCreateImg fail in line"},
      {"border",
       [&] {
         // The unnamed destination image lives until the end of this full expression, so its raw
         // pointer stays valid throughout the call.
         return remapImage(disparity.get(), blank(CV_8U).get(), map_xy.get(), map_frac.get(),
                           kBilinear, 6);
       },
       ZOLVIC_ERR_BAD_ARG, true, "remapImage", "Unknown/unsupported border type"},
      {"older path without a D1 size",
       [&] { return PreviewRectifyImgPairFactoryForVEZedav(&no_size, pixels, pixels); },
       ZOLVIC_ERR_BAD_ARG, false, "PreviewRectifyImgPairFactoryForVEZedav",
       "target size err in PreviewRectifyImgPairFactoryForVEZedav!\n"},
      {"no auxiliary table",
       [&] { return QxUndisPointProc(&no_aux_table, main_points, aux_points, 8, 4); },
       ZOLVIC_ERR_BAD_ARG, false, "QxUndisPointProc", "addDistortionTablePoint err!\n"},
      {"no pairs",
       [&] {
         // The spread is a float and leaves through `nan_spread`; the returned 0 is fixed and says
         // nothing about the call.
         const int32_t orientation = 0;
         nan_spread = CalStandardDeviation(&orientation, {}, {});
         return 0;
       },
       0, false, "CalStandardDeviation", "Input size error at Line "},
  };
  for (const auto& c : cases) {
    // Both captures must exist before the call, and fresh ones for each case keep one refusal's
    // text from satisfying the next.
    const stand_in::LogCapture log;
    const Reports reports;
    EXPECT_EQ(c.call(), c.status) << c.what;
    if (c.seam) {
      ExpectReported(reports, {{c.status, c.func, c.text}}, c.what);
    } else {
      // The space after the name matters: without it, a longer function name that begins the same
      // way would match too.
      EXPECT_THAT(log.Text(), HasSubstr(std::string("[") + c.func + " ")) << c.what;
      EXPECT_THAT(log.Text(), HasSubstr(c.text)) << c.what;
    }
  }
  // NaN is unequal even to itself, so an equality check could not be used here.
  EXPECT_TRUE(std::isnan(nan_spread));
}

// Each of the four images, main and auxiliary at D1 and then at D2, reports a line of its own; the
// ones before it stay for the release, and the ones after it are not made.
TEST_F(RectifyFailuresTest, LaunchNamesTheLineOfTheImageItCannotMake) {
  std::set<int> lines;
  for (int nth = 1; nth <= 4; ++nth) {
    // Zeroed afresh each round, so a non-null image below was made in this round.
    stRectify st{};
    st.calibInfo.d1Size = {64, 48};
    st.calibInfo.d1Div = 2;
    st.calibInfo.d2Div = 4;
    const stand_in::LogCapture log;
    {
      // The inner scope ends the guard before the images are inspected and released.
      FaultGuard faults;
      faults.FailIonAllocation(nth);
      PreviewInitWhenLaunch_CalibAndRectify(&st);
    }
    const ZolvicImg* images[] = {st.mainD1, st.auxD1, st.mainD2, st.auxD2};
    // With `nth` 3, the images at k = 0 and 1 must exist (1 < 3, 2 < 3), and those at k = 2 and 3
    // must be null.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(images[k] != nullptr, k + 1 < nth) << nth << " " << k;
    const std::string text = log.Text();
    const int line = LoggedLine(text, "PreviewInitWhenLaunch_CalibAndRectify",
                                "ZolvicCreateImg fail in line", "  of ");
    EXPECT_GT(line, 0) << text;
    // A set drops duplicates, so four entries at the end mean that no two images share a line.
    lines.insert(line);
    // Runs on a partly filled stage in every round, so the release has to cope with images that
    // were never made.
    PreviewDestoryWhenClose_CalibAndRectify(&st);
  }
  EXPECT_EQ(lines.size(), 4U);
}

// The launch's matrices come in four groups, camera matrices, distortion coefficients, rotations
// and projections, made in that order; each group reports a line of its own, the real one twice,
// and what came before stays for the release.
TEST_F(RectifyFailuresTest, FactoryNamesTheGroupOfTheMatrixItCannotMake) {
  // The cases take the first and the last allocation of each group: 1 to 4, 5 to 8, 9 to 14 and 15
  // to 18. A matrix added or moved in the launch shifts these numbers.
  const struct {
    int nth;  // The allocation that fails.
    int group;
    // The matrix made just before the failing one: for allocation 5 it is the fourth, `kAux2`. It
    // is null for allocation 1, which has no predecessor.
    ZolvicImg* stCalibRemapInfo::*last_made;
  } cases[] = {{1, 0, nullptr},
               {4, 0, &stCalibRemapInfo::kMain2},
               {5, 1, &stCalibRemapInfo::kAux2},
               {8, 1, &stCalibRemapInfo::dMain2},
               {9, 2, &stCalibRemapInfo::dAux2},
               {14, 2, &stCalibRemapInfo::rStereo},
               {15, 3, &stCalibRemapInfo::rSpare},
               {18, 3, &stCalibRemapInfo::pAux}};
  // Zero means that the group has no line yet; a real line is above zero, as asserted before it is
  // stored.
  int lines[4] = {};
  for (const auto& c : cases) {
    stCalibRemapInfo info{};
    info.d1Size = {64, 48};
    info.setValue[1] = info.setSecond[0] = 7;
    const stand_in::LogCapture log;
    {
      FaultGuard faults;
      faults.FailIonAllocation(c.nth);
      EXPECT_EQ(PreviewRectifyInitWhenLaunchFactoryForVEZedav(&info), ZOLVIC_ERR_UNKNOWN) << c.nth;
    }
    const std::string text = log.Text();
    const int line = LoggedLine(text, "PreviewRectifyInitWhenLaunchFactoryForVEZedav",
                                "ZolvicCreateImg fail in line", " of ");
    ASSERT_GT(line, 0) << text;
    // The group's first case records the line and its second must repeat it: allocation 8 has to
    // report the line that allocation 5 gave.
    if (lines[c.group] == 0) lines[c.group] = line;
    EXPECT_EQ(line, lines[c.group]) << c.nth;
    if (c.last_made) {
      EXPECT_NE(info.*c.last_made, nullptr) << c.nth;
    }
    // This is the eighteenth and last matrix, so it is missing whichever allocation failed.
    EXPECT_EQ(info.pAux2, nullptr) << c.nth;
    EXPECT_EQ(info.mainDistTable, nullptr) << c.nth;
    releaseFactoryRectify(&info);
  }
  EXPECT_EQ(std::set<int>(lines, lines + 4).size(), 4U);

  // Made whole, the launch zeroes both calibration sets' values.
  stCalibRemapInfo info{};
  info.d1Size = {64, 48};
  // One value in each set is made non-zero, since the zeroed struct alone would pass the checks
  // below even if the launch wrote nothing.
  info.setValue[1] = info.setSecond[0] = 7;
  ASSERT_EQ(PreviewRectifyInitWhenLaunchFactoryForVEZedav(&info), ZOLVIC_OK);
  EXPECT_THAT(info.setValue, testing::ElementsAre(0, 0));
  EXPECT_THAT(info.setSecond, testing::ElementsAre(0, 0));
  releaseFactoryRectify(&info);
}

// The maps' wholes and their fractions are measured apart, each at a line of its own; a camera
// without a table is told at the line of that camera.
TEST_F(RectifyFailuresTest, UndistortionTellsWhichMapsOrTableFailed) {
  // The line of "[func N] text", or -1.
  const auto line_of = [&](const std::function<int()>& call, const std::string& func,
                           const std::string& text) {
    const stand_in::LogCapture log;
    EXPECT_NE(call(), ZOLVIC_OK);
    const std::string logged = log.Text();
    const size_t at = logged.find("[" + func + " ");
    char* end = nullptr;
    // The offset skips the bracket, the name and the space: 16 + 2 = 18 characters for
    // `QxUndisImageProc`, which lands on the digits. `strtol` leaves `end` at the closing bracket.
    const long line =
        at == std::string::npos ? -1 : std::strtol(logged.c_str() + at + func.size() + 2, &end, 10);
    // `end` stays null when the prefix is not found, and the test on it must come first, before
    // the pointer subtraction. The two extra characters compared are the bracket and space;
    // whatever follows the text is ignored.
    EXPECT_TRUE(end && logged.compare(end - logged.c_str(), text.size() + 2, "] " + text) == 0)
        << logged;
    return line;
  };
  const auto image = Blank(CV_8U);
  ZolvicImg* maps[2][2] = {};
  for (auto& pair : maps) ASSERT_TRUE(CreateMapPair({8, 4}, pair[0], pair[1]));
  // `info` gets only raw pointers, so these owners must outlive every call below.
  const ImgPtr owned[] = {ImgPtr(maps[0][0]), ImgPtr(maps[0][1]), ImgPtr(maps[1][0]),
                          ImgPtr(maps[1][1])};
  // Both stand for 7 pixels against the image's 8: 14 halves for the wholes, 7 for the fractions.
  const ImgPtr short_xy = Blank(CV_16S, 14), short_fraction = Blank(CV_16U, 7);
  stCalibRemapInfo info{};
  info.undisMode = RECTIFY_UNDIS_MAP;
  info.mainMapXY = maps[0][0], info.mainMapFrac = maps[0][1];
  info.auxMapXY = maps[1][0], info.auxMapFrac = maps[1][1];
  // The inverse pair is the depth stage's: undistortion neither reads nor asks for it.
  const auto undistort = [&] { return QxUndisImageProc(&info, image.get(), image.get()); };
  info.auxMapXY = short_xy.get();
  // Both refusals use this same text, so only the line number tells them apart.
  const char kSize[] = "Distortion_rectify_map0 size err in line";
  const long wholes = line_of(undistort, "QxUndisImageProc", kSize);
  // The whole map is put back first, which leaves the fraction map as the only misfit and ties the
  // second line to it.
  info.auxMapXY = maps[1][0], info.auxMapFrac = short_fraction.get();
  const long fractions = line_of(undistort, "QxUndisImageProc", kSize);
  EXPECT_GT(wholes, 0);
  EXPECT_GT(fractions, 0);
  EXPECT_NE(wholes, fractions);

  // Each image's temporary is told at a line of its own, given twice.
  info.auxMapFrac = maps[1][1];
  std::set<int> temporaries;
  for (const int nth : {1, 2}) {
    const stand_in::LogCapture log;
    FaultGuard faults;
    // The maps all fit by now, so the temporaries are what is left to fail, the first image's and
    // then the second's.
    faults.FailIonAllocation(nth);
    EXPECT_EQ(undistort(), -1) << nth;
    const int line =
        LoggedLine(log.Text(), "QxUndisImageProc", "ZolvicCreateImg fail in line", " of ");
    EXPECT_GT(line, 0) << log.Text();
    temporaries.insert(line);
  }
  EXPECT_EQ(temporaries.size(), 2U);
  // Success with the same maps and image, once no allocation fails, shows that the refusals above
  // came from the planted faults.
  EXPECT_EQ(undistort(), ZOLVIC_OK);

  const float table[11] = {};
  Points main_points = {{1, 2}}, aux_points = {{1, 2}};
  // The lambda holds `info` by reference, so the table changes below take effect in its later
  // calls.
  const auto points = [&] { return QxUndisPointProc(&info, main_points, aux_points, 8, 4); };
  const char kPoints[] = "addDistortionTablePoint err!\n";
  info.mainDistTable = const_cast<float*>(table);
  const long aux_line = line_of(points, "QxUndisPointProc", kPoints);
  // Swapping which camera has the table moves the failure from the auxiliary camera to the main
  // one, while the text stays the same.
  info.mainDistTable = nullptr, info.auxDistTable = const_cast<float*>(table);
  const long main_line = line_of(points, "QxUndisPointProc", kPoints);
  EXPECT_GT(aux_line, 0);
  EXPECT_GT(main_line, 0);
  EXPECT_NE(main_line, aux_line);
}

}  // namespace
}  // namespace zolvic::rectify
