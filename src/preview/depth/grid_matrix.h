// The blur between the vertices of a bilateral grid, as a sparse matrix.
#pragma once

#include <Eigen/SparseCore>

#include "preview/depth/bilateral_grid.h"

namespace zolvic {

using Matrix = Eigen::SparseMatrix<float, Eigen::RowMajor>;

// B holds this on its diagonal, and 1 between neighbours; the blur of x is kBlurSelf x + B x.
inline constexpr float kGridSelf = 10;
inline constexpr float kBlurSelf = 12;

// `own_weight` on the diagonal, 1 for each neighbour in grey level, across and down. With
// `in_chunks`, on x86 the rows lie in the solver's chunks, for its products alone.
Matrix GridBlurMatrix(const BilateralGrid& grid, float own_weight = kGridSelf,
                      bool in_chunks = false);

// Of each vertex, the sum of its pixels' confidences, and of each pixel's confidence times its
// disparity, made single precision and summed so in pixel order.
struct GridSplat {
  Eigen::VectorXf weights;
  Eigen::VectorXf weighted_disparities;
};
GridSplat SplatOnGrid(const BilateralGrid& grid, PlaneView<const uint8_t> disparity,
                      PlaneView<const int16_t> confidence);

}  // namespace zolvic
