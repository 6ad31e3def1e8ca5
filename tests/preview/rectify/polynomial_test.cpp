#include <opencv2/calib3d.hpp>

#include "algos/bokeh/bokeh_test.h"
#include "algos/bokeh/core/target.h"
#include "algos/comm/algo_utils.h"
#include "preview/rectify/calibration/camera_matrix.h"
#include "preview/rectify/calibration/undistort.h"
#include "preview/rectify/calibration/utilities.h"
#include "preview/rectify/polynomial/factory_fallback.h"
#include "preview/rectify/polynomial/factory_rectify.h"
#include "preview/rectify/polynomial/lens.h"
#include "preview/rectify/sampling/remap.h"
#include "stage.h"

namespace zolvic::rectify {
namespace {

class PolynomialTest : public EngineTest {
 protected:
  // The auxiliary camera of AuxView, without its shift.
  static Settings RolledRig(const std::string& keys = "") {
    SampleRig rig = WideRig();
    eulerToRotation(rig.rotation.data(), 0, 0, CV_PI / 180);
    return {keys, "", 0, MakeCalibrationBlock(rig)};
  }

  stand_in::LogCapture log_;
};

TEST_F(PolynomialTest, LensMatchesOpenCv) {
  const cv::Matx33d k(90, 0, 41, 0, 92, 29, 0, 0, 1);
  const cv::Matx34d p(85, 0, 40, -700, 0, 85, 30, 0, 0, 0, 1, 0);
  const std::vector<double> d = {-0.1, 0.03,  0.002, -0.003, 0.01,  0.02, -0.01,
                                 0.01, 0.004, 0.002, -0.003, 0.001, 0.03, -0.05};
  cv::Matx33d r;
  cv::Rodrigues(cv::Vec3d(0.02, -0.03, 0.04), r);

  const ImgPtr xy(CreateNumericImg({160, 60}, ZOLVIC_MAT_S16));
  const ImgPtr fraction(CreateNumericImg({80, 60}, ZOLVIC_MAT_U16));
  polyUndistortRectifyMap(k.val, d.data(), r.val, p.val, {80, 60}, kPolyMapPair, xy.get(),
                          fraction.get());
  cv::Mat actual;
  cv::Mat2f expected;
  cv::convertMaps(AsCv(*xy).reshape(2), AsCv(*fraction), actual, cv::noArray(), CV_32FC2);
  cv::initUndistortRectifyMap(k, d, r, p, {80, 60}, CV_32FC2, expected, cv::noArray());
  EXPECT_TRUE(MatsNear(actual, expected, 1 / 60.0));

  Points points = {{expected(5, 70)[0], expected(5, 70)[1]}};
  polyRectifyPoints(k.val, d.data(), r.val, p.val, points);
  EXPECT_LT(std::hypot(points[0].x - 70, points[0].y - 5), 1e-3);
}

// The map builder writes only map pairs of its own type that hold the size it is given; a larger
// size would write past the ends of the maps.
TEST_F(PolynomialTest, MapBuilderLeavesMapsThatDoNotFit) {
  const double k[9] = {90, 0, 41, 0, 92, 29, 0, 0, 1};
  const double r[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const double p[12] = {85, 0, 40, -700, 0, 85, 30, 0, 0, 0, 1, 0};
  const double d[14] = {-0.1, 0.03};
  struct Case {
    const char* what;
    ZolvicSize size;
    int map_type;
    bool written;
  };
  for (const auto& [what, size, map_type, written] : {
           Case{"fits", {80, 60}, kPolyMapPair, true},
           Case{"wider", {81, 60}, kPolyMapPair, false},
           Case{"taller", {80, 61}, kPolyMapPair, false},
           Case{"other type", {80, 60}, ZOLVIC_MAT_F32, false},
       }) {
    const ImgPtr xy(CreateNumericImg({160, 60}, ZOLVIC_MAT_S16));
    const ImgPtr fraction(CreateNumericImg({80, 60}, ZOLVIC_MAT_U16));
    cv::Mat whole = AsCv(*xy), part = AsCv(*fraction);
    whole.setTo(0x5a5a);
    part.setTo(0x5a5a);
    polyUndistortRectifyMap(k, d, r, p, size, map_type, xy.get(), fraction.get());
    EXPECT_EQ(cv::countNonZero(whole != 0x5a5a) > 0, written) << what;
    EXPECT_EQ(cv::countNonZero(part != 0x5a5a) > 0, written) << what;
  }
  polyUndistortRectifyMap(k, d, r, p, {80, 60}, kPolyMapPair, nullptr, nullptr);
}

TEST_F(PolynomialTest, BringsTheAuxiliaryImageOntoTheMainOne) {
  const cv::Mat scene = Texture(kD1, 12);
  cv::Mat seen;
  const cv::Mat to_main = cv::getRotationMatrix2D({239.5, 179.5}, 1, kWider);
  cv::warpAffine(scene, seen, to_main, kD1, cv::INTER_CUBIC | cv::WARP_INVERSE_MAP);
  const cv::Rect inner(10, 10, 460, 340);

  for (const uint32_t flags : {0x2, 0x3, 0x6}) {
    Stage stage(RolledRig());
    stage.info.undisMode = flags;
    cv::Mat main = scene.clone();
    cv::Mat aux = seen.clone();
    EXPECT_EQ(PreviewRectifyImgPairFactoryForVEZedav(&stage.info, main.data, aux.data), -5);

    // Spoil the first set: the frame's value is nearer to the second's.
    Doubles(stage.info.kAux)[2] += 200;
    stage.info.setValue[1] = 100;
    stage.info.frameValue = 51;
    ASSERT_EQ(PreviewStereoGetRemapForDepthForVEZedav(&stage.info, flags), 0);
    ASSERT_EQ(PreviewRectifyImgPairFactoryForVEZedav(&stage.info, main.data, aux.data), 0);
    EXPECT_TRUE(MatsNear(main, scene));
    EXPECT_TRUE(MatsNear(aux(inner), scene(inner), 5)) << flags;
  }

  const Stage stage(RolledRig());
  const cv::Vec2d at = cv::Matx23d(to_main) * cv::Vec3d(400, 50, 1);
  const Point off = {static_cast<float>(at[0] + 9), static_cast<float>(at[1] + 2)};
  EXPECT_NEAR(factoryPointError(&stage.info, {off}, {{400, 50}}), 4, 0.01);
}

// The close gives back every map that exists, whatever the mode says by then: the older set is
// built by the flags of its own call, and the mode is a member that its owner may rewrite.
TEST_F(PolynomialTest, CloseReleasesMapsThatTheModeDoesNotName) {
  const struct {
    uint32_t mode_at_close;
    uint32_t flags;
  } cases[] = {{RECTIFY_UNDIS_MAP, 0}, {RECTIFY_POLY_MAPS, RECTIFY_POLY_MAPS}};
  for (const auto& c : cases) {
    const uint64_t in_use = MemoryInUse();
    {
      Stage stage(RolledRig());
      ASSERT_NE(stage.info.mainInvMapFrac, nullptr);
      ASSERT_EQ(PreviewStereoGetRemapForDepthForVEZedav(&stage.info, c.flags), 0);
      ASSERT_NE(stage.info.polyMaps[1][2][1], nullptr);
      stage.info.undisMode = c.mode_at_close;
      releaseFactoryRectify(&stage.info);
      EXPECT_EQ(stage.info.mainInvMapFrac, nullptr) << c.mode_at_close;
      EXPECT_EQ(stage.info.polyMaps[1][2][1], nullptr) << c.mode_at_close;
    }
    EXPECT_EQ(MemoryInUse(), in_use) << c.mode_at_close;
  }
}

TEST_F(PolynomialTest, FallsBackOnTheFactoryMapsWhenNothingMatches) {
  const BokehPtr bokeh = StartBokeh(ZOLVIC_BOKEH_TARGET_NONE, 0);
  Stage stage({"", R"("paramT":2,)"});  // Its factory data know of no roll.
  stage.st.bokehHandle = bokeh.get();
  stage.st.rectParams.bSwap = 0;
  stage.info.undisMode = RECTIFY_POLY_MAPS;
  ASSERT_EQ(PreviewStereoGetRemapForDepthForVEZedav(&stage.info, RECTIFY_POLY_MAPS), 0);

  const cv::Mat scene = Texture(kD1, 12);
  const auto error_after = [&](const cv::Mat& main, double degrees) {
    TestMat aux(kD1, CV_8U, 0);
    cv::warpAffine(scene, aux.cv(), cv::getRotationMatrix2D({239.5, 179.5}, degrees, kWider), kD1,
                   cv::INTER_CUBIC | cv::WARP_INVERSE_MAP, cv::BORDER_REFLECT);
    const TestMat main_mat(main, 0);
    ZolvicImg imgs[] = {main_mat.img(), aux.img()};
    EXPECT_EQ(rectifyWithFactoryFallback(&stage.st, imgs, imgs + 1), 0);
    const cv::Rect inner(20, 20, 440, 320);
    return cv::norm(aux.cv()(inner), scene(inner), cv::NORM_L1) / inner.area();
  };
  EXPECT_LT(error_after(scene, 1), 4);
  EXPECT_THAT(log_.Text(), testing::Not(testing::HasSubstr("ZolvicMatchPoint failed\n")));
  EXPECT_LT(error_after(cv::Mat(kD1, CV_8U, 90), 0), 2);
  EXPECT_THAT(log_.Text(), testing::HasSubstr("ZolvicMatchPoint failed\n"));
  // Its undistortion mode is no longer the launch's, by which the close would release the maps.
  releaseFactoryRectify(&stage.info);
}

// On a context turned by 90 degrees, before any frame has set the fit's orientation, an auxiliary
// image moved along x is brought back onto the main one.
TEST_F(PolynomialTest, FallbackAlignsATurnedContext) {
  const BokehPtr bokeh = StartBokeh(ZOLVIC_BOKEH_TARGET_NONE, 0);
  Settings settings{"", R"("paramT":2,)"};
  settings.orientation = 90;
  Stage stage(settings);
  ASSERT_EQ(stage.st.rectParams.orientation, 0);
  stage.st.bokehHandle = bokeh.get();
  stage.st.rectParams.bSwap = 0;
  stage.info.undisMode = RECTIFY_POLY_MAPS;
  ASSERT_EQ(PreviewStereoGetRemapForDepthForVEZedav(&stage.info, RECTIFY_POLY_MAPS), 0);

  const cv::Mat scene = Texture(kD1, 12);
  TestMat aux(kD1, CV_8U, 0);
  const cv::Mat shift = (cv::Mat_<double>(2, 3) << 1, 0, 4, 0, 1, 0);
  cv::warpAffine(scene, aux.cv(), shift, kD1, cv::INTER_CUBIC | cv::WARP_INVERSE_MAP,
                 cv::BORDER_REFLECT);
  const TestMat main(scene, 0);
  ZolvicImg imgs[] = {main.img(), aux.img()};
  EXPECT_EQ(rectifyWithFactoryFallback(&stage.st, imgs, imgs + 1), 0);
  const cv::Rect inner(20, 20, 440, 320);
  EXPECT_LT(cv::norm(aux.cv()(inner), scene(inner), cv::NORM_L1) / inner.area(), 4);
  releaseFactoryRectify(&stage.info);
}

// A matcher that lists pairs and still fails.
int ListingAndFailingMatch(ZolvicBokehHandle* /*handle*/, const uint8_t* /*img1*/,
                           uint32_t /*width1*/, uint32_t /*height1*/, const uint8_t* /*img2*/,
                           uint32_t /*width2*/, uint32_t /*height2*/,
                           const ZolvicMatchPointParam* /*param*/, ZolvicKeyPointArray* points1,
                           ZolvicKeyPointArray* points2) {
  for (ZolvicKeyPointArray* points : {points1, points2}) {
    for (uint32_t i = 0; i < 8; ++i) {
      points->points[i] = {40.0F * i + 20, 30.0F * (i % 3) + 100, 1, -1, 0, 0, -1};
    }
    points->count = 8;
  }
  return ZOLVIC_ERR_UNKNOWN;
}

// The pairs of a failed match judge nothing: with no pairs the factory's maps rectify, as they do
// for a match that finds none.
TEST_F(PolynomialTest, FallbackTakesNoPairsFromAFailedMatch) {
  ZolvicBokehTarget row;
  row.MatchPoint = ListingAndFailingMatch;
  ZolvicBokehHandle handle{};
  handle.magic = ZOLVIC_BOKEH_MAGIC;
  handle.target_row = &row;
  handle.status.reset(AlgoCreateStatus());
  AlgoGotoStatus(handle.status.get(), ALGO_STATUS_READY);
  Stage stage({"", R"("paramT":2,)"});
  stage.st.bokehHandle = &handle;
  stage.info.undisMode = RECTIFY_POLY_MAPS;
  ASSERT_EQ(PreviewStereoGetRemapForDepthForVEZedav(&stage.info, RECTIFY_POLY_MAPS), 0);

  const cv::Mat scene = Texture(kD1, 12);
  TestMat main(scene, 0), aux(scene, 0), expected(scene, 0);
  ASSERT_EQ(rectifySingleFactory(&stage.info, expected.cv().data, kAuxCamera), 0);
  ZolvicImg imgs[] = {main.img(), aux.img()};
  EXPECT_EQ(rectifyWithFactoryFallback(&stage.st, imgs, imgs + 1), 0);
  EXPECT_THAT(log_.Text(), testing::HasSubstr("ZolvicMatchPoint failed\n"));
  EXPECT_TRUE(MatsNear(main.cv(), scene));
  EXPECT_TRUE(MatsNear(aux.cv(), expected.cv()));
  releaseFactoryRectify(&stage.info);
}

// The routine reads both images as tight rows of the D1 size: another size, a padded row or no
// pixels would be read past their end or through null.
TEST_F(PolynomialTest, FallbackRefusesImagesThatAreNotTightAtD1) {
  Stage stage({"", R"("paramT":2,)"});
  const TestMat fits(cv::Mat(kD1, CV_8U, 90), 0), padded(cv::Mat(kD1, CV_8U, 90), 4),
      narrow(cv::Mat(kD1 - cv::Size(2, 0), CV_8U, 90), 0);
  ZolvicImg imgs[] = {fits.img(), padded.img(), narrow.img(), fits.img()};
  imgs[3].data[0] = nullptr;
  for (const auto& [aux, status] :
       {std::pair(1, ZOLVIC_ERR_BAD_ARG), std::pair(2, ZOLVIC_ERR_BAD_ARG),
        std::pair(3, ZOLVIC_ERR_NULL_PTR)}) {
    ZolvicImg main = imgs[0];
    EXPECT_EQ(rectifyWithFactoryFallback(&stage.st, &main, imgs + aux), status) << aux;
    EXPECT_TRUE(MatsNear(fits.cv(), cv::Mat(kD1, CV_8U, 90)));
  }
}

TEST_F(PolynomialTest, TurnsTheCalibrationWithTheImages) {
  Stage stage({"", "", 0, MakeCalibrationBlock({"R7A", 0, 0, {}, {}})});
  const stCalibRemapInfo& info = stage.info;
  // Where the auxiliary camera sees a point of the main camera's space.
  const auto project = [&](const ZolvicImg* rotation, cv::Vec3d point) {
    const cv::Vec3d pixel = cv::Matx33d(Doubles(info.kAux)) *
                            (cv::Matx33d(Doubles(rotation)) * point + cv::Vec3d(info.tStereo));
    return cv::Point2d(pixel[0], pixel[1]) / pixel[2];
  };
  const cv::Point2d before = project(info.rStereo, {100, -200, 900});
  rotateCalibration90(&stage.info);
  const cv::Point2d after = project(info.rectAux, {-200, -100, 900});
  EXPECT_LT(cv::norm(after - cv::Point2d(before.y, 1999 - before.x)), 0.02);
  EXPECT_EQ(info.calibSize, (ZolvicSize{1500, 2000}));
}

// Resize, crop and resize on each matrix in turn, up to the first step that is refused: the matrix
// it is refused on keeps what the steps before made of it, and those after it are not touched.
TEST_F(PolynomialTest, CarryingTheMatricesEndsAtTheFirstRefusedStep) {
  stCalibRemapInfo info{};
  info.calibSize = info.mainSize = info.auxSize = {400, 300};
  info.imgTypeA = info.imgTypeC = 400;
  info.imgTypeB = info.imgTypeD = 300;
  info.d1Size = {200, 150};
  const std::vector<double> k = {100, 0, 199.5, 0, 100, 149.5, 0, 0, 1};
  const std::vector<double> p = {100, 0, 199.5, 0, 0, 100, 149.5, 0, 0, 0, 1, 0};
  const std::vector<double> k_at_d1 = {50, 0, 99.5, 0, 50, 74.5, 0, 0, 1};
  const std::vector<double> p_at_d1 = {50, 0, 99.5, 0, 0, 50, 74.5, 0, 0, 0, 1, 0};
  const struct {
    ZolvicSize aux_size;
    int result;
    std::vector<double> k_aux, p_main;
  } cases[] = {
      {{400, 300}, 1, k_at_d1, p_at_d1},
      // The auxiliary camera's first resize is refused; its last one would have been taken.
      {{0, 300}, 0, k, p},
  };
  for (const auto& c : cases) {
    const stand_in::LogCapture log;
    info.auxSize = c.aux_size;
    std::vector<double> k_main = k, k_aux = k, p_main = p;
    ZolvicImg km = MatrixOver(k_main.data(), 3), ka = MatrixOver(k_aux.data(), 3),
              pm = MatrixOver(p_main.data(), 4);
    EXPECT_EQ(qxGetParaForCentretransImage(&info, &km, &ka, &pm), c.result);
    EXPECT_EQ(k_main, k_at_d1);
    EXPECT_EQ(k_aux, c.k_aux);
    EXPECT_EQ(p_main, c.p_main);
    const std::string text = log.Text();
    const bool refused = c.result == 0;
    EXPECT_EQ(text.find("[qxGetParaForCentretransImage ") != std::string::npos, refused) << text;
    EXPECT_EQ(text.find("Input parameters are wrong before remapping!\n") != std::string::npos,
              refused);
    EXPECT_THAT(text, testing::Not(testing::HasSubstr("qxGetParaForMiddleCropPicture")));
  }
}

SmallMat MatOf(uint32_t rows, uint32_t cols, std::vector<double> values) {
  SmallMat m;
  CopyMat(rows, cols, values.data(), &m);
  return m;
}

std::vector<double> ValuesOf(const SmallMat& m) {
  return {m.values.get(), m.values.get() + size_t{m.rows} * m.cols};
}

TEST(SmallMatTest, InvertsWhatHasADeterminant) {
  const SmallMat m = MatOf(3, 3, {0, 2, 1, 4, 0, 0, 1, 1, 1});
  SmallMat result;
  SmallMat identity;
  EyeMat(3, &identity);
  EXPECT_EQ(DetMat(m), -4);
  ASSERT_TRUE(InverseMat(m, &result) && MultMat(m, result, &result));
  EXPECT_EQ(ValuesOf(result), ValuesOf(identity));
  // Each element is a cofactor over the determinant.
  ASSERT_TRUE(InverseMat(MatOf(2, 2, {4, 7, 2, 6}), &result));
  EXPECT_EQ(ValuesOf(result), (std::vector<double>{6 / 10.0, -7 / 10.0, -2 / 10.0, 4 / 10.0}));
  ASSERT_TRUE(InverseMat(MatOf(1, 1, {-8}), &result));
  EXPECT_EQ(ValuesOf(result), std::vector<double>{-0.125});

  testing::internal::CaptureStdout();
  EXPECT_EQ(InverseMat(MatOf(2, 2, {1, 2, 3, 6}), &result), 0);
  EXPECT_EQ(MultMat(m, MatOf(1, 1, {1}), &result), 0);
  PrintMat(MatOf(2, 1, {0.5, -2}));
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              testing::EndsWith("mat2.row     0.500   \n    -2.000   \n"));
}

}  // namespace
}  // namespace zolvic::rectify
