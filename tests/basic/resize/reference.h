// Bilinear and bicubic resize worked out pixel by pixel from the rules of each kernel, with every
// rounding where the kernel has it, for the exact comparisons.
#pragma once

#include <opencv2/core.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

#include "basic/mat/core/operands.h"

namespace zolvic {
namespace reference {

// Maps the centre of output pixel i to a source coordinate, with a single rounding after the
// ratio. Going from 8 to 4, pixel 0 lands at 0.5, halfway between two samples; going from 4 to 8
// it lands at -0.25, so callers must handle a floor of -1.
inline double Centre(int i, int from, int to) {
  return std::fma(i + 0.5, static_cast<double>(from) / to, -0.5);
}

// Needs n to be at least 1. It makes a one-pixel source work: there the linear taps may start at
// -1, and both indices come back to 0.
inline int Clamp(int i, int n) { return std::clamp(i, 0, n - 1); }

// Weights for consecutive samples starting at `first`. The linear kernels use the first two and
// leave the others zero; `first` can be negative for a very small source, so it is not an index
// until clamped.
template <typename W>
struct Tap {
  int first;
  std::array<W, 4> w;
};

// 11-bit weights of the one-channel U8 kernel.
inline Tap<int> LinearFixed(int i, int n, int m) {
  // The coordinate stays in double until the fraction has been scaled, unlike in LinearFloat.
  const double f = Centre(i, n, m);
  const int s = static_cast<int>(std::floor(f));
  if (s < 0) return {0, {2048, 0}};
  // At or past the last centre the full weight goes to the second tap, sample n - 1, so that
  // `first` + 1 stays inside the source.
  if (s >= n - 1) return {n - 2, {0, 2048}};
  // Only one weight is rounded and the other is its complement, so they always sum to 2048. From 7
  // to 3, pixel 0 lies at 0.6667, giving 1365 and 683.
  const int a = static_cast<int>(std::nearbyint(static_cast<float>((f - s) * 2048.0)));
  return {s, {2048 - a, a}};
}

// The coordinate is rounded to single precision before the floor and the fraction are taken, so a
// large coordinate leaves fewer bits for the weight.
inline Tap<float> LinearFloat(int i, int n, int m) {
  const auto f = static_cast<float>(Centre(i, n, m));
  const int s = static_cast<int>(std::floor(f));
  if (s < 0) return {0, {1, 0}};
  if (s >= n - 1) return {n - 2, {0, 1}};
  const float a = f - static_cast<float>(s);
  return {s, {1 - a, a}};
}

// Cubic convolution with the parameter -0.75, for distances up to 1; CubicFar covers 1 to 2. At
// 0.5 and 1.5 they give 0.59375 and -0.09375, and two of each sum to 1. The grouping of fused and
// plain steps decides the last bit, so it must not be rearranged.
inline float CubicNear(float d) {
  const float d2 = d * d, d3 = d2 * d;
  return std::fma(d3, 1.25F, d2 * -2.25F + 1);
}
inline float CubicFar(float d) {
  const float d2 = d * d, d3 = d2 * d;
  return std::fma(d3, -0.75F, std::fma(d, -6.0F, 3.0F) + d2 * 3.75F);
}

// The four weights, folded onto the edges as the bicubic table gives them. `fixed` gives the
// U8 integers in 1/2048.
inline Tap<float> Cubic(int i, int n, int m, bool fixed) {
  const auto f = static_cast<float>(Centre(i, n, m));
  const int s = static_cast<int>(std::floor(f));
  // Distance to the leftmost of the four taps, s - 1, from 1 up to 2; the next two taps then lie
  // at t - 1 and 2 - t.
  const float t = f - static_cast<float>(s - 1);
  const float w0 = CubicFar(t), w1 = CubicNear(t - 1), w2 = CubicNear(2 - t);
  // The last weight is what remains of 1. The partial remainders are kept because the folds at the
  // right edge use them directly, with their own rounding, in place of adding weights up again.
  const float r0 = 1 - w0, r1 = r0 - w1, w3 = r1 - w2;
  // Here each weight is rounded before the folding, so a folded weight is a sum of integers.
  // Halfway between two samples they are -192, 1216, 1216 and -192.
  if (fixed) {
    std::array<float, 4> q{};
    const float w[4] = {w0, w1, w2, w3};
    for (int k = 0; k < 4; ++k) q[k] = std::nearbyint(w[k] * 2048.0F);
    // The taps would be samples -2 to 1: the three at or before the edge fold onto sample 0 and
    // the fourth stays on sample 1. The cases below shift this window, and at the right edge it is
    // held at the last four samples.
    if (s == -1) return {0, {q[0] + q[1] + q[2], q[3], 0, 0}};
    if (s == 0) return {0, {q[0] + q[1], q[2], q[3], 0}};
    if (s == n - 2) return {n - 4, {0, q[0], q[1], q[2] + q[3]}};
    if (s == n - 1) return {n - 4, {0, 0, q[0], q[1] + q[2] + q[3]}};
    return {s - 1, q};
  }
  if (s == -1) return {0, {(w0 + w1) + w2, w3, 0, 0}};
  if (s == 0) return {0, {w0 + w1, w2, w3, 0}};
  if (s == n - 2) return {n - 4, {0, w0, w1, r1}};
  if (s == n - 1) return {n - 4, {0, 0, w0, r0}};
  return {s - 1, {w0, w1, w2, w3}};
}

template <typename T>
T RoundSaturate(float v) {
  if constexpr (std::is_floating_point_v<T>) {
    return v;
  } else {
    // The limits are compared in double, where the 32-bit ones are exact. Checking them before the
    // cast keeps it in range: 2^31 as a float gives the largest int32. Halves then round to even.
    const double lowest = std::numeric_limits<T>::lowest(), highest = std::numeric_limits<T>::max();
    if (v >= highest) return std::numeric_limits<T>::max();
    if (v <= lowest) return std::numeric_limits<T>::lowest();
    return static_cast<T>(std::nearbyint(v));
  }
}

// One-channel bilinear of U16, S16, U32, S32 and F32. NEON forms the products of a column pair
// apart, below its column limit on the rows that the last two source rows serve (16-bit only).
template <typename T>
cv::Mat BilinearFloat(const cv::Mat& src, cv::Size to, bool neon) {
  const int ws = src.cols, hs = src.rows, wd = to.width, hd = to.height;
  int near_end = wd;
  if (neon && sizeof(T) == 2) {
    // Inverts Centre to find the output column that falls on source column ws - 4, then rounds up.
    // From 20 to 40 columns this is 16.5 / 0.5 - 0.5 = 32.5, so the limit is 33. A narrow source
    // can make it negative, which `across` clamps to 0.
    const double at = (ws - 4 + 0.5) / (static_cast<double>(ws) / wd) - 0.5;
    near_end = static_cast<int>(std::trunc(at)) + (at - std::trunc(at) > 0 ? 1 : 0);
  }
  const auto across = [&](int r, int limit) {
    std::vector<float> row(wd);
    // Columns are taken in pairs, so a limit of 33 covers 32; the rest use the fused form, which
    // can differ in the last bit.
    const int vector_columns = neon ? std::clamp(limit, 0, wd) & ~1 : 0;
    for (int x = 0; x < wd; ++x) {
      const Tap<float> c = LinearFloat(x, ws, wd);
      const auto t0 = static_cast<float>(src.at<T>(r, Clamp(c.first, ws)));
      const auto t1 = static_cast<float>(src.at<T>(r, Clamp(c.first + 1, ws)));
      row[x] = x < vector_columns ? t0 * c.w[0] + t1 * c.w[1] : std::fma(t1, c.w[1], t0 * c.w[0]);
    }
    return row;
  };
  cv::Mat out(to, src.type());
  std::map<int, std::vector<float>> rows;
  int held = -2;
  for (int y = 0; y < hd; ++y) {
    const Tap<float> r = LinearFloat(y, hs, hd);
    const int limit = r.first < hs - 2 ? wd : near_end;
    if (r.first != held) {
      // When the window moves down by one row, the upper row is reused as it was computed, with
      // the limit of that earlier step. Computing it anew could change last bits near the end of
      // the image, where the limit switches.
      if (r.first != held + 1) rows[Clamp(r.first, hs)] = across(Clamp(r.first, hs), limit);
      rows[Clamp(r.first + 1, hs)] = across(Clamp(r.first + 1, hs), limit);
      held = r.first;
    }
    const std::vector<float>& up = rows[Clamp(r.first, hs)];
    const std::vector<float>& down = rows[Clamp(r.first + 1, hs)];
    for (int x = 0; x < wd; ++x) {
      out.at<T>(y, x) = RoundSaturate<T>(std::fma(down[x], r.w[1], up[x] * r.w[0]));
    }
  }
  return out;
}

// Bilinear of U8 with one channel, both back ends; F32 with four, fused per channel.
inline cv::Mat BilinearU8(const cv::Mat& src, cv::Size to) {
  cv::Mat out(to, CV_8U);
  for (int y = 0; y < to.height; ++y) {
    const Tap<int> r = LinearFixed(y, src.rows, to.height);
    for (int x = 0; x < to.width; ++x) {
      const Tap<int> c = LinearFixed(x, src.cols, to.width);
      const auto across = [&](int row) {
        return c.w[0] * uint32_t{src.at<uint8_t>(Clamp(row, src.rows), Clamp(c.first, src.cols))} +
               c.w[1] *
                   uint32_t{src.at<uint8_t>(Clamp(row, src.rows), Clamp(c.first + 1, src.cols))};
      };
      // Both passes scale by 2048, so the sum is in units of 2^-22 and the added 2^21 is one half:
      // ties go up, and 10.5 gives 11. The largest sum, 255 * 2^22 + 2^21, fits in 32 bits.
      const uint32_t sum = r.w[0] * across(r.first) + r.w[1] * across(r.first + 1) + (1U << 21);
      out.at<uint8_t>(y, x) = static_cast<uint8_t>(std::min<uint32_t>(sum >> 22, 255));
    }
  }
  return out;
}

// The same for each channel of interleaved bytes by itself, as the frames' planes are resized.
inline cv::Mat BilinearBytes(const cv::Mat& src, cv::Size to) {
  std::vector<cv::Mat> channels;
  cv::split(src, channels);
  for (cv::Mat& channel : channels) channel = BilinearU8(channel, to);
  cv::Mat out;
  cv::merge(channels, out);
  return out;
}

inline cv::Mat BilinearF32C4(const cv::Mat& src, cv::Size to) {
  cv::Mat out(to, CV_32FC4);
  for (int y = 0; y < to.height; ++y) {
    const Tap<float> r = LinearFloat(y, src.rows, to.height);
    for (int x = 0; x < to.width; ++x) {
      const Tap<float> c = LinearFloat(x, src.cols, to.width);
      for (int ch = 0; ch < 4; ++ch) {
        const auto across = [&](int row) {
          const float t0 = src.at<cv::Vec4f>(Clamp(row, src.rows), Clamp(c.first, src.cols))[ch];
          const float t1 =
              src.at<cv::Vec4f>(Clamp(row, src.rows), Clamp(c.first + 1, src.cols))[ch];
          // The left product is rounded by itself and the right one is fused onto it; swapping
          // them would change last bits.
          return std::fma(t1, c.w[1], t0 * c.w[0]);
        };
        out.at<cv::Vec4f>(y, x)[ch] =
            std::fma(across(r.first + 1), r.w[1], across(r.first) * r.w[0]);
      }
    }
  }
  return out;
}

// The three-channel U8 kernel: truncated weights, and beyond `xmax` one tap at full weight.
inline cv::Mat BilinearU8C3(const cv::Mat& src, cv::Size to) {
  const int ws = src.cols, hs = src.rows, wd = to.width, hd = to.height;
  struct Column {
    int sx;
    int w0, w1;
  };
  std::vector<Column> columns(wd);
  int xmax = wd;
  for (int x = 0; x < wd; ++x) {
    const auto f = static_cast<float>(Centre(x, ws, wd));
    int sx = static_cast<int>(std::floor(f));
    float a = 0;
    if (sx < 0) {
      sx = 0;
    } else {
      a = f - static_cast<float>(sx);
    }
    // From the first column without a right neighbour on, `across` reads one pixel only, because
    // p[3] would lie past the end of the row.
    if (sx + 1 >= ws) {
      xmax = std::min(xmax, x);
      if (sx >= ws - 1) a = 0, sx = ws - 1;
    }
    // Both weights are truncated separately, so they may sum to 2047: a fraction of 0.3 gives 1433
    // and 614.
    columns[x] = {sx, static_cast<int>(std::fma(-2048.0F, a, 2048.0F)),
                  static_cast<int>(2048.0F * a)};
  }
  cv::Mat out(to, CV_8UC3);
  for (int y = 0; y < hd; ++y) {
    const auto f = static_cast<float>(Centre(y, hs, hd));
    const int sy = static_cast<int>(std::floor(f));
    // Unlike the columns, the rows keep their fraction at the edges. Above the first centre sy is
    // -1, and both taps clamp to row 0 and share the weight.
    const float a = f - static_cast<float>(sy);
    const int b0 = static_cast<int>(std::fma(-2048.0F, a, 2048.0F));
    const int b1 = static_cast<int>(2048.0F * a);
    for (int x = 0; x < wd; ++x) {
      const Column& c = columns[x];
      for (int ch = 0; ch < 3; ++ch) {
        const auto across = [&](int row) {
          const auto* p = src.ptr<uint8_t>(Clamp(row, hs)) + 3 * c.sx + ch;
          return x < xmax ? c.w0 * p[0] + c.w1 * p[3] : p[0] * 2048;
        };
        const int sum = b0 * across(sy) + b1 * across(sy + 1) + (1 << 21);
        out.at<cv::Vec3b>(y, x)[ch] = static_cast<uint8_t>(std::min(sum >> 22, 255));
      }
    }
  }
  return out;
}

// Bicubic by the tables: U8 in integers; F32 fused, but NEON adds the products of a column pair
// in pairs.
inline cv::Mat Bicubic(const cv::Mat& src, cv::Size to, bool neon) {
  const bool u8 = src.depth() == CV_8U;
  const int ws = src.cols, hs = src.rows, wd = to.width, hd = to.height;
  cv::Mat out(to, src.type());
  for (int y = 0; y < hd; ++y) {
    const Tap<float> r = Cubic(y, hs, hd, u8);
    // Double holds both the integer sums of U8 and the single-precision results of F32 without
    // loss.
    std::array<std::vector<double>, 4> rows;
    for (int k = 0; k < 4; ++k) {
      rows[k].resize(wd);
      for (int x = 0; x < wd; ++x) {
        const Tap<float> c = Cubic(x, ws, wd, u8);
        const auto p = [&](int t) {
          // Only the column is clamped. The row is used as it is, so the source needs at least 4
          // rows.
          const int row = r.first + k, column = Clamp(c.first + t, ws);
          return u8 ? static_cast<float>(src.at<uint8_t>(row, column)) : src.at<float>(row, column);
        };
        if (u8) {
          int sum = 0;
          for (int t = 0; t < 4; ++t) sum += static_cast<int>(c.w[t]) * static_cast<int>(p(t));
          rows[k][x] = sum;
        } else if (neon && x < (wd & ~1)) {
          // Adding two pair sums rounds differently from the fused chain below, which also serves
          // the last column of an odd width.
          rows[k][x] = (p(0) * c.w[0] + p(1) * c.w[1]) + (p(2) * c.w[2] + p(3) * c.w[3]);
        } else {
          rows[k][x] =
              std::fma(p(3), c.w[3], std::fma(p(2), c.w[2], std::fma(p(1), c.w[1], p(0) * c.w[0])));
        }
      }
    }
    for (int x = 0; x < wd; ++x) {
      if (u8) {
        int64_t v = 0;
        for (int k = 0; k < 4; ++k)
          v += static_cast<int64_t>(r.w[k]) * static_cast<int64_t>(rows[k][x]);
        const auto sum = static_cast<int32_t>(v);
        // The negative lobes can push a sum below 0 or above 255, so it is clipped at both ends,
        // with a half added before the shift.
        out.at<uint8_t>(y, x) =
            static_cast<uint8_t>(std::min((std::max(sum, 0) + (1 << 21)) >> 22, 255));
      } else {
        const auto f = [&](int k) { return static_cast<float>(rows[k][x]); };
        out.at<float>(y, x) =
            std::fma(f(3), r.w[3], std::fma(f(2), r.w[2], std::fma(f(1), r.w[1], f(0) * r.w[0])));
      }
    }
  }
  return out;
}

// By element type and channels, as `impl` computes it.
inline cv::Mat Bilinear(const cv::Mat& src, cv::Size to, int impl) {
  // Any back end but the portable one counts as NEON; the U8 and four-channel kernels have one
  // form for both.
  const bool neon = impl != ZOLVIC_IMPL_NONE;
  switch (src.type()) {
    case CV_8UC1:
      return BilinearU8(src, to);
    case CV_8UC3:
      return BilinearU8C3(src, to);
    case CV_16UC1:
      return BilinearFloat<uint16_t>(src, to, neon);
    case CV_16SC1:
      return BilinearFloat<int16_t>(src, to, neon);
    case CV_32SC1:
      return BilinearFloat<int32_t>(src, to, neon);
    case CV_32FC1:
      return BilinearFloat<float>(src, to, neon);
    default:
      // Takes whatever type is left and reads it as four floats per pixel, so only CV_32FC4 may
      // get here.
      return BilinearF32C4(src, to);
  }
}

}  // namespace reference
}  // namespace zolvic
