// An edge-preserving box filter along each row and column, on an axis that is stretched where the
// image changes. Pixels, coordinates and means are 16-bit.
#pragma once

#include <array>

#include "algos/bokeh/core/target.h"
#include "basic/mat/transpose.h"
#include "basic/utils/plane_view.h"

namespace zolvic {

// Floor(32768 / n), and 32768 for an empty window.
constexpr std::array<int32_t, 101> MakeDtReciprocals() {
  std::array<int32_t, 101> table = {32768};
  for (int n = 1; n < 101; ++n) table[n] = 32768 / n;
  return table;
}
inline constexpr std::array<int32_t, 101> DtReciprocalQ15 = MakeDtReciprocals();

// The mean of a window of `count` pixels: by the reciprocal up to 100 of them, else rounded.
inline int16_t DtWindowMean(int32_t sum, int32_t count) {
  return static_cast<int16_t>(count <= 100 ? (DtReciprocalQ15[count] * sum) >> 15
                                           : (sum + count / 2) / count);
}

// The working matrices, S16: I, Dx and Dy of the image's size, then Cy and T of the transposed.
enum DtMat { kDtI, kDtDx, kDtDy, kDtCy, kDtT, kDtMatCount };
using DtMats = std::array<MatPtr, kDtMatCount>;

// Creates `first` to `end` - 1 of the working matrices with src's flag word. On failure reports
// under `site` and deletes every one made so far.
int CreateDtMats(DtMats& mats, const ZolvicMat& src, int first, int end, CallSite site);

// k = sigma_s / sigma_r, which must be an integer; reported under `site`.
int DtRatio(float sigma_s, float sigma_r, int& ratio, CallSite site);

// The radius of pass `pass` of `passes` (only their low byte counts).
uint32_t DtRadius(int passes, int pass, float sigma_s);

// Replaces each row by its running sum, in 16 bits.
void DtRunningSums(PlaneView<int16_t> plane);

// From I, Dx and Dy, made: creates Cy and T, forms the coordinates of both directions (Dx summed
// along its rows, Dy transposed into Cy and summed) by `running_sums`, and runs each iteration's
// pass along the rows and then along the columns by `box_pass` (in, out, coordinates, radius),
// which returns a status. Both targets run their steps in this order; a failure is reported under
// `site`.
template <typename RunningSums, typename BoxPass>
int DtCoordinatesAndPasses(DtMats& mats, const ZolvicMat& src, uint32_t iterations, float sigma_s,
                           CallSite site, RunningSums running_sums, BoxPass box_pass) {
  ZOLVIC_TRY(CreateDtMats(mats, src, kDtCy, kDtMatCount, site));
  const auto plane = [&](DtMat which) { return PlaneOf<int16_t>(*mats[which]); };
  running_sums(plane(kDtDx));
  ZolvicTranspose(mats[kDtDy].get(), mats[kDtCy].get());
  running_sums(plane(kDtCy));
  const int passes = static_cast<uint8_t>(iterations);
  for (int i = 0; i < passes; ++i) {
    const uint32_t radius = DtRadius(passes, i, sigma_s);
    ZOLVIC_TRY(box_pass(plane(kDtI), plane(kDtT), plane(kDtDx), radius));
    ZOLVIC_TRY(box_pass(plane(kDtT), plane(kDtI), plane(kDtCy), radius));
  }
  return ZOLVIC_OK;
}

// The sums and sizes of a line's windows, one for each pixel x: the window gives up its first
// pixels while `leaves`(x, coordinate) holds of them, the last one kept, and takes in the next
// while `enters`(x, coordinate) holds; `put`(x, sum, count) receives each.
template <typename Leaves, typename Enters, typename Put>
void ScanDtWindows(const int16_t* line, const int16_t* coordinates, int cols, Leaves leaves,
                   Enters enters, Put put) {
  int lo = 0, hi = 0;
  int32_t s = 0;
  for (int x = 0; x < cols; ++x) {
    while (lo < cols - 1 && leaves(x, coordinates[lo])) s -= line[lo++];
    while (hi < cols && enters(x, coordinates[hi])) s += line[hi++];
    put(x, s, hi - lo);
  }
}

// Filters every row of `in` (rows x cols) over its `coordinates` and writes the result transposed
// into `out` (cols x rows). A window holds the pixels of coordinates t - radius up to t + radius.
void TransformedDomainBoxFilter(PlaneView<const int16_t> in, PlaneView<int16_t> out,
                                PlaneView<const int16_t> coordinates, uint32_t radius);

int DtFilterNone(ZolvicBokehHandle* handle, ZolvicMat* src, ZolvicMat* dst, uint32_t iterations,
                 float sigma_s, float sigma_r);

}  // namespace zolvic
