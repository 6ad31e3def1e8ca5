/*
 * Converts rotations between matrix, Euler, axis-angle and quaternion form, without shared state.
 * A matrix becomes a rotation vector in two calls, through the quaternion, and rodriguesToRotation
 * leads back.
 */
#include "preview/rectify/fit/rotation.h"

#include <algorithm>

namespace zolvic::rectify {

using matrixLib::Matrix;

// The first column is (cos c cos b, sin c cos b, -sin b). The root of its upper two squares is
// |cos b|, which keeps b within 90 degrees either way.
void rotationToEulerDeg(const Matrix<float>& m, float* a, float* b, float* c) {
  const auto degrees = [](float y, float x) {
    return static_cast<float>(std::atan2(y, x) * 57.29577951308232);
  };
  *a = degrees(m(2, 1), m(2, 2));
  *b = degrees(-m(2, 0), std::sqrt(std::fma(m(1, 0), m(1, 0), m(0, 0) * m(0, 0))));
  *c = degrees(m(1, 0), m(0, 0));
}

void rodriguesToRotation(const float r[3], Matrix<float>& rotation) {
  float* const m = rotation.data();
  const float squared = matrixLib::Dot(r, 1, {r[0], r[1], r[2]});
  constexpr float kFirstOrderBelow = 2.220446049250313e-16F;  // 2^-52
  // Avoids dividing by a zero angle below; a NaN length also lands here.
  if (!(squared > kFirstOrderBelow)) {
    const float first_order[] = {1, -r[2], r[1], r[2], 1, -r[0], -r[1], r[0], 1};
    std::copy_n(first_order, 9, m);
    return;
  }

  const float angle = std::sqrt(squared);
  const float x = r[0] * (1 / angle);
  const float y = r[1] * (1 / angle);
  const float z = r[2] * (1 / angle);
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  const float v = 1 - c;
  // cos I + (1 - cos) u u^T + sin [u]x; a quarter turn about z gives rows (0, -1, 0), (1, 0, 0),
  // (0, 0, 1).
  const float full[] = {c + x * x * v,     x * y * v - z * s, x * z * v + y * s,
                        x * y * v + z * s, c + y * y * v,     y * z * v - x * s,
                        x * z * v - y * s, y * z * v + x * s, c + z * z * v};
  std::copy_n(full, 9, m);
}

void rotationToQuaternion(const Matrix<float>& rotation, float q[4]) {
  const float* const e = rotation.data();
  const auto m = [e](int r, int c) { return e[3 * r + c]; };
  const float trace = m(1, 1) + (m(0, 0) + m(2, 2));
  // The trace is 4w^2 - 1, so here w is at least 0.5 and t = 2w is a sound divisor.
  if (trace >= 0) {
    const float t = std::sqrt(trace + 1);
    const float s = 0.5F / t;
    q[0] = 0.5F * t;
    q[1] = (m(2, 1) - m(1, 2)) * s;
    q[2] = (m(0, 2) - m(2, 0)) * s;
    q[3] = (m(1, 0) - m(0, 1)) * s;
    return;
  }
  // Near half a turn w is tiny, so start from the axis's largest component.
  int i = m(1, 1) > m(0, 0) ? 1 : 0;
  if (m(2, 2) > m(i, i)) i = 2;
  const int j = (i + 1) % 3;
  const int k = (j + 1) % 3;
  // t is twice the largest component. diag(-1, -1, 1) picks i = 2 and t = 2, giving q = (0, 0, 0,
  // 1). w can come out negative.
  const float t = std::sqrt(m(i, i) + 1 - m(j, j) - m(k, k));
  const float s = 0.5F / t;
  q[0] = (m(k, j) - m(j, k)) * s;
  q[1 + i] = 0.5F * t;
  q[1 + j] = (m(j, i) + m(i, j)) * s;
  q[1 + k] = (m(k, i) + m(i, k)) * s;
}

void quaternionToRotationVector(const float q[4], float r[3]) {
  const float w = q[0], x = q[1], y = q[2], z = q[3];
  const float n = std::sqrt(x * x + y * y + z * z);
  // Negating both arguments for w < 0 picks the shorter turn: 240 degrees about z becomes -120.
  const float factor = n <= 0 ? 2 : 2 * (w < 0 ? std::atan2(-n, -w) : std::atan2(n, w)) / n;
  r[0] = factor * x;
  r[1] = factor * y;
  r[2] = factor * z;
}

}  // namespace zolvic::rectify
