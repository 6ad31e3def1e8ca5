#include "preview/rectify/calibration/camera_matrix.h"
#include "preview/rectify/calibration/distortion_table.h"
#include "preview/rectify/calibration/undistort.h"
#include "stage.h"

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
      {block(-100), 0},
      {block(NAN), 0},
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

    TestMat main(texture), aux(texture);
    ZolvicImg main_img = main.img(), aux_img = aux.img();
    ASSERT_EQ(QxUndisImageProc(&stage.info, &main_img, &aux_img), 0);
    EXPECT_EQ(cv::norm(main.cv(), texture, cv::NORM_INF) == 0, test.main);
    EXPECT_EQ(cv::norm(aux.cv(), texture, cv::NORM_INF) == 0, test.aux);
  }
}

TEST_F(CalibrationTest, GettersReadTheScrambledBlock) {
  SampleRig rig = WideRig();
  rig.translation = {-20.1, 3, 0.5};
  const std::vector<uint8_t> block = MakeCalibrationBlock(rig);
  const int size = block.size();
  double five[5];
  double three[3];
  ASSERT_EQ(qxGetIntrinsic_main(block.data(), five, size), 1);
  EXPECT_THAT(five, ElementsAre(3000, 1999.5, 3000, 1499.5, 0));
  ASSERT_EQ(qxGetIntrinsic_aux(block.data(), five, size), 1);
  EXPECT_EQ(five[0], rig.aux.focal);
  ASSERT_EQ(qxGetT(block.data(), three, size), 1);
  EXPECT_THAT(three, ElementsAre(-20.1, 3, 0.5));
  EXPECT_EQ(qxGetT(block.data(), three, 1740), 0);
  EXPECT_EQ(qxGetT(nullptr, three, size), 0);
}

TEST_F(CalibrationTest, InverseMapAndPointsUndoTheForwardMap) {
  Settings wide{R"("paramF":0,)"};
  wide.crop = R"("paramA_4_3":4000, "paramB_4_3":2250)";
  for (const Settings& settings : {Settings{R"("paramF":0,)"}, wide}) {
    const stand_in::LogCapture log;
    const Stage stage(settings);
    const auto positions = [](const ZolvicImg* xy, const ZolvicImg* fraction) {
      cv::Mat2f map;
      cv::convertMaps(AsCv(*xy).reshape(2), AsCv(*fraction), map, cv::noArray(), CV_32FC2);
      return map;
    };
    const cv::Mat2f forward = positions(stage.info.mainMapXY, stage.info.mainMapFrac);
    const cv::Mat2f inverse = positions(stage.info.mainInvMapXY, stage.info.mainInvMapFrac);
    EXPECT_GT(forward(20, 460)[0], 463);  // The built-in lens pushes outward.

    cv::Mat2f returned;
    cv::remap(forward, returned, inverse, {}, cv::INTER_LINEAR);
    double worst = 0;
    for (int y = 2; y < kD1.height - 2; ++y) {
      for (int x = 2; x < kD1.width - 2; ++x) {
        worst = std::max(worst, cv::norm(returned(y, x) - cv::Vec2f(x, y)));
      }
    }
    EXPECT_LT(worst, 0.2);
    RecordProperty("round_trip", std::to_string(worst));

    Points points = {{forward(40, 100)[0], forward(40, 100)[1]}, {-900, 0}};
    ASSERT_EQ(addDistortionTablePoint(&stage.info, points, kMainCamera, kD1.width, kD1.height), 0);
    EXPECT_LT(std::hypot(points[0].x - 100, points[0].y - 40), 0.05);
    EXPECT_EQ(points[1].x, -1);
  }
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

  std::swap(stage.info.rStereo, stage.info.pMain);
  EXPECT_EQ(FactoryParasToOnlineParas(&stage.st, 2), -2);
}

}  // namespace
}  // namespace zolvic::rectify
