/*
 * Checks two ways of sorting pixels into the cells of a lattice, where a cell is a block of the
 * image combined with a bin of the pixel values. The splat tests read back pairs of cell key and
 * pixel index, which the NEON version splits into one sorted run for each band of rows. The
 * ordered-coordinate tests expect a list of distinct keys and, for each pixel, the position of its
 * key in that list. Expected values are recomputed from the images, and refused calls are checked
 * for what they report and leave unwritten.
 */
#include <ion/ion_stand_in.h>

#include <map>
#include <numeric>

#include "algos/bokeh/bokeh_test.h"
#include "support/report_seam.h"

namespace zolvic {
namespace {

using LatticeTest = EngineTest;

TEST_F(LatticeTest, SplatKeysComeInSortedRunsOfWholeCells) {
  const cv::Size size = {29, 37};
  const TestMat guides[] = {TestMat(RandomMat(size, CV_8U, 1)),
                            TestMat(RandomMat(size, CV_8U, 2), 0),
                            TestMat(RandomMat(size, CV_8U, 3), 9)};
  ZolvicImg images[] = {guides[0].img(), guides[1].img(), guides[2].img(), {}};
  // Each run but the last covers a multiple of 4 rows, the block height, so no cell is split
  // between runs. The last takes the remainder: eleven threads give only eight runs, 7 * 4 rows
  // and then 37 - 28 = 9.
  const std::tuple<int, int, std::vector<uint32_t>> cases[] = {
      {ZOLVIC_IMPL_NONE, 4, {37}},
      {ZOLVIC_IMPL_NEON, 0, {37}},
      {ZOLVIC_IMPL_NEON, 3, {12, 12, 13}},
      {ZOLVIC_IMPL_NEON, 11, {4, 4, 4, 4, 4, 4, 4, 9}},
  };
  for (const auto& [impl, threads, rows] : cases) {
    const BokehPtr bokeh = StartBokehFor(impl, threads);
    // Built afresh for each case, because the call fills in the counts and the end of the loop
    // body replaces an image.
    ZolvicSplatParam param = {
        {images, images + 1, images + 2, images + 3}, 2, {5, 4, 4}, {}, {5, 6, 1, 2, 3}};
    cv::Mat2i pairs(size.area(), 1);
    ASSERT_EQ(ZolvicBokehThreadInitSplat(bokeh.get(), 1, 0, &param, pairs.ptr<uint32_t>()), 0);

    auto run = pairs.begin();
    // The step adds the count of the run just checked before i moves on, so run lands on the next
    // run's first pair.
    for (size_t i = 0; i < rows.size(); run += param.counts[i++]) {
      ASSERT_EQ(param.counts[i], rows[i] * size.width);
      std::vector<int> pixels;
      for (auto pair = run; pair != run + param.counts[i]; ++pair) {
        const cv::Point at((*pair)[1] % size.width, (*pair)[1] / size.width);
        const auto guide = [&](int c) { return guides[c].cv().at<uint8_t>(at); };
        // The parts occupy separate bits, so adding them never carries. Guides of 100, 50 and 200
        // at x = 9, y = 14 give 1 + 6 + 48 + 3072 + (2 << 16) + (3 << 24), or 0x03020C37.
        ASSERT_EQ((*pair)[0], 1 + guide(0) / 32 * 2 + guide(1) / 16 * 16 + guide(2) / 16 * 256 +
                                  (at.x / 4 << 16) + (at.y / 4 << 24));
        // Order holds within a run only; the first test also keeps pair[-1] from reaching back
        // into the previous run.
        ASSERT_TRUE(pair == run || (*pair)[0] >= pair[-1][0]);
        pixels.push_back((*pair)[1]);
      }
      std::vector<int> expected(pixels.size());
      // A run must hold exactly the pixels of its own rows, each once. With three threads the
      // second run starts at index 12 * 29 = 348.
      std::iota(expected.begin(), expected.end(), run - pairs.begin());
      std::sort(pixels.begin(), pixels.end());
      EXPECT_EQ(pixels, expected);
    }

    // A field number past the offset table; two images, which only the portable keys refuse.
    EXPECT_EQ(ZolvicBokehThreadInitSplat(bokeh.get(), 1, 8, &param, pairs.ptr<uint32_t>()), -1);
    param.images[2] = images + 3;
    const Reports reports;
    EXPECT_EQ(ZolvicBokehThreadInitSplat(bokeh.get(), 1, 0, &param, pairs.ptr<uint32_t>()),
              impl == ZOLVIC_IMPL_NONE ? -1 : 0);
    EXPECT_EQ(reports.Has(-5, "CalAndHashCoordNone", "Wrong segmentation channels"),
              impl == ZOLVIC_IMPL_NONE);
  }
}

// What would read past an image, the offset table or through a null pointer is refused before
// any pair is written; an image 0 without pixels gives no pair.
TEST_F(LatticeTest, SplatKeysRefuseWhatTheyCannotRead) {
  const cv::Size size = {9, 6};
  const TestMat guide(RandomMat(size, CV_8U, 4)), narrow(RandomMat({8, 6}, CV_8U, 5));
  ZolvicImg planes[] = {guide.img(), guide.img(), guide.img(), narrow.img(), guide.img()};
  ZolvicImg empty = guide.img(), no_data = guide.img();
  empty.width = -3;
  no_data.data[0] = nullptr;
  const struct {
    const char* what;
    // Entries a case does not list are null, and all five are copied into the parameters.
    ZolvicImg* images[5];
    uint8_t field;
    int status;
    const char* info;
    uint32_t count;
  } cases[] = {
      {"fine", {planes, planes + 1, planes + 2}, 1, 0, nullptr, 54},
      {"field 8", {planes, planes + 1, planes + 2}, 8, -5, "bad param", 0},
      {"narrower",
       {planes, planes + 1, planes + 2, planes + 3},
       1,
       -5,
       "height or width not same!\n",
       0},
      {"no data", {planes, &no_data, planes + 2}, 1, -4, "null ptr", 0},
      {"no image 0", {nullptr, planes + 1, planes + 2, planes + 4}, 1, -4, "null ptr", 0},
      {"no pixels", {&empty, planes + 1, planes + 2}, 1, 0, nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const int impl : {ZOLVIC_IMPL_NONE, ZOLVIC_IMPL_NEON}) {
      const BokehPtr bokeh = StartBokehFor(impl, 2);
      // The counts start at 9 so that a refusal, which must leave them alone, differs from an
      // image without pixels, which must set them to 0.
      ZolvicSplatParam param = {{}, 1, {0, 0, 0, 0, 0}, {9, 9}, {2, 3, c.field, 5, 6, 1, 1}};
      std::copy(std::begin(c.images), std::end(c.images), param.images);
      std::vector<uint32_t> pairs(2 * size.area(), 0xA5A5A5A5);
      const Reports reports;
      // The caller sees only -1; the specific code, -4 or -5, appears in the report.
      EXPECT_EQ(ZolvicBokehThreadInitSplat(bokeh.get(), 0, 0, &param, pairs.data()),
                c.status ? -1 : 0);
      if (c.info) {
        EXPECT_TRUE(reports.Has(
            c.status, impl == ZOLVIC_IMPL_NONE ? "CalAndHashCoordNone" : "ThreadInitSplatNeon",
            c.info));
      }
      const bool neon = impl == ZOLVIC_IMPL_NEON;
      // With two threads the NEON version divides the pairs between two counts, so their sum is
      // compared: 54 on success, 9 + 9 = 18 when refused.
      EXPECT_EQ(param.counts[0] + (neon ? param.counts[1] : 0),
                c.status ? (neon ? 18 : 9) : c.count);
      EXPECT_EQ(std::count(pairs.begin(), pairs.end(), 0xA5A5A5A5), 2 * size.area() - 2 * c.count);
    }
  }
}

TEST_F(LatticeTest, CellsAreNumberedInTheOrderOfTheirKeys) {
  const BokehPtr bokeh = StartBokehFor(ZOLVIC_IMPL_NONE);
  TestMat src(RandomMat({37, 21}, CV_8U));
  const void* source = src.get();
  for (const auto& [block_shift, value_shift] : {std::pair{2, 3U}, {4, 8U}, {0, 0U}}) {
    cv::Mat1i pixel_keys(src.cv().size());
    std::map<int, int> numbers;
    for (int y = 0; y < pixel_keys.rows; ++y) {
      for (int x = 0; x < pixel_keys.cols; ++x) {
        // The block row takes the highest bits, then the block column, then the value bin. With
        // shifts 2 and 3, value 100 at x = 13, y = 9 gives (2 << 16) + (3 << 8) + 12 = 131852.
        pixel_keys(y, x) = (y >> block_shift << 16) + (x >> block_shift << 8) +
                           (src.cv().at<uint8_t>(y, x) >> value_shift);
        // Indexing alone inserts the key; the map's ascending order then supplies the numbers.
        numbers[pixel_keys(y, x)];
      }
    }
    std::vector<int> expected_keys;
    for (auto& [key, number] : numbers) {
      number = expected_keys.size();
      expected_keys.push_back(key);
    }
    // From here on pixel_keys holds cell numbers instead of keys, so this must follow the
    // numbering.
    for (int& key : pixel_keys) key = numbers[key];

    TestMat keys(cv::Size(1, numbers.size()), CV_32S, 0);
    TestMat too_few(cv::Size(1, numbers.size() - 1), CV_32S, 0);
    TestMat cells(pixel_keys.size(), CV_32S, 0);
    uint32_t count = 0;
    // Read after the test's own matrices exist, so the difference covers only the two calls below,
    // including the one that fails.
    const int ion = stand_in::IonAllocationCount();
    // The list one entry short goes first, so the outputs checked after the loop come from the
    // call that succeeds.
    for (TestMat* room : {&too_few, &keys}) {
      EXPECT_EQ(ZolvicBokehHashOrderedCoord(bokeh.get(), &source, block_shift, &value_shift,
                                            room->get(), &count, cells.get(), nullptr),
                room == &keys ? 0 : -1);
    }
    // Each call's four temporaries are of the default memory, ION.
    EXPECT_EQ(stand_in::IonAllocationCount() - ion, 8);
    EXPECT_EQ(count, numbers.size());
    EXPECT_TRUE(MatsNear(keys.cv(), cv::Mat(expected_keys)));
    EXPECT_TRUE(MatsNear(cells.cv(), pixel_keys));
  }
}

// Value shifts past 8 bin as 8 does, every value in bin 0, where 256 >> q would leave no bin; a
// block of 2^16 pixels of one bin is one cell, past what a 16-bit counter holds; too few cell
// numbers for the pixels are refused before any is written.
TEST_F(LatticeTest, CellsOfWideShiftsAndLargeBlocks) {
  const BokehPtr bokeh = StartBokehFor(ZOLVIC_IMPL_NONE);
  const struct {
    const char* what;
    cv::Mat src;
    uint32_t block_shift, value_shift;
    int cell_rows;
    int status;
    uint32_t count;
  } cases[] = {
      {"q 8", RandomMat({21, 9}, CV_8U, 6), 2, 8, 9, 0, 18},
      {"q 9", RandomMat({21, 9}, CV_8U, 6), 2, 9, 9, 0, 18},
      {"q 40", RandomMat({21, 9}, CV_8U, 6), 2, 40, 9, 0, 18},
      {"shift 40", RandomMat({21, 9}, CV_8U, 6), 40, 8, 9, 0, 1},
      {"one large block", cv::Mat1b(257, 256, 7), 8, 0, 257, 0, 2},
      {"too few numbers", RandomMat({21, 9}, CV_8U, 6), 2, 8, 8, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestMat src(c.src), keys(cv::Size(1, 64), CV_32S, 0),
        cells({c.src.cols, c.cell_rows}, CV_32S, 0);
    // No cell number is negative, so -1 marks entries that were not written.
    cells.cv().setTo(-1);
    const void* source = src.get();
    uint32_t count = 0;
    const Reports reports;
    ASSERT_EQ(ZolvicBokehHashOrderedCoord(bokeh.get(), &source, c.block_shift, &c.value_shift,
                                          keys.get(), &count, cells.get(), nullptr),
              c.status);
    EXPECT_EQ(count, c.count);
    if (c.status) {
      EXPECT_TRUE(reports.Has(-5, "HashOrderedCoordNone", "bad mat param"));
      EXPECT_EQ(cv::countNonZero(cells.cv() != -1), 0);
      continue;
    }
    // One cell for each block, so the block index.
    const int64_t side = int64_t{1} << std::min(c.block_shift, 40U);
    // Rounds up to count a partial block: 21 columns in blocks of 4 give 24 / 4 = 6, and with 3
    // block rows 18 cells.
    const int64_t columns = (c.src.cols + side - 1) / side;
    cv::Mat1i expected(c.src.size());
    for (int y = 0; y < expected.rows; ++y) {
      for (int x = 0; x < expected.cols; ++x) expected(y, x) = x / side + y / side * columns;
    }
    EXPECT_TRUE(MatsNear(cells.cv(), expected));
    const int last_row = c.src.rows - 1, last_column = c.src.cols - 1;
    // The bottom right block has the highest key, so it comes last. For the large block case that
    // is (1 << 16) + 0 + 7 = 65543. The value shift is capped because shifting an int by 40 is
    // undefined.
    EXPECT_EQ(keys.cv().at<int>(static_cast<int>(count) - 1),
              (last_row / side << 16) + (last_column / side << 8) +
                  (c.src.at<uint8_t>(last_row, last_column) >> std::min(c.value_shift, 8U)));
  }
}

}  // namespace
}  // namespace zolvic
