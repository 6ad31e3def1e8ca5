// The stage through its exported interface.
#include "stage.h"

#include <android/log.h>

#include <algorithm>
#include <atomic>
#include <opencv2/video/tracking.hpp>
#include <sstream>
#include <thread>

#include "preview/rectify/enhance.h"
#include "preview/rectify/sampling/remap.h"
#include "support/faults.h"

namespace zolvic::rectify {
namespace {

using testing::HasSubstr;

class StageTest : public EngineTest {
 protected:
  static Frame Scene(bool along_x = true) {
    const cv::Mat main = Texture(kD1);
    return {main, AuxView(main, along_x)};
  }

  stand_in::LogCapture log_;
};

// Measured on the pictures, at points of a grid away from the frame and from the object's rim.
double RmsAcrossBaseline(const Frame& frame, bool along_x) {
  std::vector<cv::Point2f> from;
  for (int y = 30; y <= kD1.height - 30; y += 30) {
    for (int x = 30; x <= kD1.width - 30; x += 30) {
      const double radius = std::hypot(x - kD1.width / 2, y - kD1.height / 2);
      if (std::abs(radius - kD1.height / 4.0) > 20) from.emplace_back(x, y);
    }
  }
  std::vector<cv::Point2f> to;
  std::vector<uint8_t> found;
  cv::calcOpticalFlowPyrLK(frame.main, frame.aux, from, to, found, cv::noArray());
  double sum = 0;
  for (size_t i = 0; i < from.size(); ++i) {
    sum += std::pow(along_x ? from[i].y - to[i].y : from[i].x - to[i].x, 2);
  }
  return std::sqrt(sum / from.size());
}

bool Unchanged(const Frame& out, const Frame& in) {
  return MatsNear(out.main, in.main) && MatsNear(out.aux, in.aux);
}

TEST_F(StageTest, AlignsARolledAndShiftedView) {
  const struct {
    const char* name;
    Settings settings;
    double limit;
  } cases[] = {
      {"variant0", {R"("paramB":0,)", R"("paramT":0,)"}, 3},  // It cannot undo the roll.
      {"variant1", {R"("paramB":0,)", R"("paramT":1,)"}, 0.5},
      {"variant2", {"", R"("paramT":2,)"}, 0.5},
      {"variant3", {}, 0.5},
      {"variant2_at_90", {"", R"("paramT":2,)", 90}, 0.5},
      {"variant3_at_90", {"", "", 90}, 0.5},
      {"reduced", {"", R"("paramDS":1, "paramG":11,)"}, 0.5},
  };
  for (const auto& [name, settings, limit] : cases) {
    const bool along_x = settings.orientation == 0;
    const Frame in = Scene(along_x);
    Stage stage(settings);
    const Frame calibrated = stage.Run(in, kCalib);
    EXPECT_FALSE(calibrated.refused) << name;
    EXPECT_TRUE(Unchanged(calibrated, in)) << name;
    const double rms = RmsAcrossBaseline(stage.Run(in, kStereo), along_x);
    EXPECT_LT(rms, limit) << name;
    RecordProperty(name, std::to_string(rms));
  }
}

TEST_F(StageTest, UndistortsImagesAndPointsAlike) {
  SampleRig rig = WideRig();
  for (int k = 0; k < 11; ++k) rig.aux.table[k] = -0.06F * k * k;
  Frame in = Scene();
  const cv::Point2f centre(kD1 / 2);
  cv::Mat2f barrel(kD1);
  barrel.forEach([&](cv::Vec2f& source, const int at[]) {
    const cv::Point2f d = cv::Point2f(at[1], at[0]) - centre;
    source = centre + d / (1 - 0.06 * d.dot(d) / centre.dot(centre));
  });
  cv::remap(in.aux.clone(), in.aux, barrel, {}, cv::INTER_CUBIC, cv::BORDER_REFLECT);

  Stage stage({"", "", 0, MakeCalibrationBlock(rig)});
  EXPECT_LT(RmsAcrossBaseline(stage.Run(in, kCalib | kStereo), true), 0.3);
}

TEST_F(StageTest, FitsOnlyWhenNeededAndSharesTheHomographyInForce) {
  Stage stage({"", R"("paramA":1,)"});
  std::ostringstream prints;
  stage.st.rectParams.logStream = &prints;
  const auto fits = [&](const Frame& in, int job) {
    prints.str("");
    stage.Run(in, job);
    return prints.str().find("[ findHomography_TeleWide_v3 ] @ ") != std::string::npos;
  };
  const Frame in = Scene();
  EXPECT_TRUE(fits(in, kCalib));
  EXPECT_FALSE(fits(in, kCalib));
  EXPECT_TRUE(fits(in, kCalib | kTrigger));
  const cv::Matx33f fitted = stage.H();
  const cv::Mat warped = stage.Run(in, kStereo).aux;

  // A second context starts from the identity, and keeps it for a pair that is aligned.
  Stage other({"", R"("paramB":0,)"});
  const Frame out = other.Run({in.main, in.main}, kCalib | kStereo);
  const cv::Rect inner({}, kD1 - cv::Size(1, 1));
  EXPECT_TRUE(MatsNear(out.aux(inner), in.main(inner)));
  EXPECT_EQ(cv::countNonZero(out.aux.row(inner.height)), 0);
  EXPECT_EQ(cv::countNonZero(out.aux.col(inner.width)), 0);
  // The homography in force is the process's: the first keeps its own fit, but warps by the one
  // that the second left in force, and takes that one on a frame that keeps its fit; a fit anew
  // puts its own back.
  EXPECT_EQ(cv::Matx33f(g_onlineHomography), cv::Matx33f::eye());
  EXPECT_FALSE(MatsNear(stage.Run(in, kStereo).aux, warped));
  EXPECT_EQ(stage.H(), fitted);
  EXPECT_FALSE(fits(in, kCalib));
  EXPECT_EQ(stage.H(), cv::Matx33f::eye());
  EXPECT_TRUE(fits(in, kCalib | kTrigger));
  EXPECT_EQ(stage.H(), fitted);
  EXPECT_EQ(cv::Matx33f(g_onlineHomography), fitted);
  EXPECT_TRUE(MatsNear(stage.Run(in, kStereo).aux, warped));

  // A frame without matches logs its cause and nothing more.
  const Frame blank = {cv::Mat(kD1, CV_8U, 90), in.aux};
  const stand_in::LogCapture log;
  EXPECT_TRUE(Unchanged(stage.Run(blank, kCalib | kStereo), blank));
  std::vector<std::string> errors;
  for (const stand_in::LogLine& line : log.Lines()) {
    if (line.priority == ANDROID_LOG_ERROR) errors.push_back(line.text);
  }
  EXPECT_THAT(errors, testing::ElementsAre("[DUZ_PreviewCalib] Match points size error\n"));
  EXPECT_EQ(stage.H(), fitted);
}

// Two engines' main threads may write and read the homography in force at once: each read gets
// one whole matrix, never the entries of two.
TEST(SharedHomographyTest, IsReadAndWrittenWhole) {
  float saved[9];
  LoadShared(g_onlineHomography, saved);
  std::atomic<bool> stop{false};
  const auto writer = [&](float value) {
    const float matrix[9] = {value, value, value, value, value, value, value, value, value};
    while (!stop) StoreShared(g_onlineHomography, matrix);
  };
  const float ones[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  StoreShared(g_onlineHomography, ones);
  std::thread first(writer, 1.0F), second(writer, 2.0F);
  int mixed = 0;
  for (int i = 0; i < 200000; ++i) {
    float read[9];
    LoadShared(g_onlineHomography, read);
    mixed += std::count(read, read + 9, read[0]) != 9 ? 1 : 0;
  }
  stop = true;
  first.join();
  second.join();
  StoreShared(g_onlineHomography, saved);
  EXPECT_EQ(mixed, 0);
}

TEST_F(StageTest, RefusesAFitThatShrinksOrIsNotFinite) {
  const Frame in = Scene();
  Stage swapped({"", R"("paramT":2, "paramB":0,)"});
  EXPECT_TRUE(swapped.Run({in.aux, in.main}, kCalib).refused);
  EXPECT_EQ(swapped.H(), cv::Matx33f::eye());

  Stage uncalibrated({"", "", 0, {}});
  EXPECT_TRUE(uncalibrated.Run(in, kCalib).refused);
  EXPECT_EQ(uncalibrated.H(), cv::Matx33f::eye());
}

TEST_F(StageTest, PassesTheImagesThroughWhenItCannotWork) {
  // D2 is the D1 size over the integer quotient of the divisors, which a smaller D2 divisor makes
  // 0.
  Settings uneven;
  uneven.d2_div = 1;
  const std::pair<Settings, const char*> cases[] = {
      {{R"("paramA":0,)"}, ""},
      {{R"("paramA":2,)"}, ""},
      {{R"("paramA":3,)"}, "unsupported working mode 3 \n"},
      {uneven, "is below"},
      {{"", R"("paramT":1,)"}, "addDistortionTablePoint err!"},
      {{"", R"("paramB":0.5,)"}, "Match points size error"},
      {{"", R"("paramC":-1,)"}, "Match points size error"},
      {{"", R"("paramG":2000000000,)"}, "Match points size error"},
      {{"", R"("paramH":-1,)"}, "Match points size error"},
      {{"", R"("paramI":0,)"}, "Match points size error"},
      {{"", R"("paramDS":200,)"}, "Match points size error"},
  };
  const Frame in = Scene();
  for (const auto& [settings, message] : cases) {
    const stand_in::LogCapture log;
    EXPECT_TRUE(Unchanged(Stage(settings).Run(in, kCalib | kStereo), in)) << settings.o;
    EXPECT_THAT(log.Text(), HasSubstr(message)) << settings.o;
  }
  // Variant 1 needs no factory data, so no maps are made for the undistortion to measure.
  EXPECT_TRUE(Unchanged(Stage({"", R"("paramT":1,)"}).Run(in, kStereo), in));
  EXPECT_THAT(log_.Text(), HasSubstr("[QxUndisImageProc "));
  EXPECT_THAT(log_.Text(), HasSubstr("Distortion_rectify_map0 size err in line"));
}

// A missing context or image, or a caller's image smaller than the stage's own, would be read
// through null or past its end: nothing is read, and the images pass as they came.
TEST_F(StageTest, AMissingOrSmallerImagePassesThrough) {
  int32_t calib_mode = 0;
  PreviewReadParamsFromJSON_CalibAndRectify(nullptr, nullptr, calib_mode);
  PreviewInitEachPic_CalibAndRectify(nullptr);
  PreviewDestoryEachPic_CalibAndRectify(nullptr);
  PreviewDestoryWhenClose_CalibAndRectify(nullptr);
  Stage stage;
  const Frame in = Scene();
  const TestMat main(in.main), aux(in.aux), narrow(in.aux.colRange(0, kD1.width - 2).clone()),
      main_d2(cv::Mat(kD1 / 2, CV_8U, 7)), aux_d2(cv::Mat(kD1 / 2, CV_8U, 9));
  ZolvicImg imgs[] = {main.img(), aux.img(), narrow.img(), main_d2.img(), aux_d2.img()};
  ZolvicImg no_pixels = imgs[4];
  no_pixels.data[0] = nullptr;
  const struct {
    stRectify* st;
    ZolvicImg* aux_d1;
    ZolvicImg* aux_d2;
  } cases[] = {{nullptr, imgs + 1, imgs + 4},
               {&stage.st, imgs + 2, imgs + 4},
               {&stage.st, imgs + 1, nullptr},
               {&stage.st, imgs + 1, &no_pixels}};
  for (const auto& c : cases) {
    const stand_in::LogCapture log;
    bool refused = false;
    EXPECT_EQ(PreviewCalibAndRectify(c.st, imgs, c.aux_d1, imgs + 3, c.aux_d2, refused, true, true,
                                     false, ""),
              0);
    EXPECT_THAT(log.Text(), HasSubstr("images pass unrectified"));
  }
  EXPECT_TRUE(MatsNear(main.cv(), in.main));
  EXPECT_TRUE(MatsNear(aux.cv(), in.aux));
}

// A caller's D1 image wider than the stage's own takes back only what the stage holds: its own
// width would be read past the end of the stage's rows.
TEST_F(StageTest, AWiderImageTakesBackTheStagesWidth) {
  Stage stage;
  const Frame in = Scene();
  const Frame expected = stage.Run(in, kStereo);
  const auto widened = [](const cv::Mat& d1) {
    cv::Mat wide;
    cv::copyMakeBorder(d1, wide, 0, 0, 0, 2, cv::BORDER_CONSTANT, 77);
    return TestMat(wide);
  };
  const TestMat main = widened(in.main), aux = widened(in.aux);
  const TestMat main_d2(cv::Mat(kD1 / 2, CV_8U, 7)), aux_d2(cv::Mat(kD1 / 2, CV_8U, 9));
  ZolvicImg imgs[] = {main.img(), aux.img(), main_d2.img(), aux_d2.img()};
  bool refused = false;
  EXPECT_EQ(PreviewCalibAndRectify(&stage.st, imgs, imgs + 1, imgs + 2, imgs + 3, refused, false,
                                   true, false, ""),
            0);
  const cv::Rect own({}, kD1);
  EXPECT_TRUE(MatsNear(main.cv()(own), expected.main));
  EXPECT_TRUE(MatsNear(aux.cv()(own), expected.aux));
  for (const TestMat* wide : {&main, &aux}) {
    EXPECT_EQ(cv::countNonZero(wide->cv().colRange(kD1.width, kD1.width + 2) != 77), 0);
  }
}

// Every frame's matching reads a clone of the auxiliary image, enhanced or not: without one the
// frame passes unrectified.
TEST_F(StageTest, AFrameWithoutItsCloneOfTheAuxiliaryImagePassesThrough) {
  const Frame in = Scene();
  Stage stage;
  const stand_in::LogCapture log;
  FaultGuard faults;
  faults.FailIonAllocation(1);
  EXPECT_TRUE(Unchanged(stage.Run(in, kCalib | kStereo), in));
  faults.Disarm();
  EXPECT_THAT(log.Text(), HasSubstr("[PreviewCalibAndRectify "));
  EXPECT_THAT(log.Text(), HasSubstr("ZolvicCreateImg fail in line"));
}

// The lens is read at the radius that the sizes and scales give, whatever they are: no crop size
// (an infinite centre offset), no calibration (a sensor of size 0, so a corner radius of 0) or a
// scale of 0 leave no pixel but the centre with a source, and the frame turns black.
TEST_F(StageTest, UnknownSizesOrAZeroScaleLeaveNoSource) {
  Settings no_crop;
  no_crop.crop = "";
  const Frame in = Scene();
  for (const Settings& settings :
       {no_crop, Settings{"", "", 0, {}}, Settings{R"("paramM1":0, "paramS1":-2,)"}}) {
    EXPECT_LE(cv::countNonZero(Stage(settings).Run(in, kStereo).main), 1);
  }
}

TEST_F(StageTest, DumpsBothImagesOfAStereoFrame) {
  Stage().Run(Scene(), kStereo, cache_dir_.path() + "/f");
  for (const char* name : {"f_rectifyLib_1.2.2D_L.bmp", "f_rectifyLib_1.2.2D_R.bmp"}) {
    EXPECT_GT(cache_dir_.Read(name).size(), kD1.area());
  }
}

TEST_F(StageTest, PutsTheDistortionBackIntoAPaddedDisparityMap) {
  const Stage stage({R"("paramF":0,)"});
  const stCalibRemapInfo& info = stage.info;
  const cv::Mat disparity = RandomMat(kD1, CV_8U);
  const TestMat padded(disparity, 16);
  ZolvicImg img = padded.img();
  // The images are checked before the mode: missing maps are refused even without the map bit.
  EXPECT_EQ(PreviewAddDistortionInvAfterGetDepth(&img, nullptr, nullptr, 0), -4);
  EXPECT_EQ(PreviewAddDistortionInvAfterGetDepth(&img, info.mainInvMapXY, info.mainInvMapFrac, 0),
            0);
  EXPECT_EQ(PreviewAddDistortionInvAfterGetDepth(&img, nullptr, nullptr, 32), -4);
  EXPECT_EQ(PreviewAddDistortionInvAfterGetDepth(&img, info.mainMapFrac, info.mainMapFrac, 32), -4);
  // A fraction map shorter than the disparity would be read past its end.
  ZolvicImg short_frac = *info.mainInvMapFrac;
  --short_frac.height;
  EXPECT_EQ(PreviewAddDistortionInvAfterGetDepth(&img, info.mainInvMapXY, &short_frac, 32), -4);
  EXPECT_TRUE(MatsNear(padded.cv(), disparity));
  // Without the map bit a header of no pixels comes back untouched; with it, it is refused.
  ZolvicImg bare = img;
  bare.data[0] = nullptr;
  EXPECT_EQ(PreviewAddDistortionInvAfterGetDepth(&bare, info.mainInvMapXY, info.mainInvMapFrac, 0),
            0);
  EXPECT_EQ(PreviewAddDistortionInvAfterGetDepth(&bare, info.mainInvMapXY, info.mainInvMapFrac, 32),
            -4);

  ASSERT_EQ(PreviewAddDistortionInvAfterGetDepth(&img, info.mainInvMapXY, info.mainInvMapFrac, 32),
            0);
  cv::Mat xy;
  cv::convertMaps(AsCv(*info.mainInvMapXY).reshape(2), AsCv(*info.mainInvMapFrac), xy,
                  cv::noArray(), CV_32FC2);
  cv::Mat expected;
  cv::remap(disparity, expected, xy + cv::Scalar::all(1 / 64.0), {}, cv::INTER_NEAREST);
  EXPECT_TRUE(MatsNear(padded.cv(), expected));
}

// Disparity maps whose rows are padded to less than twice, to twice and to more than twice their
// width are remapped one byte a pixel alike, and the bytes past each row's width are left alone.
TEST_F(StageTest, PutsTheDistortionBackIntoDisparityMapsOfAnyPadding) {
  const cv::Size size(40, 24);
  ZolvicImg *xy = nullptr, *fraction = nullptr;
  ASSERT_TRUE(CreateMapPair({size.width, size.height}, xy, fraction));
  const ImgPtr own_xy(xy), own_fraction(fraction);
  // Sources inside and past the right and lower edges, none before the first pixel.
  FillMapPair(*xy, *fraction, [](int x, int y) {
    return Point{1.3F * static_cast<float>(x) + 0.4F, 0.8F * static_cast<float>(y) + 1.7F};
  });
  cv::Mat sources;
  cv::convertMaps(AsCv(*xy).reshape(2), AsCv(*fraction), sources, cv::noArray(), CV_32FC2);
  const cv::Mat disparity = RandomMat(size, CV_8U, 3);
  cv::Mat expected;
  cv::remap(disparity, expected, sources + cv::Scalar::all(1 / 64.0), {}, cv::INTER_NEAREST);
  for (const int padding : {8, 40, 90}) {
    const TestMat padded(disparity, padding);
    ZolvicImg img = padded.img();
    const cv::Mat rows(size.height - 1, img.pitch[0], CV_8U, img.data[0]);
    const cv::Mat beyond = rows.colRange(size.width, rows.cols);
    const cv::Mat before = beyond.clone();
    ASSERT_EQ(PreviewAddDistortionInvAfterGetDepth(&img, xy, fraction, RECTIFY_UNDIS_MAP), 0);
    EXPECT_TRUE(MatsNear(padded.cv(), expected)) << "padding " << padding;
    EXPECT_EQ(cv::countNonZero(beyond != before), 0) << "padding " << padding;
  }
}

TEST_F(StageTest, ReadsTheKeysOfItsModeAndAspect) {
  const std::string json = R"({
      "StructM": {"paramC":7, "paramE":"seventeen-letters", "paramM1":1.5, "paramM2":2.5},
      "StructO1": {"paramF":256, "paramDT":0.1, "paramDS":257, "paramC":"text"},
      "StructO2": {"paramSJ":4.5, "paramF":0},
      "StructIMG_Type": {"paramB_16_9":2250, "paramB1_16_9":1080, "paramBR_w":2000}})";
  stRectify st{};
  st.aspectClass = 1;
  const RectifyParams& params = st.rectParams;
  const stCalibRemapInfo& info = st.calibInfo;
  ReadParams(json, st, 0);
  EXPECT_EQ(std::tuple(info.enhance, info.paramM, info.imgTypeB, info.binRoiWidth),
            std::tuple(1, 1.5, 2250, 2000));
  EXPECT_EQ(std::tuple(params.paramP2, params.bSwap, params.paramDT), std::tuple(4.5, 0, 1e-8));
  EXPECT_STREQ(info.projectNumber, "");
  EXPECT_THAT(log_.Text(), HasSubstr("Project number size err.\n"));

  ReadParams(json, st, 1);
  EXPECT_EQ(std::tuple(info.paramM, info.imgTypeB, info.binRoiWidth), std::tuple(2.5, 1080, 0));
  EXPECT_EQ(std::tuple(params.bSwap, params.paramDT, params.paramDS, params.featureNum),
            std::tuple(1, double{0.1F}, 1, 0));
  ReadParams(json, st, 2);
  EXPECT_EQ(std::tuple(params.featureNum, params.paramSJ), std::tuple(800, 6));

  // The reader starts the homography and the orientation afresh, but leaves the fitting state,
  // which the launch sets, as it was.
  st.rectParams.H[0] = 2;
  st.rectParams.orientation = 90;
  st.rectParams.shearReuseState = 5;
  st.rectParams.storedShear[1] = 0.25F;
  st.rectParams.affineFirstStage = 0;
  ReadParams(json, st, 1);
  EXPECT_EQ(std::tuple(params.H[0], params.orientation), std::tuple(1, 0));
  EXPECT_EQ(std::tuple(params.shearReuseState, params.storedShear[1], params.affineFirstStage),
            std::tuple(5, 0.25F, 0));
}

TEST_F(StageTest, EnhancesOnlyADimAndFlatAuxiliaryImage) {
  const stRectify st{};
  const auto enhanced = [&](const cv::Mat& main, const cv::Mat& aux) {
    const TestMat main_mat(main);
    const TestMat aux_mat(aux);
    ZolvicImg imgs[] = {main_mat.img(), aux_mat.img()};
    EXPECT_EQ(QxImageEnhanceProc(&st, imgs, imgs + 1, imgs + 1), 0);
    return aux_mat.cv().clone();
  };
  const cv::Mat main = Texture({96, 64}, 2);
  const cv::Mat flat = main / 16 + 50;
  for (const auto& [m, a] : {std::pair<cv::Mat, cv::Mat>{main, main / 2},  // Dim, but not flat.
                             {main, flat + 70},                            // Flat, but not dim.
                             {main / 254, flat}}) {
    EXPECT_TRUE(MatsNear(enhanced(m, a), a));
  }

  cv::Mat blurred;
  cv::Mat detail;
  cv::GaussianBlur(flat, blurred, {3, 3}, 2, 2, cv::BORDER_REPLICATE);
  cv::Laplacian(blurred, detail, CV_8U, 1, -1);
  cv::medianBlur(detail, detail, 3);
  const cv::Rect inner(2, 2, 92, 60);
  const cv::Mat added = (enhanced(main, flat) - flat)(inner);
  EXPECT_GT(cv::mean(added, detail(inner) > 1)[0], cv::mean(added, detail(inner) == 0)[0] + 20);
  EXPECT_LE(cv::norm(added, cv::NORM_INF), 255 * 0.9 * (1 - cv::mean(flat)[0] / cv::mean(main)[0]));
}

// Each of the six working images is made before the tests; without one the clone stays as it
// was and the call gives -3. The Laplacian's own image is the seventh: without it the detail
// stays unfiltered, and the call goes on.
TEST_F(StageTest, EnhancementWithoutAWorkingImageLeavesTheClone) {
  const stRectify st{};
  const cv::Mat main = Texture({96, 64}, 2);
  const cv::Mat flat = main / 16 + 50;
  for (int nth = 1; nth <= 7; ++nth) {
    const TestMat main_mat(main);
    const TestMat aux_mat(flat);
    const TestMat clone(flat);
    ZolvicImg imgs[] = {main_mat.img(), aux_mat.img(), clone.img()};
    FaultGuard faults;
    faults.FailIonAllocation(nth);
    EXPECT_EQ(QxImageEnhanceProc(&st, imgs, imgs + 1, imgs + 2), nth <= 6 ? -3 : 0) << nth;
    faults.Disarm();
    EXPECT_EQ(cv::norm(clone.cv(), flat, cv::NORM_INF) == 0, nth <= 6) << nth;
  }
}

}  // namespace
}  // namespace zolvic::rectify
