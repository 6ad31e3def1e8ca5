/*
 * Converts points between a camera's raw image and its rectified one. A PolyLens derives its
 * matrices once from K, D, R and P. Raw points pass through RayOf, which undoes tilt and bending,
 * and then through Pixel with the target's matrix; RawOf runs the other way and needs no
 * iteration.
 */
#include "preview/rectify/polynomial/lens.h"

#include "preview/rectify/sampling/remap.h"

namespace zolvic::rectify {
namespace {

SmallMat Square(const double* values) {
  SmallMat m;
  CopyMat(3, 3, values, &m);
  return m;
}

SmallMat Product(const SmallMat& a, const SmallMat& b) {
  SmallMat product;
  MultMat(a, b, &product);
  return product;
}

SmallMat Inverse(const SmallMat& m) {
  const double unknown[9] = {NAN, NAN, NAN, NAN, NAN, NAN, NAN, NAN, NAN};
  // InverseMat leaves its output alone when it refuses, so the NaNs stay and spread to whatever is
  // projected through this matrix.
  SmallMat inverse = Square(unknown);
  InverseMat(m, &inverse);
  return inverse;
}

// Projects along the optical axis onto a sensor that is turned about x and then about y.
SmallMat Tilt(double about_x, double about_y) {
  const double cx = std::cos(about_x);
  const double sx = std::sin(about_x);
  const double cy = std::cos(about_y);
  const double sy = std::sin(about_y);
  // Rotation and projection multiplied out. The zeros in the third column keep (0, 0) in place,
  // and two zero angles give the identity.
  const double tilt[9] = {cx, 0, 0, -sx * sy, cy, 0, sy, -cy * sx, cy * cx};
  return Square(tilt);
}

}  // namespace

// The initializers build on one another and so rely on the members' declaration order: to_ideal_
// before to_raw_, and each matrix before its inverse. P's fourth column is dropped.
PolyLens::PolyLens(const double* K, const double* D, const double* R, const double* P)
    : to_ideal_(Square(K)),
      to_raw_(Product(to_ideal_, Tilt(D[12], D[13]))),
      from_raw_(Inverse(to_raw_)),
      to_rectified_(
          Product(Square(std::array{P[0], P[1], P[2], P[4], P[5], P[6], P[8], P[9], P[10]}.data()),
                  Square(R))),
      from_rectified_(Inverse(to_rectified_)) {
  std::copy_n(D, d_.size(), d_.begin());
}

Point PolyLens::Undistort(Point raw) const { return Pixel(to_ideal_, RayOf(raw)); }

Point PolyLens::Rectify(Point raw) const { return Pixel(to_rectified_, RayOf(raw)); }

Point PolyLens::RawOf(Point rectified) const {
  const Ray ray = Project(from_rectified_, {rectified.x, rectified.y});
  const auto [radial, shift] = BendAt(ray);
  return Pixel(to_raw_, {radial * ray.x + shift.x, radial * ray.y + shift.y});
}

PolyLens::Ray PolyLens::Project(const SmallMat& h, Ray ray) {
  const auto row = [&](int i) {
    return h.values[i] * ray.x + h.values[i + 1] * ray.y + h.values[i + 2];
  };
  return {row(0) / row(6), row(3) / row(6)};
}

Point PolyLens::Pixel(const SmallMat& h, Ray ray) {
  const Ray pixel = Project(h, ray);
  return {static_cast<float>(pixel.x), static_cast<float>(pixel.y)};
}

PolyLens::Bend PolyLens::BendAt(Ray ray) const {
  // In D, k3 follows p1 and p2. With k1 = 0.1 and the rest 0, the ray (0.5, 0) has r2 = 0.25 and
  // radial 1.025, so it bends to (0.5125, 0).
  const auto [k1, k2, p1, p2, k3, k4, k5, k6, s1, s2, s3, s4] = d_;
  const auto [x, y] = ray;
  const double r2 = x * x + y * y;
  return {(1 + ((k3 * r2 + k2) * r2 + k1) * r2) / (1 + ((k6 * r2 + k5) * r2 + k4) * r2),
          {2 * p1 * x * y + p2 * (r2 + 2 * x * x) + (s1 + s2 * r2) * r2,
           2 * p2 * x * y + p1 * (r2 + 2 * y * y) + (s3 + s4 * r2) * r2}};
}

// The model has no closed inverse; for a real lens this fixed point converges quickly.
PolyLens::Ray PolyLens::RayOf(Point raw) const {
  constexpr int kIterations = 10;
  const Ray bent = Project(from_raw_, {raw.x, raw.y});
  Ray ray = bent;
  // Each pass divides by the bend at the last estimate, without a convergence test. In BendAt's
  // example, 0.5125 goes to 0.4994 and then to 0.5000.
  for (int i = 0; i < kIterations; ++i) {
    const auto [radial, shift] = BendAt(ray);
    ray = {(bent.x - shift.x) / radial, (bent.y - shift.y) / radial};
  }
  return ray;
}

void polyUndistortRectifyMap(const double* K, const double* D, const double* R, const double* P,
                             ZolvicSize size, int mapType, ZolvicImg* mapXY, ZolvicImg* mapFrac) {
  // The fill writes `size`, which must not run past either map.
  if (mapType != kPolyMapPair || !MapPairFits(mapXY, mapFrac, size)) return;
  const PolyLens lens(K, D, R, P);
  // The map needs a source for each rectified pixel, hence RawOf and not Rectify.
  FillMapPair(*mapXY, *mapFrac, [&](float x, float y) { return lens.RawOf({x, y}); });
}

void polyUndistortPoints(const double* K, const double* D, const double* R, const double* P,
                         Points& points) {
  const PolyLens lens(K, D, R, P);
  for (Point& point : points) point = lens.Undistort(point);
}

void polyRectifyPoints(const double* K, const double* D, const double* R, const double* P,
                       Points& points) {
  const PolyLens lens(K, D, R, P);
  for (Point& point : points) point = lens.Rectify(point);
}

}  // namespace zolvic::rectify
