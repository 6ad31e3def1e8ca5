// The colour equations in fixed point, pixel by pixel. NEON finishes its rows with these too.
#pragma once

#include <algorithm>

#include "basic/cvtcolor/frame.h"

namespace zolvic::cvt {

// Each weight is its coefficient times 2^shift, rounded.
struct ToRgbWeights {
  int shift;
  int black;  // The luma that gives 0.
  int luma, blue_u, green_u, green_v, red_v;
};

inline constexpr ToRgbWeights kVideoToRgb20 = {20, 16, 1220542, 2116026, -409993, -852492, 1673527};
inline constexpr ToRgbWeights kFullToRgb20 = {20, 0, 1 << 20, 1855980, -359662, -748683, 1471152};
inline constexpr ToRgbWeights kVideoToRgb11 = {11, 16, 2384, 4133, -801, -1665, 3269};
inline constexpr ToRgbWeights kFullToRgb11 = {11, 0, 1 << 11, 3625, -702, -1462, 2873};

struct Rgb {
  int r, g, b;
};

constexpr int Dot(Rgb a, Rgb b) { return a.r * b.r + a.g * b.g + a.b * b.b; }

struct ToYuvWeights {
  // `level` and a half, which rounds.
  constexpr int Offset(int level) const { return (2 * level + 1) << (shift - 1); }

  constexpr uint8_t Y(Rgb pixel) const { return (Dot(y, pixel) + Offset(black)) >> shift; }
  // In full range, pure blue and pure red reach 256.
  constexpr uint8_t U(Rgb pixel) const {
    return std::min((Dot(u, pixel) + Offset(128)) >> shift, 255);
  }
  constexpr uint8_t V(Rgb pixel) const {
    return std::min((Dot(v, pixel) + Offset(128)) >> shift, 255);
  }

  int shift;
  int black;
  Rgb y, u, v;
};

// By Range. Full-range luma is also the grey.
inline constexpr ToYuvWeights kToYuv11[] = {
    {11, 16, {526, 1032, 201}, {-303, -596, 899}, {899, -754, -145}},
    {11, 0, {612, 1202, 233}, {-346, -678, 1024}, {1024, -858, -166}},
};
inline constexpr ToYuvWeights kToYuv8[] = {
    {8, 16, {66, 129, 25}, {-38, -74, 112}, {112, -94, -18}},
    {8, 0, {77, 150, 29}, {-43, -85, 128}, {128, -107, -21}},
};

// The fourth byte of kBgrGray, from a colour that still has `shift` fractional bits.
using GrayOf = uint8_t(Rgb color, int shift);

constexpr uint8_t GrayOfFractions(Rgb color, int shift) {
  return Dot(kToYuv11[kFull].y, color) >> (11 + shift);
}
constexpr uint8_t GrayOfBytes(Rgb color, int shift) {
  return kToYuv8[kFull].Y({color.r >> shift, color.g >> shift, color.b >> shift});
}

template <Pixel kPixel>
Rgb LoadPixel(const uint8_t* row, int x) {
  const uint8_t* pixel = row + Channels(kPixel) * x;
  return {pixel[RedIndex(kPixel)], pixel[1], pixel[BlueIndex(kPixel)]};
}

template <int kChromaStep, Pixel kPixel, const ToRgbWeights& kW, GrayOf* kGray>
void YuvToRgbScalar(FrameIn src, Out dst) {
  const auto store = [](uint8_t luma, Rgb chroma, uint8_t* pixel) {
    const int base = std::max(luma - kW.black, 0) * kW.luma + (1 << (kW.shift - 1));
    const auto limit = [=](int term) {
      return std::min(std::max(base + term, 0), 255 << kW.shift);
    };
    const Rgb color = {limit(chroma.r), limit(chroma.g), limit(chroma.b)};
    pixel[RedIndex(kPixel)] = color.r >> kW.shift;
    pixel[1] = color.g >> kW.shift;
    pixel[BlueIndex(kPixel)] = color.b >> kW.shift;
    if constexpr (kPixel == kBgrLuma) pixel[3] = luma;
    if constexpr (kPixel == kBgrGray) pixel[3] = kGray(color, kW.shift);
  };
  for (int y = 0; y < dst.height; ++y) {
    for (int j = 0; j < dst.width / 2; ++j) {
      const int u = src.u.row(y / 2)[kChromaStep * j] - 128;
      const int v = src.v.row(y / 2)[kChromaStep * j] - 128;
      const Rgb chroma = {kW.red_v * v, kW.green_u * u + kW.green_v * v, kW.blue_u * u};
      store(src.y.row(y)[2 * j], chroma, dst.row(y) + Channels(kPixel) * 2 * j);
      store(src.y.row(y)[2 * j + 1], chroma, dst.row(y) + Channels(kPixel) * (2 * j + 1));
    }
  }
}

template <Pixel kPixel>
void LumaScalar(In src, Out dst, ToYuvWeights weights) {
  for (int y = 0; y < dst.height; ++y) {
    for (int x = 0; x < dst.width; ++x) dst.row(y)[x] = weights.Y(LoadPixel<kPixel>(src.row(y), x));
  }
}

template <Pixel kPixel, int kChromaStep>
void RgbToYuvScalar(In src, FrameOut dst, ToYuvWeights weights) {
  LumaScalar<kPixel>(src, dst.y, weights);
  for (int i = 0; i < dst.u.height; ++i) {
    for (int j = 0; j < dst.u.width; ++j) {
      const Rgb top_left = LoadPixel<kPixel>(src.row(2 * i), 2 * j);
      dst.u.row(i)[kChromaStep * j] = weights.U(top_left);
      dst.v.row(i)[kChromaStep * j] = weights.V(top_left);
    }
  }
}

}  // namespace zolvic::cvt
