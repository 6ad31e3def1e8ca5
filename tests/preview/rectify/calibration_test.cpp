#include <cstring>
#include <limits>

#include "preview/rectify/calibration/camera_matrix.h"
#include "preview/rectify/calibration/distortion_table.h"
#include "preview/rectify/calibration/undistort.h"
#include "preview/rectify/sampling/remap.h"
#include "stage.h"
#include "support/faults.h"
#include "support/report_cases.h"

namespace zolvic::rectify {
namespace {

using testing::DoubleNear;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Pointwise;

using CalibrationTest = EngineTest;

SampleRig RigWithEntry(float entry, const char* tag = "SAMPLE") {
  SampleRig rig;
  rig.tag = tag;
  rig.main.table[5] = 1;
  rig.aux.table[9] = entry;
  return rig;
}

TEST_F(CalibrationTest, TakesTheTablesOnlyFromASoundBlock) {
  const auto block = [](float entry, const char* tag = "SAMPLE", size_t size = 1742) {
    std::vector<uint8_t> plain = PlainCalibrationBlock(RigWithEntry(entry, tag));
    plain.resize(size);
    return SealCalibrationBlock(plain);
  };
  std::vector<uint8_t> damaged = block(0);
  damaged[1000] ^= 1;
  const struct {
    std::vector<uint8_t> block;
    float main_entry;
    const char* message = "";
    const char* keys = "";
  } cases[] = {
      {block(3), 1},
      {block(-99, "SAMPLE", 1741), 1},
      {block(3.5), 0},
      {block(-100), 1},  // Only entries above 3 % are refused; a NaN passes.
      {block(NAN), 1},
      {block(0, "SAMPLE", 1740), 0, "Get params from bin file err!"},
      {damaged, 0, "checksumCheck err!"},
      {block(0, "0123456789abcdef"), 0, "now 0123456789abcdef bin file is used!"},
      {block(0, "OTHER"), 1.20946F, "", R"("paramF":0,)"},
      {block(0, "R7A"), 1.20946F},
  };
  for (const auto& test : cases) {
    const stand_in::LogCapture log;
    EXPECT_EQ(Stage({test.keys, "", 0, test.block}).info.mainDistTable[5], test.main_entry);
    EXPECT_THAT(log.Text(), HasSubstr(test.message));
  }
}

// Of the camera and projection matrices the parser writes the focal lengths, the principal point,
// the 1 and the auxiliary projection's offsets, and leaves every other entry as it was.
TEST_F(CalibrationTest, ParserWritesOnlyTheEntriesItReads) {
  Stage stage;
  stCalibRemapInfo& info = stage.info;
  for (ZolvicImg* matrix : {info.kMain, info.kAux2, info.pMain, info.pAux}) {
    std::fill_n(Doubles(matrix), matrix->width * 3, 7.0);
  }
  SampleRig rig;
  rig.translation = {-16, 2, 0};
  PreviewBin2calOutputInfoForVEZedav(PlainCalibrationBlock(rig).data(), &info);
  const double f = rig.main.focal, cx = 1999.5, cy = 1499.5;
  EXPECT_THAT(std::vector<double>(Doubles(info.kMain), Doubles(info.kMain) + 9),
              ElementsAre(f, 7, cx, 7, f, cy, 7, 7, 1));
  EXPECT_THAT(std::vector<double>(Doubles(info.kAux2), Doubles(info.kAux2) + 9),
              ElementsAre(f, 7, cx, 7, f, cy, 7, 7, 1));
  EXPECT_THAT(std::vector<double>(Doubles(info.pMain), Doubles(info.pMain) + 12),
              ElementsAre(f, 7, cx, 7, 7, f, cy, 7, 7, 7, 1, 7));
  EXPECT_THAT(std::vector<double>(Doubles(info.pAux), Doubles(info.pAux) + 12),
              ElementsAre(f, 7, cx, -16 * f, 7, f, cy, 2 * f, 7, 7, 1, 7));
}

// A pair is marked still at launch only where its lens moves no pixel, and a still pair leaves the
// frame as it came, while a bent lens's pair still undistorts it.
TEST_F(CalibrationTest, MarksAtLaunchThePairsThatMoveNoPixel) {
  const struct {
    Settings settings;
    bool main, aux;
  } cases[] = {
      {Settings{}, true, true},
      {Settings{"", "", 0, MakeCalibrationBlock(RigWithEntry(0))}, false, true},
      {Settings{"", "", 0, MakeCalibrationBlock(RigWithEntry(-2))}, false, false},
      {Settings{R"("paramF":0,)"}, false, false},
  };
  const cv::Mat texture = Texture(kD1);
  for (const auto& test : cases) {
    Stage stage(test.settings);
    EXPECT_EQ(stage.info.mainMapStill, test.main);
    EXPECT_EQ(stage.info.mainInvMapStill, test.main);
    EXPECT_EQ(stage.info.auxMapStill, test.aux);

    // The module's own images, whose pitch is their width.
    TestMat main(texture, 0), aux(texture, 0);
    ZolvicImg main_img = main.img(), aux_img = aux.img();
    ASSERT_EQ(QxUndisImageProc(&stage.info, &main_img, &aux_img), 0);
    EXPECT_EQ(cv::norm(main.cv(), texture, cv::NORM_INF) == 0, test.main);
    EXPECT_EQ(cv::norm(aux.cv(), texture, cv::NORM_INF) == 0, test.aux);
  }
}

// The checks pass an auxiliary image of the main one's width and fewer rows, whose maps are the
// main size; its remap refuses them, and the undistortion stops with both images as they came,
// whether or not the pairs move a pixel.
TEST_F(CalibrationTest, UndistortionOfAnAuxiliaryImageItsMapsDoNotFitLeavesBoth) {
  const cv::Mat texture = Texture(kD1);
  for (const auto& settings :
       {Settings{}, Settings{"", "", 0, MakeCalibrationBlock(RigWithEntry(-2))}}) {
    Stage stage(settings);
    TestMat main(texture, 0), aux(texture.rowRange(0, kD1.height - 8), 0);
    ZolvicImg main_img = main.img(), aux_img = aux.img();
    EXPECT_EQ(QxUndisImageProc(&stage.info, &main_img, &aux_img), -1);
    EXPECT_EQ(cv::norm(main.cv(), texture, cv::NORM_INF), 0);
    EXPECT_EQ(cv::norm(aux.cv(), texture.rowRange(0, kD1.height - 8), cv::NORM_INF), 0);
  }
}

TEST_F(CalibrationTest, GettersReadTheScrambledBlock) {
  SampleRig rig = WideRig();
  rig.translation = {-20.1, 3, 0.5};
  std::vector<uint8_t> block = MakeCalibrationBlock(rig);
  const std::vector<uint8_t> scrambled = block;
  const int size = block.size();
  double five[5];
  double three[3];
  ASSERT_EQ(qxGetIntrinsic_main(block.data(), five, size), 1);
  EXPECT_EQ(block, scrambled);  // Unscrambled in place, and scrambled back.
  EXPECT_THAT(five, ElementsAre(3000, 1999.5, 3000, 1499.5, 0));
  ASSERT_EQ(qxGetIntrinsic_aux(block.data(), five, size), 1);
  EXPECT_EQ(five[0], rig.aux.focal);
  ASSERT_EQ(qxGetT(block.data(), three, size), 1);
  EXPECT_THAT(three, ElementsAre(-20.1, 3, 0.5));
  // A block needs only to reach the end of the field; T ends at byte 781.
  EXPECT_EQ(qxGetT(block.data(), three, 781), 1);
  EXPECT_EQ(qxGetT(block.data(), three, 780), 0);
  EXPECT_EQ(block, scrambled);
  EXPECT_EQ(qxGetT(nullptr, three, size), 0);
}

TEST_F(CalibrationTest, PointsUndoTheForwardMap) {
  Settings wide{R"("paramF":0,)"};
  wide.crop = R"("paramA_4_3":4000, "paramB_4_3":2250)";
  for (const Settings& settings : {Settings{R"("paramF":0,)"}, wide}) {
    const stand_in::LogCapture log;
    const Stage stage(settings);
    cv::Mat2f forward;
    cv::convertMaps(AsCv(*stage.info.mainMapXY).reshape(2), AsCv(*stage.info.mainMapFrac), forward,
                    cv::noArray(), CV_32FC2);
    EXPECT_GT(forward(20, 460)[0], 463);  // The built-in lens pushes outward.

    Points in = {{forward(40, 100)[0], forward(40, 100)[1]}, {-900, 0}}, points = {{1, 1}};
    ASSERT_EQ(addDistortionTablePoint(&stage.info, in, points, kMainCamera, kD1.width, kD1.height),
              0);
    EXPECT_TRUE(in.empty());
    ASSERT_EQ(points.size(), 2U);
    EXPECT_LT(std::hypot(points[0].x - 100, points[0].y - 40), 0.05);
    EXPECT_EQ(points[1].x, -1);
  }
}

std::vector<float> Coordinates(const Points& points) {
  std::vector<float> coordinates;
  for (const Point& point : points) coordinates.insert(coordinates.end(), {point.x, point.y});
  return coordinates;
}

// The lists change only once both cameras are undistorted, and then pair by pair along the main
// list: an auxiliary point past its end stays as it came.
TEST_F(CalibrationTest, PointUndistortionWritesBackOnlyWhatBothCamerasGave) {
  const stand_in::LogCapture log;
  float table[11] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  stCalibRemapInfo lenses{};
  lenses.undisMode = RECTIFY_UNDIS_MAP;
  lenses.paramM = lenses.paramS = 1;
  lenses.mainDistTable = table;
  const Points main = {{10, 20}, {70, 5}}, aux = {{12, 20}, {72, 5}, {30, 30}};
  const auto alone = [&](Point point, Camera camera) {
    Points one = {point}, result;
    EXPECT_EQ(addDistortionTablePoint(&lenses, one, result, camera, 80, 40), 0);
    return result.at(0);
  };
  ASSERT_NE(alone(main[0], kMainCamera).x, main[0].x);  // The lens moves the points.

  Points main_points = main, aux_points = aux;
  EXPECT_EQ(QxUndisPointProc(&lenses, main_points, aux_points, 80, 40), ZOLVIC_ERR_BAD_ARG);
  EXPECT_EQ(Coordinates(main_points), Coordinates(main));
  EXPECT_EQ(Coordinates(aux_points), Coordinates(aux));

  lenses.auxDistTable = table;
  EXPECT_EQ(QxUndisPointProc(&lenses, main_points, aux_points, 80, 40), ZOLVIC_OK);
  EXPECT_EQ(Coordinates(main_points),
            Coordinates({alone(main[0], kMainCamera), alone(main[1], kMainCamera)}));
  EXPECT_EQ(Coordinates(aux_points),
            Coordinates({alone(aux[0], kAuxCamera), alone(aux[1], kAuxCamera), aux[2]}));
}

// The inverse map read literally: radii are normalised by sqrt(((cx + ox) + (cy + oy)) (cy + oy))
// over the integer centre, which is the corner distance only where cx + ox = cy + oy.
cv::Vec2f LiteralInverseSource(const float* t, int w, int h, float scale, RectifyOffset offset,
                               int x, int y) {
  const float cx = static_cast<float>(w / 2), cy = static_cast<float>(h / 2);
  if (x == w / 2 && y == h / 2) return {cx, cy};
  const float r = std::sqrt(((cx + offset.x) + (cy + offset.y)) * (cy + offset.y));
  const float dx = x - cx, dy = y - cy, dist = std::sqrt(dx * dx + dy * dy);
  const float dn = dist * (1 / r) * scale, f10 = 10 * dn;
  if (!(f10 >= 0 && f10 < 11)) return {-1, -1};
  const int k = f10 <= 1 ? 0 : f10 > 9 ? 9 : static_cast<int>(std::ceil(f10)) - 1;
  const float u0 = k / 10.0F, u1 = (k + 1) / 10.0F;
  const float slope = (t[k + 1] - t[k]) / (u1 - u0), intercept = t[k] - u0 * slope;
  const float g = 1 / ((intercept + slope * dn) * 0.01F + 1);
  return {cx + dx * g, cy + dy * g};
}

TEST_F(CalibrationTest, InverseMapNormalisesRadiiAsStated) {
  const float zero[kTableSize] = {};
  const float built_in[kTableSize] = {0,        0.07486F, 0.25324F, 0.51979F, 0.84987F, 1.20946F,
                                      1.55549F, 1.83489F, 1.98583F, 1.9372F,  1.6079F};
  const struct {
    const float* table;
    cv::Size size;
    float scale;
    RectifyOffset offset;
    int marked;  // Pixels without a source.
  } cases[] = {
      {zero, {64, 36}, 1, {}, 75},
      {built_in, {64, 48}, 1, {}, -1},
      {built_in, {64, 48}, 1.05F, {3.5F, -2}, -1},
      {zero, {40, 40}, 1.05F, {}, -1},
  };
  for (const auto& c : cases) {
    ZolvicImg *xy = nullptr, *fraction = nullptr;
    ASSERT_TRUE(CreateMapPair({c.size.width, c.size.height}, xy, fraction));
    const ImgPtr own_xy(xy), own_fraction(fraction);
    qxDistorTableInitUndistortRectifyMap_invForVEZedav(c.table, c.size.width, c.size.height, 0,
                                                       kMainCamera, xy, fraction, c.scale,
                                                       c.offset.x, c.offset.y, 0, 0);
    int marked = 0, expected_marked = 0;
    for (int y = 0; y < c.size.height; ++y) {
      for (int x = 0; x < c.size.width; ++x) {
        const cv::Vec2f want =
            LiteralInverseSource(c.table, c.size.width, c.size.height, c.scale, c.offset, x, y);
        const int16_t* integer = PlaneOf<int16_t>(*xy).row(y) + 2 * x;
        const uint16_t bits = PlaneOf<uint16_t>(*fraction).row(y)[x];
        const cv::Vec2f got(integer[0] + (bits & 31) / 32.0F, integer[1] + (bits >> 5) / 32.0F);
        ASSERT_LE(cv::norm(got - want), 1.5 / 32) << x << ", " << y;
        marked += got == cv::Vec2f(-1, -1);
        expected_marked += want == cv::Vec2f(-1, -1);
      }
    }
    EXPECT_EQ(marked, expected_marked);
    if (c.marked >= 0) {
      EXPECT_EQ(marked, c.marked);
    }
  }
}

// A map pair that does not hold the image is left as it is, where filling it would write past its
// rows; a camera that is neither the main nor the auxiliary one gives only the centre a source.
TEST_F(CalibrationTest, ForwardMapFillsOnlyAPairThatHoldsTheImage) {
  const float zero[kTableSize] = {};
  ZolvicImg *xy = nullptr, *fraction = nullptr;
  ASSERT_TRUE(CreateMapPair({8, 6}, xy, fraction));
  const ImgPtr own_xy(xy), own_fraction(fraction);
  const auto fill = [&](int w, int camera) {
    qxDistorTableinitUndistortRectifyMapForVEZedav(zero, w, 6, 0, camera, xy, fraction, 1, 1, 0, 0,
                                                   0, 0);
  };
  {
    AsCv(*xy).setTo(7);
    const stand_in::LogCapture log;
    fill(16, kMainCamera);
    EXPECT_THAT(log.Text(), HasSubstr("Input null ptr in line"));
    EXPECT_EQ(cv::countNonZero(AsCv(*xy) != 7), 0);
  }
  fill(8, 2);
  cv::Mat2f sources;
  cv::convertMaps(AsCv(*xy).reshape(2), AsCv(*fraction), sources, cv::noArray(), CV_32FC2);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(sources(y, x), x == 4 && y == 3 ? cv::Vec2f(4, 3) : cv::Vec2f(-1, -1)) << x << y;
    }
  }
}

// The crop sizes come from the parameter file: the centre offsets take the exact differences of
// the sizes, converted to f32, at any size that the file can hold.
TEST_F(CalibrationTest, CentresTheCropOfAnySizeTheParametersGive) {
  constexpr int kLeast = std::numeric_limits<int>::min(), kMost = std::numeric_limits<int>::max();
  const auto half_left_out = [](const stCalibRemapInfo& info, double whole, double part) {
    const float scale = static_cast<float>(info.imgTypeA) / static_cast<float>(info.mainCamSize.w) *
                        static_cast<float>(info.mapDiv);
    return static_cast<float>(whole - part) * 0.5F / scale;
  };
  const stand_in::LogCapture log;
  Stage stage;
  stCalibRemapInfo& info = stage.info;
  info.imgTypeA = info.imgTypeB = kLeast;
  initUndistortMaps(&info, 0);
  EXPECT_FLOAT_EQ(info.mainCentreOffset.x, half_left_out(info, info.mainSize.w, kLeast));
  EXPECT_FLOAT_EQ(info.mainCentreOffset.y, half_left_out(info, info.mainSize.h, kLeast));
  EXPECT_LT(info.mainCentreOffset.x, 0);  // The crop is wider than the sensor by far.

  // The binned chain measures the main crop against the read-out region, also from the file.
  std::strcpy(info.projectNumber, "R7");
  info.calibModeNonZero = 0;
  info.imgTypeA = info.imgTypeB = kMost;
  info.binRoiWidth = info.binRoiHeight = kLeast;
  initUndistortMaps(&info, 0);
  EXPECT_FLOAT_EQ(info.mainCentreOffset.x, half_left_out(info, kLeast, kMost));
  EXPECT_FLOAT_EQ(info.mainCentreOffset.y, half_left_out(info, kLeast, kMost));
}

TEST_F(CalibrationTest, CarriesTheCameraMatricesToTheMatchingSize) {
  const stand_in::LogCapture log;
  Settings settings{R"("paramE":"R7", "paramD":1,)"};
  settings.crop = R"("paramA_4_3":2400, "paramB_4_3":1800, "paramC_4_3":2000, "paramD_4_3":1500,
                     "paramBR_w":3000, "paramBR_h":2000)";
  Stage stage(settings);
  const auto centred = [](double focal) {
    return std::array<double, 9>{focal, 0, 119.5, 0, focal, 89.5, 0, 0, 1};
  };
  stage.info.calibModeNonZero = 1;
  ASSERT_EQ(FactoryParasToOnlineParas(&stage.st, 2), 0);
  EXPECT_THAT(stage.st.rectParams.KMain, Pointwise(DoubleNear(1e-9), centred(300)));
  EXPECT_THAT(stage.st.rectParams.KAux, Pointwise(DoubleNear(1e-9), centred(360 / kWider)));

  // The binned chain crops at twice the size and then halves, which moves the centre.
  stage.info.calibModeNonZero = 0;
  ASSERT_EQ(FactoryParasToOnlineParas(&stage.st, 2), 0);
  EXPECT_NEAR(stage.st.rectParams.KMain[0], 300, 1e-9);
  EXPECT_NEAR(stage.st.rectParams.KMain[2], (750 - 300) / 10.0 - 0.5, 1e-9);

  // Without either temporary nothing is carried; the report gives the real line twice.
  const std::vector<double> carried(stage.st.rectParams.KMain, stage.st.rectParams.KMain + 9);
  for (const int nth : {1, 2}) {
    const stand_in::LogCapture failed;
    FaultGuard faults;
    faults.FailIonAllocation(nth);
    EXPECT_EQ(FactoryParasToOnlineParas(&stage.st, 1), -3) << nth;
    const std::string text = failed.Text();
    EXPECT_GT(LoggedLine(text, "FactoryParasToOnlineParas", "ZolvicCreateImg fail in line", " of "),
              0)
        << text;
    EXPECT_THAT(stage.st.rectParams.KMain, Pointwise(testing::Eq(), carried)) << nth;
  }

  std::swap(stage.info.rStereo, stage.info.pMain);
  EXPECT_EQ(FactoryParasToOnlineParas(&stage.st, 2), -2);
}

}  // namespace
}  // namespace zolvic::rectify
