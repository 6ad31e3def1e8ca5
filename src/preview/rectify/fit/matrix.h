// Small dense row-major matrices, and views onto them. Nothing checks bounds. As with a pointer, a
// const matrix may have its elements written; views and iterators must not outlive their source.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>

#include "zolvic/types.h"

namespace zolvic::matrixLib {

class HasSize {
 public:
  virtual ~HasSize() = default;
  virtual ZolvicSize size() const = 0;  // Columns and rows.
};

struct IsMatrix {};

struct Range final : HasSize {
  Range(ZolvicPoint top_left, ZolvicSize columns_and_rows)
      : origin(top_left), extent(columns_and_rows) {}
  ZolvicSize size() const override { return extent; }

  ZolvicPoint origin;
  ZolvicSize extent;
};

template <typename T>
class Matrix;
template <typename T>
class MatrixView;
template <typename T>
class MatrixVectorWiseView;
template <typename T>
class MatrixIterator;

template <typename T>
class IMatrix : public HasSize, public IsMatrix {
 public:
  // Goes on filling in linear order: m << 1, 2, 3;
  struct Initializer {
    Initializer operator,(T value) const {
      matrix->at(next) = value;
      return {next + 1, matrix};
    }

    int next;
    const IMatrix* matrix;
  };

  virtual std::string typeName() const = 0;
  virtual T& at(int i) const = 0;
  virtual T& at(int r, int c) const = 0;
  virtual MatrixView<T> view(const Range& range) const = 0;

  int rows() const { return size().h; }
  int cols() const { return size().w; }
  int numel() const { return rows() * cols(); }

  T& at(ZolvicPoint p) const { return at(p.y, p.x); }
  T& operator()(ZolvicPoint p) const { return at(p); }
  T& operator()(int r, int c) const { return at(r, c); }
  T& operator[](int i) const { return at(i); }

  MatrixView<T> operator()(const Range& range) const { return view(range); }
  MatrixView<T> all() const { return rowRange(0, rows()); }
  MatrixView<T> col(int j) const { return colRange(j, 1); }
  MatrixView<T> row(int i) const { return rowRange(i, 1); }
  MatrixView<T> colRange(int first, int count) const { return view({{first, 0}, {count, rows()}}); }
  MatrixView<T> rowRange(int first, int count) const { return view({{0, first}, {cols(), count}}); }

  MatrixVectorWiseView<T> colwise() const { return {all(), {1, 0}}; }
  MatrixVectorWiseView<T> rowwise() const { return {all(), {0, 1}}; }
  MatrixIterator<T> colIterator() const { return colwise().begin(); }
  MatrixIterator<T> rowIterator() const { return rowwise().begin(); }

  Matrix<T> clone() const { return *this; }

  Matrix<T> transpose() const {
    Matrix<T> result(cols(), rows());
    for (int r = 0; r < rows(); ++r) {
      for (int c = 0; c < cols(); ++c) result(c, r) = at(r, c);
    }
    return result;
  }

  void fill(const T& value) const {
    for (int i = 0; i < numel(); ++i) at(i) = value;
  }

  Initializer operator<<(T value) const { return Initializer{0, this}, value; }
};

// Owns its elements, which start at 0. An empty one cannot be made: that throws std::bad_alloc.
template <typename T>
class Matrix final : public IMatrix<T> {
 public:
  Matrix(int rows, int cols, std::initializer_list<T> values = {}) : size_{cols, rows} {
    if (rows < 1 || cols < 1) throw std::bad_alloc();
    data_ = std::make_unique<T[]>(static_cast<size_t>(rows) * cols);
    std::copy(values.begin(), values.end(), data());
  }
  Matrix(const IMatrix<T>& source) : Matrix(source.rows(), source.cols()) {
    for (int i = 0, count = source.numel(); i < count; ++i) data_[i] = source[i];
  }
  Matrix(const Matrix& source) : Matrix(static_cast<const IMatrix<T>&>(source)) {}
  Matrix(Matrix&&) noexcept = default;
  Matrix& operator=(Matrix source) noexcept {
    size_ = source.size_;
    data_ = std::move(source.data_);
    return *this;
  }

  static Matrix Identity(int n) {
    Matrix identity(n, n);
    for (int i = 0; i < n; ++i) identity(i, i) = 1;
    return identity;
  }

  using IMatrix<T>::at;
  ZolvicSize size() const override { return size_; }
  std::string typeName() const override { return "Matrix"; }
  T& at(int i) const override { return data_[i]; }
  T& at(int r, int c) const override { return data_[c + r * size_.w]; }
  MatrixView<T> view(const Range& range) const override { return {*this, range}; }

  T* data() const { return data_.get(); }

 private:
  ZolvicSize size_;
  std::unique_ptr<T[]> data_;
};

template <typename T>
class MatrixView final : public IMatrix<T> {
 public:
  MatrixView(const IMatrix<T>& parent, Range window)
      : parent_(&parent), window_(std::move(window)) {}

  using IMatrix<T>::at;
  ZolvicSize size() const override { return window_.extent; }
  std::string typeName() const override { return "MatrixView"; }
  T& at(int i) const override { return at(i / this->cols(), i % this->cols()); }
  T& at(int r, int c) const override {
    return parent_->at(window_.origin.y + r, window_.origin.x + c);
  }
  MatrixView view(const Range& range) const override {
    const ZolvicPoint origin = window_.origin;
    return {*parent_, {{origin.x + range.origin.x, origin.y + range.origin.y}, range.extent}};
  }

  const IMatrix<T>& parent() const { return *parent_; }

 private:
  const IMatrix<T>* parent_;
  Range window_;
};

// Stands on one column of a matrix, for the step (1, 0), or on one row, for (0, 1).
template <typename T>
class MatrixIterator {
 public:
  MatrixIterator(MatrixView<T> source, ZolvicPoint step)
      : source_(std::move(source)), step_(step) {}

  MatrixView<T> operator*() const { return step_.x ? source_.col(index_) : source_.row(index_); }
  ZolvicPoint operator++() {
    ++index_;
    return step_;
  }
  bool valid() const { return index_ < (step_.x ? source_.cols() : source_.rows()); }
  ZolvicPoint step() const { return step_; }

 private:
  MatrixView<T> source_;
  ZolvicPoint step_;
  int index_ = 0;
};

// A matrix as the sequence of its columns or of its rows.
template <typename T>
class MatrixVectorWiseView final : public HasSize {
 public:
  MatrixVectorWiseView(MatrixView<T> source, ZolvicPoint step)
      : source_(std::move(source)), step_(step) {}

  ZolvicSize size() const override { return source_.size(); }
  MatrixIterator<T> begin() const { return {source_, step_}; }

 private:
  MatrixView<T> source_;
  ZolvicPoint step_;
};

}  // namespace zolvic::matrixLib
