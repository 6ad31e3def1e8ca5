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

// Points (x, y, 1), the main and the auxiliary list pairing up by index.
using WorkingList = std::vector<Vector3>;

// The coordinate whose residual counts.
int Across(const TeleWideParam& param) { return BaselineAlongX(param.orientation) ? 1 : 0; }

// In the main camera's frame.
Vector3 Ray(const Matrix3& rotation, const Matrix3& Kinv, const Vector3& aux) {
  return TimesColumn(rotation.data(), TimesColumn(Kinv.data(), aux));
}

double Residual(int across, const Matrix3& KMain, const Vector3& main, const Vector3& ray) {
  const Vector3 pixel = TimesColumn(KMain.data(), ray);
  return main[across] - pixel[across] / pixel[2];
}

// Of the predicted coordinate: the rotation vector's three, then the focal term, cx and cy.
std::array<float, kUnknowns> Derivatives(int across, const Matrix3& KMain, const Matrix3& rotation,
                                         const Vector3& aux, const Vector3& t) {
  const float focal = KMain.at(across, across);
  Vector3 by_ray = {0, 0, -(t[across] * focal) / (t[2] * t[2])};
  by_ray[across] = focal / t[2];
  const float ray_by_turn[] = {0, t[2], -t[1], -t[2], 0, t[0], t[1], -t[0], 0};
  const Vector3 by_turn = RowTimes(by_ray, ray_by_turn);
  // How the ray before the rotation moves with the focal term, cx and cy.
  const float aux_by_terms[] = {aux[0], aux[2], 0, aux[1], 0, aux[2], 0, 0, 0};
  const Vector3 by_terms = RowTimes(RowTimes(by_ray, rotation.data()), aux_by_terms);
  return {by_turn[0], by_turn[1], by_turn[2], by_terms[0], by_terms[1], by_terms[2]};
}

// Adds each pair's equations to A and g; Fold is the cost of the model (Kinv, r).
void buildNormalEquations(const TeleWideParam& param, const WorkingList& main,
                          const WorkingList& aux, const Matrix3& KMain, const Matrix3& Kinv,
                          const Vector3& r, Matrix<float>& A, Matrix<float>& g, double& Fold) {
  const int across = Across(param);
  Matrix3 rotation(3, 3);
  rodriguesToRotation(r.data(), rotation);
  Fold = 0;
  for (size_t p = 0; p < main.size(); ++p) {
    const Vector3 ray = Ray(rotation, Kinv, aux[p]);
    const double residual = Residual(across, KMain, main[p], ray);
    const auto row = Derivatives(across, KMain, rotation, aux[p], ray);
    Fold += residual * residual;
    for (int i = 0; i < kUnknowns; ++i) {
      for (int j = 0; j < kUnknowns; ++j) A.at(i, j) += row[i] * row[j];
      g.at(i) = static_cast<float>(g.at(i) + residual * row[i]);
    }
  }
}

// Fnew is the cost over all pairs. Then only the inliers of iteration k stay, unless they are too
// few.
void evaluateCostAndTrim(const TeleWideParam& param, WorkingList& main, WorkingList& aux,
                         const Matrix3& KMain, const Matrix3& Kinv, const Vector3& r, double& Fnew,
                         int k) {
  constexpr double kThresholds[] = {3, 2.5, 2, 1.25, 1, 0.75};
  const double threshold = kThresholds[std::min<int>(k, std::size(kThresholds) - 1)];
  const int across = Across(param);
  Matrix3 rotation(3, 3);
  rodriguesToRotation(r.data(), rotation);
  Fnew = 0;
  WorkingList main_inliers, aux_inliers;
  for (size_t p = 0; p < main.size(); ++p) {
    const double residual = Residual(across, KMain, main[p], Ray(rotation, Kinv, aux[p]));
    Fnew += residual * residual;
    if (std::abs(residual) < threshold) {
      main_inliers.push_back(main[p]);
      aux_inliers.push_back(aux[p]);
    }
  }
  if (main_inliers.size() > kFewInliers) {
    main = std::move(main_inliers);
    aux = std::move(aux_inliers);
  }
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
  WorkingList main_list, aux_list;
  for (size_t i = 0; i < main.size(); ++i) {
    main_list.push_back({main[i].x, main[i].y, 1});
    aux_list.push_back({aux[i].x, aux[i].y, 1});
  }
  float q[4];
  rotationToQuaternion(inverse(R), q);
  Vector3 r;
  quaternionToRotationVector(q, r.data());
  Matrix3 Kinv = inverse(KAux);
  Damping damping;

  for (int k = 0; k < param.paramMI; ++k, ++steps) {
    Matrix<float> A(kUnknowns, kUnknowns);
    Matrix<float> g(kUnknowns, 1);
    double Fold = 0;
    buildNormalEquations(param, main_list, aux_list, KMain, Kinv, r, A, g, Fold);
    if (k == 0) damping.mu = param.paramDT * LargestOnDiagonal(A);
    Matrix<float> damped(kUnknowns, kUnknowns);
    assignF64ToF32(damped,
                   addF32F64(A, scaleF32ToF64(damping.mu, Matrix<float>::Identity(kUnknowns))));
    const Matrix<float> step = inverse(damped) * g;

    const Vector3 moved_r = {r[0] + step[0], r[1] + step[1], r[2] + step[2]};
    // The other entries of the inverse stay as they are, zeros with their signs.
    Matrix3 moved_Kinv = Kinv;
    moved_Kinv[0] += step[3];
    moved_Kinv[4] += step[3];
    moved_Kinv[2] += step[4];
    moved_Kinv[5] += step[5];
    double Fnew = 0;
    evaluateCostAndTrim(param, main_list, aux_list, KMain, moved_Kinv, moved_r, Fnew, k);

    const Matrix<float> unknowns(kUnknowns, 1, {r[0], r[1], r[2], Kinv[0], Kinv[2], Kinv[5]});
    if (param.paramBE * (Norm(unknowns) + param.paramBE) > Norm(step) ||
        param.paramDE > LargestMagnitude(g) || !(std::abs(Fnew - Fold) / Fnew >= param.paramCE)) {
      break;
    }
    // A step that raises the cost is taken too; only the damping answers it.
    const double predicted =
        multiplyF32F64(step.transpose(), addF64F32(scaleF32ToF64(damping.mu, step), g))[0];
    damping.Update((Fold - Fnew) / static_cast<float>(predicted));
    r = moved_r;
    Kinv = std::move(moved_Kinv);
  }
  KAux = inverse(Kinv);
  Matrix3 rotation(3, 3);
  rodriguesToRotation(r.data(), rotation);
  R = inverse(rotation);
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
