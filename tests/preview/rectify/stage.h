// A launched rectification stage, and scenes whose true alignment is known.
#pragma once

#include <cJSON.h>

#include <opencv2/imgproc.hpp>

#include "preview/rectify/alignment.h"
#include "preview/rectify/common.h"
#include "sample_calibration.h"
#include "support/engine.h"
#include "support/test_mat.h"

namespace zolvic::rectify {

// Sizes elsewhere derive from this one: the cameras count as 960x720, twice D1, and with the
// default divisors 4 and 2 a D2 image is 240x180.
inline const cv::Size kD1 = {480, 360};
// Used twice, as the divisor of the auxiliary focal length and as the scale of the drawn view, so
// that calibration and picture agree.
inline constexpr double kWider = 1.06;

inline PlaneView<uint8_t> ViewOf(const cv::Mat& image) { return PlaneOf<uint8_t>(AsMat(image)); }

// Noise made at size / grain and enlarged, which gives smooth blobs about grain pixels across;
// 480x360 at grain 6 starts from 80x60. A side shorter than grain would divide to 0.
inline cv::Mat Texture(cv::Size size, int grain = 6, int seed = 1) {
  cv::Mat texture;
  cv::resize(RandomMat(size / grain, CV_8U, seed), texture, size, 0, 0, cv::INTER_CUBIC);
  return texture;
}

inline SampleRig WideRig() {
  SampleRig rig;
  rig.aux.focal /= kWider;
  return rig;
}

// What the wider camera sees of `main`: rolled, shifted across the baseline, and with a near object
// before a slanted wall.
inline cv::Mat AuxView(const cv::Mat& main, bool along_x, double degrees = 1, double shift = 3) {
  const cv::Point2f centre((main.cols - 1) / 2.0F, (main.rows - 1) / 2.0F);
  const cv::Matx23d to_main = cv::getRotationMatrix2D(centre, degrees, kWider);
  cv::Mat2f map(main.size());
  map.forEach([&](cv::Vec2f& source, const int at[]) {
    // The map runs backwards, from an auxiliary pixel to its source in main: at 1.06, a pixel 100
    // from the centre reads 106 away. at[] holds row, then column.
    source = to_main * cv::Vec3d(at[1], at[0], 1);
    const bool near = cv::norm(cv::Point2f(source) - centre) < main.rows / 4.0;
    // Disparity along the baseline is 6 inside a disc of radius rows / 4 (90 for 360 rows), and
    // grows from about 2 to 3 across the wall.
    source[along_x ? 0 : 1] += near ? 6 : 2 + source[0] / main.cols;
    // This offset lies across the baseline, where depth adds nothing, so rectification has to
    // remove it.
    source[along_x ? 1 : 0] += shift;
  });
  cv::Mat aux;
  cv::remap(main, aux, map, {}, cv::INTER_CUBIC, cv::BORDER_REFLECT);
  return aux;
}

// Keys given here come first, and so win over the stage's usual ones.
struct Settings {
  // Pasted before the usual keys of StructM, as o is in StructO2, so non-empty text must end with
  // a comma.
  std::string m{};
  std::string o{};
  int orientation = 0;
  std::vector<uint8_t> block = MakeCalibrationBlock(WideRig());
  std::string crop =
      R"("paramA_4_3":4000, "paramB_4_3":3000, "paramC_4_3":4000, "paramD_4_3":3000)";
  int d2_div = 4;
};

// A failed ASSERT returns from this function alone, which must therefore be void; the caller
// carries on with st unread.
inline void ReadParams(const std::string& json, stRectify& st, int calib_mode = 0) {
  cJSON* root = cJSON_Parse(json.c_str());
  ASSERT_NE(root, nullptr) << json;
  PreviewReadParamsFromJSON_CalibAndRectify(root, &st, calib_mode);
  cJSON_Delete(root);
}

struct Frame {
  cv::Mat main;
  cv::Mat aux;
  bool refused = false;
};

// Bits to be combined with |, as in kCalib | kStereo.
enum Job { kCalib = 1, kStereo = 2, kTrigger = 4 };

class Stage {
 public:
  explicit Stage(const Settings& settings = {}) : block_(settings.block) {
    ReadParams(R"({"StructM": {)" + settings.m + R"( "paramA":1, "paramB":32, "paramE":"SAMPLE",
                   "paramF":1, "paramM1":1, "paramS1":1}, "StructO2": {)" +
                   settings.o + R"( "paramA":0, "paramT":3, "paramP0":0.8, "paramC":200},
                   "StructIMG_Type": {)" +
                   settings.crop + "}}",
               st);
    st.d1Width = kD1.width;
    st.d1Height = kD1.height;
    st.orientation = settings.orientation;
    // The stage holds a bare pointer into block_, which must therefore live as long as st is in
    // use.
    info.pCalibData = block_.data();
    info.calibDataLen = block_.size();
    info.d1Size = info.mainMapSize = {kD1.width, kD1.height};
    info.mainCamSize = info.auxCamSize = {2 * kD1.width, 2 * kD1.height};
    info.d1Div = info.mapDiv = 2;
    info.d2Div = settings.d2_div;
    PreviewInitWhenLaunch_CalibAndRectify(&st);
    // With d2_div 1 the integer quotient 1 / 2 is 0, and a full set of working images must then be
    // absent.
    EXPECT_EQ(st.mainD1 && st.auxD1 && st.mainD2 && st.auxD2, ScaleRatio(info) != 0);
    // The homography in force is the process's; each stage starts from the identity.
    std::copy_n(st.rectParams.H, 9, g_onlineHomography);
  }
  ~Stage() { PreviewDestoryWhenClose_CalibAndRectify(&st); }

  Frame Run(const Frame& in, int job, const std::string& dump_prefix = "") {
    const auto half = [](const cv::Mat& d1) {
      cv::Mat d2;
      cv::resize(d1, d2, kD1 / 2, 0, 0, cv::INTER_AREA);
      return d2;
    };
    // The two D1 images get different row padding, so their pitches differ from the width and from
    // each other.
    const TestMat planes[] = {TestMat(in.main, 3), TestMat(in.aux, 7), TestMat(half(in.main)),
                              TestMat(half(in.aux))};
    ZolvicImg imgs[] = {planes[0].img(), planes[1].img(), planes[2].img(), planes[3].img()};
    bool refused = false;
    // The call must give 0 even for a refused or untouched frame; refusal is reported through the
    // flag.
    EXPECT_EQ(PreviewCalibAndRectify(&st, imgs, imgs + 1, imgs + 2, imgs + 3, refused, job & kCalib,
                                     job & kStereo, job & kTrigger, dump_prefix),
              0);
    return {planes[0].cv().clone(), planes[1].cv().clone(), refused};
  }

  cv::Matx33f H() const { return cv::Matx33f(st.rectParams.H); }

  stRectify st{};
  stCalibRemapInfo& info = st.calibInfo;

 private:
  std::vector<uint8_t> block_;  // Unscrambled in place while it is read.
};

}  // namespace zolvic::rectify
