// The calibration code's tools that the preview's own path reaches only inside other steps, or not
// at all: each against what it is stated to do.
#include <opencv2/calib3d.hpp>

#include "preview/rectify/calibration/blob_cipher.h"
#include "preview/rectify/calibration/block.h"
#include "preview/rectify/calibration/distortion_table.h"
#include "preview/rectify/calibration/utilities.h"
#include "preview/rectify/diagnostics.h"
#include "preview/rectify/polynomial/lens.h"
#include "preview/rectify/polynomial/small_mat.h"
#include "stage.h"

namespace zolvic::rectify {
namespace {

using testing::HasSubstr;
using testing::MatchesRegex;

// A plain block with doubles 1, 2, 3, ... written from `offset`, sealed with the library's key.
std::vector<uint8_t> BlockWithValuesAt(int offset, int count) {
  std::vector<uint8_t> block(1742, 7);
  for (int i = 0; i < count; ++i) {
    const double value = i + 1;
    std::memcpy(&block[offset + 8 * i], &value, sizeof value);
  }
  uint32_t sum = 1;
  for (size_t i = 0; i + 1 < block.size(); ++i) sum += block[i];
  block.back() = static_cast<uint8_t>(sum % 255);
  char key[32];
  calibKeyCopy(key);
  calibBlobScramble(block.data(), static_cast<int>(block.size()), key, 32);
  return block;
}

TEST(RectifyToolsTest, GettersReadTheirFieldsAndLeaveTheBlockScrambled) {
  const struct {
    int (*get)(uint8_t*, double*, int);
    int offset;
    int count;
  } cases[] = {
      {qxGetDistortion_main, 317, 8}, {qxGetDistortion_aux, 381, 8}, {qxGetR, 685, 9},
      {qxGetRect_main, 541, 9},       {qxGetRect_aux, 613, 9},       {qxGetProjection_main, 445, 6},
      {qxGetProjection_aux, 493, 6},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> block = BlockWithValuesAt(c.offset, c.count);
    const std::vector<uint8_t> sealed = block;
    std::vector<double> out(c.count, -1);
    ASSERT_EQ(c.get(block.data(), out.data(), static_cast<int>(block.size())), 1) << c.offset;
    for (int i = 0; i < c.count; ++i) EXPECT_EQ(out[i], i + 1) << c.offset;
    EXPECT_EQ(block, sealed);
    EXPECT_EQ(c.get(nullptr, out.data(), 1742), 0);
  }
  // The field copy beneath them: a read fills the value, else the value goes into the block.
  uint8_t field[4] = {1, 2, 3, 4};
  uint8_t value[2] = {9, 9};
  calibFieldCopy(field + 1, value, 2, true);
  EXPECT_THAT(value, testing::ElementsAre(2, 3));
  EXPECT_THAT(field, testing::ElementsAre(1, 2, 3, 4));
  calibFieldCopy(field + 2, value, 2, false);
  EXPECT_THAT(field, testing::ElementsAre(1, 2, 2, 3));
}

TEST(RectifyToolsTest, ChecksumIsTheSumPlusOneModulo255) {
  char key[33] = {};
  calibKeyCopy(key);
  EXPECT_EQ(std::strlen(key), 32U);
  const std::vector<uint8_t> good = {1, 2, 3, 4, 11};
  EXPECT_TRUE(checksumCheck(good.data(), 5));
  const std::vector<uint8_t> bad = {1, 2, 3, 4, 12};
  EXPECT_FALSE(checksumCheck(bad.data(), 5));
  const uint8_t one = 1;
  EXPECT_TRUE(checksumCheck(&one, 1));
  const std::vector<uint8_t> wraps = {254, 0};  // 254 + 1 is 0 modulo 255.
  EXPECT_TRUE(checksumCheck(wraps.data(), 2));
  // A block of no bytes has no checksum byte to read before its start.
  EXPECT_FALSE(checksumCheck(wraps.data() + 1, 0));
}

TEST(RectifyToolsTest, PointsThroughAZeroTableStayAndTheCentreTakesTheOffset) {
  const float zero[kTableSize] = {};
  SegmentStore store{};
  ASSERT_EQ(QxSaveLineKandLineBOrgToBarWithdistortion(store, zero, kTableSize, kAuxCamera),
            ZOLVIC_OK);
  Points in = {{10, 12}, {32, 24}, {-500, 24}}, points = {{0, 0}};
  // The auxiliary camera takes the auxiliary scale and offset.
  EXPECT_EQ(QxGetPointsWithDistrotionTableOrgToBar(1, store, in, points, kAuxCamera, 0, 1, 0, 0, 3,
                                                   -2, 32, 24),
            ZOLVIC_OK);
  EXPECT_TRUE(in.empty());
  ASSERT_EQ(points.size(), 3U);
  EXPECT_NEAR(points[0].x, 10, 1e-4);
  EXPECT_NEAR(points[0].y, 12, 1e-4);
  EXPECT_EQ(std::pair(points[1].x, points[1].y), std::pair(35.0F, 22.0F));
  EXPECT_EQ(std::pair(points[2].x, points[2].y), std::pair(-1.0F, -1.0F));
}

// The reach of the table is tested before the centre: under a negative scale a point a hair from
// the centre lies at a negative radius and has no source, while the centre itself, at -0, takes
// the offset.
TEST(RectifyToolsTest, PointsOutOfReachLoseTheirSourceBeforeTheCentreRule) {
  const float zero[kTableSize] = {};
  SegmentStore store{};
  ASSERT_EQ(QxSaveLineKandLineBOrgToBarWithdistortion(store, zero, kTableSize, kMainCamera),
            ZOLVIC_OK);
  Point near{}, middle{};
  undistortPointByTable(store, &near.x, &near.y, kMainCamera, -1, 1, 3, -2,
                        std::nextafter(1.0F, 2.0F), 1, 1, 1);
  EXPECT_EQ(std::pair(near.x, near.y), std::pair(-1.0F, -1.0F));
  undistortPointByTable(store, &middle.x, &middle.y, kMainCamera, -1, 1, 3, -2, 1, 1, 1, 1);
  EXPECT_EQ(std::pair(middle.x, middle.y), std::pair(4.0F, -1.0F));
}

// A table whose every entry is below 1e-6 in magnitude gives the segments of an all-zero table; one
// entry of 1e-6 is a table of its own.
TEST(RectifyToolsTest, TableOfTracesCountsAsZero) {
  float traces[kTableSize] = {0, 5e-7F, -9e-7F, 2e-7F, 0, 0, 0, 0, 0, 9.9e-7F, -5e-7F};
  SegmentStore store{};
  const TableSegments& segments = store.cameras[kAuxCamera];
  ASSERT_EQ(QxSaveLineKandLineBOrgToBarWithdistortion(store, traces, kTableSize, kAuxCamera),
            ZOLVIC_OK);
  for (int k = 0; k < kTableSize - 1; ++k) {
    EXPECT_EQ(segments.slope[k], 0) << k;
    EXPECT_EQ(segments.intercept[k], 0) << k;
  }
  traces[4] = 1e-6F;
  ASSERT_EQ(QxSaveLineKandLineBOrgToBarWithdistortion(store, traces, kTableSize, kAuxCamera),
            ZOLVIC_OK);
  EXPECT_NE(segments.slope[3], 0);
  EXPECT_NE(segments.slope[1], 0);
}

// The values are one block of the memory manager's, which FreeMat gives back; a count that no
// block holds is refused.
TEST(RectifyToolsTest, SmallMatricesAreSetZeroedAndFreed) {
  const uint64_t in_use = MemoryInUse();
  SmallMat m;
  ASSERT_EQ(CreateMat(2, 3, &m), 1);
  EXPECT_GE(MemoryInUse(), in_use + 6 * sizeof(double));
  const double values[] = {1, 2, 3, 4, 5, 6};
  SetMat(&m, values);
  EXPECT_EQ(std::vector<double>(m.values.get(), m.values.get() + 6),
            std::vector<double>(values, values + 6));
  ZeroMat(&m);
  EXPECT_EQ(std::vector<double>(m.values.get(), m.values.get() + 6), std::vector<double>(6, 0));
  FreeMat(&m);
  EXPECT_EQ(m.values, nullptr);
  EXPECT_EQ(MemoryInUse(), in_use);
  EXPECT_EQ(CreateMat(UINT32_MAX, UINT32_MAX, &m), 0);
  EXPECT_EQ(m.values, nullptr);
}

TEST(RectifyToolsTest, PolynomialPointsUndistortAsOpenCvDoes) {
  const cv::Matx33d k(90, 0, 41, 0, 92, 29, 0, 0, 1);
  const cv::Matx34d p(90, 0, 41, 0, 0, 92, 29, 0, 0, 0, 1, 0);
  const std::vector<double> d = {-0.1, 0.03, 0.002, -0.003, 0.01, 0.02, -0.01, 0.01};
  std::vector<double> fourteen(d);
  fourteen.resize(14, 0);
  const cv::Matx33d r = cv::Matx33d::eye();
  const std::vector<cv::Point2f> raw = {{10, 12}, {70, 5}, {41, 29}};
  std::vector<cv::Point2f> expected;
  cv::undistortPoints(raw, expected, k, d, cv::noArray(), k);
  Points points;
  for (const cv::Point2f& point : raw) points.push_back({point.x, point.y});
  polyUndistortPoints(k.val, fourteen.data(), r.val, p.val, points);
  for (size_t i = 0; i < raw.size(); ++i) {
    EXPECT_LT(std::hypot(points[i].x - expected[i].x, points[i].y - expected[i].y), 0.05) << i;
  }
}

TEST(RectifyToolsTest, CalibrationUtilitiesDoWhatTheySay) {
  char version[9] = {};
  calibFormatVersion(version);
  EXPECT_STREQ(version, "01.00.02");
  char date[16] = {}, time[16] = {};
  calibDateTimeText(date, time);
  EXPECT_THAT(date, MatchesRegex("[0-9]{8}"));
  EXPECT_THAT(time, MatchesRegex("[0-9]{2}:[0-9]{2}:[0-9]{2}"));

  void* block = memAllocate(64);
  ASSERT_NE(block, nullptr);
  memDeleteAllocate(&block);
  EXPECT_EQ(block, nullptr);

  const Stage stage({R"("paramF":0,)"});
  std::array<ZolvicImg*, 4> copies{};
  copyCameraMatrices(&stage.info, copies);
  const ZolvicImg* originals[] = {stage.info.kMain, stage.info.kAux, stage.info.kMain2,
                                  stage.info.kAux2};
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(copies[i], nullptr);
    EXPECT_TRUE(MatsNear(AsCv(*copies[i]), AsCv(*originals[i])));
  }
  deleteMapImages(copies);
  for (ZolvicImg* copy : copies) EXPECT_EQ(copy, nullptr);
}

TEST(RectifyToolsTest, TraceFunctionsPrintTheirChain) {
  testing::internal::CaptureStdout();
  qxRectifyTest();
  const std::string printed = testing::internal::GetCapturedStdout();
  // Each with the line it is printed from.
  EXPECT_THAT(printed,
              MatchesRegex("\\[ qxRectifyTest \\] @ [0-9]+\n\\[ qxMatchTest \\] @ [0-9]+\n"
                           "\\[ qxAlgTest \\] @ [0-9]+\n\\[ qxHomographyTest \\] @ [0-9]+\n"));
}

}  // namespace
}  // namespace zolvic::rectify
