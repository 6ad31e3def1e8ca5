/*
 * Creates, fills, multiplies and inverts small row-major matrices of doubles. Products go through
 * matrixLib, while determinants and inverses are expanded by cofactors here. MultMat and
 * InverseMat finish their result in a local matrix and move it out last, so an operand may be the
 * output and a refusal leaves the output as it was.
 */
#include "preview/rectify/polynomial/small_mat.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "preview/rectify/fit/matrix_ops.h"

namespace zolvic::rectify {
namespace {

int Refuse(const char* why) {
  std::fputs(why, stdout);
  return 0;
}

// Widened first, so that the product is taken in size_t and not in uint32_t.
size_t CountOf(const SmallMat& m) { return size_t{m.rows} * m.cols; }

matrixLib::Matrix<double> Dense(const SmallMat& m) {
  matrixLib::Matrix<double> dense(static_cast<int>(m.rows), static_cast<int>(m.cols));
  std::copy_n(m.values.get(), CountOf(m), dense.data());
  return dense;
}

int Store(const matrixLib::Matrix<double>& dense, SmallMat* m) {
  SmallMat result;
  if (!CreateMat(dense.rows(), dense.cols(), &result)) return 0;
  SetMat(&result, dense.data());
  *m = std::move(result);
  return 1;
}

// Along the first row of the n x n values: exact for whole numbers, so a singular matrix of them
// gives 0.
double Determinant(const std::vector<double>& values, size_t n) {
  if (n == 0) return 1;
  double determinant = 0;
  std::vector<double> rest;
  // Strikes the first row and column `skip`, with alternating signs. For {1, 2, 3, 4} and n = 2
  // this adds 1 * 4 and subtracts 2 * 3, giving -2. The work grows with n factorial, which suits
  // small matrices.
  for (size_t skip = 0; skip < n; ++skip) {
    rest.clear();
    for (size_t i = n; i < values.size(); ++i) {
      if (i % n != skip) rest.push_back(values[i]);
    }
    determinant += (skip % 2 == 0 ? 1 : -1) * values[skip] * Determinant(rest, n - 1);
  }
  return determinant;
}

std::vector<double> ValuesOf(const SmallMat& m) {
  return {m.values.get(), m.values.get() + CountOf(m)};
}

}  // namespace

// A count of values that the memory manager cannot give is refused as well, without a text.
int CreateMat(uint32_t rows, uint32_t cols, SmallMat* m) {
  if (rows == 0 || cols == 0) return Refuse("error, in CreateMat: row <= 0||column<=0");
  Block<double[]> values = AllocateArray<double>(size_t{rows} * cols);
  if (!values) return 0;
  *m = {rows, cols, std::move(values)};
  return 1;
}

void CopyMat(uint32_t rows, uint32_t cols, const double* values, SmallMat* m) {
  // `values` must not point into m's own block, which CreateMat replaces before the copy.
  if (CreateMat(rows, cols, m)) SetMat(m, values);
}

void EyeMat(uint32_t n, SmallMat* m) {
  if (CreateMat(n, n, m))
    SetMat(m, matrixLib::Matrix<double>::Identity(static_cast<int>(n)).data());
}

void ZeroMat(SmallMat* m) { std::fill_n(m->values.get(), CountOf(*m), 0); }

void SetMat(SmallMat* m, const double* values) {
  std::copy_n(values, CountOf(*m), m->values.get());
}

// The sizes go back to 0 with the block, so a later ZeroMat or SetMat touches nothing.
void FreeMat(SmallMat* m) { *m = {}; }

int MultMat(const SmallMat& a, const SmallMat& b, SmallMat* c) {
  if (a.cols != b.rows || a.cols == 0) return Refuse("error,In MultMat: mat1.column != mat2.row");
  return Store(Dense(a) * Dense(b), c);
}

double DetMat(const SmallMat& m) {
  if (m.rows != m.cols) return Refuse("error:In DetMat (m.column != m.row)");
  return Determinant(ValuesOf(m), m.rows);
}

// The adjugate over the determinant: element (i, j) is the cofactor of (j, i) over DetMat (m).
int InverseMat(const SmallMat& m, SmallMat* inv) {
  // DetMat gives 1 for an empty matrix, so that case is set to 0 here. One that is not square also
  // arrives as 0, after DetMat has printed its own text.
  const double determinant = m.rows == 0 ? 0 : DetMat(m);
  if (determinant == 0) return Refuse("error: In InverseMat(DetMat(mat) == 0)");
  const uint32_t n = m.rows;
  SmallMat result;
  if (!CreateMat(n, n, &result)) return 0;
  std::vector<double> minor;
  for (uint32_t i = 0; i < n; ++i) {
    for (uint32_t j = 0; j < n; ++j) {
      minor.clear();
      for (uint32_t r = 0; r < n; ++r) {
        for (uint32_t c = 0; c < n; ++c) {
          // Row j and column i are struck, not row i and column j, which transposes the cofactors.
          // For {1, 2, 3, 4}, element (0, 1) keeps the 2, and -2 / -2 gives 1.
          if (r != j && c != i) minor.push_back(m.values[r * n + c]);
        }
      }
      const double cofactor = ((i + j) % 2 == 0 ? 1 : -1) * Determinant(minor, n - 1);
      result.values[i * n + j] = cofactor / determinant;
    }
  }
  *inv = std::move(result);
  return 1;
}

void PrintMat(const SmallMat& m) {
  // An empty matrix never enters the loop, so the remainder by m.cols cannot divide by 0.
  for (size_t i = 0; i < CountOf(m); ++i) {
    std::printf("%10.3f   %s", m.values[i], (i + 1) % m.cols == 0 ? "\n" : "");
  }
}

}  // namespace zolvic::rectify
