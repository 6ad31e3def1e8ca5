// The Lucas-Kanade tracker of one level.
//
// A back end gives it `Lanes`, which takes the leading columns of each window row in vectors:
//   int Sample(const WindowRow&)    returns how many columns it has sampled and summed
//   int Compare(const WindowRow&)   likewise for the mismatch
//   float Total(int sum, float rest)  adds what it has collected to the sum of the other columns
#pragma once

#include <array>
#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <optional>

#include "basic/opticalflow/flow.h"
#include "basic/utils/memory.h"
#include "basic/utils/saturate.h"

namespace zolvic {

// Bilinear weights have 14 fraction bits, and the pixels of a window keep 5.
inline constexpr int kWeightBits = 14;
inline constexpr int kPixelShift = kWeightBits - 5;

// Top left, top right, bottom left, bottom right.
using BilinearWeights = std::array<int16_t, 4>;

// One row of a window: where it lies in an image, and its samples of the first image.
struct WindowRow {
  int width;
  BilinearWeights weights;
  const uint8_t* pixels[2];  // The upper row and the lower one.
  const int16_t* derivatives[2];
  int16_t* patch;
  int16_t* ix;
  int16_t* iy;
};

// `next` is the distance to the right-hand neighbour.
template <int kShift, typename T>
int Interpolate(const T* const (&rows)[2], int at, int next, const BilinearWeights& w) {
  const int sum = w[0] * rows[0][at] + w[1] * rows[0][at + next] + w[2] * rows[1][at] +
                  w[3] * rows[1][at + next];
  return (sum + (1 << (kShift - 1))) >> kShift;
}

template <typename Lanes>
class PointTracker {
 public:
  // The window buffers: the first image, and its derivatives with the row of dx before that of dy.
  PointTracker(const FlowLevel& level, const FlowParam& param, const ZolvicMat& image_window,
               const ZolvicMat& derivative_window)
      : level_(level),
        param_(param),
        image_window_(PlaneOf<int16_t>(image_window)),
        derivative_window_(PlaneOf<int16_t>(derivative_window)),
        half_{static_cast<float>(param.win.w - 1) * 0.5F,
              static_cast<float>(param.win.h - 1) * 0.5F} {}

  void Track(int i) const {
    const float scale = std::ldexp(1.0F, -level_.index);
    const Point from = {param_.prev.points[i].x * scale, param_.prev.points[i].y * scale};
    ZolvicKeyPoint& to = param_.next.points[i];
    const bool is_coarsest = level_.index == param_.max_level;
    const bool has_guess = !is_coarsest || (param_.flags & ZOLVIC_FLOW_INITIAL_GUESS);
    const float guess_scale = is_coarsest ? scale : 2;
    to.x = has_guess ? to.x * guess_scale : from.x;
    to.y = has_guess ? to.y * guess_scale : from.y;

    const std::optional<Placement> place = Place({from.x - half_.x, from.y - half_.y});
    if (!place) {
      if (level_.index == 0 && param_.err) param_.err[i] = 0;
      return Skip(i);
    }
    const auto [a11, a12, a22] = SampleWindow(*place);
    const float determinant = std::fma(a11, a22, -(a12 * a12));
    const float min_eig = (a11 + a22 - std::sqrt(std::fma(a11 - a22, a11 - a22, 4 * a12 * a12))) *
                          (1 / static_cast<float>(2 * param_.win.w * param_.win.h));
    if (param_.err && (param_.flags & Lanes::kMinEigFlag)) param_.err[i] = min_eig;
    if (!(determinant >= FLT_EPSILON && min_eig >= param_.min_eig)) return Skip(i);
    Iterate(i, a11, a12, a22, 1 / determinant);
  }

 private:
  static constexpr float kSumScale = 0x1p-20F;

  struct Point {
    float x, y;
  };

  struct Placement {
    ZolvicPoint corner;
    BilinearWeights weights;
  };

  void Lose(int i) const {
    if (param_.status) param_.status[i] = 0;
  }

  // A finer level may still find the point.
  void Skip(int i) const {
    if (level_.index == 0) Lose(i);
  }

  // Nothing for a window that lies outside the level, or at a NaN.
  std::optional<Placement> Place(Point corner) const {
    const float x = std::floor(corner.x), y = std::floor(corner.y);
    const auto within = [](double at, int win, int size) { return at >= -win && at < size; };
    if (!within(x, param_.win.w, level_.first.width) ||
        !within(y, param_.win.h, level_.first.height)) {
      return std::nullopt;
    }
    constexpr int kOne = 1 << kWeightBits;
    const float a = corner.x - x, b = corner.y - y, left = kOne * (1 - a);
    BilinearWeights w = {RoundEven<int16_t>(left * (1 - b)), RoundEven<int16_t>((1 - b) * kOne * a),
                         RoundEven<int16_t>(left * b)};
    w[3] = static_cast<int16_t>(kOne - w[0] - w[1] - w[2]);
    return Placement{{static_cast<int>(x), static_cast<int>(y)}, w};
  }

  WindowRow RowOf(PlaneView<const uint8_t> image, const Placement& place, int y) const {
    const int width = param_.win.w, left = place.corner.x, top = place.corner.y + y;
    int16_t* slopes = derivative_window_.row(y);
    return {width,
            place.weights,
            {image.pixel(left, top), image.pixel(left, top + 1)},
            {level_.derivatives.pixel(left, top), level_.derivatives.pixel(left, top + 1)},
            image_window_.row(y),
            slopes,
            slopes + width};
  }

  // Fills the samples, and returns the gradient matrix: the sums of ix ix, ix iy and iy iy.
  std::array<float, 3> SampleWindow(const Placement& place) const {
    Lanes lanes;
    float xx = 0, xy = 0, yy = 0;
    for (int y = 0; y < param_.win.h; ++y) {
      const WindowRow row = RowOf(level_.first, place, y);
      for (int x = lanes.Sample(row); x < row.width; ++x) {
        const int ix = Interpolate<kWeightBits>(row.derivatives, 2 * x, 2, row.weights);
        const int iy = Interpolate<kWeightBits>(row.derivatives, 2 * x + 1, 2, row.weights);
        row.patch[x] = Interpolate<kPixelShift>(row.pixels, x, 1, row.weights);
        row.ix[x] = ix;
        row.iy[x] = iy;
        xx += static_cast<float>(ix * ix);
        xy += static_cast<float>(ix * iy);
        yy += static_cast<float>(iy * iy);
      }
    }
    return {lanes.Total(0, xx) * kSumScale, lanes.Total(1, xy) * kSumScale,
            lanes.Total(2, yy) * kSumScale};
  }

  // The differences between the second image and the samples, weighted by ix and by iy.
  Point Mismatch(const Placement& place) const {
    Lanes lanes;
    float bx = 0, by = 0;
    for (int y = 0; y < param_.win.h; ++y) {
      const WindowRow row = RowOf(level_.second, place, y);
      for (int x = lanes.Compare(row); x < row.width; ++x) {
        const int diff = Interpolate<kPixelShift>(row.pixels, x, 1, row.weights) - row.patch[x];
        bx += static_cast<float>(diff * row.ix[x]);
        by += static_cast<float>(diff * row.iy[x]);
      }
    }
    return {lanes.Total(0, bx) * kSumScale, lanes.Total(1, by) * kSumScale};
  }

  void Iterate(int i, float a11, float a12, float a22, float inverse_determinant) const {
    const ZolvicTermCriteria& criteria = param_.criteria;
    ZolvicKeyPoint& to = param_.next.points[i];
    Point corner = {to.x - half_.x, to.y - half_.y}, last = {};
    for (int turn = 0; turn < criteria.max_count; ++turn) {
      const std::optional<Placement> place = Place(corner);
      if (!place) return Skip(i);
      const Point b = Mismatch(*place);
      const Point step = {std::fma(a12, b.y, -(a22 * b.x)) * inverse_determinant,
                          std::fma(a12, b.x, -(a11 * b.y)) * inverse_determinant};
      corner = {corner.x + step.x, corner.y + step.y};
      to.x = corner.x + half_.x;
      to.y = corner.y + half_.y;
      // Epsilon comes squared.
      if (std::fma(step.x, step.x, step.y * step.y) <= criteria.epsilon) return;

      // A point that swings to and fro lies halfway.
      if (turn > 0 && std::abs(step.x + last.x) < 0.01 && std::abs(step.y + last.y) < 0.01) {
        to.x -= step.x * 0.5F;
        to.y -= step.y * 0.5F;
        return;
      }
      last = step;
    }
    if (criteria.max_count > 0 && criteria.drop_unconverged == 1) Lose(i);
  }

  const FlowLevel& level_;
  const FlowParam& param_;
  const PlaneView<int16_t> image_window_;
  const PlaneView<int16_t> derivative_window_;
  const Point half_;
};

// A tracker's operands: a missing image, derivative image or window buffer, and then a missing
// point array, each refused with its own text.
inline int CheckTrackerOperands(std::initializer_list<const void*> mats,
                                const ZolvicKeyPointArray* prev, const ZolvicKeyPointArray* next,
                                CallSite site = {}) {
  for (const void* mat : mats) {
    if (!mat) return FailNull(site);
  }
  if (!prev || !next) return Fail(ZOLVIC_ERR_NULL_PTR, "null key point", site);
  return ZOLVIC_OK;
}

// Tracks the points `begin` to `end` - 1 with the window buffers, and writes only their entries.
template <typename Lanes>
int TrackPoints(const FlowLevel& level, const FlowParam& param, const ZolvicMat& image_window,
                const ZolvicMat& derivative_window, int begin, int end) {
  const PointTracker<Lanes> tracker(level, param, image_window, derivative_window);
  for (int i = begin; i < end; ++i) tracker.Track(i);
  return ZOLVIC_OK;
}

}  // namespace zolvic
