#include "preview/rectify/sampling/resize_bilinear.h"

#include <cstring>
#include <vector>

#include "basic/utils/neon.h"
#include "basic/utils/saturate.h"

namespace zolvic::rectify {
namespace {

constexpr int32_t kOne = 2048;

// A destination column's (or row's) source sample and the weights of it and of the next one.
struct Tap {
  int32_t index;
  int32_t before;
  int32_t after;
};

// From its position a sample before the first takes the first whole, and one on or past the last
// takes the last whole, from the one before it.
std::vector<Tap> MakeTaps(int from, int to) {
  const double scale = static_cast<double>(from) / to;
  std::vector<Tap> taps(to);
  for (int i = 0; i < to; ++i) {
    const double position = std::fma(i + 0.5, scale, -0.5);
    int index = static_cast<int>(std::floor(position));
    int32_t weight = RoundEven<int32_t>(static_cast<float>((position - index) * kOne));
    if (index < 0) index = 0, weight = 0;
    if (index >= from - 1) index = from - 2, weight = kOne;
    taps[i] = {index, kOne - weight, weight};
  }
  return taps;
}

// The horizontal blend of source row `y`. Of a source one column wide the sample at -1 has weight
// 0, and is not read.
void Across(const cv::Mat& src, int y, const std::vector<Tap>& columns, uint32_t* out) {
  const uint8_t* in = src.ptr(y);
  if (src.cols == 1) {
    for (size_t x = 0; x < columns.size(); ++x) out[x] = in[0] * static_cast<uint32_t>(kOne);
    return;
  }
  for (size_t x = 0; x < columns.size(); ++x) {
    const Tap& tap = columns[x];
    out[x] = in[tap.index] * static_cast<uint32_t>(tap.before) +
             in[tap.index + 1] * static_cast<uint32_t>(tap.after);
  }
}

// (a b0 + b b1 + 2^21) >> 22 for each column, four columns per vector step.
void BlendRows(const uint32_t* upper, const uint32_t* lower, uint32_t keep, uint32_t weight,
               int width, uint8_t* out) {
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
  std::vector<uint32_t> first_buffer(size.width), second_buffer(size.width);
  uint32_t* upper = first_buffer.data();
  uint32_t* lower = second_buffer.data();
  // Of a source one row high the row at -1 has weight 0: row 0 stands in for it.
  const auto row = [&](int y) { return std::max(y, 0); };
  bool holds = false;
  int held = 0;  // The upper source row of the pair that the buffers hold.
  for (int y = 0; y < size.height; ++y) {
    const int sy = rows[y].index;
    if (holds && sy == held + 1) {
      std::swap(upper, lower);
      Across(src, row(sy + 1), columns, lower);
    } else if (!holds || sy != held) {
      Across(src, row(sy), columns, upper);
      Across(src, row(sy + 1), columns, lower);
    }
    holds = true;
    held = sy;
    BlendRows(upper, lower, static_cast<uint32_t>(rows[y].before),
              static_cast<uint32_t>(rows[y].after), size.width, dst.ptr(y));
  }
}

}  // namespace zolvic::rectify
