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

// Turns the blur, which GridBlurMatrix made in chunks, into the smoothness matrix times
// `smoothness`: diag(counts) - diag(n) (kBlurSelf diag(n) + B diag(n)), with the bistochastic
// scales n of the blur. Returns the place of each row's diagonal coefficient among the values.
Eigen::VectorXi SmoothnessMatrix(const BilateralGrid& grid, float smoothness, Matrix& blur);

struct SolveEffort {
  int iterations;
  float tolerance;  // Of the relative residual.
};

inline constexpr SolveEffort kPreviewSolve = {50, 1e-4F};
inline constexpr SolveEffort kLongSolve = {250, 1e-5F};

// Adds each vertex's confidences to the diagonal of SmoothnessMatrix's result, solves that system
// for the confidence-weighted disparities by the preconditioned conjugate gradient from their
// means, and gives each pixel of `disparity` its vertex's value, truncated.
void SolveAndSlice(const BilateralGrid& grid, Matrix& smoothness, const Eigen::VectorXi& diagonals,
                   PlaneView<uint8_t> disparity, PlaneView<const int16_t> confidence,
                   SolveEffort effort = kPreviewSolve);

// SolveAndSlice, with the effort of kLongSolve. No path calls it.
void LongSolveAndSlice(const BilateralGrid& grid, Matrix& smoothness,
                       const Eigen::VectorXi& diagonals, PlaneView<uint8_t> disparity,
                       PlaneView<const int16_t> confidence);

// Of each vertex, the sum of its pixels' confidences, and of each pixel's confidence times its
// disparity, made single precision and summed so in pixel order.
struct GridSplat {
  Eigen::VectorXf weights;
  Eigen::VectorXf weighted_disparities;
};
GridSplat SplatOnGrid(const BilateralGrid& grid, PlaneView<const uint8_t> disparity,
                      PlaneView<const int16_t> confidence);

}  // namespace zolvic
