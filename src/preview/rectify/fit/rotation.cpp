#include "preview/rectify/fit/rotation.h"

#include <cfloat>

namespace zolvic::rectify {

using matrixLib::Matrix;

Vector3 rotationToEulerDeg(const Matrix<float>& m) {
  const auto degrees = [](float y, float x) {
    return static_cast<float>(std::atan2(y, x) * 57.29577951308232);
  };
  const float cos_b = std::sqrt(std::fma(m(1, 0), m(1, 0), m(0, 0) * m(0, 0)));
  return {degrees(m(2, 1), m(2, 2)), degrees(-m(2, 0), cos_b), degrees(m(1, 0), m(0, 0))};
}

Matrix<float> rodriguesToRotation(const Vector3& r) {
  const float squared = matrixLib::Dot(r.data(), 1, r);
  if (!(squared > DBL_EPSILON)) return {3, 3, {1, -r[2], r[1], r[2], 1, -r[0], -r[1], r[0], 1}};

  const float angle = std::sqrt(squared);
  const float x = r[0] * (1 / angle);
  const float y = r[1] * (1 / angle);
  const float z = r[2] * (1 / angle);
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  const float v = 1 - c;
  Matrix<float> m(3, 3);
  m.row(0) << c + x * x * v, x * y * v - z * s, x * z * v + y * s;
  m.row(1) << x * y * v + z * s, c + y * y * v, y * z * v - x * s;
  m.row(2) << x * z * v - y * s, y * z * v + x * s, c + z * z * v;
  return m;
}

Quaternion rotationToQuaternion(const Matrix<float>& m) {
  const float trace = m(1, 1) + (m(0, 0) + m(2, 2));
  if (trace >= 0) {
    const float t = std::sqrt(trace + 1);
    const float s = 0.5F / t;
    return {0.5F * t, (m(2, 1) - m(1, 2)) * s, (m(0, 2) - m(2, 0)) * s, (m(1, 0) - m(0, 1)) * s};
  }
  // Near half a turn w is tiny, so start from the axis's largest component.
  int i = m(1, 1) > m(0, 0) ? 1 : 0;
  if (m(2, 2) > m(i, i)) i = 2;
  const int j = (i + 1) % 3;
  const int k = (j + 1) % 3;
  const float t = std::sqrt(m(i, i) + 1 - m(j, j) - m(k, k));
  const float s = 0.5F / t;
  Quaternion q = {(m(k, j) - m(j, k)) * s};
  q[1 + i] = 0.5F * t;
  q[1 + j] = (m(j, i) + m(i, j)) * s;
  q[1 + k] = (m(k, i) + m(i, k)) * s;
  return q;
}

Vector3 quaternionToRotationVector(const Quaternion& q) {
  const auto [w, x, y, z] = q;
  const float n = std::sqrt(x * x + y * y + z * z);
  const float factor = n <= 0 ? 2 : 2 * (w < 0 ? std::atan2(-n, -w) : std::atan2(n, w)) / n;
  return {factor * x, factor * y, factor * z};
}

}  // namespace zolvic::rectify
