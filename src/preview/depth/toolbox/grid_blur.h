// The solver's blur on a vector and on a sparse matrix, which the solver folds into one matrix.
#pragma once

#include <Eigen/Core>

#include "preview/depth/grid_matrix.h"

namespace zolvic {

// 12 x + B x, with B from GridBlurMatrix.
Eigen::VectorXf BlurVector(const Matrix& blur, const Eigen::VectorXf& x);

// 12 D + B D.
Matrix BlurSparseMatrix(const Matrix& blur, const Matrix& d);

}  // namespace zolvic
