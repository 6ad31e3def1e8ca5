#include "preview/depth/bilateral_solver.h"

#include <Eigen/IterativeLinearSolvers>
#include <Eigen/SparseCore>
#if defined(__aarch64__)
#include <arm_neon.h>
#elif defined(__AVX2__)
#include <immintrin.h>
#endif
#include <algorithm>
#include <array>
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

// On arm64 the rows' products are taken in whole by Multiply's loop over blocks and rows, whose
// rows would otherwise each cost a call.
#if defined(__aarch64__)
#define ROW_INLINE [[gnu::always_inline]] inline
#else
#define ROW_INLINE
#endif

// RowProduct of the count in kCounts that `entries` is.
template <int... kCounts>
ROW_INLINE float RowProductOfCount(int entries, const int* column, const float* value,
                                   const float* x, std::integer_sequence<int, kCounts...>) {
  float sum = 0;
  static_cast<void>(
      ((entries == kCounts && (sum = RowProduct<kCounts>(column, value, x), true)) || ...));
  return sum;
}

// The products of a row of `entries` entries, by count: the grid's rows hold at most seven, most
// of them all seven.
ROW_INLINE float RowProduct(int entries, const int* column, const float* value, const float* x) {
  if (entries == 7) return RowProduct<7>(column, value, x);
  if (entries < 7) {
    return RowProductOfCount(entries, column, value, x, std::make_integer_sequence<int, 7>{});
  }
  float sum = RowProduct<7>(column, value, x);
  for (int i = 7; i < entries; ++i) sum += value[i] * x[column[i]];
  return sum;
}

#if defined(__aarch64__)
// On arm64 the grid's matrices hold most of their rows in blocks of four rows of seven entries,
// each block's entries laid out by entry and then by row, so that a vector holds one entry of each
// row, a row a lane: then the rows' products are summed four at a time, each row's in its order.
// Multiply, MakeSystem and the lay-out find the blocks alike, walking the rows from the first.
constexpr int kBlockRows = 4;
constexpr int kBlockEntries = 7;  // The most a grid's row holds.

// Whether the four rows from `row` on, which the matrix holds, make a block: as no row of a grid
// holds more than seven entries, they do when they hold 28 together.
bool StartsBlock(const int* starts, int row) {
  return starts[row + kBlockRows] - starts[row] == kBlockRows * kBlockEntries;
}

// The places of `at`'s four columns, a column a lane.
float32x4_t Gather(const float* places, const int* at) {
  const float32x2_t low = vset_lane_f32(places[at[1]], vdup_n_f32(places[at[0]]), 1);
  const float32x2_t high = vset_lane_f32(places[at[3]], vdup_n_f32(places[at[2]]), 1);
  return vcombine_f32(low, high);
}

// Lays out the blocks of a compressed matrix whose rows are in the order of their entries.
void LayOutBlocks(Matrix& matrix) {
  const int rows = static_cast<int>(matrix.outerSize());
  const int* starts = matrix.outerIndexPtr();
  int* columns = matrix.innerIndexPtr();
  float* values = matrix.valuePtr();
  for (int row = 0; row + kBlockRows <= rows;) {
    if (!StartsBlock(starts, row)) {
      ++row;
      continue;
    }
    int* column = columns + starts[row];
    float* value = values + starts[row];
    std::array<int, kBlockRows * kBlockEntries> by_row;
    std::array<float, kBlockRows * kBlockEntries> values_by_row;
    std::copy_n(column, by_row.size(), by_row.begin());
    std::copy_n(value, values_by_row.size(), values_by_row.begin());
#pragma GCC unroll 28
    for (int i = 0; i < kBlockRows * kBlockEntries; ++i) {
      const int lane = i / kBlockEntries, entry = i % kBlockEntries;
      column[entry * kBlockRows + lane] = by_row[i];
      value[entry * kBlockRows + lane] = values_by_row[i];
    }
    row += kBlockRows;
  }
}

// RowProduct with the counts tried from the most common down.
ROW_INLINE float CommonRowProduct(int entries, const int* column, const float* value,
                                  const float* x) {
  if (entries == 7) return RowProduct<7>(column, value, x);
  if (entries == 6) return RowProduct<6>(column, value, x);
  if (entries == 5) return RowProduct<5>(column, value, x);
  if (entries == 4) return RowProduct<4>(column, value, x);
  return RowProduct(entries, column, value, x);
}
#endif

#if defined(__AVX2__)
// On x86 the solver's matrices hold their rows in chunks of eight from the first, each chunk's
// entries laid out by the neighbour they link and then by row: a register then holds one
// neighbour of each of eight rows, a row a lane, and the rows' products are summed eight at a
// time, each row's in its order. A row's entries link, in that order, the vertices down, across
// and a grey bin before it, itself, and a grey bin, across and down after it, each at most once;
// where one is missing its place holds 0 and the row's own column. So the grey neighbours, one or
// two vertices away, and the row itself are read from x by plain loads. The rows after the last
// whole chunk follow it in the order of their entries. The matrix keeps the row starts of its rows
// in the order of their entries, which give each row's count; GridBlurMatrix lays the chunks out
// in the room of seven entries a row that it makes.
constexpr int kChunkRows = 8;
constexpr int kChunkPlaces = 7;  // The neighbours a grid's row can hold.
constexpr int kChunkSize = kChunkRows * kChunkPlaces;
constexpr int kGreyBefore = 2, kItself = 3, kGreyAfter = 4;

// The places of `at`'s eight columns, a column a lane, the columns read two a load.
[[gnu::always_inline]] inline __m256 Gather(const float* places, const int* at) {
  const auto pair = [at](int first) {
    uint64_t both;
    __builtin_memcpy(&both, at + first, sizeof(both));
    return both;
  };
  const uint64_t one = pair(0), two = pair(2), three = pair(4), four = pair(6);
  const auto low = [places](uint64_t both) { return places[static_cast<uint32_t>(both)]; };
  const auto high = [places](uint64_t both) { return places[both >> 32]; };
  return _mm256_setr_ps(low(one), high(one), low(two), high(two), low(three), high(three),
                        low(four), high(four));
}

// A chunk's far neighbours at one place lie, where they are there, within a window of 16
// vertices but for rare grids. Of the columns that the chunk's own place would hold, the rows
// themselves, those at the far places' lanes hold instead the first vertex of that place's
// window, or -1 where its neighbours do not fit one. Their places of x are then read by two
// loads of eight and picked from them, in place of one load a row.
constexpr int kWindow = 16;

// The window of the neighbours at `place` of the chunk at `at`, or -1.
inline int WindowOf(const int* at, int place) { return at[kItself * kChunkRows + place]; }

// The places of `at`'s eight columns from the window at `first`, a column a lane; a column
// outside the window picks some place of it.
[[gnu::always_inline]] inline __m256 FromWindow(const float* places, int first, const int* at) {
  const __m256i offsets = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)),
                                           _mm256_set1_epi32(first));
  const __m256 low = _mm256_permutevar8x32_ps(_mm256_loadu_ps(places + first), offsets);
  const __m256 high = _mm256_permutevar8x32_ps(_mm256_loadu_ps(places + first + 8), offsets);
  // The offset's bit 3 chooses the half, by its sign once shifted up.
  return _mm256_blendv_ps(low, high, _mm256_castsi256_ps(_mm256_slli_epi32(offsets, 28)));
}

// The places of the columns at `place` of the chunk at `at`, from its window where it has one.
[[gnu::always_inline]] inline __m256 PlacesOf(const float* places, const int* at, int place) {
  const int first = WindowOf(at, place);
  if (first >= 0) [[likely]]
    return FromWindow(places, first, at + place * kChunkRows);
  return Gather(places, at + place * kChunkRows);
}

#endif

#undef ROW_INLINE

#if defined(__AVX2__)
// Stores each row's sum in y.
struct StoreSums {
  float* __restrict y;

  void Row(int row, float sum) const { y[row] = sum; }
  void Chunk(int first, __m256 sums) const { _mm256_storeu_ps(y + first, sums); }
};

// A x for a compressed matrix, each row's products summed in the order of its entries, as Eigen's
// own product sums them; it would first clear y and then add each row's sum to it. `sink` takes
// each row's sum as it is made and each chunk's eight two chunks later. With kOnes, x is all
// ones, and each of a chunk's products is its link, which a missing neighbour's 0 is as well. The
// far neighbours' x are read from the chunks' windows. With kUnitLinks, every link but a row's own
// is 1 or, missing, 0, and each such product is its masked x, with no links read.
template <bool kOnes = false, bool kUnitLinks = false, typename Sink>
void MultiplyInto(const Matrix& matrix, const float* x, const Sink& sink) {
  const int rows = static_cast<int>(matrix.outerSize());
  const int* starts = matrix.outerIndexPtr();
  const int* column = matrix.innerIndexPtr() + starts[0];
  const float* value = matrix.valuePtr() + starts[0];
  int row = 0;
  // A chunk's rows eight at a time: the x of a missing neighbour is masked to 0, and so its
  // product, which changes no sum but a zero's sign; the 0 that each sum is added to makes every
  // zero positive.
  const int* columns = matrix.innerIndexPtr();
  const float* values = matrix.valuePtr();
  const int chunks = rows / kChunkRows;
  // `kEdge` for a chunk whose grey neighbours could lie outside the matrix, which then gathers
  // them; the chunks between take the test out of their loop.
  const auto chunk_product = [=](auto edge, int chunk) {
    constexpr bool kEdge = decltype(edge)::value;
    const int first = chunk * kChunkRows;
    const int* at = columns + chunk * kChunkSize;
    const float* links = values + chunk * kChunkSize;
    const __m256i lanes =
        _mm256_add_epi32(_mm256_set1_epi32(first), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const auto columns_at = [at](int place) {
      return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + place * kChunkRows));
    };
    const auto product = [&](int place, __m256 of) {
      const __m256 missing = _mm256_castsi256_ps(_mm256_cmpeq_epi32(columns_at(place), lanes));
      if constexpr (kUnitLinks) return _mm256_andnot_ps(missing, of);
      return _mm256_mul_ps(_mm256_loadu_ps(links + place * kChunkRows),
                           _mm256_andnot_ps(missing, of));
    };
    // A grey neighbour lies one or two vertices from its row, on the side that `side` gives.
    const auto grey = [&](int place, int side) {
      if constexpr (kEdge) return Gather(x, at + place * kChunkRows);
      const __m256i next = _mm256_add_epi32(lanes, _mm256_set1_epi32(side));
      return _mm256_blendv_ps(_mm256_loadu_ps(x + first + 2 * side),
                              _mm256_loadu_ps(x + first + side),
                              _mm256_castsi256_ps(_mm256_cmpeq_epi32(columns_at(place), next)));
    };
    const auto far = [&](int place) { return PlacesOf(x, at, place); };
    if constexpr (kOnes) {
      __m256 sum = _mm256_loadu_ps(links);
#pragma GCC unroll 6
      for (int place = 1; place < kChunkPlaces; ++place) {
        sum = _mm256_add_ps(sum, _mm256_loadu_ps(links + place * kChunkRows));
      }
      return _mm256_add_ps(_mm256_setzero_ps(), sum);
    }
    __m256 sum = product(0, far(0));
    sum = _mm256_add_ps(sum, product(1, far(1)));
    sum = _mm256_add_ps(sum, product(kGreyBefore, grey(kGreyBefore, -1)));
    sum = _mm256_add_ps(sum, _mm256_mul_ps(_mm256_loadu_ps(links + kItself * kChunkRows),
                                           _mm256_loadu_ps(x + first)));
    sum = _mm256_add_ps(sum, product(kGreyAfter, grey(kGreyAfter, 1)));
    sum = _mm256_add_ps(sum, product(5, far(5)));
    sum = _mm256_add_ps(sum, product(6, far(6)));
    return _mm256_add_ps(_mm256_setzero_ps(), sum);
  };
  // The chunks whose grey neighbours, two rows either side, the matrix holds.
  const int inner_end = std::min(chunks, std::max(1, (rows - 2) / kChunkRows));
  // Each chunk's sums go to `sink` once the two chunks after it are under way, so that what the
  // sink makes of them, such as a division and a root, holds back none of their products.
  __m256 held = _mm256_setzero_ps(), older = _mm256_setzero_ps();
  const auto take = [&](int chunk, __m256 sums) {
    if (chunk > 1) sink.Chunk((chunk - 2) * kChunkRows, older);
    older = held;
    held = sums;
  };
  int chunk = 0;
  for (; chunk < std::min(chunks, 1); ++chunk) take(chunk, chunk_product(std::true_type{}, chunk));
  for (; chunk < inner_end; ++chunk) take(chunk, chunk_product(std::false_type{}, chunk));
  for (; chunk < chunks; ++chunk) take(chunk, chunk_product(std::true_type{}, chunk));
  if (chunks > 1) sink.Chunk((chunks - 2) * kChunkRows, older);
  if (chunks > 0) sink.Chunk((chunks - 1) * kChunkRows, held);
  row = chunks * kChunkRows;
  column = columns + chunks * kChunkSize;
  value = values + chunks * kChunkSize;
  for (; row < rows; ++row) {
    const int entries = starts[row + 1] - starts[row];
    sink.Row(row, 0.0F + RowProduct(entries, column, value, x));
    column += entries;
    value += entries;
  }
}

void Multiply(const Matrix& matrix, const float* x, float* __restrict y) {
  MultiplyInto(matrix, x, StoreSums{y});
}
#else
// A x for a compressed matrix, each row's products summed in the order of its entries, as Eigen's
// own product sums them; it would first clear y and then add each row's sum to it.
void Multiply(const Matrix& matrix, const float* x, float* __restrict y) {
  const int rows = static_cast<int>(matrix.outerSize());
  const int* starts = matrix.outerIndexPtr();
  const int* column = matrix.innerIndexPtr() + starts[0];
  const float* value = matrix.valuePtr() + starts[0];
  int row = 0;
#if defined(__aarch64__)
  {
    // Walked by pointers and wide offsets, which spare each row its index's conversions.
    const int* const columns = matrix.innerIndexPtr();
    const float* const values = matrix.valuePtr();
    const int* start = starts;
    // Past the last row that a block can start at.
    const int* const blocks_end = starts + std::max(rows - kBlockRows + 1, 0);
    float* out = y;
    ptrdiff_t first = start[0];
    for (; start < blocks_end; first = *start) {
      if (start[kBlockRows] - first == kBlockRows * kBlockEntries) {
        const int* at = columns + first;
        const float* links = values + first;
        float32x4_t sum = vmulq_f32(vld1q_f32(links), Gather(x, at));
#pragma GCC unroll 6
        for (int entry = 1; entry < kBlockEntries; ++entry) {
          sum = vaddq_f32(sum, vmulq_f32(vld1q_f32(links + entry * kBlockRows),
                                         Gather(x, at + entry * kBlockRows)));
        }
        vst1q_f32(out, vaddq_f32(vdupq_n_f32(0), sum));
        out += kBlockRows;
        start += kBlockRows;
        continue;
      }
      *out++ = 0.0F + CommonRowProduct(static_cast<int>(start[1] - first), columns + first,
                                       values + first, x);
      ++start;
    }
    row = static_cast<int>(start - starts);
    column = columns + first;
    value = values + first;
  }
#endif
  for (; row < rows; ++row) {
    const int entries = starts[row + 1] - starts[row];
    y[row] = 0.0F + RowProduct(entries, column, value, x);
    column += entries;
    value += entries;
  }
}
#endif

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

  explicit System(const Matrix& matrix) : matrix_(&matrix) {}

  Eigen::Index rows() const { return matrix_->rows(); }
  Eigen::Index cols() const { return matrix_->cols(); }
  const Matrix& matrix() const { return *matrix_; }

  template <typename Rhs>
  Eigen::Product<System, Rhs, Eigen::AliasFreeProduct> operator*(
      const Eigen::MatrixBase<Rhs>& x) const {
    return {*this, x.derived()};
  }

 private:
  const Matrix* matrix_;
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
    zolvic::Multiply(lhs.matrix(), rhs.data(), dst.data());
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
Vector BistochasticScales(const BilateralGrid& grid, const Matrix& blur) {
  const int count = grid.vertex_count();
  const int32_t* pixels = grid.pixel_counts.data();
  Vector scales = Vector::Ones(count);
  Vector blurred(count);
#if defined(__AVX2__)
  // Each chunk's new scales made as soon as its blur is, so that the divisions and roots go on
  // beside the products' loads; the rounds take the two vectors in turn.
  struct NewScales {
    const float* scale;
    const int32_t* pixels;
    float* __restrict next;

    void Row(int row, float sum) const {
      next[row] = std::sqrt(scale[row] * static_cast<float>(pixels[row]) / sum);
    }
    void Chunk(int first, __m256 sums) const {
      const __m256 own = _mm256_mul_ps(
          _mm256_loadu_ps(scale + first),
          _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + first))));
      _mm256_storeu_ps(next + first, _mm256_sqrt_ps(_mm256_div_ps(own, sums)));
    }
  };
  for (int round = 0; round < kBistochasticRounds; ++round) {
    // The first round's scales are all 1.
    const NewScales next{scales.data(), pixels, blurred.data()};
    // The far neighbours from the windows: each chunk's division and root wait on its sums, but
    // the chunks' products go on meanwhile, as the sink takes each chunk's sums two chunks late.
    if (round == 0) {
      MultiplyInto<true>(blur, scales.data(), next);
    } else {
      MultiplyInto<false, true>(blur, scales.data(), next);
    }
    scales.swap(blurred);
  }
#else
  for (int round = 0; round < kBistochasticRounds; ++round) {
    Multiply(blur, scales.data(), blurred.data());
    // Eigen's own root is an estimate on some processors.
    float* scale = scales.data();
    const float* sum = blurred.data();
    for (int vertex = 0; vertex < count; ++vertex) {
      scale[vertex] = std::sqrt(scale[vertex] * static_cast<float>(pixels[vertex]) / sum[vertex]);
    }
  }
#endif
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

}  // namespace

Eigen::VectorXi SmoothnessMatrix(const BilateralGrid& grid, float smoothness, Matrix& matrix) {
  // On x86 the blur is in chunks already.
#if defined(__aarch64__)
  LayOutBlocks(matrix);
#endif
  const Vector scales = BistochasticScales(grid, matrix);
  // The blur is compressed, as GridBlurMatrix makes it.
  const int* starts = matrix.outerIndexPtr();
  const int* columns = matrix.innerIndexPtr();
  float* values = matrix.valuePtr();
  // Taken out of the loops, as the stores to the matrix could otherwise reach them.
  const int count = grid.vertex_count();
  const float* scale = scales.data();
  const int32_t* pixels = grid.pixel_counts.data();
  const float against = -smoothness;  // Times a link, the same as smoothness times its negation.
  const float* const first_value = matrix.valuePtr();
  Eigen::VectorXi diagonals(count);
  int vertex = 0;
#if defined(__AVX2__)
  // A chunk's eight rows a lane each, every place turned both ways; a missing neighbour's place
  // keeps its 0.
  for (const int chunks = count / kChunkRows; vertex < chunks * kChunkRows; vertex += kChunkRows) {
    const int first = vertex / kChunkRows * kChunkSize;
    const __m256 own = _mm256_loadu_ps(scale + vertex);
    const __m256i lanes =
        _mm256_add_epi32(_mm256_set1_epi32(vertex), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256 own_pixels =
        _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + vertex)));
#pragma GCC unroll 7
    for (int place = 0; place < kChunkPlaces; ++place) {
      const int* at = columns + first + place * kChunkRows;
      float* value = values + first + place * kChunkRows;
      const __m256 link = _mm256_loadu_ps(value);
      if (place == kItself) {
        _mm256_storeu_ps(
            value,
            _mm256_mul_ps(_mm256_set1_ps(smoothness),
                          _mm256_sub_ps(own_pixels, _mm256_mul_ps(own, _mm256_mul_ps(link, own)))));
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(diagonals.data() + vertex),
            _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(value - first_value)),
                             _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
        continue;
      }
      const __m256 missing = _mm256_castsi256_ps(
          _mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), lanes));
      const __m256 off = _mm256_mul_ps(
          _mm256_set1_ps(against),
          _mm256_mul_ps(own, _mm256_mul_ps(link, place == kGreyBefore || place == kGreyAfter
                                                     ? Gather(scale, at)
                                                     : PlacesOf(scale, columns + first, place))));
      _mm256_storeu_ps(value, _mm256_andnot_ps(missing, off));
    }
  }
  // The rows after the chunks, in the order of their entries from the chunks' end.
  const int moved = vertex / kChunkRows * kChunkSize - starts[vertex];
  columns += moved;
  values += moved;
#endif
  for (; vertex < count; ++vertex) {
#if defined(__aarch64__)
    // A block's four rows a lane each, every entry turned both ways and the diagonal's kept.
    if (vertex + kBlockRows <= count && StartsBlock(starts, vertex)) {
      const int first = starts[vertex];
      const float32x4_t own = vld1q_f32(scale + vertex);
      const int32x4_t lanes = vaddq_s32(vdupq_n_s32(vertex), int32x4_t{0, 1, 2, 3});
      const float32x4_t own_pixels = vcvtq_f32_s32(vld1q_s32(pixels + vertex));
      int32x4_t diagonal = vdupq_n_s32(0);
#pragma GCC unroll 7
      for (int entry = 0; entry < kBlockEntries; ++entry) {
        const int* at = columns + first + entry * kBlockRows;
        float* value = values + first + entry * kBlockRows;
        const float32x4_t link = vld1q_f32(value);
        const float32x4_t off =
            vmulq_f32(vdupq_n_f32(against), vmulq_f32(own, vmulq_f32(link, Gather(scale, at))));
        const float32x4_t on = vmulq_f32(
            vdupq_n_f32(smoothness), vsubq_f32(own_pixels, vmulq_f32(own, vmulq_f32(link, own))));
        const uint32x4_t is_diagonal = vceqq_s32(vld1q_s32(at), lanes);
        const int32x4_t places =
            vaddq_s32(vdupq_n_s32(static_cast<int>(value - first_value)), int32x4_t{0, 1, 2, 3});
        diagonal = vbslq_s32(is_diagonal, places, diagonal);
        vst1q_f32(value, vbslq_f32(is_diagonal, on, off));
      }
      vst1q_s32(diagonals.data() + vertex, diagonal);
      vertex += kBlockRows - 1;
      continue;
    }
#endif
    const float own = scale[vertex];
    const auto off_diagonal = [&](int entry) {
      values[entry] = against * (own * (values[entry] * scale[columns[entry]]));
    };
    // Each row holds its diagonal, with the columns before it first.
    int entry = starts[vertex];
    for (; columns[entry] < vertex; ++entry) off_diagonal(entry);
    values[entry] = smoothness * (static_cast<float>(pixels[vertex]) - own * (values[entry] * own));
    diagonals[vertex] = static_cast<int>(values + entry - first_value);
    for (++entry; entry < starts[vertex + 1]; ++entry) off_diagonal(entry);
  }
  return diagonals;
}

namespace {

using DataTerm = GridSplat;

// `row`(vertices, codes, confidences, width) for each row of the grid's pixels.
template <typename Row>
[[gnu::always_inline]] inline void ForEachSplatRow(const BilateralGrid& grid,
                                                   PlaneView<const uint8_t> disparity,
                                                   PlaneView<const int16_t> confidence,
                                                   const Row& row) {
  const PlaneView<const uint32_t> vertices = grid.vertices();
  for (int y = 0; y < vertices.height; ++y) {
    row(vertices.row(y), disparity.row(y), confidence.row(y), vertices.width);
  }
}

#if defined(__AVX2__)
// The confidences of eight pixels, widened to 32 bits.
inline __m256i EightConfidences(const int16_t* weight) {
  return _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(weight)));
}

// Those confidences times the pixels' codes, each exact in 32 bits.
inline __m256i EightProducts(const uint8_t* code, __m256i confidences) {
  return _mm256_mullo_epi32(
      confidences, _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(code))));
}

// Sums each vertex's confidences and products, in integers, as one word a pixel: the products'
// sum from bit 24 up and the confidences' below it. Where every product is a multiple of 2^g and
// no vertex's products sum to 2^(24 + g), each sum in single precision, in any order, is exact at
// every step, and so the integer sum is the float sum of the products in pixel order. Returns
// whether the pixels allow it: no confidence below 0, no field that could overflow, and such
// sums. `sums` holds the vertices' words, cleared; they wrap, unsigned, where the pixels do not
// allow it.
bool SplatPacked(const BilateralGrid& grid, PlaneView<const uint8_t> disparity,
                 PlaneView<const int16_t> confidence, uint64_t* sums) {
  constexpr int kConfidenceBits = 24;
  __m256i least = _mm256_set1_epi32(INT32_MAX);
  __m256i most = _mm256_setzero_si256();
  __m256i most_product = _mm256_setzero_si256();
  __m256i product_bits = _mm256_setzero_si256();
  int32_t least_one = INT32_MAX, most_one = 0, most_product_one = 0, product_bits_one = 0;
  ForEachSplatRow(
      grid, disparity, confidence,
      [&](const uint32_t* vertex, const uint8_t* code, const int16_t* weight, int width) {
        int x = 0;
        for (; x + 8 <= width; x += 8) {
          const __m256i confidences = EightConfidences(weight + x);
          const __m256i products = EightProducts(code + x, confidences);
          least = _mm256_min_epi32(least, confidences);
          most = _mm256_max_epi32(most, confidences);
          most_product = _mm256_max_epi32(most_product, products);
          product_bits = _mm256_or_si256(product_bits, products);
          const auto words = [&](__m128i product, __m128i own) {
            return _mm256_add_epi64(
                _mm256_slli_epi64(_mm256_cvtepi32_epi64(product), kConfidenceBits),
                _mm256_cvtepi32_epi64(own));
          };
          alignas(32) uint64_t word[8];
          _mm256_store_si256(
              reinterpret_cast<__m256i*>(word),
              words(_mm256_castsi256_si128(products), _mm256_castsi256_si128(confidences)));
          _mm256_store_si256(reinterpret_cast<__m256i*>(word + 4),
                             words(_mm256_extracti128_si256(products, 1),
                                   _mm256_extracti128_si256(confidences, 1)));
#pragma GCC unroll 8
          for (int i = 0; i < 8; ++i) sums[vertex[x + i]] += word[i];
        }
        for (; x < width; ++x) {
          const int32_t product = weight[x] * code[x];
          least_one = std::min<int32_t>(least_one, weight[x]);
          most_one = std::max<int32_t>(most_one, weight[x]);
          most_product_one = std::max(most_product_one, product);
          product_bits_one |= product;
          sums[vertex[x]] +=
              static_cast<uint64_t>(product * (int64_t{1} << kConfidenceBits) + weight[x]);
        }
      });
  const auto fold = [](__m256i lanes, int32_t one, auto op) {
    alignas(32) int32_t lane[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lane), lanes);
    for (const int32_t value : lane) one = op(one, value);
    return one;
  };
  const auto lesser = [](int32_t a, int32_t b) { return std::min(a, b); };
  const auto greater = [](int32_t a, int32_t b) { return std::max(a, b); };
  if (fold(least, least_one, lesser) < 0) return false;
  const Eigen::Map<const Eigen::VectorXi> counts(grid.pixel_counts.data(), grid.vertex_count());
  const int64_t most_pixels = counts.maxCoeff();
  if (fold(most, most_one, greater) * most_pixels >= int64_t{1} << kConfidenceBits) return false;
  const auto bits = static_cast<uint32_t>(
      fold(product_bits, product_bits_one, [](int32_t a, int32_t b) { return a | b; }));
  // Below 2^39 the products' field keeps the word positive.
  const int exact_bits = bits == 0 ? 39 : std::min(39, kConfidenceBits + __builtin_ctz(bits));
  return fold(most_product, most_product_one, greater) * most_pixels < int64_t{1} << exact_bits;
}
#endif

}  // namespace

DataTerm SplatOnGrid(const BilateralGrid& grid, PlaneView<const uint8_t> disparity,
                     PlaneView<const int16_t> confidence) {
  Eigen::VectorX<int64_t> weights = Eigen::VectorX<int64_t>::Zero(grid.vertex_count());
#if defined(__AVX2__)
  if (SplatPacked(grid, disparity, confidence, reinterpret_cast<uint64_t*>(weights.data()))) {
    // Each sum converted exactly: the confidences' below 2^24, the products' exact in single
    // precision, through double precision, where the word's upper bits make 2^52 plus it.
    const int count = grid.vertex_count();
    Vector totals(count), products(count);
    const int64_t* word = weights.data();
    int vertex = 0;
    const __m256i upper = _mm256_set1_epi64x(0x4330000000000000);
    const __m256d offset = _mm256_set1_pd(4503599627370496.0);  // 2^52
    for (; vertex + 4 <= count; vertex += 4) {
      const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(word + vertex));
      const __m256i own = _mm256_and_si256(words, _mm256_set1_epi64x((1 << 24) - 1));
      const __m256i product = _mm256_srli_epi64(words, 24);
      const auto exactly = [&](__m256i integer) {
        return _mm256_cvtpd_ps(
            _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(integer, upper)), offset));
      };
      _mm_storeu_ps(totals.data() + vertex, exactly(own));
      _mm_storeu_ps(products.data() + vertex, exactly(product));
    }
    for (; vertex < count; ++vertex) {
      totals[vertex] = static_cast<float>(word[vertex] & ((1 << 24) - 1));
      products[vertex] = static_cast<float>(word[vertex] >> 24);
    }
    return {std::move(totals), std::move(products)};
  }
  weights.setZero();
#endif
  // The confidences sum exactly; each product is made single precision and summed so, in pixel
  // order.
  Vector products = Vector::Zero(grid.vertex_count());
  int64_t* weight_sums = weights.data();
  float* product_sums = products.data();
  ForEachSplatRow(
      grid, disparity, confidence,
      [&](const uint32_t* vertex, const uint8_t* code, const int16_t* weight, int width) {
        int x = 0;
#if defined(__AVX2__)
        // The products of eight pixels made in one register, each exact in 32 bits and made single
        // precision as one pixel's alone; then summed one by one, in pixel order.
        for (; x + 8 <= width; x += 8) {
          alignas(32) float product[8];
          _mm256_store_ps(
              product, _mm256_cvtepi32_ps(EightProducts(code + x, EightConfidences(weight + x))));
#pragma GCC unroll 8
          for (int i = 0; i < 8; ++i) {
            weight_sums[vertex[x + i]] += weight[x + i];
            product_sums[vertex[x + i]] += product[i];
          }
        }
#elif defined(__aarch64__)
        // The products of eight pixels made in two registers, each exact in 32 bits and made single
        // precision as one pixel's alone; then summed one by one, in pixel order.
        for (; x + 8 <= width; x += 8) {
          const int16x8_t confidences = vld1q_s16(weight + x);
          const int16x8_t codes = vreinterpretq_s16_u16(vmovl_u8(vld1_u8(code + x)));
          const float32x4_t low =
              vcvtq_f32_s32(vmull_s16(vget_low_s16(confidences), vget_low_s16(codes)));
          const float32x4_t high = vcvtq_f32_s32(vmull_high_s16(confidences, codes));
          const auto add = [&](int i, float product) {
            weight_sums[vertex[x + i]] += weight[x + i];
            product_sums[vertex[x + i]] += product;
          };
          add(0, vgetq_lane_f32(low, 0));
          add(1, vgetq_lane_f32(low, 1));
          add(2, vgetq_lane_f32(low, 2));
          add(3, vgetq_lane_f32(low, 3));
          add(4, vgetq_lane_f32(high, 0));
          add(5, vgetq_lane_f32(high, 1));
          add(6, vgetq_lane_f32(high, 2));
          add(7, vgetq_lane_f32(high, 3));
        }
#endif
#pragma GCC unroll 4
        for (; x < width; ++x) {
          weight_sums[vertex[x]] += weight[x];
          product_sums[vertex[x]] += static_cast<float>(weight[x] * code[x]);
        }
      });
  return {weights.cast<float>(), products};
}

namespace {

Vector Solve(const Matrix& system, Vector reciprocals, const DataTerm& data, SolveEffort effort) {
  Eigen::ConjugateGradient<System, Eigen::Lower | Eigen::Upper, KnownDiagonal> solver;
  solver.preconditioner().Take(std::move(reciprocals));
  const System product(system);
  solver.compute(product);
  solver.setMaxIterations(effort.iterations).setTolerance(effort.tolerance);
  const Vector guess = data.weighted_disparities.cwiseQuotient(data.weights);
  return solver.solveWithGuess(data.weighted_disparities, guess);
}

#if defined(__AVX2__)
constexpr int kCodePadding = 15;
#endif

void Slice(const BilateralGrid& grid, const Vector& values, PlaneView<uint8_t> disparity) {
  // The low byte of each vertex's value truncated, by a lambda, which the compiler inlines where a
  // function pointer is called for each vertex.
  const auto code_of = [](float value) { return static_cast<uint8_t>(Saturate<int32_t>(value)); };
#if defined(__AVX2__)
  // Sixteen at a time: the processor's truncation gives 0x80000000, whose low byte is 0, for NaN
  // and for values out of range, which is the saturated code of all but those from 2^31 up.
  // With 15 bytes past the codes, cleared, so that 16 from any vertex's can be loaded.
  const int count = static_cast<int>(values.size());
  Eigen::VectorX<uint8_t> codes(count + kCodePadding);
  codes.tail(kCodePadding).setZero();
  int place = 0;
  const auto eight = [&values](int from) {
    const __m256 value = _mm256_loadu_ps(values.data() + from);
    const __m256 top = _mm256_cmp_ps(value, _mm256_set1_ps(2147483648.0F), _CMP_GE_OQ);
    return _mm256_and_si256(_mm256_or_si256(_mm256_cvttps_epi32(value), _mm256_castps_si256(top)),
                            _mm256_set1_epi32(0xFF));
  };
  for (; place + 16 <= count; place += 16) {
    // The packs interleave the halves of their operands; the permutation puts them back.
    const __m256i words =
        _mm256_permute4x64_epi64(_mm256_packus_epi32(eight(place), eight(place + 8)), 0xD8);
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(codes.data() + place),
        _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1)));
  }
  for (; place < count; ++place) codes[place] = code_of(values[place]);
#else
  const Eigen::VectorX<uint8_t> codes = values.unaryExpr(code_of);
#endif
  const PlaneView<const uint32_t> vertices = grid.vertices();
  for (int y = 0; y < vertices.height; ++y) {
    const uint32_t* vertex = vertices.row(y);
    uint8_t* code = disparity.row(y);
    int x = 0;
#if defined(__AVX2__)
    // Eight pixels' codes picked from the 16 from their least vertex's where their vertices lie
    // within 16, as those of eight pixels of one cell mostly do; else gathered in one word and
    // stored at once.
    for (; x + 8 <= vertices.width; x += 8) {
      const __m256i group = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(vertex + x));
      __m256i least = _mm256_min_epu32(group, _mm256_permute2x128_si256(group, group, 1));
      least = _mm256_min_epu32(least, _mm256_shuffle_epi32(least, 0x4E));
      least = _mm256_min_epu32(least, _mm256_shuffle_epi32(least, 0xB1));
      const __m256i offsets = _mm256_sub_epi32(group, least);
      if (_mm256_testz_si256(offsets, _mm256_set1_epi32(~(kCodePadding)))) [[likely]] {
        const __m128i window = _mm_loadu_si128(
            reinterpret_cast<const __m128i*>(codes.data() + _mm256_cvtsi256_si32(least)));
        const __m128i words =
            _mm_packus_epi32(_mm256_castsi256_si128(offsets), _mm256_extracti128_si256(offsets, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(code + x),
                         _mm_shuffle_epi8(window, _mm_packus_epi16(words, words)));
        continue;
      }
      uint64_t word = 0;
#pragma GCC unroll 8
      for (int i = 0; i < 8; ++i) word |= uint64_t{codes[vertex[x + i]]} << (8 * i);
      __builtin_memcpy(code + x, &word, sizeof(word));
    }
#endif
#pragma GCC unroll 4
    for (; x < vertices.width; ++x) code[x] = codes[vertex[x]];
  }
}

}  // namespace

void SolveAndSlice(const BilateralGrid& grid, Matrix& smoothness, const Eigen::VectorXi& diagonals,
                   PlaneView<uint8_t> disparity, PlaneView<const int16_t> confidence,
                   SolveEffort effort) {
  const DataTerm data = SplatOnGrid(grid, disparity, confidence);
  // The system, diag(weights) plus the smoothness; the reciprocal of each diagonal coefficient, or
  // 1 where it is 0, preconditions it.
  float* const values = smoothness.valuePtr();
  const float* const weights = data.weights.data();
  const int count = grid.vertex_count();
  Vector reciprocals(count);
  for (int vertex = 0; vertex < count; ++vertex) {
    float& diagonal = values[diagonals[vertex]];
    diagonal = weights[vertex] + diagonal;
    reciprocals[vertex] = diagonal != 0 ? 1 / diagonal : 1;
  }
  Slice(grid, Solve(smoothness, std::move(reciprocals), data, effort), disparity);
}

void LongSolveAndSlice(const BilateralGrid& grid, Matrix& smoothness,
                       const Eigen::VectorXi& diagonals, PlaneView<uint8_t> disparity,
                       PlaneView<const int16_t> confidence) {
  SolveAndSlice(grid, smoothness, diagonals, disparity, confidence, kLongSolve);
}

namespace {

constexpr int64_t KeyStep(int dimension) { return int64_t{ShiftedKey(0, dimension, 1)}; }
constexpr int64_t kGreyStep = KeyStep(1);
// Down and across, the far neighbours, in the order of their place before a row's own entry.
constexpr int64_t kFarSteps[] = {KeyStep(3), KeyStep(2)};
constexpr int kFarCount = static_cast<int>(std::size(kFarSteps));

// Finds the far neighbours by a merge over the sorted keys: for each far step, the first vertex
// whose key is not below the last one wanted, kept by value so that the compiler holds them in
// registers. `keys` ends in two that no step reaches.
class MergedNeighbours {
 public:
  explicit MergedNeighbours(const int64_t* keys) : keys_(keys) {}

  // The vertex `i`'s step before or after `key`, and whether it is there.
  std::pair<int, bool> Before(int i, int64_t key) { return Find(before_[i], key - kFarSteps[i]); }
  std::pair<int, bool> After(int i, int64_t key) { return Find(after_[i], key + kFarSteps[i]); }

 private:
  std::pair<int, bool> Find(int& other, int64_t wanted) const {
    while (keys_[other] < wanted) ++other;
    return {other, keys_[other] == wanted};
  }

  const int64_t* keys_;
  std::array<int, kFarCount> before_ = {};
  std::array<int, kFarCount> after_ = {};
};

#if defined(__AVX2__)
// On x86, finds the far neighbours of a grid whose range bytes are below 32 by a table over the
// keys' cells, key >> 8, which the far steps move by whole cells: each cell's vertices are numbered
// from its first, and its bit r is set where it holds range byte r. So a neighbour is a look-up and
// a count, where the merge's loops end at places that no branch foresees.
class CellNeighbours {
 public:
  // Range bytes below this are held.
  static constexpr uint32_t kRanges = 32;
  // Cells before and after the keys', so that the steps of a grid's first and last cells look up
  // empty cells. A step down is kMaxCellsAcross cells.
  static constexpr int kPadding = kMaxCellsAcross;

  // Whether the keys, ascending, suit this finder.
  static bool Suits(const std::vector<uint32_t>& keys) {
    uint32_t ranges = 0;
    for (const uint32_t key : keys) ranges |= key;
    return !keys.empty() && (ranges & 0xFF) < kRanges;
  }

  // The room that the table takes, in 32-bit words.
  static size_t Words(const std::vector<uint32_t>& keys) {
    return 2 * ((keys.back() >> 8) + 1 + 2 * kPadding);
  }

  // `table` holds Words cleared words. Each cell's bits are gathered in a register while the keys
  // stay in it, where an or into memory would wait for the last one's store.
  CellNeighbours(const std::vector<uint32_t>& keys, uint32_t* table)
      : ranges_(table + kPadding),
        firsts_(reinterpret_cast<int*>(table) + Words(keys) / 2 + kPadding),
        cells_end_(static_cast<int>(Words(keys) / 2) - kPadding) {
    const int count = static_cast<int>(keys.size());
    uint32_t cell = keys[0] >> 8, ranges = 0;
    firsts_[cell] = 0;
    for (int vertex = 0; vertex < count; ++vertex) {
      const uint32_t its = keys[vertex] >> 8;
      if (its != cell) {
        ranges_[cell] = ranges;
        cell = its;
        ranges = 0;
        firsts_[cell] = vertex;
      }
      ranges |= 1U << (keys[vertex] & 0xFF);
    }
    ranges_[cell] = ranges;
  }

  std::pair<int, bool> Before(int i, int64_t key) const {
    return Find(key, -static_cast<int>(kFarSteps[i] >> 8));
  }
  std::pair<int, bool> After(int i, int64_t key) const {
    return Find(key, static_cast<int>(kFarSteps[i] >> 8));
  }

  // The same for eight keys, a key a lane, ascending: the neighbours, and all ones where they are
  // there. Eight vertices one after another lie within eight cells but where a row of cells ends,
  // as every cell has one, so their cells' entries are picked from one load of eight in place of a
  // gather.
  std::pair<__m256i, __m256i> Find(__m256i keys, int cells) const {
    const __m256i cell = _mm256_add_epi32(_mm256_srli_epi32(keys, 8), _mm256_set1_epi32(cells));
    const int from = _mm256_cvtsi256_si32(cell);
    __m256i ranges, first;
    if (_mm256_extract_epi32(cell, 7) - from < 8 && from + 8 <= cells_end_) [[likely]] {
      const __m256i lane = _mm256_sub_epi32(cell, _mm256_set1_epi32(from));
      ranges = _mm256_permutevar8x32_epi32(
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ranges_ + from)), lane);
      first = _mm256_permutevar8x32_epi32(
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(firsts_ + from)), lane);
    } else {
      ranges =
          _mm256_i32gather_epi32(reinterpret_cast<const int*>(ranges_), cell, sizeof(uint32_t));
      first = _mm256_i32gather_epi32(firsts_, cell, sizeof(int));
    }
    const __m256i range = _mm256_and_si256(keys, _mm256_set1_epi32(0xFF));
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i below =
        _mm256_and_si256(ranges, _mm256_sub_epi32(_mm256_sllv_epi32(one, range), one));
    const __m256i found = _mm256_sub_epi32(_mm256_setzero_si256(),
                                           _mm256_and_si256(_mm256_srlv_epi32(ranges, range), one));
    return {_mm256_add_epi32(first, CountBits(below)), found};
  }

 private:
  // The bits set in each lane, by a table of each nibble's.
  static __m256i CountBits(__m256i bits) {
    const __m256i nibble_bits = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0,
                                                 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
    const __m256i low = _mm256_set1_epi8(0x0F);
    const __m256i bytes = _mm256_add_epi8(
        _mm256_shuffle_epi8(nibble_bits, _mm256_and_si256(bits, low)),
        _mm256_shuffle_epi8(nibble_bits, _mm256_and_si256(_mm256_srli_epi16(bits, 4), low)));
    return _mm256_madd_epi16(_mm256_maddubs_epi16(bytes, _mm256_set1_epi8(1)),
                             _mm256_set1_epi16(1));
  }

  std::pair<int, bool> Find(int64_t key, int cells) const {
    const ptrdiff_t cell = static_cast<ptrdiff_t>(key >> 8) + cells;
    const uint32_t range = static_cast<uint32_t>(key) & 0xFF;
    const uint32_t below = ranges_[cell] & ((1U << range) - 1);
    return {firsts_[cell] + __builtin_popcount(below), (ranges_[cell] >> range & 1) != 0};
  }

  uint32_t* ranges_;
  int* firsts_;
  int cells_end_;  // Past the last cell whose entries the table holds.
};

// The chunk of rows from `vertex`, a multiple of 8 from 8 on, whose rows up to two past it the
// grid holds, as LayOutRows lays out a chunk's rows one by one; returns the entries made.
int LayOutChunk(const uint32_t* keys, const CellNeighbours& neighbours, float own_weight,
                int vertex, int entry, Matrix& blur) {
  const int first = vertex / kChunkRows * kChunkSize;
  int* column = blur.innerIndexPtr() + first;
  float* value = blur.valuePtr() + first;
  const __m256i key = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(keys + vertex));
  const __m256i lanes =
      _mm256_add_epi32(_mm256_set1_epi32(vertex), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  __m256i entries = _mm256_set1_epi32(1);
  const auto put = [&](int place, __m256i other, __m256i found) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(column + place * kChunkRows),
                        _mm256_blendv_epi8(lanes, other, found));
    _mm256_storeu_ps(value + place * kChunkRows,
                     _mm256_and_ps(_mm256_castsi256_ps(found), _mm256_set1_ps(1)));
    entries = _mm256_sub_epi32(entries, found);
  };
  const auto far = [&](int place, int64_t step) {
    const auto [other, found] = neighbours.Find(key, static_cast<int>(step >> 8));
    put(place, other, found);
  };
  // Keys are unique and ascending, so a grey neighbour one or two vertices away is found by 32-bit
  // keys as by wide ones.
  const auto grey = [&](int place, int side) {
    const __m256i wanted = _mm256_add_epi32(key, _mm256_set1_epi32(side * kGreyStep));
    const __m256i one = _mm256_cmpeq_epi32(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(keys + vertex + side)), wanted);
    const __m256i two = _mm256_cmpeq_epi32(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(keys + vertex + 2 * side)), wanted);
    // One away where it is there, else two.
    const __m256i other =
        _mm256_add_epi32(lanes, _mm256_sub_epi32(_mm256_set1_epi32(2 * side),
                                                 _mm256_and_si256(one, _mm256_set1_epi32(side))));
    put(place, other, _mm256_or_si256(one, two));
  };
  far(0, -kFarSteps[0]);
  far(1, -kFarSteps[1]);
  grey(kGreyBefore, -1);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(column + kItself * kChunkRows), lanes);
  _mm256_storeu_ps(value + kItself * kChunkRows, _mm256_set1_ps(own_weight));
  grey(kGreyAfter, 1);
  far(kChunkPlaces - 2, kFarSteps[1]);
  far(kChunkPlaces - 1, kFarSteps[0]);
  alignas(32) int counts[kChunkRows];
  _mm256_store_si256(reinterpret_cast<__m256i*>(counts), entries);
  int* starts = blur.outerIndexPtr() + vertex;
  for (int row = 0; row < kChunkRows; ++row) {
    starts[row] = entry;
    entry += counts[row];
  }
  return entry;
}

// Sets each chunk's windows of its far places, from the columns that LayOutRows laid out in
// chunks: the four places' least and most columns found together, a place a lane.
void SetWindows(Matrix& blur) {
  const int count = static_cast<int>(blur.outerSize());
  int* columns = blur.innerIndexPtr();
  const __m256i none = _mm256_set1_epi32(INT32_MAX);
  // Of four vectors, the least of each one's lanes, in lanes 0 to 3.
  const auto least = [](__m256i a, __m256i b, __m256i c, __m256i d) {
    const __m256i ab = _mm256_min_epi32(_mm256_unpacklo_epi32(a, b), _mm256_unpackhi_epi32(a, b));
    const __m256i cd = _mm256_min_epi32(_mm256_unpacklo_epi32(c, d), _mm256_unpackhi_epi32(c, d));
    const __m256i all =
        _mm256_min_epi32(_mm256_unpacklo_epi64(ab, cd), _mm256_unpackhi_epi64(ab, cd));
    return _mm256_min_epi32(all, _mm256_permute2x128_si256(all, all, 1));
  };
  const __m256i window = _mm256_set1_epi32(kWindow);
  const __m256i last_first = _mm256_set1_epi32(std::max(0, count - kWindow));
  const __m256i usable = _mm256_set1_epi32(count >= kWindow ? -1 : 0);
  for (int vertex = 0; vertex + kChunkRows <= count; vertex += kChunkRows) {
    int* at = columns + vertex / kChunkRows * kChunkSize;
    const __m256i lanes =
        _mm256_add_epi32(_mm256_set1_epi32(vertex), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    __m256i lowest[4], highest[4];
    int i = 0;
    for (const int place : {0, 1, kChunkPlaces - 2, kChunkPlaces - 1}) {
      const __m256i column =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + place * kChunkRows));
      const __m256i missing = _mm256_cmpeq_epi32(column, lanes);
      lowest[i] = _mm256_blendv_epi8(column, none, missing);
      highest[i++] =
          _mm256_blendv_epi8(_mm256_sub_epi32(_mm256_setzero_si256(), column), none, missing);
    }
    // Of places 0, 1, 5 and 6, a lane each; none found gives a first of count - kWindow.
    const __m256i low = least(lowest[0], lowest[1], lowest[2], lowest[3]);
    const __m256i high = _mm256_sub_epi32(_mm256_setzero_si256(),
                                          least(highest[0], highest[1], highest[2], highest[3]));
    const __m256i first =
        _mm256_max_epi32(_mm256_setzero_si256(), _mm256_min_epi32(low, last_first));
    // Where none is found, any window fits.
    const __m256i fits = _mm256_and_si256(
        usable, _mm256_or_si256(_mm256_cmpeq_epi32(low, none),
                                _mm256_cmpgt_epi32(window, _mm256_sub_epi32(high, first))));
    const __m256i windows = _mm256_or_si256(first, _mm256_xor_si256(fits, _mm256_set1_epi32(-1)));
    // Places 0, 1, 5 and 6 to their own lanes, the others keeping the rows.
    const __m256i placed =
        _mm256_permutevar8x32_epi32(windows, _mm256_setr_epi32(0, 1, 0, 0, 0, 2, 3, 0));
    int* own = at + kItself * kChunkRows;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(own), _mm256_blend_epi32(lanes, placed, 0x63));
  }
}

#endif

// Lays out B's rows and their starts, in chunks when `in_chunks`; each row's entries go in
// ascending order of the key, which is the order of the vertices: down, across and grey before the
// vertex, then grey, across and down after it.
template <typename Neighbours>
void LayOutRows(const std::vector<uint32_t>& keys, Neighbours neighbours, float own_weight,
                bool in_chunks, Matrix& blur) {
  const int count = static_cast<int>(keys.size());
  int* starts = blur.outerIndexPtr();
  int* columns = blur.innerIndexPtr();
  float* values = blur.valuePtr();
  int entry = 0;
  // The grey neighbour lies at most two vertices away: only the other mask bit comes between.
  const auto grey = [&keys, count](int other, int64_t wanted) {
    return other >= 0 && other < count && int64_t{keys[other]} == wanted;
  };
  int vertex = 0;
#if defined(__AVX2__)
  static_assert(1 + 2 * (1 + kFarCount) == kChunkPlaces);
  // The chunks' rows, each neighbour at its place whether or not it exists.
  for (const int chunked = in_chunks ? count / kChunkRows * kChunkRows : 0; vertex < chunked;
       ++vertex) {
    if constexpr (std::is_same_v<Neighbours, CellNeighbours>) {
      if (vertex % kChunkRows == 0 && vertex >= kChunkRows && vertex + kChunkRows + 2 <= count) {
        entry = LayOutChunk(keys.data(), neighbours, own_weight, vertex, entry, blur);
        vertex += kChunkRows - 1;
        continue;
      }
    }
    starts[vertex] = entry;
    const int64_t key = keys[vertex];
    const int first = vertex / kChunkRows * kChunkSize + vertex % kChunkRows;
    int* column = columns + first;
    float* value = values + first;
    // By masks, as branches on whether a neighbour is there are not foreseen.
    const auto put = [&](int place, std::pair<int, bool> other) {
      const int found = other.second;
      column[place * kChunkRows] = vertex ^ ((other.first ^ vertex) & -found);
      value[place * kChunkRows] = static_cast<float>(found);
      entry += found;
    };
#pragma GCC unroll 2
    for (int i = 0; i < kFarCount; ++i) put(i, neighbours.Before(i, key));
    const bool one_before = grey(vertex - 1, key - kGreyStep);
    const bool two_before = grey(vertex - 2, key - kGreyStep);
    put(kGreyBefore, {vertex - 2 + one_before, one_before || two_before});
    put(kItself, {vertex, true});
    value[kItself * kChunkRows] = own_weight;
    const bool one_after = grey(vertex + 1, key + kGreyStep);
    const bool two_after = grey(vertex + 2, key + kGreyStep);
    put(kGreyAfter, {vertex + 2 - one_after, one_after || two_after});
#pragma GCC unroll 2
    for (int i = kFarCount - 1; i >= 0; --i) put(kChunkPlaces - 1 - i, neighbours.After(i, key));
  }
  // The rows after them in the order of their entries, from the chunks' end.
  const int moved = vertex * kChunkPlaces - entry;
#else
  static_cast<void>(in_chunks);
  const int moved = 0;
#endif
  const auto add = [columns, values, &entry, moved](int other, float weight) {
    columns[entry + moved] = other;
    values[entry + moved] = weight;
    ++entry;
  };
  const auto link = [&add](std::pair<int, bool> other) {
    if (other.second) add(other.first, 1);
  };
  const auto link_grey = [&grey, &add](int other, int64_t wanted) {
    if (grey(other, wanted)) add(other, 1);
  };
  for (; vertex < count; ++vertex) {
    starts[vertex] = entry;
    const int64_t key = keys[vertex];
#pragma GCC unroll 2
    for (int i = 0; i < kFarCount; ++i) link(neighbours.Before(i, key));
    link_grey(vertex - 2, key - kGreyStep);
    link_grey(vertex - 1, key - kGreyStep);
    add(vertex, own_weight);
    link_grey(vertex + 1, key + kGreyStep);
    link_grey(vertex + 2, key + kGreyStep);
#pragma GCC unroll 2
    for (int i = kFarCount - 1; i >= 0; --i) link(neighbours.After(i, key));
  }
  starts[count] = entry;
}

}  // namespace

Matrix GridBlurMatrix(const BilateralGrid& grid, float own_weight, bool in_chunks) {
  constexpr int kMostEntries = 1 + 2 * (1 + kFarCount);
  const int count = grid.vertex_count();
  Matrix blur(count, count);
  blur.resizeNonZeros(Eigen::Index{kMostEntries} * count);
#if defined(__AVX2__)
  if (CellNeighbours::Suits(grid.keys)) {
    std::vector<uint32_t> table(CellNeighbours::Words(grid.keys));
    LayOutRows(grid.keys, CellNeighbours(grid.keys, table.data()), own_weight, in_chunks, blur);
  } else
#endif
  {
    // The keys, and past them two that no step reaches.
    std::vector<int64_t> keys(grid.keys.begin(), grid.keys.end());
    keys.insert(keys.end(), 2, INT64_MAX);
    LayOutRows(grid.keys, MergedNeighbours(keys.data()), own_weight, in_chunks, blur);
  }
#if defined(__AVX2__)
  if (in_chunks) SetWindows(blur);
#endif
  // Keeps the block, and the chunks past its entries.
  blur.resizeNonZeros(blur.outerIndexPtr()[count]);
  return blur;
}

void BilateralGridSolve(const void* /*unread*/, stPreviewDepth* ctx) {
  const int status = Guarded([&] {
    const stDepthSolveParams& params = ctx->solve;
    const BilateralGrid grid(PlaneOf(*params.guide), PlaneOf(*ctx->mask), params.shiftX,
                             params.shiftY, params.paramL0);
    Matrix system = GridBlurMatrix(grid, kOwnWeight, true);
    const Eigen::VectorXi diagonals =
        SmoothnessMatrix(grid, kConfidenceValid * static_cast<float>(params.lambda), system);
    SolveAndSlice(grid, system, diagonals, PlaneOf(*ctx->refined), PlaneOf<int16_t>(*ctx->conf));
    return ZOLVIC_OK;
  });
  if (status != ZOLVIC_OK) LOG_ERROR_HERE(kDepthTag, "%s\n", ZolvicGetErrorString(status));
}

}  // namespace zolvic
