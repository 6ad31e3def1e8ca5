/*
 * Instantiates IMatrix once for each type that matrix.h declares extern.
 */
#include "preview/rectify/fit/matrix.h"

namespace zolvic::matrixLib {

template class IMatrix<float>;
template class IMatrix<double>;
template class IMatrix<bool>;

}  // namespace zolvic::matrixLib
