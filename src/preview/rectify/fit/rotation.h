// A rotation as a 3 x 3 matrix, as its axis times its angle, as a quaternion and as Euler angles.
#pragma once

#include "preview/rectify/fit/matrix_ops.h"

namespace zolvic::rectify {

using matrixLib::Vector3;

// The angles (a, b, c) of m = Rz(c) Ry(b) Rx(a), in degrees.
void rotationToEulerDeg(const matrixLib::Matrix<float>& m, float* a, float* b, float* c);

// Writes all nine elements of the 3 x 3 `rotation`.
void rodriguesToRotation(const float r[3], matrixLib::Matrix<float>& rotation);
// q is w, x, y, z.
void rotationToQuaternion(const matrixLib::Matrix<float>& m, float q[4]);

// No longer than pi, whatever the quaternion's sign.
void quaternionToRotationVector(const float q[4], float r[3]);

}  // namespace zolvic::rectify
