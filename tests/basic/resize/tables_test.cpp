// The tables of the area and frame kernels, in each kernel's layout, against values worked out by
// hand from the coverage and sampling rules.
#include <gtest/gtest.h>

#include <vector>

#include "basic/resize/area_tabs.h"

namespace zolvic {
namespace {

constexpr float kThird = 1.0F / 3, kTwoThirds = 2.0F / 3;

// Shrinking 3 to 2: each destination pixel takes one whole source pixel and half of the middle one,
// over a footprint of 1.5.
TEST(AreaTablesTest, EachLayoutHoldsTheCoverageOfEachFootprint) {
  std::vector<AreaTabEntry> entries(6);
  ASSERT_EQ(ComputeAreaTab(3, 2, 3, entries.data(), 1.5, 4096.0), 4);
  const int expected_entries[4][3] = {{0, 0, 2730}, {3, 0, 1365}, {3, 3, 1365}, {6, 3, 2730}};
  for (int e = 0; e < 4; ++e) {
    EXPECT_EQ(entries[e].src_offset, expected_entries[e][0]) << e;
    EXPECT_EQ(entries[e].dst_offset, expected_entries[e][1]) << e;
    EXPECT_EQ(static_cast<int>(entries[e].weight), expected_entries[e][2]) << e;
  }

  std::vector<uint32_t> offsets(3), sources(6);
  std::vector<float> weights(6);
  ComputeAreaTabU16(3, 10, 2, offsets.data(), sources.data(), weights.data(), 1.5);
  EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 2, 4}));
  EXPECT_EQ(std::vector<uint32_t>(sources.begin(), sources.begin() + 4),
            (std::vector<uint32_t>{0, 10, 10, 20}));
  EXPECT_EQ(std::vector<float>(weights.begin(), weights.begin() + 4),
            (std::vector<float>{kTwoThirds, kThird, kThird, kTwoThirds}));

  // Eight slots for each column, the fillers on the last source index with weight 0.
  std::vector<int32_t> columns(16);
  std::vector<float> column_weights(16);
  ASSERT_EQ(ComputeAreaXTabU16Neon(3, 2, columns.data(), column_weights.data(), 1.5), 16);
  EXPECT_EQ(columns, (std::vector<int32_t>{0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2}));
  EXPECT_EQ(column_weights, (std::vector<float>{kTwoThirds, kThird, 0, 0, 0, 0, 0, 0, kThird,
                                                kTwoThirds, 0, 0, 0, 0, 0, 0}));

  std::vector<uint16_t> rows(6), row_weights(6), ranges(4);
  ASSERT_EQ(ComputeAreaYTabNeon(3, 2, rows.data(), row_weights.data(), ranges.data(), 1.5), 4);
  EXPECT_EQ(std::vector<uint16_t>(rows.begin(), rows.begin() + 4),
            (std::vector<uint16_t>{0, 1, 1, 2}));
  EXPECT_EQ(std::vector<uint16_t>(row_weights.begin(), row_weights.begin() + 4),
            (std::vector<uint16_t>{2730, 1365, 1365, 2730}));
  EXPECT_EQ(ranges, (std::vector<uint16_t>{0, 2, 2, 4}));
}

// By exactly 7, every column has seven whole pixels of 4096 / 7 and one filler on the pixel after.
TEST(AreaTablesTest, NeonColumnsBySevenFillTheirLastSlot) {
  constexpr int kColumns = 200;
  std::vector<uint16_t> columns(8 * kColumns), weights(8 * kColumns);
  ASSERT_EQ(ComputeAreaXTabNeon(7 * kColumns, kColumns, columns.data(), weights.data(), 7.0),
            8 * kColumns);
  for (int d = 0; d < kColumns; ++d) {
    SCOPED_TRACE(d);
    for (int slot = 0; slot < 7; ++slot) {
      EXPECT_EQ(columns[8 * d + slot], 7 * d + slot);
      EXPECT_EQ(weights[8 * d + slot], 585);
    }
    EXPECT_EQ(columns[8 * d + 7], std::min(7 * d + 7, 7 * kColumns - 1));
    EXPECT_EQ(weights[8 * d + 7], 0);
  }
}

// The count is of range words modulo 65536: 32768 rows or more do not fit.
TEST(AreaTablesTest, NeonRowRangesCountModulo32768Rows) {
  for (const int rows : {1, 1000, 32767, 32768, 40000}) {
    SCOPED_TRACE(rows);
    std::vector<uint32_t> sources(2 * rows), ranges(2 * rows);
    std::vector<float> weights(2 * rows);
    EXPECT_EQ(
        ComputeAreaYTabU16Neon(rows, rows, sources.data(), weights.data(), ranges.data(), 1.0),
        rows % 32768 * 2);
  }
}

TEST(FrameTablesTest, NearestTakesTheCornerAlignedIndexUpToTheLast) {
  const struct {
    int from, to;
    std::vector<int> index;
  } cases[] = {{8, 6, {0, 1, 2, 4, 5, 6}}, {4, 8, {0, 0, 1, 1, 2, 2, 3, 3}}, {5, 2, {0, 2}}};
  for (const auto& c : cases) {
    std::vector<int> index(c.to);
    Yuv420NearestIndex(c.from, c.to, static_cast<double>(c.from) / c.to, index.data());
    EXPECT_EQ(index, c.index) << c.from << " to " << c.to;
  }
}

// Doubling 4 chroma pairs and 2 rows: the outer samples lie beyond the outer centres and take the
// edge alone; the others are a quarter of the way between two centres.
TEST(FrameTablesTest, ChromaTablesHoldPairsThenRows) {
  constexpr int kPitch = 10, kWidth = 16, kRows = 4;
  std::vector<uint16_t> weights(2 * kWidth + kRows);
  std::vector<int32_t> offsets(2 * kWidth + 2 * kRows);
  Yuv420BilinearUVTable(8, 2, kPitch, kWidth, kRows, 0.5, 0.5, weights.data(), offsets.data());
  const struct {
    int pair;
    std::vector<int32_t> offsets;
    std::vector<uint16_t> weights;
  } pairs[] = {{0, {0, 2, 1, 3}, {2048, 0, 2048, 0}},
               {1, {0, 2, 1, 3}, {1536, 512, 1536, 512}},
               {2, {0, 2, 1, 3}, {512, 1536, 512, 1536}},
               {6, {4, 6, 5, 7}, {512, 1536, 512, 1536}},
               {7, {4, 6, 5, 7}, {0, 2048, 0, 2048}}};
  for (const auto& p : pairs) {
    EXPECT_EQ(std::vector<int32_t>(&offsets[4 * p.pair], &offsets[4 * p.pair + 4]), p.offsets)
        << p.pair;
    EXPECT_EQ(std::vector<uint16_t>(&weights[4 * p.pair], &weights[4 * p.pair + 4]), p.weights)
        << p.pair;
  }
  EXPECT_EQ(std::vector<int32_t>(offsets.begin() + 2 * kWidth, offsets.end()),
            (std::vector<int32_t>{0, kPitch, 0, kPitch, 0, kPitch, 0, kPitch}));
  EXPECT_EQ(std::vector<uint16_t>(weights.begin() + 2 * kWidth, weights.end()),
            (std::vector<uint16_t>{0, 512, 1536, 2048}));
}

}  // namespace
}  // namespace zolvic
