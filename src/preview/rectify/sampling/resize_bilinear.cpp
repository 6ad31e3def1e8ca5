#include "preview/rectify/sampling/resize_bilinear.h"

#include <vector>

#include "basic/utils/saturate.h"

namespace zolvic::rectify {
namespace {

constexpr uint32_t kOne = 2048;

struct Tap {
  int first;
  int second;
  uint32_t weight;  // Of the second.
};

std::vector<Tap> MakeTaps(int from, int to) {
  const double scale = static_cast<double>(from) / to;
  std::vector<Tap> taps(to);
  for (int i = 0; i < to; ++i) {
    const double position = std::max(std::fma(i + 0.5, scale, -0.5), 0.0);
    const int first = static_cast<int>(position);
    taps[i] = {first, std::min(first + 1, from - 1),
               RoundEven<uint32_t>(static_cast<float>((position - first) * kOne))};
  }
  return taps;
}

struct WideRow {
  void Load(const cv::Mat& src, int y, const std::vector<Tap>& columns) {
    if (y == source_row) return;
    source_row = y;
    values.resize(columns.size());
    const uint8_t* in = src.ptr(y);
    std::transform(columns.begin(), columns.end(), values.begin(), [in](const Tap& tap) {
      return in[tap.first] * (kOne - tap.weight) + in[tap.second] * tap.weight;
    });
  }

  int source_row = -1;
  std::vector<uint32_t> values;
};

}  // namespace

void resizeBilinearU8(const cv::Mat& src, cv::Mat& dst, cv::Size size) {
  dst.create(size, src.type());
  if (size == src.size()) return src.copyTo(dst);

  const std::vector<Tap> columns = MakeTaps(src.cols, size.width);
  const std::vector<Tap> rows = MakeTaps(src.rows, size.height);
  WideRow upper;
  WideRow lower;
  for (int y = 0; y < size.height; ++y) {
    if (rows[y].first == lower.source_row) std::swap(upper, lower);
    upper.Load(src, rows[y].first, columns);
    lower.Load(src, rows[y].second, columns);
    std::transform(upper.values.begin(), upper.values.end(), lower.values.begin(), dst.ptr(y),
                   [weight = rows[y].weight](uint32_t a, uint32_t b) {
                     return (a * (kOne - weight) + b * weight + (1U << 21)) >> 22;
                   });
  }
}

}  // namespace zolvic::rectify
