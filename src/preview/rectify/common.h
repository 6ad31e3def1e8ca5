// What all of the rectification stage shares.
#pragma once

#include <vector>

#include "basic/mat/core/img.h"
#include "basic/utils/log.h"
#include "zolvic/rectify.h"

namespace zolvic::rectify {

inline constexpr char kTag[] = "DUZ_PreviewCalib";

struct Point {
  float x;
  float y;
};

// The main and the auxiliary list of a match pair up by index.
using Points = std::vector<Point>;

using GrayView = PlaneView<const uint8_t>;

enum Camera : int { kMainCamera, kAuxCamera };

// Disparity lies along the baseline; what lies across it is the error of the alignment.
constexpr bool BaselineAlongX(int orientation) { return orientation == 0 || orientation == 180; }

constexpr float AcrossBaseline(int orientation, Point a, Point b) {
  return BaselineAlongX(orientation) ? a.y - b.y : a.x - b.x;
}

inline bool HasData(const ZolvicImg* img) { return img && img->data[0]; }

// Of an F64 image with tight rows.
inline double* Doubles(const ZolvicImg* matrix) { return PlaneOf<double>(*matrix).data; }

}  // namespace zolvic::rectify
