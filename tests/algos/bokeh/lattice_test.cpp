#include <map>
#include <numeric>

#include "algos/bokeh/bokeh_test.h"

namespace zolvic {
namespace {

using LatticeTest = EngineTest;

TEST_F(LatticeTest, SplatKeysComeInSortedRunsOfWholeCells) {
  const cv::Size size = {29, 37};
  const TestMat guides[] = {TestMat(RandomMat(size, CV_8U, 1)),
                            TestMat(RandomMat(size, CV_8U, 2), 0),
                            TestMat(RandomMat(size, CV_8U, 3), 9)};
  ZolvicImg images[] = {guides[0].img(), guides[1].img(), guides[2].img(), {}};
  const std::tuple<int, int, std::vector<uint32_t>> cases[] = {
      {ZOLVIC_IMPL_NONE, 4, {37}},
      {ZOLVIC_IMPL_NEON, 0, {37}},
      {ZOLVIC_IMPL_NEON, 3, {12, 12, 13}},
      {ZOLVIC_IMPL_NEON, 11, {4, 4, 4, 4, 4, 4, 4, 9}},
  };
  for (const auto& [impl, threads, rows] : cases) {
    const BokehPtr bokeh = StartBokehFor(impl, threads);
    ZolvicSplatParam param = {
        {images, images + 1, images + 2, images + 3}, 2, {5, 4, 4}, {}, {5, 6, 1, 2, 3}};
    cv::Mat2i pairs(size.area(), 1);
    ASSERT_EQ(ZolvicBokehThreadInitSplat(bokeh.get(), 1, 0, &param, pairs.ptr<uint32_t>()), 0);

    auto run = pairs.begin();
    for (size_t i = 0; i < rows.size(); run += param.counts[i++]) {
      ASSERT_EQ(param.counts[i], rows[i] * size.width);
      std::vector<int> pixels;
      for (auto pair = run; pair != run + param.counts[i]; ++pair) {
        const cv::Point at((*pair)[1] % size.width, (*pair)[1] / size.width);
        const auto guide = [&](int c) { return guides[c].cv().at<uint8_t>(at); };
        ASSERT_EQ((*pair)[0], 1 + guide(0) / 32 * 2 + guide(1) / 16 * 16 + guide(2) / 16 * 256 +
                                  (at.x / 4 << 16) + (at.y / 4 << 24));
        ASSERT_TRUE(pair == run || (*pair)[0] >= pair[-1][0]);
        pixels.push_back((*pair)[1]);
      }
      std::vector<int> expected(pixels.size());
      std::iota(expected.begin(), expected.end(), run - pairs.begin());
      std::sort(pixels.begin(), pixels.end());
      EXPECT_EQ(pixels, expected);
    }

    EXPECT_EQ(ZolvicBokehThreadInitSplat(bokeh.get(), 1, 8, &param, pairs.ptr<uint32_t>()), -1);
    param.images[2] = images + 3;
    EXPECT_EQ(ZolvicBokehThreadInitSplat(bokeh.get(), 1, 0, &param, pairs.ptr<uint32_t>()), -1);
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
        pixel_keys(y, x) = (y >> block_shift << 16) + (x >> block_shift << 8) +
                           (src.cv().at<uint8_t>(y, x) >> value_shift);
        numbers[pixel_keys(y, x)];
      }
    }
    std::vector<int> expected_keys;
    for (auto& [key, number] : numbers) {
      number = expected_keys.size();
      expected_keys.push_back(key);
    }
    for (int& key : pixel_keys) key = numbers[key];

    TestMat keys(cv::Size(1, numbers.size()), CV_32S, 0);
    TestMat too_few(cv::Size(1, numbers.size() - 1), CV_32S, 0);
    TestMat cells(pixel_keys.size(), CV_32S, 0);
    uint32_t count = 0;
    for (TestMat* room : {&too_few, &keys}) {
      EXPECT_EQ(ZolvicBokehHashOrderedCoord(bokeh.get(), &source, block_shift, &value_shift,
                                            room->get(), &count, cells.get(), nullptr),
                room == &keys ? 0 : -1);
    }
    EXPECT_EQ(count, numbers.size());
    EXPECT_TRUE(MatsNear(keys.cv(), cv::Mat(expected_keys)));
    EXPECT_TRUE(MatsNear(cells.cv(), pixel_keys));
  }
}

}  // namespace
}  // namespace zolvic
