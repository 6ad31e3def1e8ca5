// One camera under the polynomial lens model, between its raw image and its rectified one.
#pragma once

#include <array>

#include "preview/rectify/common.h"
#include "preview/rectify/polynomial/small_mat.h"

namespace zolvic::rectify {

class PolyLens {
 public:
  // K and R are 3 x 3 and P is 3 x 4. D is k1, k2, p1, p2, k3 to k6, s1 to s4, and two tilts.
  // A singular matrix makes every result NaN.
  PolyLens(const double* K, const double* D, const double* R, const double* P);

  // Where the raw image would show a point if the lens were ideal.
  Point Undistort(Point raw) const;
  Point Rectify(Point raw) const;
  Point RawOf(Point rectified) const;

 private:
  struct Ray {
    double x;
    double y;
  };
  // The lens takes a ray to radial * ray + shift.
  struct Bend {
    double radial;
    Ray shift;
  };

  static Ray Project(const SmallMat& h, Ray ray);
  static Point Pixel(const SmallMat& h, Ray ray);
  Bend BendAt(Ray ray) const;
  Ray RayOf(Point raw) const;

  std::array<double, 12> d_;
  SmallMat to_ideal_;
  SmallMat to_raw_, from_raw_;  // With the sensor's tilt.
  SmallMat to_rectified_, from_rectified_;
};

// The map pair that makes the rectified image of the raw one.
void polyUndistortRectifyMap(const PolyLens& lens, ZolvicImg* mapXY, ZolvicImg* mapFrac);

void polyUndistortPoints(const PolyLens& lens, Points& points);
void polyRectifyPoints(const PolyLens& lens, Points& points);

}  // namespace zolvic::rectify
