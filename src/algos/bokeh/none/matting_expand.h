// The trimap expansion of shared matting, with the test of distance as a parameter.
#pragma once

#include <optional>

#include "algos/bokeh/none/matting_steps.h"

namespace zolvic::matting {

// Whether a pixel at `squared` distance lies beyond `radius`, both compared in single precision.
struct SquaredReach {
  static bool Beyond(int64_t squared, int radius) {
    return static_cast<float>(squared) > static_cast<float>(int64_t{radius} * radius);
  }
};
struct RootReach {
  static bool Beyond(int64_t squared, int radius) {
    return std::sqrt(static_cast<float>(squared)) > static_cast<float>(radius);
  }
};

// Searches square rings of growing size. The order within a ring decides between two matches.
template <typename Reach>
std::optional<uint8_t> NearLabel(const ColorImage& image, const ZolvicSharedMattingParam& param,
                                 PlaneView<const uint8_t> trimap, ZolvicPoint p) {
  const int radius = param.ki;
  const float color_limit = std::trunc(param.kc * param.kc);
  const auto too_far = [&](ZolvicPoint q) {
    return IsKnown(At(trimap, q)) && Reach::Beyond(SquaredDistance(p, q), radius);
  };
  const auto matches = [&](ZolvicPoint q) {
    return IsKnown(At(trimap, q)) && !too_far(q) &&
           SquaredDistance(image[p], image[q]) <= color_limit;
  };
  for (int k = 1; k <= std::min(radius, std::max(trimap.width, trimap.height)); ++k) {
    const int top = std::max(p.y - k, 0), bottom = std::min(p.y + k, trimap.height - 1);
    const int left = std::max(p.x - k, 0), right = std::min(p.x + k, trimap.width - 1);
    for (int y = top; y <= bottom; ++y) {
      if (too_far({left, y})) continue;
      if (matches({left, y})) return At(trimap, {left, y});
      if (matches({right, y})) return At(trimap, {right, y});
    }
    for (int x = left; x <= right; ++x) {
      if (too_far({x, top})) continue;
      if (matches({x, bottom})) return At(trimap, {x, bottom});
      if (matches({x, top})) return At(trimap, {x, top});
    }
  }
  return std::nullopt;
}

template <typename Reach>
int ExpandKnownWith(const ColorImage& image, PlaneView<const uint8_t> trimap, MattingCall& ctx,
                    CallSite site) {
  if (ctx.param.ki < 0 || !(ctx.param.kc >= 0)) {
    return Fail(ZOLVIC_ERR_NULL_PTR, "input arguments check fail", site);
  }
  CopyPlane(trimap, ctx.labels);
  int count = 0;
  for (int y = 0; y < trimap.height; ++y) {
    for (int x = 0; x < trimap.width; ++x) {
      const ZolvicPoint p = {x, y};
      if (IsKnown(At(trimap, p))) continue;
      if (const auto label = NearLabel<Reach>(image, ctx.param, trimap, p)) {
        At(ctx.labels, p) = *label;
      } else {
        At(ctx.index, p) = count;
        ctx.unknown[count++] = p;
      }
    }
  }
  ctx.unknown_count = count;
  return ZOLVIC_OK;
}

}  // namespace zolvic::matting
