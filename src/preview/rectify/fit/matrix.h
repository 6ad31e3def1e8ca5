// Small dense row-major matrices, and views onto them. Nothing checks bounds. As with a pointer, a
// const matrix may have its elements written; views and iterators must not outlive their source.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "zolvic/types.h"

namespace zolvic::matrixLib {

// The size comes first among the virtual functions, ahead of the destructor.
class HasSize {
 public:
  virtual ZolvicSize size() const = 0;  // Columns and rows.
  virtual ~HasSize() = default;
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

  // Every operation is virtual, in one order for a matrix and a view; each element access goes
  // through at().
  virtual Matrix<T> clone() const { return *this; }
  virtual uint32_t numel() const { return static_cast<uint32_t>(rows() * cols()); }
  virtual std::string typeName() const = 0;
  virtual T& at(ZolvicPoint p) const { return at(p.x + p.y * cols()); }
  virtual T& at(int r, int c) const = 0;
  virtual T& at(int i) const = 0;
  virtual T& operator()(ZolvicPoint p) const { return at(p); }
  virtual T& operator()(int r, int c) const { return at(r, c); }
  virtual T& operator[](int i) const { return at(i); }
  virtual int rows() const { return size().h; }
  virtual int cols() const { return size().w; }
  virtual MatrixView<T> view(const Range& range) const = 0;
  virtual MatrixView<T> operator()(const Range& range) const { return view(range); }
  virtual MatrixView<T> all() const { return view({{0, 0}, size()}); }
  virtual MatrixView<T> col(int j) const { return view({{j, 0}, {1, rows()}}); }
  virtual MatrixView<T> row(int i) const { return view({{0, i}, {cols(), 1}}); }
  virtual MatrixView<T> colRange(int first, int count) const {
    return view({{first, 0}, {count, rows()}});
  }
  virtual MatrixView<T> rowRange(int first, int count) const {
    return view({{0, first}, {cols(), count}});
  }
  virtual MatrixVectorWiseView<T> colwise() const;
  virtual MatrixVectorWiseView<T> rowwise() const;
  virtual MatrixIterator<T> colIterator() const;
  virtual MatrixIterator<T> rowIterator() const;

  virtual void fill(const T& value) const {
    for (int i = 0, count = static_cast<int>(numel()); i < count; ++i) at(i) = value;
  }

  virtual Matrix<T> transpose() const {
    Matrix<T> result(cols(), rows());
    for (int r = 0; r < rows(); ++r) {
      for (int c = 0; c < cols(); ++c) result(c, r) = at(r, c);
    }
    return result;
  }

  virtual Initializer operator<<(T value) const { return Initializer{0, this}, value; }
};

// Owns its rows * cols elements, which start at 0. A count of 0 or less cannot be had: that
// throws std::bad_alloc, as does one beyond the int32 range, which would leave elements unowned.
template <typename T>
class Matrix final : public IMatrix<T> {
 public:
  Matrix(int rows, int cols, std::initializer_list<T> values = {})
      : size_{cols, rows}, data_(Allocate(rows, cols)) {
    std::copy(values.begin(), values.end(), data());
  }
  Matrix(const IMatrix<T>& source) : Matrix(source.rows(), source.cols()) {
    for (int i = 0, count = static_cast<int>(source.numel()); i < count; ++i) data_[i] = source[i];
  }
  Matrix(const Matrix& source) : Matrix(static_cast<const IMatrix<T>&>(source)) {}
  Matrix(Matrix&&) noexcept = default;
  Matrix& operator=(Matrix&&) noexcept = default;
  Matrix& operator=(const Matrix& source) { return *this = static_cast<const IMatrix<T>&>(source); }

  // Of another size, the elements are first copied into an array of the source's size, which then
  // takes the place of this one's: a source that views this matrix is read before it goes.
  Matrix& operator=(const IMatrix<T>& source) {
    if (source.size().w != size_.w || source.size().h != size_.h) {
      Matrix resized(source);
      size_ = resized.size_;
      data_ = std::move(resized.data_);
      return *this;
    }
    for (int i = 0, count = static_cast<int>(source.numel()); i < count; ++i) at(i) = source[i];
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
  T& at(int r, int c) const override { return at(c + r * size_.w); }
  MatrixView<T> view(const Range& range) const override { return {*this, range}; }

  T* data() const { return data_.get(); }

 private:
  static std::unique_ptr<T[]> Allocate(int rows, int cols) {
    const int64_t count = int64_t{rows} * cols;
    if (count <= 0 || count > INT32_MAX) throw std::bad_alloc();
    return std::make_unique<T[]>(static_cast<size_t>(count));
  }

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
  T& at(int i) const override {
    const int r = i / this->cols();
    return at(r, i - r * this->cols());
  }
  T& at(int r, int c) const override {
    return parent_->at(window_.origin.y + r, window_.origin.x + c);
  }
  MatrixView view(const Range& range) const override {
    const ZolvicPoint origin = window_.origin;
    return {*parent_, {{origin.x + range.origin.x, origin.y + range.origin.y}, range.extent}};
  }

  virtual const IMatrix<T>& parent() const { return *parent_; }
  const Range& window() const { return window_; }

 private:
  const IMatrix<T>* parent_;
  Range window_;
};

// Stands on a column of a matrix, for the step (1, 0), or on a row, for (0, 1): `current` is that
// sub-matrix in the source's coordinates, `bounds` the matrix iterated.
template <typename T>
class MatrixIterator {
 public:
  MatrixIterator(const IMatrix<T>& source, Range current, Range bounds, ZolvicPoint step)
      : source_(&source), current_(std::move(current)), bounds_(std::move(bounds)), step_(step) {}
  virtual ~MatrixIterator() = default;

  virtual MatrixView<T> operator*() const { return (*source_)(current_); }
  virtual ZolvicPoint operator++() {
    current_.origin.x += step_.x;
    current_.origin.y += step_.y;
    return step_;
  }
  virtual bool valid() const {
    const ZolvicPoint at = current_.origin;
    return at.x >= 0 && at.y >= 0 && at.x + current_.extent.w <= bounds_.extent.w &&
           at.y + current_.extent.h <= bounds_.extent.h;
  }
  virtual ZolvicPoint step() const { return step_; }

 private:
  const IMatrix<T>* source_;
  Range current_;
  Range bounds_;
  ZolvicPoint step_;
};

// A matrix as the sequence of its columns or of its rows.
template <typename T>
class MatrixVectorWiseView final : public HasSize {
 public:
  MatrixVectorWiseView(const IMatrix<T>& source, Range window, ZolvicPoint step, Range element)
      : source_(&source), window_(std::move(window)), step_(step), element_(std::move(element)) {}

  ZolvicSize size() const override { return window_.extent; }
  virtual MatrixIterator<T> begin() const {
    const Range first = {
        {window_.origin.x + element_.origin.x, window_.origin.y + element_.origin.y},
        element_.extent};
    return {*source_, first, window_, step_};
  }

 private:
  const IMatrix<T>* source_;
  Range window_;
  ZolvicPoint step_;
  Range element_;
};

// The source of both is the parent of all(), and the window its range.
template <typename T>
MatrixVectorWiseView<T> IMatrix<T>::colwise() const {
  const MatrixView<T> whole = all();
  return {whole.parent(), whole.window(), {1, 0}, {{0, 0}, {1, rows()}}};
}

template <typename T>
MatrixVectorWiseView<T> IMatrix<T>::rowwise() const {
  const MatrixView<T> whole = all();
  return {whole.parent(), whole.window(), {0, 1}, {{0, 0}, {cols(), 1}}};
}

// The first column or row stands at the window's origin in the source.
template <typename T>
MatrixIterator<T> IMatrix<T>::colIterator() const {
  const MatrixView<T> whole = all();
  return {whole.parent(), col(0).window(), whole.window(), {1, 0}};
}

template <typename T>
MatrixIterator<T> IMatrix<T>::rowIterator() const {
  const MatrixView<T> whole = all();
  return {whole.parent(), row(0).window(), whole.window(), {0, 1}};
}

// The element types in use are made once, in matrix.cpp.
extern template class IMatrix<float>;
extern template class IMatrix<double>;
extern template class IMatrix<bool>;

}  // namespace zolvic::matrixLib
