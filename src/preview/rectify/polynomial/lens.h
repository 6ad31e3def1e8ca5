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

// The one map type of the map builder: whole source positions in S16 pairs, beside their 32nds in
// a U16 map (remap.h).
inline constexpr int kPolyMapPair = ZOLVIC_MAT_S16;

// The map pair of `size` that makes the rectified image of the raw one, for K, D, R and P as the
// lens takes them. Maps of another type, or that do not fit `size`, are left as they are.
void polyUndistortRectifyMap(const double* K, const double* D, const double* R, const double* P,
                             ZolvicSize size, int mapType, ZolvicImg* mapXY, ZolvicImg* mapFrac);

// Each raw point where an ideal lens of K would show it; R and P do not move it.
void polyUndistortPoints(const double* K, const double* D, const double* R, const double* P,
                         Points& points);
// Each raw point where the rectified image shows it.
void polyRectifyPoints(const double* K, const double* D, const double* R, const double* P,
                       Points& points);

}  // namespace zolvic::rectify
