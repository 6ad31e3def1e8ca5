// The row bands of the separate-plane conversions, as their tasks see them.
#include <algorithm>

#include "basic/cvtcolor/cvtcolor.h"
#include "basic/cvtcolor/sep_bands.h"
#include "basic/mat/core/operands.h"
#include "support/engine.h"
#include "support/pool_seam.h"
#include "support/report_cases.h"
#include "support/report_seam.h"
#include "support/test_mat.h"

namespace zolvic {
namespace {

using SepBandsTest = EngineTest;
using Rows = std::vector<std::pair<int, int>>;

// What one conversion leaves: its status, the destination pixels and the half-open row range of
// each band that the seam saw.
struct Converted {
  int status;
  cv::Mat rgb;
  Rows rows;
};

// Code 400 from planes of `height` rows.
Converted ToRgb(int height, int impl, int* bands, std::set<int> refused = {}) {
  // Separate calls with one height must get identical planes, since the tests compare the results
  // of one call with those of another.
  const cv::Mat y = RandomMat({20, height}, CV_8U), uv = RandomMat({20, height / 2}, CV_8U, 2);
  // The fill of 7 marks rows that no band has written.
  Converted result{ZOLVIC_OK, cv::Mat(height, 20, CV_8UC3, cv::Scalar::all(7)), {}};
  ZolvicMat luma = AsMat(y), chroma = AsMat(uv), out = AsMat(result.rgb);
  // Has to be in place before the conversion queues its bands, and to last until it returns.
  const PoolSeam seam(std::move(refused), [&](const ZolvicTask& task) {
    const auto& band = *static_cast<const YUVSepCvtBandTask*>(task.arg);
    // Bands share the whole destination; only start and end tell them apart.
    EXPECT_EQ(band.mat2->data, out.data);
    result.rows.emplace_back(band.start, band.end);
  });
  result.status =
      ZolvicCvtcolorYUVToRGBImpl(&luma, &chroma, &out, ZOLVIC_CVT_NV122RGB_601, impl, bands);
  return result;
}

// Ten rows have five of chroma, so two bands take 2 * ceil(5 / 2) = 6 rows each, the last cut to
// 4. Six rows in four bands give 2 * ceil(3 / 4) = 2, which uses up the rows after three bands.
// Even band heights keep both luma rows of a chroma row together.
TEST_F(SepBandsTest, BandsAreTwiceCeilOfTheChromaHeightOverTheCount) {
  const struct {
    int height, bands;
    Rows rows;
  } cases[] = {
      {10, 2, {{0, 6}, {6, 10}}},
      {6, 4, {{0, 2}, {2, 4}, {4, 6}, {6, 6}}},  // The empty band is queued too.
      {10, 1, {{0, 10}}},
  };
  for (const auto& c : cases) {
    const Converted whole = ToRgb(c.height, ZOLVIC_IMPL_NONE, nullptr);
    // The conversion takes a pointer to a mutable int, while the cases are const.
    int bands = c.bands;
    const Converted banded = ToRgb(c.height, ZOLVIC_IMPL_NEON, &bands);
    EXPECT_EQ(banded.status, ZOLVIC_OK);
    EXPECT_EQ(banded.rows, c.rows) << c.height << " rows, " << c.bands << " bands";
    EXPECT_TRUE(whole.rows.empty());
    EXPECT_TRUE(MatsNear(banded.rgb, whole.rgb, 1));
  }
  // Without a band count one band, on a worker while the caller waits.
  EXPECT_EQ(ToRgb(10, ZOLVIC_IMPL_NEON, nullptr).rows, (Rows{{0, 10}}));
}

TEST_F(SepBandsTest, ARefusedBandFailsAloneAndTheOthersAreConverted) {
  int bands = 2;
  cv::Mat expected = ToRgb(10, ZOLVIC_IMPL_NEON, &bands).rgb;
  // The second band covers rows 6 to 10 and never runs, so the fill value must survive there.
  expected.rowRange(6, 10).setTo(cv::Scalar::all(7));
  Reports reports;
  // Refused tasks are numbered from 1, so 2 is the second band.
  const Converted banded = ToRgb(10, ZOLVIC_IMPL_NEON, &bands, {2});
  EXPECT_EQ(banded.status, ZOLVIC_ERR_UNKNOWN);
  EXPECT_TRUE(MatsNear(banded.rgb, expected));
  // The launcher reports twice, for the band it could not queue and for the run as a whole, and
  // then the entry point adds its own report. The caller sees ZOLVIC_ERR_UNKNOWN, not the
  // launcher's code.
  ExpectReported(
      reports,
      {{kAnyCode, "ZolvicWorkerPoolAddTask", "task list full"},
       {ZOLVIC_ERR_NULL_PTR, "YUVSepCvt601Nv12ToRgbU8Neon", "ZolvicWorkerPoolAddTask fail"},
       {ZOLVIC_ERR_NULL_PTR, "YUVSepCvt601Nv12ToRgbU8Neon", "task: error\n"},
       {-1, "ZolvicCvtcolorYUVToRGBNeon", "Convert 601 NV12(YUV sep) to RGB neon impl"}});
}

// The band height comes from the chroma rows, also where the planes disagree with the destination;
// every band then refuses them.
TEST_F(SepBandsTest, BandsFollowTheChromaHeightWhereThePlanesDisagree) {
  // Four luma rows would go with two of chroma, and the six destination rows with three, so no two
  // of the heights agree.
  const cv::Mat y = RandomMat({20, 4}, CV_8U), uv = RandomMat({20, 5}, CV_8U);
  cv::Mat rgb(6, 20, CV_8UC3, cv::Scalar::all(7));
  ZolvicMat luma = AsMat(y), chroma = AsMat(uv), out = AsMat(rgb);
  Rows rows;
  const PoolSeam seam({}, [&](const ZolvicTask& task) {
    const auto& band = *static_cast<const YUVSepCvtBandTask*>(task.arg);
    rows.emplace_back(band.start, band.end);
  });
  int bands = 2;
  EXPECT_EQ(ZolvicCvtcolorYUVToRGBImpl(&luma, &chroma, &out, ZOLVIC_CVT_NV122RGB_601,
                                       ZOLVIC_IMPL_NEON, &bands),
            ZOLVIC_ERR_UNKNOWN);
  // 2 ceil(5 / 2) rows a band, cut at the destination's 6.
  EXPECT_EQ(rows, (Rows{{0, 6}, {6, 6}}));
  EXPECT_TRUE(MatsNear(rgb, cv::Mat(6, 20, CV_8UC3, cv::Scalar::all(7))));
}

// Every band checks the whole image; the launcher then reports once.
TEST_F(SepBandsTest, ABadShapeFailsEveryBandAndIsATaskErrorOnce) {
  // Only the odd width is wrong; 10 luma rows and 5 chroma rows do match.
  const cv::Mat y = RandomMat({19, 10}, CV_8U), uv = RandomMat({19, 5}, CV_8U);
  cv::Mat rgb(10, 19, CV_8UC3, cv::Scalar::all(7));
  ZolvicMat luma = AsMat(y), chroma = AsMat(uv), out = AsMat(rgb);
  // Two bands, hence two copies of the shape message in the expected reports.
  int bands = 2;
  Reports reports;
  EXPECT_EQ(ZolvicCvtcolorYUVToRGBImpl(&luma, &chroma, &out, ZOLVIC_CVT_NV122RGB_601,
                                       ZOLVIC_IMPL_NEON, &bands),
            ZOLVIC_ERR_UNKNOWN);
  EXPECT_TRUE(MatsNear(rgb, cv::Mat(10, 19, CV_8UC3, cv::Scalar::all(7))));
  const char* const kOdd =
      "height of src should be aligned to 3 and width of src should be aligned to 2\n";
  ExpectReported(
      reports, {{-1, "YUVSepCvt601Nv12ToRgbU8NeonFunc", kOdd},
                {-1, "YUVSepCvt601Nv12ToRgbU8NeonFunc", kOdd},
                {ZOLVIC_ERR_NULL_PTR, "YUVSepCvt601Nv12ToRgbU8Neon", "task: error\n"},
                {-1, "ZolvicCvtcolorYUVToRGBNeon", "Convert 601 NV12(YUV sep) to RGB neon impl"}});
}

}  // namespace
}  // namespace zolvic
