// The memory manager: it hands out zeroed heap, ION and SVM blocks, and knows every live one.
// It starts with the first allocation. Any thread may call it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#include "basic/utils/status.h"

namespace zolvic {

using ZolvicAllocSite = CallSite;

// The memory type in the low half, the ION flags in the high half.
using ZolvicAllocKind = uint64_t;

constexpr ZolvicAllocKind AllocKind(uint32_t type) {
  constexpr uint64_t kIonFlagCached = 1;
  return kIonFlagCached << 32 | type;
}

// `align` below 1 selects 32 for the heap and 4096 for ION.
void* ZolvicAllocInternal(const ZolvicAllocSite* site, ZolvicAllocKind kind, int align,
                          uint64_t size);

// Ignores a pointer that is not the start of a live block.
void ZolvicFreeInternal(const ZolvicAllocSite* site, void* ptr);

inline void* ZolvicAllocate(uint64_t size, CallSite site = {}) {
  return ZolvicAllocInternal(&site, AllocKind(ZOLVIC_MEM_INVALID), 0, size);
}
inline void* ZolvicAllocateHeap(uint64_t size, CallSite site = {}) {
  return ZolvicAllocInternal(&site, AllocKind(ZOLVIC_MEM_HEAP), 0, size);
}
inline void* ZolvicAllocateIon(uint64_t size, CallSite site = {}) {
  return ZolvicAllocInternal(&site, AllocKind(ZOLVIC_MEM_ION), 0, size);
}
inline void ZolvicFree(void* ptr, CallSite site = {}) { ZolvicFreeInternal(&site, ptr); }

struct BlockDeleter {
  void operator()(void* block) const { ZolvicFree(block); }
};

// Owns a block that holds one T, or an array for Block<T[]>. No destructor is run.
template <typename T>
using Block = std::unique_ptr<T, BlockDeleter>;

// `count` zeroed elements, or null. The way to get scratch: an ION block costs far more.
template <typename T>
Block<T[]> AllocateArray(size_t count, CallSite site = {}) {
  static_assert(std::is_trivially_copyable_v<T> && alignof(T) <= 32);
  if (count > PTRDIFF_MAX / sizeof(T)) return nullptr;
  return Block<T[]>(static_cast<T*>(ZolvicAllocateHeap(count * sizeof(T), site)));
}

// A value-initialised record on the manager's heap, or null. DeleteRecord destroys and frees it.
template <typename T>
T* NewRecord(CallSite site = {}) {
  static_assert(alignof(T) <= 32);
  void* block = ZolvicAllocateHeap(sizeof(T), site);
  return block ? new (block) T() : nullptr;
}

template <typename T>
void DeleteRecord(T* record) {
  if (record) record->~T();
  ZolvicFree(record);
}

struct RecordDeleter {
  template <typename T>
  void operator()(T* record) const {
    DeleteRecord(record);
  }
};
template <typename T>
using RecordPtr = std::unique_ptr<T, RecordDeleter>;

// Of the block that starts at `ptr`.
int ZolvicGetMemInfo(const void* ptr, ZolvicMemInfo* info);

struct BlockSpan {
  uint8_t* begin = nullptr;
  uint64_t size = 0;
};

// The ION or SVM block that holds `address`; empty when the manager has none.
BlockSpan UtilsFindSharedBlock(const void* address);

// The peak and the current total of the blocks' sizes.
int ZolvicGetMemSysInfo(uint64_t out[2]);

// Inline, so that a short row costs no call beyond the C library's copy. The two spans may
// overlap.
inline int ZolvicRawCopy(void* dst, const void* src, int bytes) {
  if (!dst || !src) return FailNull();
  if (bytes < 0) return Fail(ZOLVIC_ERR_BAD_ARG, "bad param");
  std::memmove(dst, src, static_cast<size_t>(bytes));
  return ZOLVIC_OK;
}

const char* MemTypeName(uint32_t type);

int UtilsMemInit();
// Reports what is still allocated as a leak, and frees it.
int UtilsMemUnit();
// How many blocks the stops have found live and freed as leaks, since the process began.
uint64_t UtilsLeakedBlockCount();
int UtilsPrintMemInfo();

// Shared virtual memory comes from the OpenCL engine, which lies above this layer and registers
// itself while it runs.
enum ZolvicClMemStatus : uint32_t { ZOLVIC_CL_MEM_INVALID, ZOLVIC_CL_MEM_UNMAP, ZOLVIC_CL_MEM_MAP };

struct SvmAllocator {
  int (*allocate)(uint64_t size, void** address);  // Leaves the block mapped for the host.
  void (*release)(void* address, bool mapped);
};

void UtilsSetSvmAllocator(const SvmAllocator* allocator);
uint32_t UtilsGetClMemStatus(const void* ptr);
int UtilsSetClMemStatus(const void* ptr, uint32_t status);

}  // namespace zolvic
