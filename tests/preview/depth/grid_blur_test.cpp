// The solver's blur on vectors and matrices, against the neighbours found key by key.
#include "preview/depth/toolbox/grid_blur.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "preview/depth/toolbox/refine_spares.h"
#include "support/test_mat.h"

namespace zolvic {
namespace {

// B by its definition: 10 on the diagonal, 1 where two keys differ by one step of a field.
Eigen::MatrixXf LiteralBlur(const BilateralGrid& grid) {
  const int n = grid.vertex_count();
  Eigen::MatrixXf blur = Eigen::MatrixXf::Identity(n, n) * 10;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const int64_t gap = int64_t{grid.keys[j]} - grid.keys[i];
      if (gap == 2 || gap == 256 || gap == 32768 || gap == -2 || gap == -256 || gap == -32768) {
        blur(i, j) = 1;
      }
    }
  }
  return blur;
}

TEST(GridBlurTest, BlursAreTwelveTimesPlusTheNeighbours) {
  const cv::Mat guide = RandomMat({23, 17}, CV_8U, 3);
  const cv::Mat mask = RandomMat({23, 17}, CV_8U, 4);
  const BilateralGrid grid(PlaneOf<uint8_t>(AsMat(guide)), PlaneOf<uint8_t>(AsMat(mask)), 2, 3, 5);
  const int n = grid.vertex_count();
  ASSERT_GT(n, 20);
  const Matrix blur = GridBlurMatrix(grid);
  const Eigen::MatrixXf literal = LiteralBlur(grid);
  EXPECT_EQ((Eigen::MatrixXf(blur) - literal).cwiseAbs().maxCoeff(), 0);

  const Eigen::VectorXf x = Eigen::VectorXf::LinSpaced(n, -3, 5);
  const Eigen::VectorXf expected = 12 * x + literal * x;
  EXPECT_LT((BlurVector(blur, x) - expected).cwiseAbs().maxCoeff(), 1e-4);

  Matrix d(n, n);
  for (int i = 0; i < n; ++i) d.insert(i, (i * 7) % n) = static_cast<float>(i % 5) - 2;
  const Eigen::MatrixXf expected_d = 12 * Eigen::MatrixXf(d) + literal * Eigen::MatrixXf(d);
  EXPECT_LT((Eigen::MatrixXf(BlurSparseMatrix(blur, d)) - expected_d).cwiseAbs().maxCoeff(), 1e-4);
}

// Rows of two whole passes of sixteen pixels and a rest, a mask about its threshold, at the
// narrowest and widest bins and the cell shifts of 0, 2 and 31, and cells of 8 and 16 pixels
// across with 8 and 16 slots.
TEST(GridBlurTest, EachPixelGoesToTheVertexOfItsCellAndRange) {
  // Rows of one pass of 32 pixels and of two, each with a tail.
  for (const cv::Size size : {cv::Size{37, 5}, cv::Size{70, 3}}) {
    for (const auto [shift_x, shift_y, bin_shift] :
         {std::array{0, 1, 1}, std::array{2, 0, 8}, std::array{31, 2, 4}, std::array{3, 1, 6},
          std::array{4, 0, 5}, std::array{1, 1, 7}}) {
      const cv::Mat guide = RandomMat(size, CV_8U, 5);
      const cv::Mat mask = RandomMat(size, CV_8U, 170, 192, 6);
      const BilateralGrid grid(PlaneOf<uint8_t>(AsMat(guide)), PlaneOf<uint8_t>(AsMat(mask)),
                               shift_x, shift_y, bin_shift);
      std::vector<int32_t> counts(grid.vertex_count());
      const int across = CellCount(guide.cols, shift_x);
      for (int y = 0; y < guide.rows; ++y) {
        for (int x = 0; x < guide.cols; ++x) {
          const uint32_t range =
              (guide.at<uint8_t>(y, x) >> bin_shift << 1) | (mask.at<uint8_t>(y, x) >= 181 ? 1 : 0);
          // The set-up's records of the pixel.
          const size_t pixel = static_cast<size_t>(y) * guide.cols + x;
          const uint32_t cell_x = x >> (shift_x & 31), cell_y = y >> (shift_y & 31);
          ASSERT_EQ(grid.cells.data()[pixel], cell_x + cell_y * across) << x << ", " << y;
          ASSERT_EQ(grid.cells_across.data()[pixel], cell_x) << x << ", " << y;
          ASSERT_EQ(grid.cells_down.data()[pixel], cell_y) << x << ", " << y;
          ASSERT_EQ(grid.ranges.data()[pixel], range) << x << ", " << y;
          const uint32_t vertex = grid.vertices().row(y)[x];
          ASSERT_LT(vertex, counts.size());
          EXPECT_EQ(grid.keys[vertex], GridKey(x >> shift_x, y >> shift_y, range))
              << x << ", " << y;
          ++counts[vertex];
        }
      }
      EXPECT_EQ(counts, grid.pixel_counts);
    }
  }
}

// The solver's x86 chunks: eight rows a chunk, each neighbour of a row at its place by the gap of
// its key, down, across and grey before the row, the row, then grey, across and down after it; a
// missing one holds the row's own column and 0. The rows after the last whole chunk keep their
// entries in order, and every row its start. Grids whose range bytes reach 32 or more, whose grey
// steps cross into the next cell (bins of 2), and 128 cells across, whose last cell's step across
// reaches the next row's first cell; each against B by its definition.
TEST(GridBlurTest, ChunksHoldEachNeighbourAtItsPlace) {
  struct Case {
    cv::Size size;
    int shift_x, shift_y, bin_shift;
  };
  for (const Case& c :
       {Case{{29, 23}, 2, 2, 5}, Case{{29, 23}, 2, 2, 4}, Case{{41, 37}, 2, 2, 3},
        Case{{29, 23}, 3, 3, 1}, Case{{128, 3}, 0, 0, 4}, Case{{128, 5}, 0, 1, 1}}) {
    SCOPED_TRACE(::testing::Message() << c.size << " " << c.shift_x << " " << c.bin_shift);
    const cv::Mat guide = RandomMat(c.size, CV_8U, 7);
    const cv::Mat mask = RandomMat(c.size, CV_8U, 8);
    const BilateralGrid grid(PlaneOf<uint8_t>(AsMat(guide)), PlaneOf<uint8_t>(AsMat(mask)),
                             c.shift_x, c.shift_y, c.bin_shift);
    const int n = grid.vertex_count();
    const int chunked = n / 8 * 8;
    ASSERT_GE(chunked, 32);
    EXPECT_EQ((Eigen::MatrixXf(GridBlurMatrix(grid)) - LiteralBlur(grid)).cwiseAbs().maxCoeff(), 0);
#if defined(__AVX2__)
    constexpr int64_t kGaps[] = {-32768, -256, -2, 0, 2, 256, 32768};
    const Matrix blur = GridBlurMatrix(grid, 22);
    const Matrix chunks = GridBlurMatrix(grid, 22, true);
    ASSERT_EQ(std::vector<int>(chunks.outerIndexPtr(), chunks.outerIndexPtr() + n + 1),
              std::vector<int>(blur.outerIndexPtr(), blur.outerIndexPtr() + n + 1));
    for (int row = 0; row < chunked; ++row) {
      for (int place = 0; place < 7; ++place) {
        int column = row;
        float value = 0;
        for (int j = 0; j < n; ++j) {
          if (int64_t{grid.keys[j]} - grid.keys[row] != kGaps[place]) continue;
          column = j;
          value = place == 3 ? 22 : 1;
        }
        const int at = row / 8 * 56 + place * 8 + row % 8;
        ASSERT_EQ(chunks.valuePtr()[at], value) << row << ", " << place;
        if (place == 3 && (row % 8 < 2 || row % 8 == 5 || row % 8 == 6)) continue;
        ASSERT_EQ(chunks.innerIndexPtr()[at], column) << row << ", " << place;
      }
    }
    // The own place's lanes 0, 1, 5 and 6 hold the window of 16 vertices of the far places 0, 1,
    // 5 and 6: -1, or a first from which it lies in the grid and holds every neighbour there.
    for (int chunk = 0; chunk < n / 8; ++chunk) {
      for (const int place : {0, 1, 5, 6}) {
        const int first = chunks.innerIndexPtr()[chunk * 56 + 24 + place];
        if (first < 0) continue;
        ASSERT_LE(first + 16, n) << chunk << ", " << place;
        for (int lane = 0; lane < 8; ++lane) {
          const int column = chunks.innerIndexPtr()[chunk * 56 + place * 8 + lane];
          if (column == chunk * 8 + lane) continue;
          ASSERT_GE(column, first) << chunk << ", " << place;
          ASSERT_LT(column, first + 16) << chunk << ", " << place;
        }
      }
    }
    const int* starts = blur.outerIndexPtr();
    const int moved = chunked * 7 - starts[chunked];
    for (int entry = starts[chunked]; entry < starts[n]; ++entry) {
      EXPECT_EQ(chunks.innerIndexPtr()[entry + moved], blur.innerIndexPtr()[entry]) << entry;
      EXPECT_EQ(chunks.valuePtr()[entry + moved], blur.valuePtr()[entry]) << entry;
    }
#endif
  }
}

uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

// The splat against its definition, bit for bit: confidences summed, each product made single
// precision and summed in pixel order. The cases are the pipeline's confidences, whose sums are
// exact in any order, and others that are not exact, or negative, or large enough to overflow a
// packed sum.
TEST(GridBlurTest, SplatSumsEachVertexsProductsInPixelOrder) {
  const cv::Size size(61, 37);  // Rows that end in a part of eight pixels.
  const cv::Mat guide = RandomMat(size, CV_8U, 30, 50, 11);
  const cv::Mat mask = RandomMat(size, CV_8U, 12);
  const cv::Mat codes = RandomMat(size, CV_8U, 13);
  // The pipeline's: valid, filled and invalid, where invalid pixels have code 0.
  cv::Mat_<int16_t> pipeline(size);
  cv::Mat_<uint8_t> pipeline_codes = codes.clone();
  const cv::Mat kinds = RandomMat(size, CV_8U, 0, 3, 14);
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      const int kind = kinds.at<uint8_t>(y, x);
      pipeline(y, x) = kind == 0 ? 16384 : kind == 1 ? 4096 : 1;
      if (kind == 2) pipeline_codes(y, x) = 0;
    }
  }
  cv::Mat_<int16_t> negative = RandomMat(size, CV_16S, 0, 100, 15);
  negative(cv::Rect(0, 0, 8, 8)) = -100;  // Vertices whose sums are negative.
  cv::Mat_<int16_t> saturated(size, 32767);
  const struct {
    cv::Mat confidence, codes;
    int shift;
  } cases[] = {
      {pipeline, pipeline_codes, 2},
      {pipeline, pipeline_codes, 4},
      {pipeline, codes, 4},  // Products of odd confidences, whose sums pass 2^24.
      {RandomMat(size, CV_16S, 0, 32768, 16), codes, 3},
      {RandomMat(size, CV_16S, 0, 16, 17), codes, 2},  // Small, exact in any order.
      {negative, codes, 2},
      // Vertices of some 700 pixels: sums of confidences past 2^24, with products of 0 that
      // sum exactly, and with products whose sums do not.
      {saturated, cv::Mat::zeros(size, CV_8U), 5},
      {saturated, cv::Mat(size, CV_8U, 255), 5},
  };
  for (const auto& [confidence, disparity, shift] : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "shift " << shift << ", confidence " << confidence.at<int16_t>(0, 0));
    const BilateralGrid grid(PlaneOf<uint8_t>(AsMat(guide)), PlaneOf<uint8_t>(AsMat(mask)), shift,
                             shift, 7);
    const int n = grid.vertex_count();
    std::vector<int64_t> weights(n, 0);
    std::vector<float> products(n, 0);
    const PlaneView<const uint32_t> vertices = grid.vertices();
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        const uint32_t vertex = vertices.row(y)[x];
        const int16_t weight = confidence.at<int16_t>(y, x);
        weights[vertex] += weight;
        products[vertex] += static_cast<float>(weight * disparity.at<uint8_t>(y, x));
      }
    }
    const GridSplat splat =
        SplatOnGrid(grid, PlaneOf<uint8_t>(AsMat(disparity)), PlaneOf<int16_t>(AsMat(confidence)));
    ASSERT_EQ(splat.weights.size(), n);
    ASSERT_EQ(splat.weighted_disparities.size(), n);
    for (int vertex = 0; vertex < n; ++vertex) {
      ASSERT_EQ(Bits(splat.weights[vertex]), Bits(static_cast<float>(weights[vertex]))) << vertex;
      ASSERT_EQ(Bits(splat.weighted_disparities[vertex]), Bits(products[vertex])) << vertex;
    }
  }
}

TEST(GridBlurTest, FormatTestWantsAFormatCode) {
  ZolvicImg img{};
  EXPECT_EQ(CheckImgFormat(&img), ZOLVIC_ERR_BAD_ARG);
  EXPECT_EQ(CheckImgFormat(nullptr), ZOLVIC_ERR_BAD_ARG);
  img.format = ZOLVIC_IMG_GRAY;
  EXPECT_EQ(CheckImgFormat(&img), ZOLVIC_OK);
}

}  // namespace
}  // namespace zolvic
