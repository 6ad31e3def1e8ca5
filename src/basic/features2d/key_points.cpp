/*
 * Creates, resizes and frees arrays of key points, each a record with a separate block for its
 * points. Resizing moves the points to a new block, so pointers into the old one end there, while
 * the record keeps its address.
 */
#include "basic/features2d/key_points.h"

#include <algorithm>
#include <utility>

#include "basic/utils/memory.h"
#include "basic/utils/saturate.h"

namespace zolvic {

namespace {

// The memory manager has no block of no bytes, and an empty array is still an array.
ZolvicKeyPoint* AllocatePoints(uint32_t capacity) {
  return static_cast<ZolvicKeyPoint*>(
      ZolvicAllocate(sizeof(ZolvicKeyPoint) * std::max(capacity, 1U)));
}

}  // namespace

ZolvicKeyPointArray* ZolvicAllocateKeyPointArray(uint32_t capacity) {
  KeyPointArrayPtr array(NewRecord<ZolvicKeyPointArray>());
  if (!array) return nullptr;
  ZolvicKeyPoint* const points = AllocatePoints(capacity);
  if (!points) return nullptr;
  *array = {points, 0, capacity};
  return array.release();
}

ZolvicKeyPointArray* ZolvicReallocateKeyPointArray(ZolvicKeyPointArray* array, uint32_t capacity) {
  if (!array) return ZolvicAllocateKeyPointArray(capacity);
  KeyPointArrayPtr owner(array);
  ZolvicKeyPoint* const points = AllocatePoints(capacity);
  if (!points) return nullptr;

  const Block<ZolvicKeyPoint[]> old(owner->points);
  // Copies up to the capacity, not the count. Shrinking an array of 5 points to a capacity of 3
  // keeps the first 3.
  if (old) std::copy_n(old.get(), std::min(owner->capacity, capacity), points);
  *owner = {points, std::min(owner->count, capacity), capacity};
  return owner.release();
}

void ZolvicDeallocateKeyPointArray(ZolvicKeyPointArray** array) {
  // A null `array` is the caller's fault; it is refused only so as not to crash.
  if (!array || !*array) return;
  // Each pointer is cleared before its block goes, so a second call finds null and does nothing.
  ZolvicKeyPoint* const points = std::exchange(**array, {}).points;
  if (points) ZolvicFree(points);
  DeleteRecord(std::exchange(*array, nullptr));
}

bool ReserveKeyPoints(ZolvicKeyPointArray*& array, uint32_t capacity) {
  if (!array || array->capacity < capacity) array = ZolvicReallocateKeyPointArray(array, capacity);
  return array != nullptr;
}

// `array` must not be null here. With 1000 of 1024 points used and 30 more wanted, 24 fit, and the
// missing 6 round up to a growth of 1024.
bool MakeRoomForKeyPoints(ZolvicKeyPointArray*& array, uint32_t more) {
  const uint32_t room = array->capacity - array->count;
  if (more <= room) return true;
  return ReserveKeyPoints(array, array->capacity + AlignUp(more - room, kKeyPointGrowth));
}

}  // namespace zolvic
