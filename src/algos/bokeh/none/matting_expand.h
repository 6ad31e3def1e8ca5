// The trimap expansion of shared matting, with the test of distance as a parameter.
#pragma once

#include <optional>

#include "algos/bokeh/none/matting_steps.h"

namespace zolvic::matting {

// Whether a pixel at `squared` distance lies beyond `radius`, both compared in single precision.
// The radius is squared in 64 bits: one of 46341 or more would wrap in 32.
struct SquaredReach {
  static bool Beyond(float squared, int radius) {
    return squared > static_cast<float>(int64_t{radius} * radius);
  }
};
struct RootReach {
  static bool Beyond(float squared, int radius) {
    return std::sqrt(squared) > static_cast<float>(radius);
  }
};

// Searches square rings of growing size. The order within a ring decides between two matches.
// Past the image's larger side every ring is the image's border, which has been searched.
template <typename Reach>
std::optional<uint8_t> NearLabel(const ColorImage& image, const ZolvicSharedMattingCtx& record,
                                 PlaneView<const uint8_t> trimap, Position p) {
  const int radius = record.ki;
  const float color_limit = std::trunc(record.kc * record.kc);
  const auto too_far = [&](Position q) {
    return IsKnown(At(trimap, q)) && Reach::Beyond(SquaredDistance(p, q), radius);
  };
  const auto matches = [&](Position q) {
    return IsKnown(At(trimap, q)) && !too_far(q) &&
           SquaredDistance(image[p], image[q]) <= color_limit;
  };
  for (int k = 0; k <= std::min(radius, std::max(trimap.width, trimap.height)); ++k) {
    const int top = std::max(p.row - k, 0), bottom = std::min(p.row + k, trimap.height - 1);
    const int left = std::max(p.col - k, 0), right = std::min(p.col + k, trimap.width - 1);
    for (int y = top; y <= bottom; ++y) {
      if (too_far({y, left})) continue;
      if (matches({y, left})) return At(trimap, Position{y, left});
      if (matches({y, right})) return At(trimap, Position{y, right});
    }
    for (int x = left; x <= right; ++x) {
      if (too_far({top, x})) continue;
      if (matches({bottom, x})) return At(trimap, Position{bottom, x});
      if (matches({top, x})) return At(trimap, Position{top, x});
    }
  }
  return std::nullopt;
}

// Appends the pixels left unknown to the record's list, and writes the labels found into
// `trimap` once every pixel has been tested on it as it came.
template <typename Reach>
int ExpandKnownWith(const ZolvicMat& image, ZolvicMat& trimap, ZolvicSharedMattingCtx& record,
                    CallSite site) {
  if (record.ki < 0 || !(record.kc >= 0)) {
    return Fail(ZOLVIC_ERR_NULL_PTR, "input arguments check fail", site);
  }
  const ColorImage colors(image);
  const auto labels = PlaneOf<uint8_t>(trimap);
  struct Found {
    Position p;
    uint8_t label;
  };
  return Guarded(
      [&] {
        std::vector<Found> found;
        for (int y = 0; y < labels.height; ++y) {
          for (int x = 0; x < labels.width; ++x) {
            const Position p = {y, x};
            if (IsKnown(At(labels, p))) continue;
            if (const auto label = NearLabel<Reach>(colors, record, labels, p)) {
              found.push_back({p, *label});
            } else {
              record.unknown.push_back(p);
            }
          }
        }
        for (const Found& f : found) At(labels, f.p) = f.label;
        return ZOLVIC_OK;
      },
      site);
}

}  // namespace zolvic::matting
