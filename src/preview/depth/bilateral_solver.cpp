#include "preview/depth/bilateral_solver.h"

#include <Eigen/IterativeLinearSolvers>
#include <Eigen/SparseCore>
#if defined(__AVX2__)
#include <immintrin.h>
#endif
#include <algorithm>
#include <array>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "basic/utils/saturate.h"
#include "preview/depth/grid_matrix.h"

namespace zolvic {
namespace {

// The products of a row of `kEntries` entries with x, summed in the row's order. Eigen sums them
// from 0, which only makes a zero sum positive, and so does the 0 that its sum is added to.
template <int kEntries>
float RowProduct(const int* column, const float* value, const float* x) {
  if constexpr (kEntries == 0) return 0;
  float sum = value[0] * x[column[0]];
#pragma GCC unroll 8
  for (int i = 1; i < kEntries; ++i) sum += value[i] * x[column[i]];
  return sum;
}

// RowProduct of the count in kCounts that `entries` is.
template <int... kCounts>
float RowProductOfCount(int entries, const int* column, const float* value, const float* x,
                        std::integer_sequence<int, kCounts...>) {
  float sum = 0;
  static_cast<void>(
      ((entries == kCounts && (sum = RowProduct<kCounts>(column, value, x), true)) || ...));
  return sum;
}

// The products of a row of `entries` entries, by count: the grid's rows hold at most seven, most
// of them all seven.
float RowProduct(int entries, const int* column, const float* value, const float* x) {
  if (entries == 7) return RowProduct<7>(column, value, x);
  if (entries < 7) {
    return RowProductOfCount(entries, column, value, x, std::make_integer_sequence<int, 7>{});
  }
  float sum = RowProduct<7>(column, value, x);
  for (int i = 7; i < entries; ++i) sum += value[i] * x[column[i]];
  return sum;
}

// A grid matrix's rows hold at most this many entries: the vertex and a neighbour on each side in
// each dimension that the blur follows.
constexpr int kMostEntries = 7;

// A row's entries take places in this order, each neighbour's its own: down, across and grey
// before the vertex, the vertex, then grey, across and down after it. The grey neighbours lie at
// most two vertices away (only the other mask bit comes between).
constexpr int kOwnPlace = 3;
constexpr int kGreyBefore = kOwnPlace - 1;
constexpr int kGreyAfter = kOwnPlace + 1;

// The entries of a grid matrix's rows, eight rows at a time, for the vector product: for each whole
// block of eight rows and each neighbour's place, the eight rows' entries of it side by side. A row
// without that neighbour has the column -1 and the value 0 there. The rows past the last whole
// block are not laid out.
class LaidOutRows {
 public:
  static constexpr int kBlockRows = 8;
  static constexpr int kBlockEntries = kBlockRows * kMostEntries;

  // With no entries yet: Link gives them.
  explicit LaidOutRows(int rows)
      : blocks_(rows / kBlockRows),
        columns_(new int[static_cast<size_t>(blocks_) * kBlockEntries]),
        values_(new float[static_cast<size_t>(blocks_) * kBlockEntries]) {
    std::fill_n(columns_.get(), static_cast<size_t>(blocks_) * kBlockEntries, -1);
    std::fill_n(values_.get(), static_cast<size_t>(blocks_) * kBlockEntries, 0.0F);
  }

  // A laid-out row's entry at a neighbour's place.
  void Link(int row, int place, int column, float value) {
    const size_t at = static_cast<size_t>(row / kBlockRows) * kBlockEntries + place * kBlockRows +
                      row % kBlockRows;
    columns_[at] = column;
    values_[at] = value;
  }

  int blocks() const { return blocks_; }
  int rows() const { return blocks_ * kBlockRows; }
  const int* columns(int block) const {
    return &columns_[static_cast<size_t>(block) * kBlockEntries];
  }
  const float* values(int block) const {
    return &values_[static_cast<size_t>(block) * kBlockEntries];
  }
  float* values(int block) { return &values_[static_cast<size_t>(block) * kBlockEntries]; }

 private:
  int blocks_;
  std::unique_ptr<int[]> columns_;
  std::unique_ptr<float[]> values_;
};

// The rows' vector layout, where the processor has one.
#if defined(__AVX2__)
using VectorRows = LaidOutRows;
#else
struct VectorRows {
  explicit VectorRows(int /*rows*/) {}
  void Link(int /*row*/, int /*place*/, int /*column*/, float /*value*/) {}
  int rows() const { return 0; }
};
#endif

// A x for a compressed matrix, each row's products summed in the order of its entries, as Eigen's
// own product sums them; it would first clear y and then add each row's sum to it. The rows that
// `laid_out` holds are its own, and empty in the matrix.
void Multiply(const Matrix& matrix, [[maybe_unused]] const VectorRows& laid_out, const float* x,
              float* __restrict y) {
  const int rows = static_cast<int>(matrix.outerSize());
  const int* starts = matrix.outerIndexPtr();
  int row = 0;
#if defined(__AVX2__)
  // Eight rows at once, a row a lane: each lane sums its row's products in the row's order, as the
  // scalar rows below do, with a product of +0 in the place of each neighbour that its row lacks.
  // These change no sum but a zero's sign, and the 0 that each sum is added to makes every zero
  // positive. They are cleared rather than taken as 0 times x, which an infinite x would make not a
  // number.
  const __m256 zero = _mm256_setzero_ps();
  const __m256i none = _mm256_set1_epi32(-1);
  const __m256i lane_rows = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const auto block_sum = [&](int block, auto near_loads) {
    const int* column = laid_out.columns(block);
    const float* value = laid_out.values(block);
    const auto columns = [&](int place) {
      return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(column + place * 8));
    };
    const auto values = [&](int place) { return _mm256_loadu_ps(value + place * 8); };
    const auto far = [&](int place) {
      const __m256i other = columns(place);
      const __m256 linked = _mm256_castsi256_ps(_mm256_cmpgt_epi32(other, none));
      return _mm256_mul_ps(values(place), _mm256_mask_i32gather_ps(zero, x, other, linked, 4));
    };
    // A grey neighbour's x, from the rows' own x loaded one and two vertices further on, by lane.
    const auto grey = [&](int place, int step) {
      if constexpr (decltype(near_loads)::value) {
        const __m256i other = columns(place);
        const __m256 linked = _mm256_castsi256_ps(_mm256_cmpgt_epi32(other, none));
        const __m256 two = _mm256_castsi256_ps(_mm256_cmpeq_epi32(
            other, _mm256_add_epi32(lane_rows, _mm256_set1_epi32(row + 2 * step))));
        const __m256 near = _mm256_blendv_ps(_mm256_loadu_ps(x + row + step),
                                             _mm256_loadu_ps(x + row + 2 * step), two);
        return _mm256_and_ps(linked, _mm256_mul_ps(values(place), near));
      } else {
        return far(place);
      }
    };
    __m256 sum = far(0);
    sum = _mm256_add_ps(sum, far(1));
    sum = _mm256_add_ps(sum, grey(kGreyBefore, -1));
    sum = _mm256_add_ps(sum, _mm256_mul_ps(values(kOwnPlace), _mm256_loadu_ps(x + row)));
    sum = _mm256_add_ps(sum, grey(kGreyAfter, 1));
    sum = _mm256_add_ps(sum, far(5));
    sum = _mm256_add_ps(sum, far(6));
    _mm256_storeu_ps(y + row, _mm256_add_ps(zero, sum));
  };
  static_assert(kMostEntries == 7 && kOwnPlace == 3);
  // The grey neighbours' x are loaded from two before the block to two after it.
  const int near_blocks = std::min(laid_out.blocks(), (rows - 2) / LaidOutRows::kBlockRows);
  int block = 0;
  for (; block < std::min(1, near_blocks); ++block, row += LaidOutRows::kBlockRows) {
    block_sum(block, std::false_type{});
  }
  for (; block < near_blocks; ++block, row += LaidOutRows::kBlockRows) {
    block_sum(block, std::true_type{});
  }
  for (; block < laid_out.blocks(); ++block, row += LaidOutRows::kBlockRows) {
    block_sum(block, std::false_type{});
  }
#endif
  const int* column = matrix.innerIndexPtr() + starts[row];
  const float* value = matrix.valuePtr() + starts[row];
  for (; row < rows; ++row) {
    const int entries = starts[row + 1] - starts[row];
    y[row] = 0.0F + RowProduct(entries, column, value, x);
    column += entries;
    value += entries;
  }
}

class System;

}  // namespace
}  // namespace zolvic

namespace Eigen::internal {

template <>
struct traits<zolvic::System> : traits<zolvic::Matrix> {};

}  // namespace Eigen::internal

namespace zolvic {
namespace {

// The system as the conjugate gradient sees it, whose products with vectors are Multiply's.
class System : public Eigen::EigenBase<System> {
 public:
  using Scalar = float;
  using RealScalar = float;
  using StorageIndex = int;
  enum {
    ColsAtCompileTime = Eigen::Dynamic,
    MaxColsAtCompileTime = Eigen::Dynamic,
    IsRowMajor = false,
  };

  System(const Matrix& matrix, const VectorRows& laid_out)
      : matrix_(&matrix), laid_out_(&laid_out) {}

  Eigen::Index rows() const { return matrix_->rows(); }
  Eigen::Index cols() const { return matrix_->cols(); }
  const Matrix& matrix() const { return *matrix_; }
  const VectorRows& laid_out() const { return *laid_out_; }

  template <typename Rhs>
  Eigen::Product<System, Rhs, Eigen::AliasFreeProduct> operator*(
      const Eigen::MatrixBase<Rhs>& x) const {
    return {*this, x.derived()};
  }

 private:
  const Matrix* matrix_;
  const VectorRows* laid_out_;
};

}  // namespace
}  // namespace zolvic

namespace Eigen::internal {

// The solver only assigns its products.
template <typename Rhs>
struct generic_product_impl<zolvic::System, Rhs, SparseShape, DenseShape, GemvProduct>
    : generic_product_impl_base<zolvic::System, Rhs, generic_product_impl<zolvic::System, Rhs>> {
  template <typename Dest>
  static void evalTo(Dest& dst, const zolvic::System& lhs, const Rhs& rhs) {
    zolvic::Multiply(lhs.matrix(), lhs.laid_out(), rhs.data(), dst.data());
  }
};

}  // namespace Eigen::internal

namespace zolvic {
namespace {

using Vector = Eigen::VectorXf;

// In the blur, 12 x + B x, against 1 for each neighbour.
constexpr float kOwnWeight = kBlurSelf + kGridSelf;
constexpr int kBistochasticRounds = 10;

// The scales n with which each row of diag(n) * blur * diag(n) sums to its vertex's pixel count.
Vector BistochasticScales(const BilateralGrid& grid, const Matrix& blur,
                          const VectorRows& laid_out) {
  const int count = grid.vertex_count();
  const float* pixels = grid.pixel_counts.data();
  Vector scales = Vector::Ones(count);
  Vector blurred(count);
  for (int round = 0; round < kBistochasticRounds; ++round) {
    Multiply(blur, laid_out, scales.data(), blurred.data());
    // Eigen's own root is an estimate on some processors.
    float* scale = scales.data();
    const float* sum = blurred.data();
    for (int vertex = 0; vertex < count; ++vertex) {
      scale[vertex] = std::sqrt(scale[vertex] * pixels[vertex] / sum[vertex]);
    }
  }
  return scales;
}

// The solver's diagonal preconditioner, set from the diagonal as the system is made rather than
// found again row by row.
class KnownDiagonal : public Eigen::DiagonalPreconditioner<float> {
 public:
  void Take(Eigen::VectorXf reciprocals) { m_invdiag = std::move(reciprocals); }

  template <typename Pattern>
  KnownDiagonal& analyzePattern(const Pattern& /*matrix*/) {
    return *this;
  }
  template <typename System>
  KnownDiagonal& factorize(const System& /*matrix*/) {
    m_isInitialized = true;
    return *this;
  }
  template <typename System>
  KnownDiagonal& compute(const System& matrix) {
    return factorize(matrix);
  }
};

// Turns the blur into diag(weights) + smoothness * (diag(counts) - diag(n) * blur * diag(n)).
// Returns the reciprocal of each diagonal coefficient, or 1 where it is 0. `laid_out` holds the
// blur's rows, and then the system's; the matrix the rows past them.
Vector MakeSystem(const BilateralGrid& grid, const Vector& weights, float smoothness,
                  Matrix& matrix, VectorRows& laid_out) {
  const Vector scales = BistochasticScales(grid, matrix, laid_out);
  // The blur is compressed, as GridBlurMatrix makes it.
  const int* starts = matrix.outerIndexPtr();
  const int* columns = matrix.innerIndexPtr();
  float* values = matrix.valuePtr();
  // Taken out of the loops, as the stores to the matrix could otherwise reach them.
  const int count = grid.vertex_count();
  const float* scale = scales.data();
  const float* weight = weights.data();
  const float* pixels = grid.pixel_counts.data();
  const float against = -smoothness;  // Times a link, the same as smoothness times its negation.
  Vector reciprocals(count);
  int vertex = 0;
#if defined(__AVX2__)
  // Eight rows at once, each lane's entries as the rows below make them; a place that a row lacks
  // stays 0.
  for (int block = 0; block < laid_out.blocks(); ++block, vertex += LaidOutRows::kBlockRows) {
    const int* column = laid_out.columns(block);
    float* value = laid_out.values(block);
    const __m256 own = _mm256_loadu_ps(scale + vertex);
    for (int place = 0; place < kMostEntries; ++place) {
      float* at = value + place * LaidOutRows::kBlockRows;
      const __m256 link = _mm256_loadu_ps(at);
      if (place == kOwnPlace) {
        const __m256 diagonal = _mm256_add_ps(
            _mm256_loadu_ps(weight + vertex),
            _mm256_mul_ps(_mm256_set1_ps(smoothness),
                          _mm256_sub_ps(_mm256_loadu_ps(pixels + vertex),
                                        _mm256_mul_ps(own, _mm256_mul_ps(link, own)))));
        _mm256_storeu_ps(at, diagonal);
        _mm256_storeu_ps(
            reciprocals.data() + vertex,
            _mm256_blendv_ps(_mm256_div_ps(_mm256_set1_ps(1), diagonal), _mm256_set1_ps(1),
                             _mm256_cmp_ps(diagonal, _mm256_setzero_ps(), _CMP_EQ_OQ)));
        continue;
      }
      const __m256i other =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(column + place * 8));
      const __m256 linked = _mm256_castsi256_ps(_mm256_cmpgt_epi32(other, _mm256_set1_epi32(-1)));
      const __m256 scaled = _mm256_mask_i32gather_ps(_mm256_setzero_ps(), scale, other, linked, 4);
      _mm256_storeu_ps(
          at,
          _mm256_and_ps(linked, _mm256_mul_ps(_mm256_set1_ps(against),
                                              _mm256_mul_ps(own, _mm256_mul_ps(link, scaled)))));
    }
  }
#endif
  for (; vertex < count; ++vertex) {
    const float own = scale[vertex];
    const auto off_diagonal = [&](int entry) {
      values[entry] = against * (own * (values[entry] * scale[columns[entry]]));
    };
    // Each row holds its diagonal, with the columns before it first.
    int entry = starts[vertex];
#if defined(__AVX2__)
    // Most rows hold seven entries, the diagonal in the middle: their links are scaled in one
    // register, each lane as a link alone, and the diagonal lane is written over after.
    if (starts[vertex + 1] - entry == 7 && columns[entry + 3] == vertex) {
      const float diagonal =
          weight[vertex] + smoothness * (pixels[vertex] - own * (values[entry + 3] * own));
      const __m256i seven = _mm256_setr_epi32(-1, -1, -1, -1, -1, -1, -1, 0);
      const __m256i other = _mm256_maskload_epi32(columns + entry, seven);
      const __m256 mask = _mm256_castsi256_ps(seven);
      const __m256 link = _mm256_maskload_ps(values + entry, seven);
      const __m256 scaled = _mm256_mask_i32gather_ps(_mm256_setzero_ps(), scale, other, mask, 4);
      _mm256_maskstore_ps(
          values + entry, seven,
          _mm256_mul_ps(_mm256_set1_ps(against),
                        _mm256_mul_ps(_mm256_set1_ps(own), _mm256_mul_ps(link, scaled))));
      values[entry + 3] = diagonal;
      reciprocals[vertex] = diagonal != 0 ? 1 / diagonal : 1;
      continue;
    }
#endif
    for (; columns[entry] < vertex; ++entry) off_diagonal(entry);
    const float diagonal =
        weight[vertex] + smoothness * (pixels[vertex] - own * (values[entry] * own));
    values[entry] = diagonal;
    reciprocals[vertex] = diagonal != 0 ? 1 / diagonal : 1;
    for (++entry; entry < starts[vertex + 1]; ++entry) off_diagonal(entry);
  }
  return reciprocals;
}

struct DataTerm {
  Vector weights;
  Vector weighted_disparities;
};

DataTerm Splat(const BilateralGrid& grid, PlaneView<const uint8_t> disparity,
               PlaneView<const int16_t> confidence) {
  // The confidences sum exactly; each product is made single precision and summed so, in pixel
  // order.
  Eigen::VectorX<int64_t> weights = Eigen::VectorX<int64_t>::Zero(grid.vertex_count());
  Vector products = Vector::Zero(grid.vertex_count());
  int64_t* weight_sums = weights.data();
  float* product_sums = products.data();
  const PlaneView<const uint32_t> vertices = grid.vertices();
  for (int y = 0; y < vertices.height; ++y) {
    const uint32_t* vertex = vertices.row(y);
    const uint8_t* code = disparity.row(y);
    const int16_t* weight = confidence.row(y);
    int x = 0;
#if defined(__AVX2__)
    // The products of eight pixels made in one register, each exact in 32 bits and made single
    // precision as one pixel's alone; then summed one by one, in pixel order.
    for (; x + 8 <= vertices.width; x += 8) {
      alignas(32) float product[8];
      const __m256i codes =
          _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(code + x)));
      const __m256i confidences =
          _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(weight + x)));
      _mm256_store_ps(product, _mm256_cvtepi32_ps(_mm256_mullo_epi32(confidences, codes)));
#pragma GCC unroll 8
      for (int i = 0; i < 8; ++i) {
        weight_sums[vertex[x + i]] += weight[x + i];
        product_sums[vertex[x + i]] += product[i];
      }
    }
#endif
#pragma GCC unroll 4
    for (; x < vertices.width; ++x) {
      weight_sums[vertex[x]] += weight[x];
      product_sums[vertex[x]] += static_cast<float>(weight[x] * code[x]);
    }
  }
  return {weights.cast<float>(), products};
}

Vector Solve(const Matrix& system, const VectorRows& laid_out, Vector reciprocals,
             const DataTerm& data, SolveEffort effort) {
  Eigen::ConjugateGradient<System, Eigen::Lower | Eigen::Upper, KnownDiagonal> solver;
  solver.preconditioner().Take(std::move(reciprocals));
  const System product(system, laid_out);
  solver.compute(product);
  solver.setMaxIterations(effort.iterations).setTolerance(effort.tolerance);
  const Vector guess = data.weighted_disparities.cwiseQuotient(data.weights);
  return solver.solveWithGuess(data.weighted_disparities, guess);
}

void Slice(const BilateralGrid& grid, const Vector& values, PlaneView<uint8_t> disparity) {
  // A lambda, which the compiler inlines where a function pointer is called for each vertex.
  const Eigen::VectorX<uint8_t> codes =
      values.unaryExpr([](float value) { return Saturate<uint8_t>(value); });
  const PlaneView<const uint32_t> vertices = grid.vertices();
  for (int y = 0; y < vertices.height; ++y) {
    const uint32_t* vertex = vertices.row(y);
    uint8_t* code = disparity.row(y);
#pragma GCC unroll 4
    for (int x = 0; x < vertices.width; ++x) code[x] = codes[vertex[x]];
  }
}

// GridBlurMatrix, whose rows that `laid_out` holds, where it is given, go there alone and stay
// empty in the matrix.
template <typename Rows>
Matrix BlurMatrix(const BilateralGrid& grid, float own_weight, Rows* laid_out) {
  constexpr auto step = [](int dimension) { return int64_t{ShiftedKey(0, dimension, 1)}; };
  constexpr int64_t kGrey = step(1);
  // Down and across, the far neighbours: found by a merge over the sorted keys. Each row's entries
  // go in ascending order of the key, which is the order of the vertices: down, across and grey
  // before the vertex, then grey, across and down after it.
  constexpr int64_t kFar[] = {step(3), step(2)};
  static_assert(kMostEntries == 1 + 2 * (1 + std::size(kFar)));
  const int count = grid.vertex_count();
  // The keys, and past them two that no step reaches, of a grid of fewer than 2^17 - 1 cells down.
  std::vector<uint32_t> vertex_keys(grid.keys.size() + 2, UINT32_MAX);
  std::copy(grid.keys.begin(), grid.keys.end(), vertex_keys.begin());
  const auto keys = [&vertex_keys](int other) { return int64_t{vertex_keys[other]}; };

  const int laid_rows = laid_out != nullptr ? laid_out->rows() : 0;
  Matrix blur(count, count);
  blur.resizeNonZeros(Eigen::Index{kMostEntries} * (count - laid_rows));
  int* starts = blur.outerIndexPtr();
  int* columns = blur.innerIndexPtr();
  float* values = blur.valuePtr();
  int entry = 0;
  int vertex = 0;
  // At the neighbour's place in a row.
  const auto add = [columns, values, &entry, &vertex, laid_out, laid_rows](int other, float weight,
                                                                           int place) {
    if (vertex < laid_rows) {
      laid_out->Link(vertex, place, other, weight);
      return;
    }
    columns[entry] = other;
    values[entry] = weight;
    ++entry;
  };
  // For each far step, the first vertex whose key is not below the last one wanted. Kept by value,
  // so that the compiler holds them in registers.
  std::array<int, std::size(kFar)> before = {};
  std::array<int, std::size(kFar)> after = {};
  const auto link = [&keys, &add](int other, int64_t wanted, int place) {
    while (keys(other) < wanted) ++other;
    if (keys(other) == wanted) add(other, 1, place);
    return other;
  };
  // The grey neighbour lies at most two vertices away: only the other mask bit comes between.
  const auto link_grey = [&keys, &add](int other, int64_t wanted, int place) {
    if (other >= 0 && keys(other) == wanted) add(other, 1, place);
  };
  for (; vertex < count; ++vertex) {
    starts[vertex] = entry;
    const int64_t key = keys(vertex);
    for (size_t i = 0; i < before.size(); ++i) {
      before[i] = link(before[i], key - kFar[i], static_cast<int>(i));
    }
    link_grey(vertex - 2, key - kGrey, kGreyBefore);
    link_grey(vertex - 1, key - kGrey, kGreyBefore);
    add(vertex, own_weight, kOwnPlace);
    link_grey(vertex + 1, key + kGrey, kGreyAfter);
    link_grey(vertex + 2, key + kGrey, kGreyAfter);
    for (size_t i = after.size(); i-- > 0;) {
      after[i] = link(after[i], key + kFar[i], kMostEntries - 1 - static_cast<int>(i));
    }
  }
  starts[count] = entry;
  blur.resizeNonZeros(entry);  // Keeps the block.
  return blur;
}

}  // namespace

Matrix GridBlurMatrix(const BilateralGrid& grid, float own_weight) {
  return BlurMatrix(grid, own_weight, static_cast<VectorRows*>(nullptr));
}

void BilateralGridSolve(stPreviewDepth* ctx, SolveEffort effort) {
  const int status = Guarded([&] {
    const stDepthSolveParams& params = ctx->solve;
    const BilateralGrid grid(PlaneOf(*params.guide), PlaneOf(*ctx->mask), params.shiftX,
                             params.shiftY, params.paramL0);
    const DataTerm data = Splat(grid, PlaneOf(*ctx->refined), PlaneOf<int16_t>(*ctx->conf));
    // Laid out once for the solve's products, the blur's and then the system's.
    VectorRows laid_out(grid.vertex_count());
    Matrix system = BlurMatrix(grid, kOwnWeight, &laid_out);
    Vector reciprocals = MakeSystem(
        grid, data.weights, kConfidenceValid * static_cast<float>(params.lambda), system, laid_out);
    Slice(grid, Solve(system, laid_out, std::move(reciprocals), data, effort),
          PlaneOf(*ctx->refined));
    return ZOLVIC_OK;
  });
  if (status != ZOLVIC_OK) LOG_ERROR_HERE(kDepthTag, "%s\n", ZolvicGetErrorString(status));
}

}  // namespace zolvic
