#include "preview/rectify/polynomial/small_mat.h"

#include <cstdio>

#include "preview/rectify/fit/matrix_ops.h"

namespace zolvic::rectify {
namespace {

int Refuse(const char* why) {
  std::fputs(why, stdout);
  return 0;
}

matrixLib::Matrix<double> Dense(const SmallMat& m) {
  matrixLib::Matrix<double> dense(static_cast<int>(m.rows), static_cast<int>(m.cols));
  std::copy(m.values.begin(), m.values.end(), dense.data());
  return dense;
}

int Store(const matrixLib::Matrix<double>& dense, SmallMat* m) {
  CopyMat(dense.rows(), dense.cols(), dense.data(), m);
  return 1;
}

}  // namespace

int CreateMat(uint32_t rows, uint32_t cols, SmallMat* m) {
  if (rows == 0 || cols == 0) return Refuse("error, in CreateMat: row <= 0||column<=0");
  *m = {rows, cols, std::vector<double>(size_t{rows} * cols)};
  return 1;
}

void CopyMat(uint32_t rows, uint32_t cols, const double* values, SmallMat* m) {
  if (CreateMat(rows, cols, m)) SetMat(m, values);
}

void EyeMat(uint32_t n, SmallMat* m) {
  if (CreateMat(n, n, m))
    SetMat(m, matrixLib::Matrix<double>::Identity(static_cast<int>(n)).data());
}

void ZeroMat(SmallMat* m) { std::fill(m->values.begin(), m->values.end(), 0); }

void SetMat(SmallMat* m, const double* values) {
  std::copy_n(values, m->values.size(), m->values.begin());
}

void FreeMat(SmallMat* m) { *m = {}; }

int MultMat(const SmallMat& a, const SmallMat& b, SmallMat* c) {
  if (a.cols != b.rows || a.cols == 0) return Refuse("error,In MultMat: mat1.column != mat2.row");
  return Store(Dense(a) * Dense(b), c);
}

double DetMat(const SmallMat& m) {
  if (m.rows != m.cols) return Refuse("error:In DetMat (m.column != m.row)");
  if (m.rows == 0) return 1;
  // Along the first row: exact for whole numbers, so a singular matrix of them gives 0.
  double determinant = 0;
  for (uint32_t skip = 0; skip < m.cols; ++skip) {
    SmallMat rest = {m.rows - 1, m.cols - 1, {}};
    for (size_t i = m.cols; i < m.values.size(); ++i) {
      if (i % m.cols != skip) rest.values.push_back(m.values[i]);
    }
    determinant += (skip % 2 == 0 ? 1 : -1) * m.values[skip] * DetMat(rest);
  }
  return determinant;
}

// The adjugate over the determinant: element (i, j) is the cofactor of (j, i) over DetMat (m).
int InverseMat(const SmallMat& m, SmallMat* inv) {
  const double determinant = m.rows == 0 ? 0 : DetMat(m);
  if (determinant == 0) return Refuse("error: In InverseMat(DetMat(mat) == 0)");
  const uint32_t n = m.rows;
  SmallMat result = {n, n, std::vector<double>(size_t{n} * n)};
  for (uint32_t i = 0; i < n; ++i) {
    for (uint32_t j = 0; j < n; ++j) {
      SmallMat minor = {n - 1, n - 1, {}};
      for (uint32_t r = 0; r < n; ++r) {
        for (uint32_t c = 0; c < n; ++c) {
          if (r != j && c != i) minor.values.push_back(m.values[r * n + c]);
        }
      }
      const double cofactor = ((i + j) % 2 == 0 ? 1 : -1) * DetMat(minor);
      result.values[i * n + j] = cofactor / determinant;
    }
  }
  *inv = std::move(result);
  return 1;
}

void PrintMat(const SmallMat& m) {
  for (size_t i = 0; i < m.values.size(); ++i) {
    std::printf("%10.3f   %s", m.values[i], (i + 1) % m.cols == 0 ? "\n" : "");
  }
}

}  // namespace zolvic::rectify
