#include "preview/depth/bilateral_solver.h"

#include <Eigen/IterativeLinearSolvers>
#include <Eigen/SparseCore>
#include <vector>

#include "basic/utils/saturate.h"
#include "preview/depth/grid_matrix.h"

namespace zolvic {
namespace {

using Vector = Eigen::VectorXf;

// In the blur, 12 x + B x, against 1 for each neighbour.
constexpr float kOwnWeight = kBlurSelf + kGridSelf;
constexpr int kBistochasticRounds = 10;

// The scales n with which each row of diag(n) * blur * diag(n) sums to its vertex's pixel count.
Vector BistochasticScales(const BilateralGrid& grid, const Matrix& blur) {
  const Eigen::Map<const Eigen::ArrayXf> counts(grid.pixel_counts.data(), grid.vertex_count());
  Vector scales = Vector::Ones(grid.vertex_count());
  Vector blurred(grid.vertex_count());
  for (int round = 0; round < kBistochasticRounds; ++round) {
    blurred.noalias() = blur * scales;
    // Eigen's own root is an estimate on some processors.
    scales = (scales.array() * counts / blurred.array()).unaryExpr([](float square) {
      return std::sqrt(square);
    });
  }
  return scales;
}

// Turns the blur into diag(weights) + smoothness * (diag(counts) - diag(n) * blur * diag(n)).
void MakeSystem(const BilateralGrid& grid, const Vector& weights, float smoothness,
                Matrix& matrix) {
  const Vector scales = BistochasticScales(grid, matrix);
  for (int vertex = 0; vertex < grid.vertex_count(); ++vertex) {
    for (Matrix::InnerIterator entry(matrix, vertex); entry; ++entry) {
      const float link = scales[vertex] * (entry.value() * scales[entry.col()]);
      entry.valueRef() = entry.col() == vertex
                             ? weights[vertex] + smoothness * (grid.pixel_counts[vertex] - link)
                             : smoothness * -link;
    }
  }
}

struct DataTerm {
  Vector weights;
  Vector weighted_disparities;
};

DataTerm Splat(const BilateralGrid& grid, PlaneView<const uint8_t> disparity,
               PlaneView<const int16_t> confidence) {
  Eigen::VectorX<int64_t> weights = Eigen::VectorX<int64_t>::Zero(grid.vertex_count());
  Eigen::VectorX<int64_t> products = weights;
  ForEachPixel(
      [&](uint32_t vertex, uint8_t code, int64_t weight) {
        weights[vertex] += weight;
        products[vertex] += weight * code;
      },
      grid.vertices(), disparity, confidence);
  return {weights.cast<float>(), products.cast<float>()};
}

Vector Solve(const Matrix& system, const DataTerm& data, SolveEffort effort) {
  Eigen::ConjugateGradient<Matrix, Eigen::Lower | Eigen::Upper> solver(system);
  solver.setMaxIterations(effort.iterations).setTolerance(effort.tolerance);
  const Vector guess = data.weighted_disparities.cwiseQuotient(data.weights);
  return solver.solveWithGuess(data.weighted_disparities, guess);
}

void Slice(const BilateralGrid& grid, const Vector& values, PlaneView<uint8_t> disparity) {
  const Eigen::VectorX<uint8_t> codes = values.unaryExpr(&Saturate<uint8_t, float>);
  ForEachPixel([table = codes.data()](uint8_t& code, uint32_t vertex) { code = table[vertex]; },
               disparity, grid.vertices());
}

}  // namespace

Matrix GridBlurMatrix(const BilateralGrid& grid, float own_weight) {
  // A vertex and its neighbours in grey level, across and down, as ascending steps of the key.
  constexpr auto step = [](int dimension) { return int64_t{ShiftedKey(0, dimension, 1)}; };
  constexpr int64_t kStencil[] = {-step(3), -step(2), -step(1), 0, step(1), step(2), step(3)};
  constexpr int kStencilSize = std::size(kStencil);
  const int count = grid.vertex_count();
  // The keys, and past them one that no step reaches.
  std::vector<int64_t> keys(grid.keys.begin(), grid.keys.end());
  keys.push_back(INT64_MAX);

  // For each step of the stencil, the vertex that far from each, or -1: a merge over the sorted
  // keys.
  std::vector<int> found(size_t{kStencilSize} * count);
  int entries = 0;
  for (int i = 0; i < kStencilSize; ++i) {
    int* vertices = &found[static_cast<size_t>(i) * count];
    int other = 0;
    for (int vertex = 0; vertex < count; ++vertex) {
      const int64_t wanted = keys[vertex] + kStencil[i];
      while (keys[other] < wanted) ++other;
      const bool there = keys[other] == wanted;
      vertices[vertex] = there ? other : -1;
      entries += there;
    }
  }

  Matrix blur(count, count);
  blur.resizeNonZeros(entries);
  int* starts = blur.outerIndexPtr();
  int* columns = blur.innerIndexPtr();
  float* values = blur.valuePtr();
  int entry = 0;
  for (int vertex = 0; vertex < count; ++vertex) {
    starts[vertex] = entry;
    for (int i = 0; i < kStencilSize; ++i) {
      const int other = found[static_cast<size_t>(i) * count + vertex];
      if (other < 0) continue;
      columns[entry] = other;
      values[entry] = other == vertex ? own_weight : 1;
      ++entry;
    }
  }
  starts[count] = entry;
  return blur;
}

void BilateralGridSolve(stPreviewDepth* ctx, SolveEffort effort) {
  const int status = Guarded([&] {
    const stDepthSolveParams& params = ctx->solve;
    const BilateralGrid grid(PlaneOf(*params.guide), PlaneOf(*ctx->mask), params.shiftX,
                             params.shiftY, params.paramL0);
    const DataTerm data = Splat(grid, PlaneOf(*ctx->refined), PlaneOf<int16_t>(*ctx->conf));
    Matrix system = GridBlurMatrix(grid, kOwnWeight);
    MakeSystem(grid, data.weights, kConfidenceValid * static_cast<float>(params.lambda), system);
    Slice(grid, Solve(system, data, effort), PlaneOf(*ctx->refined));
    return ZOLVIC_OK;
  });
  if (status != ZOLVIC_OK) LOG_ERROR_HERE(kDepthTag, "%s\n", ZolvicGetErrorString(status));
}

}  // namespace zolvic
