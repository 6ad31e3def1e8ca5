// A rotation as a 3 x 3 matrix, as its axis times its angle, as a quaternion and as Euler angles.
#pragma once

#include "preview/rectify/fit/matrix_ops.h"

namespace zolvic::rectify {

using matrixLib::Vector3;
using Quaternion = std::array<float, 4>;  // w, x, y, z

// The angles (a, b, c) of m = Rz(c) Ry(b) Rx(a).
Vector3 rotationToEulerDeg(const matrixLib::Matrix<float>& m);

matrixLib::Matrix<float> rodriguesToRotation(const Vector3& r);
Quaternion rotationToQuaternion(const matrixLib::Matrix<float>& m);

// No longer than pi, whatever the quaternion's sign.
Vector3 quaternionToRotationVector(const Quaternion& q);

}  // namespace zolvic::rectify
