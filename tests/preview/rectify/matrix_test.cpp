// The small dense matrices: the order of their virtual functions and how a point is read.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>
#include <random>
#include <utility>

#include "preview/rectify/fit/matrix.h"
#include "preview/rectify/fit/matrix_ops.h"

namespace zolvic::rectify {
namespace {

using matrixLib::IMatrix;
using matrixLib::Matrix;
using matrixLib::MatrixView;
using matrixLib::Range;

// The slot of a virtual function in its class's table, from the pointer to it: the generic C++ ABI
// keeps the table offset plus 1 in its first word, Arm's the offset itself and marks the second.
template <typename Pointer>
int SlotOf(Pointer function) {
  struct {
    uintptr_t ptr;
    ptrdiff_t adj;
  } raw;
  static_assert(sizeof function == sizeof raw);
  std::memcpy(&raw, &function, sizeof raw);
#if defined(__aarch64__) || defined(__arm__)
  return raw.adj & 1 ? static_cast<int>(raw.ptr / sizeof(void*)) : -1;
#else
  return raw.ptr & 1 ? static_cast<int>((raw.ptr - 1) / sizeof(void*)) : -1;
#endif
}

// The size first, then the destructor (two slots), then the rest in their stated order; a view
// adds its parent after them.
TEST(MatrixTemplateTest, VirtualFunctionsTakeTheirSlotsInOrder) {
  using M = IMatrix<float>;
  using T = float;
  const int slots[] = {
      SlotOf(&M::size),
      SlotOf(&M::clone),
      SlotOf(&M::numel),
      SlotOf(&M::typeName),
      SlotOf(static_cast<T& (M::*)(ZolvicPoint) const>(&M::at)),
      SlotOf(static_cast<T& (M::*)(int, int) const>(&M::at)),
      SlotOf(static_cast<T& (M::*)(int) const>(&M::at)),
      SlotOf(static_cast<T& (M::*)(ZolvicPoint) const>(&M::operator())),
      SlotOf(static_cast<T& (M::*)(int, int) const>(&M::operator())),
      SlotOf(&M::operator[]),
      SlotOf(&M::rows),
      SlotOf(&M::cols),
      SlotOf(&M::view),
      SlotOf(static_cast<MatrixView<T> (M::*)(const Range&) const>(&M::operator())),
      SlotOf(&M::all),
      SlotOf(&M::col),
      SlotOf(&M::row),
      SlotOf(&M::colRange),
      SlotOf(&M::rowRange),
      SlotOf(&M::colwise),
      SlotOf(&M::rowwise),
      SlotOf(&M::colIterator),
      SlotOf(&M::rowIterator),
      SlotOf(&M::fill),
      SlotOf(&M::transpose),
      SlotOf(&M::operator<<),
  };
  EXPECT_EQ(slots[0], 0);
  for (size_t i = 1; i < std::size(slots); ++i) EXPECT_EQ(slots[i], static_cast<int>(i) + 2) << i;
  EXPECT_EQ(SlotOf(&MatrixView<T>::parent), static_cast<int>(std::size(slots)) + 2);
}

// A point (x, y) is element x + y cols by the linear index, in a matrix and in a view alike, also
// where x lies past the last column.
TEST(MatrixTemplateTest, PointIsReadAsItsLinearIndex) {
  const Matrix<double> m(4, 4);
  for (int i = 0; i < 16; ++i) m[i] = i;
  const MatrixView<double> view = m.view({{1, 1}, {3, 2}});
  for (const IMatrix<double>* matrix :
       {static_cast<const IMatrix<double>*>(&m), static_cast<const IMatrix<double>*>(&view)}) {
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x <= matrix->cols(); ++x) {
        EXPECT_EQ(&matrix->at(ZolvicPoint{x, y}), &matrix->at(x + y * matrix->cols()))
            << matrix->typeName() << " " << x << ", " << y;
        EXPECT_EQ(&(*matrix)(ZolvicPoint{x, y}), &matrix->at(x + y * matrix->cols()));
      }
    }
  }
  EXPECT_EQ(view.at(ZolvicPoint{3, 0}), 9);  // Row 1, column 0 of the view.
}

// Ranges of columns and rows are windows over the whole height or width, from the given one on.
TEST(MatrixTemplateTest, ColumnAndRowRangesAreWindowsOfTheParent) {
  const Matrix<double> m(3, 4);
  for (int i = 0; i < 12; ++i) m[i] = i;
  const MatrixView<double> columns = m.colRange(1, 2);
  const MatrixView<double> rows = m.rowRange(1, 2);
  ASSERT_EQ(columns.rows(), 3);
  ASSERT_EQ(columns.cols(), 2);
  ASSERT_EQ(rows.rows(), 2);
  ASSERT_EQ(rows.cols(), 4);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 2; ++c) EXPECT_EQ(&columns.at(r, c), &m.at(r, c + 1)) << r << ", " << c;
  }
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(&rows.at(r, c), &m.at(r + 1, c)) << r << ", " << c;
  }
}

// A count of elements that is not positive, or that no int32 holds (whose low 32 bits alone would
// ask for a single element here), cannot be had.
TEST(MatrixTemplateTest, RefusesCountsThatNoArrayHolds) {
  const std::pair<int, int> counts[] = {{0, 3}, {3, 0}, {-2, 3}, {INT32_MAX, INT32_MAX}};
  for (const auto& [rows, cols] : counts) {
    EXPECT_THROW(static_cast<void>(Matrix<float>(rows, cols)), std::bad_alloc)
        << rows << " x " << cols;
  }
  EXPECT_EQ(Matrix<float>(1, 3).numel(), 3U);
}

// Assigned a view of itself of another size, a matrix takes the view's elements as they were; of
// its own size, it keeps its array.
TEST(MatrixTemplateTest, AssignmentReadsAViewOfItselfBeforeItsArrayGoes) {
  Matrix<float> m(3, 3);
  const float* const array = m.data();
  m = static_cast<const IMatrix<float>&>(Matrix<float>(3, 3, {8}));
  EXPECT_EQ(m.data(), array);
  EXPECT_EQ(m[0], 8);
  for (int i = 0; i < 9; ++i) m[i] = static_cast<float>(i);
  m = m.row(2);
  ASSERT_EQ(m.rows(), 1);
  ASSERT_EQ(m.cols(), 3);
  EXPECT_EQ(m(0, 0), 6);
  EXPECT_EQ(m(0, 1), 7);
  EXPECT_EQ(m(0, 2), 8);
}

// Gauss-Jordan elimination with partial pivoting read plainly, on two arrays of n x n; `a` is used
// up.
template <typename T>
void PlainGaussJordan(T* a, T* inverse, int n) {
  for (int i = 0; i < n * n; ++i) inverse[i] = i % (n + 1) == 0 ? 1 : 0;
  for (int c = 0; c < n; ++c) {
    int pivot = c;
    for (int r = c + 1; r < n; ++r) {
      if (std::abs(a[r * n + c]) > std::abs(a[pivot * n + c])) pivot = r;
    }
    const T reciprocal = 1 / a[pivot * n + c];
    for (T* half : {a, inverse}) {
      for (int j = 0; j < n; ++j) {
        std::swap(half[pivot * n + j], half[c * n + j]);
        half[c * n + j] *= reciprocal;
      }
    }
    for (int r = 0; r < n; ++r) {
      if (r == c) continue;
      const T factor = a[r * n + c];
      for (T* half : {a, inverse}) {
        for (int j = 0; j < n; ++j) half[r * n + j] -= factor * half[c * n + j];
      }
    }
  }
}

// The inverse pivots on the largest magnitude below the diagonal and reports nothing when there is
// none; it gives the bits of the plain elimination for matrices of every size in use.
TEST(MatrixTemplateTest, InverseSwapsToItsPivotAndMatchesThePlainElimination) {
  const Matrix<float> swap(2, 2, {0, 1, 1, 0});
  const Matrix<float> swapped = matrixLib::inverse(swap);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(swapped[i], swap[i]) << i;
  const Matrix<double> singular = matrixLib::inverse(Matrix<double>(2, 2, {2, 0, 0, 0}));
  bool finite = true;
  for (int i = 0; i < 4; ++i) finite = finite && std::isfinite(singular[i]);
  EXPECT_FALSE(finite);

  std::mt19937 random(7);
  std::uniform_real_distribution<float> value(-4, 4);
  for (const int n : {1, 3, 6}) {
    for (int turn = 0; turn < 20; ++turn) {
      Matrix<float> a(n, n);
      Matrix<double> wide(n, n);
      for (int i = 0; i < n * n; ++i) wide[i] = a[i] = value(random);
      const Matrix<float> inverted = matrixLib::inverse(a);
      const Matrix<double> inverted_wide = matrixLib::inverse(wide);
      Matrix<float> used = a, in_place(n, n);
      Matrix<double> used_wide = wide, in_place_wide(n, n);
      PlainGaussJordan(used.data(), in_place.data(), n);
      PlainGaussJordan(used_wide.data(), in_place_wide.data(), n);
      for (int i = 0; i < n * n; ++i) {
        EXPECT_EQ(inverted[i], in_place[i]) << n << " " << turn << " " << i;
        EXPECT_EQ(inverted_wide[i], in_place_wide[i]) << n << " " << turn << " " << i;
      }
    }
  }
}

}  // namespace
}  // namespace zolvic::rectify
