#include "preview/rectify/sampling/resize_bilinear.h"

#include <cstring>
#include <vector>

#include "basic/utils/neon.h"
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

// (a b0 + b b1 + 2^21) >> 22 for each column, four columns per vector step.
void BlendRows(const uint32_t* upper, const uint32_t* lower, uint32_t weight, int width,
               uint8_t* out) {
  const uint32_t keep = kOne - weight;
  int x = 0;
  const uint32x4_t keep4 = vdupq_n_u32(keep), weight4 = vdupq_n_u32(weight);
  const uint32x4_t half4 = vdupq_n_u32(1U << 21);
  for (; x + 4 <= width; x += 4) {
    uint32x4_t sum = vmlaq_u32(half4, vld1q_u32(upper + x), keep4);
    sum = vmlaq_u32(sum, vld1q_u32(lower + x), weight4);
    const uint16x4_t narrow = vmovn_u32(vshrq_n_u32(sum, 22));
    const uint8x8_t bytes = vqmovn_u16(vcombine_u16(narrow, narrow));
    const uint32_t four = vget_lane_u32(vreinterpret_u32_u8(bytes), 0);
    std::memcpy(out + x, &four, sizeof four);  // The row need not be aligned.
  }
  for (; x < width; ++x) {
    out[x] = static_cast<uint8_t>((upper[x] * keep + lower[x] * weight + (1U << 21)) >> 22);
  }
}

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
    BlendRows(upper.values.data(), lower.values.data(), rows[y].weight, size.width, dst.ptr(y));
  }
}

}  // namespace zolvic::rectify
