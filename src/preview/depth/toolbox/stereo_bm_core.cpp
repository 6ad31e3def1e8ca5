/*
 * Finds for each left pixel the horizontal shift whose window has the least sum of absolute
 * differences. StereoBMCore keeps sums per column over the last `side` rows and slides a window
 * across them, so the work per pixel does not grow with the window. Decide turns each full window
 * into a disparity or a rejection, which leaves the value filled in at the start.
 */
#include "preview/depth/toolbox/stereo_bm_core.h"

#include <optional>

#include "basic/utils/saturate.h"

namespace zolvic {
namespace {

// sums[0] is the window's texture, and the costs follow from the largest disparity down.
std::optional<int> Decide(const int* sums, const stDepthStereoBlock& params) {
  if (sums[0] < params.textureThreshold) return std::nullopt;
  const int* costs = sums + 1;
  const int last = params.paramF - 1;
  const auto best = static_cast<int>(std::min_element(costs, costs + last + 1) - costs);
  const int64_t least = costs[best];
  // With a least cost of 1000 and paramH 15, a candidate costing up to 1150 that is not next to
  // the best makes the match ambiguous.
  const int64_t limit = least + least * params.paramH / 100;
  for (int i = 0; i <= last && params.paramH > 0; ++i) {
    if (std::abs(i - best) > 1 && costs[i] <= limit) return std::nullopt;
  }
  // At either end the one neighbour stands for both, which leaves no fraction.
  const int after = costs[best < last ? best + 1 : std::max(best - 1, 0)];
  const int before = best > 0 ? costs[best - 1] : after;
  // Index 0 is the largest disparity, so a cheaper `after` pulls the result down: costs of 140,
  // 100 and 120 give -20 / 80, a quarter pixel less.
  return BMSubPixelQ8(params.paramE + last - best, after - before,
                      after + before - 2 * costs[best] + std::abs(after - before));
}

}  // namespace

int StereoBMCore(PlaneView<const uint8_t> left, PlaneView<const uint8_t> right,
                 PlaneView<int16_t> disparity, const stDepthStereoBlock& params) {
  const int side = params.paramC;
  const int largest = params.paramE + params.paramF - 1;
  const int first = std::max(largest, 0);
  // Only columns whose candidates all lie in the right image count: width 640, paramE 0 and paramF
  // 64 leave 577, from column 63 on.
  const int columns = left.width + std::min(params.paramE, 0) - first;
  FillPlane(disparity, Saturate<int16_t>((params.paramE - 1) * 256));
  if (columns < side) return ZOLVIC_OK;

  // Running sums of the last `side` rows for each column, and in the last row those of a window.
  WorkImg<int> work({params.paramF + 1, columns + 1});
  if (!work) return FailNoMem();
  const PlaneView<int> sums = work.plane();
  const auto add_row = [&](int y, int sign) {
    for (int column = 0; column < columns; ++column) {
      const int pixel = left.row(y)[first + column];
      const uint8_t* candidates = right.row(y) + first + column - largest;
      int* sum = sums.row(column);
      sum[0] += sign * std::abs(pixel - params.paramB);
      for (int i = 0; i < params.paramF; ++i) sum[i + 1] += sign * std::abs(pixel - candidates[i]);
    }
  };
  int* window = sums.row(columns);
  const auto add_column = [&](int column, int sign) {
    for (int i = 0; i < sums.width; ++i) window[i] += sign * sums.row(column)[i];
  };

  for (int y = 0; y < left.height; ++y) {
    add_row(y, 1);
    if (y < side - 1) continue;
    std::fill_n(window, sums.width, 0);
    for (int column = 0; column < columns; ++column) {
      add_column(column, 1);
      if (column < side - 1) continue;
      if (const std::optional<int> match = Decide(window, params)) {
        // The window ends at this row and column, so its result belongs half a side back, at the
        // centre.
        disparity.row(y - side / 2)[first + column - side / 2] = Saturate<int16_t>(*match);
      }
      add_column(column - side + 1, -1);
    }
    // The oldest row leaves only after use, so the sums cover `side` rows whenever windows are
    // read.
    add_row(y - side + 1, -1);
  }
  return ZOLVIC_OK;
}

}  // namespace zolvic
