// The points that the detectors deliver, and that the optical flow and the homographies take.
#pragma once

#include <cstdint>
#include <memory>

namespace zolvic {

struct ZolvicKeyPoint {
  float x;
  float y;
  float size;   // Diameter of the neighbourhood that defines the point.
  float angle;  // -1 for none.
  float response;
  int32_t octave;
  int32_t class_id;  // -1 for none.
};

// Detectors append: they write from index `count` on.
struct ZolvicKeyPointArray {
  ZolvicKeyPoint* points;
  uint32_t count;
  uint32_t capacity;
};

ZolvicKeyPointArray* ZolvicAllocateKeyPointArray(uint32_t capacity);

// Returns `array` with storage for `capacity` points, or a new array for null. When that fails the
// array is freed and the result is null.
ZolvicKeyPointArray* ZolvicReallocateKeyPointArray(ZolvicKeyPointArray* array, uint32_t capacity);

void ZolvicDeallocateKeyPointArray(ZolvicKeyPointArray** array);

struct KeyPointArrayDeleter {
  void operator()(ZolvicKeyPointArray* array) const { ZolvicDeallocateKeyPointArray(&array); }
};
using KeyPointArrayPtr = std::unique_ptr<ZolvicKeyPointArray, KeyPointArrayDeleter>;

inline constexpr uint32_t kKeyPointGrowth = 1024;

// The detectors' two ways to make room; after a failure the array is gone and `array` is null.
// The first creates or enlarges it to hold `capacity` points, the second grows it in steps of
// kKeyPointGrowth until `more` fit behind its count.
bool ReserveKeyPoints(ZolvicKeyPointArray*& array, uint32_t capacity);
bool MakeRoomForKeyPoints(ZolvicKeyPointArray*& array, uint32_t more);

}  // namespace zolvic
