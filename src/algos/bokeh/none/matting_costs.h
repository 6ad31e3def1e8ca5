// The colour arithmetic of shared matting, and the terms that score a pair of samples.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "basic/mat/core/mat.h"
#include "basic/utils/saturate.h"
#include "basic/utils/status.h"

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

// A pixel's position, row first; as a point, its x is the column.
struct Position {
  int32_t row, col;
  operator ZolvicPoint() const { return {col, row}; }
};

// Of two positions, taken as a float. The squares are summed in 64 bits: two pixels 46341 apart
// would wrap in 32.
inline float SquaredDistance(Position a, Position b) {
  const int64_t dr = int64_t{a.row} - b.row, dc = int64_t{a.col} - b.col;
  return static_cast<float>(dr * dr + dc * dc);
}
inline float Distance(Position a, Position b) { return std::sqrt(SquaredDistance(a, b)); }
// Of two points, as a whole number, which indexes the smoothing's weights.
inline int64_t SquaredDistance(ZolvicPoint a, ZolvicPoint b) {
  const int64_t dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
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
    ForEachAround(p, radius, {first_.width, first_.height}, visit);
  }

  // The same within an image of `size`.
  template <typename Visit>
  static void ForEachAround(ZolvicPoint p, int radius, ZolvicSize size, Visit visit) {
    const int right = std::min(p.x + radius, size.w - 1);
    const int bottom = std::min(p.y + radius, size.h - 1);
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

// The terms below take the image and its size as pointers: a missing one is reported under the
// term's name, and the term returns the largest float.
namespace terms {

inline float Missing(CallSite site) {
  FailNull(site);
  return FLT_MAX;
}

// Distortion: how far the colour at (row, col) is from the nearest mix of the two, in units of 255.
inline float Mp(int row, int col, Color f, Color b, const ColorImage* image, CallSite site) {
  if (!image) return Missing(site);
  const Color color = (*image)[ZolvicPoint{col, row}];
  const float alpha = Alpha(color, f, b);
  return Distance(color - alpha * f, (1 - alpha) * b) * 0.003921569F;
}

// The squared distortions of the 3 x 3 window.
inline float Np(int row, int col, Color f, Color b, const ColorImage* image, const ZolvicSize* dims,
                CallSite site) {
  if (!image || !dims) return Missing(site);
  float sum = 0;
  ColorImage::ForEachAround({col, row}, 1, *dims, [&](ZolvicPoint q) {
    const Color color = (*image)[q];
    const float alpha = Alpha(color, f, b);
    const float distortion = Distance(color - alpha * f, (1 - alpha) * b) * 0.003921569F;
    sum += distortion * distortion;
  });
  return sum;
}

// The colour change of the first step from (row1, col1) toward (row2, col2).
inline float EP(int row1, int col1, int row2, int col2, const ColorImage* image, CallSite site) {
  if (!image) return Missing(site);
  const Position from = {row1, col1}, to = {row2, col2};
  const double length = Distance(from, to) + 1e-7;
  const auto unit_row = static_cast<float>((to.row - from.row) / length);
  const auto unit_col = static_cast<float>((to.col - from.col) / length);
  // Half a pixel up, then toward zero: a unit step up from row 0 stays on row 0.
  const auto land = [](int start, float unit) {
    return static_cast<int>(double{start + unit} + 0.5);
  };
  const Position step = {land(from.row, unit_row), land(from.col, unit_col)};
  float weight = 1;
  if (step.row < from.row && step.col == from.col) weight = std::abs(unit_col);
  if (step.row == from.row && step.col < from.col) weight = std::abs(unit_row);
  return weight * SquaredDistance((*image)[step], (*image)[from]);
}

// How much the pair's alpha at (row, col) disagrees with `pfp`, the probability of foreground.
inline float Ap(int row, int col, Color f, Color b, const ColorImage* image, float pfp,
                CallSite site) {
  if (!image) return Missing(site);
  return pfp + (1 - 2 * pfp) * Alpha((*image)[ZolvicPoint{col, row}], f, b);
}

// The cost of explaining `p` by the samples at `f` and `b`; `dpf` is the caller's distance from
// `p` to `f`, which stays the same over the background samples.
inline float Gp(Position p, Position f, Position b, const ColorImage* image, const ZolvicSize* dims,
                float dpf, float pfp, CallSite site) {
  if (!image || !dims) return Missing(site);
  const Color fc = (*image)[f], bc = (*image)[b];
  double np = 0;
  {
    float sum = 0;
    ColorImage::ForEachAround(p, 1, *dims, [&](ZolvicPoint q) {
      const Color color = (*image)[q];
      const float alpha = Alpha(color, fc, bc);
      const float distortion = Distance(color - alpha * fc, (1 - alpha) * bc) * 0.003921569F;
      sum += distortion * distortion;
    });
    np = sum;
  }
  const float ta = pfp + (1 - 2 * pfp) * Alpha((*image)[p], fc, bc);
  const double to_b = Distance(p, b);
  const auto np_cubed = static_cast<float>(np * np * np);
  return ta * (ta * (np_cubed * dpf)) * static_cast<float>(to_b * to_b * to_b * to_b);
}

// The mean squared difference between a sample and its 5 x 5 window.
inline float Sigma2(Position sample, const ColorImage* image, const ZolvicSize* dims,
                    CallSite site) {
  if (!image || !dims) return Missing(site);
  float sum = 0, count = 0;
  ColorImage::ForEachAround(sample, 2, *dims, [&](ZolvicPoint q) {
    sum += SquaredDistance((*image)[sample], (*image)[q]);
    ++count;
  });
  return sum / count;
}

}  // namespace terms

// The names that one target's copies of the terms report under.
struct TermNames {
  const char *ep, *mp, *np, *ap, *gp, *sigma2;
};

// One target's copies: the shared arithmetic, each reporting under the target's name for it.
template <const TermNames& kNames>
struct TargetTerms {
  static float EP(int row1, int col1, int row2, int col2, const ColorImage* image) {
    return terms::EP(row1, col1, row2, col2, image, CallSite(__LINE__, kNames.ep));
  }
  static float Mp(int row, int col, Color f, Color b, const ColorImage* image) {
    return terms::Mp(row, col, f, b, image, CallSite(__LINE__, kNames.mp));
  }
  static float Np(int row, int col, Color f, Color b, const ColorImage* image,
                  const ZolvicSize* dims) {
    return terms::Np(row, col, f, b, image, dims, CallSite(__LINE__, kNames.np));
  }
  static float Ap(int row, int col, Color f, Color b, const ColorImage* image, float pfp) {
    return terms::Ap(row, col, f, b, image, pfp, CallSite(__LINE__, kNames.ap));
  }
  static float Gp(Position p, Position f, Position b, const ColorImage* image,
                  const ZolvicSize* dims, float dpf, float pfp) {
    return terms::Gp(p, f, b, image, dims, dpf, pfp, CallSite(__LINE__, kNames.gp));
  }
  static float Sigma2(Position sample, const ColorImage* image, const ZolvicSize* dims) {
    return terms::Sigma2(sample, image, dims, CallSite(__LINE__, kNames.sigma2));
  }
};

inline constexpr TermNames kPortableTermNames = {"EPNone", "MpNone", "NpNone",
                                                 "ApNone", "GpNone", "Sigma2None"};
inline constexpr TermNames kNeonTermNames = {"EP", "Mp", "Np", "Ap", "Gp", "Sigma2"};
using PortableCostTerms = TargetTerms<kPortableTermNames>;
using NeonCostTerms = TargetTerms<kNeonTermNames>;

// The portable target's terms by the names they report under; the NEON target's copies are
// `NeonCostTerms`' own members, whose names they report under.
inline constexpr auto& EPNone = PortableCostTerms::EP;
inline constexpr auto& MpNone = PortableCostTerms::Mp;
inline constexpr auto& NpNone = PortableCostTerms::Np;
inline constexpr auto& ApNone = PortableCostTerms::Ap;
inline constexpr auto& GpNone = PortableCostTerms::Gp;
inline constexpr auto& Sigma2None = PortableCostTerms::Sigma2;

}  // namespace zolvic::matting
