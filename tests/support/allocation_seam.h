// Counts the blocks that the memory manager is asked for, and refuses one, in a test binary that is
// linked with --wrap of ZolvicAllocInternal (tests/CMakeLists.txt says which).
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace zolvic {

extern std::atomic<bool> g_counting;
extern std::atomic<int> g_allocations;
extern std::atomic<int> g_refused;  // The number of the allocation to refuse while counting, or 0.

// The bytes of the first kRecordedSizes blocks asked for while counting, in the order asked.
inline constexpr int kRecordedSizes = 64;
extern std::atomic<uint64_t> g_sizes[kRecordedSizes];

// Runs `call` while counting the blocks it asks for, refusing the `refused`-th of them (0: none),
// and returns what it returns; `allocations`, when given, receives the count.
template <typename Call>
auto WhileCounting(Call&& call, int refused = 0, int* allocations = nullptr) {
  g_allocations = 0;
  g_refused = refused;
  g_counting = true;
  auto result = call();
  g_counting = false;
  g_refused = 0;
  if (allocations) *allocations = g_allocations;
  return result;
}

// The bytes of each block that `call` asks for, up to kRecordedSizes of them, in the order asked.
template <typename Call>
std::vector<uint64_t> SizesAskedFor(Call&& call) {
  int allocations = 0;
  WhileCounting(call, 0, &allocations);
  std::vector<uint64_t> sizes;
  for (int i = 0; i < allocations && i < kRecordedSizes; ++i) sizes.push_back(g_sizes[i]);
  return sizes;
}

}  // namespace zolvic
