#include "preview/rectify/fit/rotation_model.h"

#include <climits>

#include "preview/rectify/fit/mixed_precision.h"
#include "preview/rectify/fit/rotation.h"

namespace zolvic::rectify {
namespace {

using matrixLib::addF32F64;
using matrixLib::addF64F32;
using matrixLib::assignF64ToF32;
using matrixLib::Matrix;
using matrixLib::multiplyF32F64;
using matrixLib::RowTimes;
using matrixLib::scaleF32ToF64;
using matrixLib::TimesColumn;

constexpr int kUnknowns = 6;  // The rotation vector; the inverse focal length, cx and cy.
constexpr size_t kFewInliers = 30;

struct Pair {
  Point main;
  Vector3 aux;
};

struct Problem {
  const Matrix3& k_main;
  int across;  // The coordinate whose residual counts.
  std::vector<Pair> pairs;
};

struct Model {
  Model(const Vector3& rotation_vector, Matrix3 inverse_k)
      : r(rotation_vector), k_inverse(std::move(inverse_k)) {
    rodriguesToRotation(r.data(), rotation);
  }

  // The other entries of the inverse stay as they are, zeros with their signs.
  Model Moved(const Matrix<float>& step) const {
    Matrix3 moved = k_inverse;
    moved[0] += step[3];
    moved[4] += step[3];
    moved[2] += step[4];
    moved[5] += step[5];
    return {{r[0] + step[0], r[1] + step[1], r[2] + step[2]}, std::move(moved)};
  }
  Matrix<float> Unknowns() const {
    return {kUnknowns, 1, {r[0], r[1], r[2], k_inverse[0], k_inverse[2], k_inverse[5]}};
  }
  // In the main camera's frame.
  Vector3 Ray(const Pair& pair) const {
    return TimesColumn(rotation.data(), TimesColumn(k_inverse.data(), pair.aux));
  }

  Vector3 r;
  Matrix3 rotation{3, 3};
  Matrix3 k_inverse;
};

double Residual(const Problem& problem, const Pair& pair, const Vector3& ray) {
  const Vector3 pixel = TimesColumn(problem.k_main.data(), ray);
  return (problem.across ? pair.main.y : pair.main.x) - pixel[problem.across] / pixel[2];
}

// Of the predicted coordinate.
std::array<float, kUnknowns> Derivatives(const Problem& problem, const Model& model,
                                         const Pair& pair, const Vector3& t) {
  const float focal = problem.k_main.at(problem.across, problem.across);
  Vector3 by_ray = {0, 0, -(t[problem.across] * focal) / (t[2] * t[2])};
  by_ray[problem.across] = focal / t[2];
  const float ray_by_turn[] = {0, t[2], -t[1], -t[2], 0, t[0], t[1], -t[0], 0};
  const Vector3 by_turn = RowTimes(by_ray, ray_by_turn);
  // How the ray before the rotation moves with the focal term, cx and cy.
  const float aux_by_terms[] = {pair.aux[0], pair.aux[2], 0, pair.aux[1], 0, pair.aux[2], 0, 0, 0};
  const Vector3 by_terms = RowTimes(RowTimes(by_ray, model.rotation.data()), aux_by_terms);
  return {by_turn[0], by_turn[1], by_turn[2], by_terms[0], by_terms[1], by_terms[2]};
}

struct NormalEquations {
  Matrix<float> a{kUnknowns, kUnknowns};
  Matrix<float> gradient{kUnknowns, 1};
  double cost = 0;
};

NormalEquations buildNormalEquations(const Problem& problem, const Model& model) {
  NormalEquations sums;
  for (const Pair& pair : problem.pairs) {
    const Vector3 ray = model.Ray(pair);
    const double residual = Residual(problem, pair, ray);
    const auto row = Derivatives(problem, model, pair, ray);
    sums.cost += residual * residual;
    for (int i = 0; i < kUnknowns; ++i) {
      for (int j = 0; j < kUnknowns; ++j) sums.a.at(i, j) += row[i] * row[j];
      sums.gradient.at(i) = static_cast<float>(sums.gradient.at(i) + residual * row[i]);
    }
  }
  return sums;
}

// The cost over all pairs. Then only the inliers stay, unless they are too few.
double evaluateCostAndTrim(Problem& problem, const Model& model, int iteration) {
  constexpr double kThresholds[] = {3, 2.5, 2, 1.25, 1, 0.75};
  const double threshold = kThresholds[std::min<int>(iteration, std::size(kThresholds) - 1)];
  double cost = 0;
  std::vector<Pair> inliers;
  for (const Pair& pair : problem.pairs) {
    const double residual = Residual(problem, pair, model.Ray(pair));
    cost += residual * residual;
    if (std::abs(residual) < threshold) inliers.push_back(pair);
  }
  if (inliers.size() > kFewInliers) problem.pairs = std::move(inliers);
  return cost;
}

double Norm(const Matrix<float>& v) { return std::sqrt((v.transpose() * v)[0]); }

double LargestMagnitude(const Matrix<float>& m) {
  float largest = 0;
  for (int i = 0, n = static_cast<int>(m.numel()); i < n; ++i)
    largest = std::max(largest, std::abs(m[i]));
  return largest;
}

// From the first, each replaced only by a larger one.
double LargestOnDiagonal(const Matrix<float>& m) {
  float largest = m(0, 0);
  for (int i = 1; i < m.rows(); ++i) {
    if (m(i, i) > largest) largest = m(i, i);
  }
  return largest;
}

struct Damping {
  // `gain` is the fall of the cost over the fall that was predicted.
  void Update(double gain) {
    const double excess = 2 * gain - 1;
    mu *= gain > 0 ? std::max(1 - excess * excess * excess, 0.333) : growth;
    // Held at 2^30, where doubling would overflow: a scale of 0 never grows, so nothing else
    // ends a run of steps that do not lower the cost.
    growth = gain > 0 ? 2 : growth <= INT_MAX / 2 ? 2 * growth : growth;
  }

  double mu = 0;
  int growth = 2;
};

}  // namespace

void optimizeRotationModel(const TeleWideParam& param, const Points& main, const Points& aux,
                           const Matrix3& KMain, Matrix3& KAux, Matrix3& R, uint32_t& steps) {
  Problem problem{KMain, BaselineAlongX(param.orientation) ? 1 : 0, {}};
  for (size_t i = 0; i < main.size(); ++i) {
    problem.pairs.push_back({main[i], {aux[i].x, aux[i].y, 1}});
  }
  float q[4];
  rotationToQuaternion(inverse(R), q);
  Vector3 r;
  quaternionToRotationVector(q, r.data());
  Model model(r, inverse(KAux));
  Damping damping;

  for (int iteration = 0; iteration < param.paramMI; ++iteration, ++steps) {
    const auto [a, gradient, cost] = buildNormalEquations(problem, model);
    if (iteration == 0) damping.mu = param.paramDT * LargestOnDiagonal(a);
    Matrix<float> damped(kUnknowns, kUnknowns);
    assignF64ToF32(damped,
                   addF32F64(a, scaleF32ToF64(damping.mu, Matrix<float>::Identity(kUnknowns))));
    const Matrix<float> step = inverse(damped) * gradient;
    Model candidate = model.Moved(step);
    const double new_cost = evaluateCostAndTrim(problem, candidate, iteration);

    if (param.paramBE * (Norm(model.Unknowns()) + param.paramBE) > Norm(step) ||
        param.paramDE > LargestMagnitude(gradient) ||
        !(std::abs(new_cost - cost) / new_cost >= param.paramCE)) {
      break;
    }
    // A step that raises the cost is taken too; only the damping answers it.
    const double predicted =
        multiplyF32F64(step.transpose(), addF64F32(scaleF32ToF64(damping.mu, step), gradient))[0];
    damping.Update((cost - new_cost) / static_cast<float>(predicted));
    model = std::move(candidate);
  }
  KAux = inverse(model.k_inverse);
  R = inverse(model.rotation);
}

void huberLoss(double out[3], double s, double a) {
  if (a * a >= s) {
    out[0] = s;
    out[1] = 1;
    out[2] = 0;
    return;
  }
  const double r = std::sqrt(s);
  out[0] = 2 * a * r - a * a;
  out[1] = std::max(a / r, DBL_MIN);
  out[2] = -out[1] / (2 * s);
}

void cauchyLoss(double out[3], double s, double a) {
  const double c = 1 / (a * a);
  const double w = c * s + 1;
  const double i = 1 / w;
  out[0] = std::log(w) * a * a;
  out[1] = std::max(i, DBL_MIN);
  out[2] = -c * i * i;
}

}  // namespace zolvic::rectify
