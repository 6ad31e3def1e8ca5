#include "preview/rectify/library/corners.h"

#include <algorithm>
#include <cstring>
#include <opencv2/imgproc.hpp>

namespace zolvic::rectify {
namespace {

constexpr int kBlock = 3;
constexpr int kAperture = 3;

// Orders floats other than NaN and zeros as their words do.
uint32_t OrderedBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits & 0x80000000U ? ~bits : bits | 0x80000000U;
}

// OpenCV's thresholded copy: a response at or below the threshold becomes 0.
void FloorInPlace(cv::Mat& response, float threshold) {
  for (int y = 0; y < response.rows; ++y) {
    float* row = response.ptr<float>(y);
    for (int x = 0; x < response.cols; ++x) row[x] = row[x] > threshold ? row[x] : 0.F;
  }
}

// The largest of each inner position and its two neighbours along the row.
void MaximaAcross(const float* row, int width, float* out) {
  for (int x = 1; x < width - 1; ++x) out[x] = std::max(std::max(row[x - 1], row[x]), row[x + 1]);
}

// Stable, by the response's word, largest first: three passes of 11, 11 and 10 bits.
void SortByResponse(std::vector<uint64_t>& maxima) {
  std::vector<uint64_t> spare(maxima.size());
  for (const int shift : {32, 43, 54}) {
    uint32_t starts[2049] = {};
    const auto digit = [shift](uint64_t m) { return static_cast<uint32_t>(~m >> shift) & 2047; };
    for (const uint64_t m : maxima) ++starts[digit(m) + 1];
    for (int d = 0; d < 2048; ++d) starts[d + 1] += starts[d];
    for (const uint64_t m : maxima) spare[starts[digit(m)]++] = m;
    maxima.swap(spare);
  }
}

// The thresholded response's non-zero local maxima: each one's word above its position in row
// order, the later of equal responses first. `response` is left thresholded.
std::vector<uint64_t> SortedMaxima(cv::Mat& response, float threshold) {
  FloorInPlace(response, threshold);
  const int width = response.cols;
  std::vector<float> across(3 * static_cast<size_t>(width));
  float* rows[3] = {across.data(), across.data() + width, across.data() + 2 * width};
  std::vector<uint64_t> maxima;
  if (response.rows < 3) return maxima;
  MaximaAcross(response.ptr<float>(0), width, rows[1]);
  MaximaAcross(response.ptr<float>(1), width, rows[2]);
  for (int y = 1; y < response.rows - 1; ++y) {
    std::rotate(rows, rows + 1, rows + 3);
    MaximaAcross(response.ptr<float>(y + 1), width, rows[2]);
    const float* row = response.ptr<float>(y);
    for (int x = 1; x < width - 1; ++x) {
      const float value = row[x];
      if (value == 0 || value != std::max(std::max(rows[0][x], rows[1][x]), rows[2][x])) continue;
      const auto position = static_cast<uint64_t>(y) * width + x;
      maxima.push_back(static_cast<uint64_t>(OrderedBits(value)) << 32 | position);
    }
  }
  std::reverse(maxima.begin(), maxima.end());
  SortByResponse(maxima);
  return maxima;
}

// Cells of the spacing's side, each with the first corner taken in it; each corner links to the
// next one taken in its cell.
class SpacedCorners {
 public:
  SpacedCorners(cv::Size size, double spacing, CvPoints& corners)
      : cell_(cvRound(spacing)),
        columns_((size.width + cell_ - 1) / cell_),
        rows_((size.height + cell_ - 1) / cell_),
        least_square_(spacing * spacing),
        first_(static_cast<size_t>(columns_) * rows_, -1),
        corners_(corners) {}

  // Takes the point unless a corner taken before lies nearer than the spacing.
  void Offer(int x, int y) {
    const int cx = x / cell_;
    const int cy = y / cell_;
    for (int row = std::max(cy - 1, 0); row <= std::min(cy + 1, rows_ - 1); ++row) {
      for (int column = std::max(cx - 1, 0); column <= std::min(cx + 1, columns_ - 1); ++column) {
        for (int i = first_[row * columns_ + column]; i >= 0; i = next_[i]) {
          const int dx = x - static_cast<int>(corners_[i].x);
          const int dy = y - static_cast<int>(corners_[i].y);
          if (dx * dx + dy * dy < least_square_) return;
        }
      }
    }
    int& first = first_[cy * columns_ + cx];
    next_.push_back(first);
    first = static_cast<int>(corners_.size());
    corners_.push_back(cv::Point2f(static_cast<float>(x), static_cast<float>(y)));
  }

 private:
  int cell_;
  int columns_;
  int rows_;
  double least_square_;
  std::vector<int> first_;
  std::vector<int> next_;
  CvPoints& corners_;
};

}  // namespace

void FindStrongCorners(const cv::Mat& image, int budget, double quality, double spacing,
                       CvPoints& corners) {
  corners.clear();
  if (image.empty()) return;
  cv::Mat response;
  cv::cornerMinEigenVal(image, response, kBlock, kAperture);
  double strongest = 0;
  cv::minMaxLoc(response, nullptr, &strongest);
  const std::vector<uint64_t> maxima =
      SortedMaxima(response, static_cast<float>(strongest * quality));

  const auto full = [&] { return budget > 0 && static_cast<int>(corners.size()) == budget; };
  const auto position_of = [&](uint64_t maximum) {
    const auto position = static_cast<int>(maximum & 0xFFFFFFFFU);
    return cv::Point(position % response.cols, position / response.cols);
  };
  if (spacing < 1) {
    for (size_t i = 0; i < maxima.size() && !full(); ++i) corners.push_back(position_of(maxima[i]));
    return;
  }
  SpacedCorners spaced(image.size(), spacing, corners);
  for (size_t i = 0; i < maxima.size() && !full(); ++i) {
    const cv::Point at = position_of(maxima[i]);
    spaced.Offer(at.x, at.y);
  }
}

}  // namespace zolvic::rectify
