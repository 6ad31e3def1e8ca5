// Counts the blocks that the memory manager is asked for, and refuses one, in a test binary that is
// linked with --wrap of ZolvicAllocInternal (tests/CMakeLists.txt says which).
#pragma once

#include <atomic>

namespace zolvic {

extern std::atomic<bool> g_counting;
extern std::atomic<int> g_allocations;
extern std::atomic<int> g_refused;  // The number of the allocation to refuse while counting, or 0.

}  // namespace zolvic
