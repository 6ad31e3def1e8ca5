// The colour arithmetic of shared matting, and the terms that score a pair of samples.
#pragma once

#include <algorithm>
#include <cmath>

#include "basic/mat/core/mat.h"
#include "basic/utils/saturate.h"

namespace zolvic::matting {

struct Color {
  float c0, c1, c2;
};

inline Color operator+(Color a, Color b) { return {a.c0 + b.c0, a.c1 + b.c1, a.c2 + b.c2}; }
inline Color operator-(Color a, Color b) { return {a.c0 - b.c0, a.c1 - b.c1, a.c2 - b.c2}; }
inline Color operator*(float k, Color a) { return {k * a.c0, k * a.c1, k * a.c2}; }
inline Color operator/(Color a, float k) { return {a.c0 / k, a.c1 / k, a.c2 / k}; }
inline bool operator==(Color a, Color b) { return a.c0 == b.c0 && a.c1 == b.c1 && a.c2 == b.c2; }
inline float Dot(Color a, Color b) { return a.c0 * b.c0 + a.c1 * b.c1 + a.c2 * b.c2; }
inline float SquaredDistance(Color a, Color b) { return Dot(a - b, a - b); }
inline float Distance(Color a, Color b) { return std::sqrt(SquaredDistance(a, b)); }

inline int64_t SquaredDistance(ZolvicPoint a, ZolvicPoint b) {
  const int64_t dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}
inline float Distance(ZolvicPoint a, ZolvicPoint b) {
  return std::sqrt(static_cast<float>(SquaredDistance(a, b)));
}

// Three channels of U8, planar or interleaved.
class ColorImage {
 public:
  ColorImage() = default;
  explicit ColorImage(const ZolvicMat& mat)
      : first_(PlaneOf<const uint8_t>(mat)), channel_step_(mat.planar() ? mat.c_step : 1) {}

  Color operator[](ZolvicPoint p) const {
    const auto channel = [&](int c) -> float { return first_.pixel(p.x, p.y)[c * channel_step_]; };
    return {channel(0), channel(1), channel(2)};
  }

  // Calls visit(q), row by row, for the pixels within `radius` of `p` on both axes.
  template <typename Visit>
  void ForEachAround(ZolvicPoint p, int radius, Visit visit) const {
    const int right = std::min(p.x + radius, first_.width - 1);
    const int bottom = std::min(p.y + radius, first_.height - 1);
    for (int y = std::max(p.y - radius, 0); y <= bottom; ++y) {
      for (int x = std::max(p.x - radius, 0); x <= right; ++x) visit(ZolvicPoint{x, y});
    }
  }

 private:
  PlaneView<const uint8_t> first_{};
  ptrdiff_t channel_step_ = 1;
};

// Where `color` falls on the line from the background `b` to the foreground `f`, 0 to 1.
inline float Alpha(Color color, Color f, Color b) {
  return std::clamp(Dot(color - b, f - b) / (SquaredDistance(f, b) + 1e-7F), 0.0F, 1.0F);
}

// Distortion: how far `color` is from the nearest mix of the two, in units of 255.
inline float MpNone(Color color, Color f, Color b) {
  const float alpha = Alpha(color, f, b);
  return Distance(color - alpha * f, (1 - alpha) * b) * (1.0F / 255);
}

// The squared distortions of the 3 x 3 window.
inline float NpNone(const ColorImage& image, ZolvicPoint p, Color f, Color b) {
  float sum = 0;
  image.ForEachAround(p, 1, [&](ZolvicPoint q) {
    const float distortion = MpNone(image[q], f, b);
    sum += distortion * distortion;
  });
  return sum;
}

// The colour change of the first step from `from` toward `to`.
inline float EPNone(const ColorImage& image, ZolvicPoint from, ZolvicPoint to) {
  const double length = Distance(from, to) + 1e-7;
  const auto unit_x = static_cast<float>((to.x - from.x) / length);
  const auto unit_y = static_cast<float>((to.y - from.y) / length);
  const ZolvicPoint step = {RoundAway<int>(from.x + unit_x), RoundAway<int>(from.y + unit_y)};
  float weight = 1;
  if (step.y < from.y && step.x == from.x) weight = std::abs(unit_x);
  if (step.y == from.y && step.x < from.x) weight = std::abs(unit_y);
  return weight * SquaredDistance(image[step], image[from]);
}

// How much the pair's alpha disagrees with `pfp`, the probability of foreground.
inline float ApNone(Color color, Color f, Color b, float pfp) {
  return pfp + (1 - 2 * pfp) * Alpha(color, f, b);
}

// The cost of explaining `p` by the samples at `f` and `b`; `dpf` is the caller's distance from
// `p` to `f`, which stays the same over the background samples.
inline float GpNone(const ColorImage& image, ZolvicPoint p, ZolvicPoint f, ZolvicPoint b, float dpf,
                    float pfp) {
  const double np = NpNone(image, p, image[f], image[b]), to_b = Distance(p, b);
  const float ap = ApNone(image[p], image[f], image[b], pfp);
  const auto np_cubed = static_cast<float>(np * np * np);
  return ap * (ap * (np_cubed * dpf)) * static_cast<float>(to_b * to_b * to_b * to_b);
}

// The mean squared difference between a sample and its 5 x 5 window.
inline float Sigma2None(const ColorImage& image, ZolvicPoint sample) {
  float sum = 0, count = 0;
  image.ForEachAround(sample, 2, [&](ZolvicPoint q) {
    sum += SquaredDistance(image[sample], image[q]);
    ++count;
  });
  return sum / count;
}

// The NEON target's copies of the terms: the same arithmetic under their own names.
inline float EP(const ColorImage& image, ZolvicPoint from, ZolvicPoint to) {
  return EPNone(image, from, to);
}
inline float Mp(Color color, Color f, Color b) { return MpNone(color, f, b); }
inline float Np(const ColorImage& image, ZolvicPoint p, Color f, Color b) {
  return NpNone(image, p, f, b);
}
inline float Ap(Color color, Color f, Color b, float pfp) { return ApNone(color, f, b, pfp); }
inline float Gp(const ColorImage& image, ZolvicPoint p, ZolvicPoint f, ZolvicPoint b, float dpf,
                float pfp) {
  return GpNone(image, p, f, b, dpf, pfp);
}
inline float Sigma2(const ColorImage& image, ZolvicPoint sample) {
  return Sigma2None(image, sample);
}

}  // namespace zolvic::matting
