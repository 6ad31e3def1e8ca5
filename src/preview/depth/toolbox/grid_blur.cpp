/*
 * Both functions multiply by the blur matrix first, then add kBlurSelf times the input, with no
 * normalisation afterwards.
 */
#include "preview/depth/toolbox/grid_blur.h"

namespace zolvic {

Eigen::VectorXf BlurVector(const Matrix& blur, const Eigen::VectorXf& x) {
  Eigen::VectorXf blurred = blur * x;
  blurred += kBlurSelf * x;
  return blurred;
}

Matrix BlurSparseMatrix(const Matrix& blur, const Matrix& d) {
  Matrix blurred = blur * d;
  blurred += kBlurSelf * d;
  return blurred;
}

}  // namespace zolvic
