/*
 * Puts a counting and refusing layer over the memory manager's allocation. The linker's --wrap
 * sends calls of the plain name to the __wrap_ function, and the __real_ name reaches the wrapped
 * one, which gets the arguments unchanged.
 */
#include "support/allocation_seam.h"

#include <cstdint>

#include "basic/utils/status.h"

namespace zolvic {

std::atomic<bool> g_counting{false};
std::atomic<int> g_allocations{0};
std::atomic<int> g_refused{0};
std::atomic<uint64_t> g_sizes[kRecordedSizes];

}  // namespace zolvic

extern "C" void* __real__ZN6zolvic19ZolvicAllocInternalEPKNS_8CallSiteEmim(
    const zolvic::CallSite* site, uint64_t kind, int align, uint64_t size);
extern "C" void* __wrap__ZN6zolvic19ZolvicAllocInternalEPKNS_8CallSiteEmim(
    const zolvic::CallSite* site, uint64_t kind, int align, uint64_t size) {
  using zolvic::g_allocations, zolvic::g_counting, zolvic::g_refused, zolvic::g_sizes;
  if (g_counting.load(std::memory_order_relaxed)) {
    // fetch_add gives the count before the addition, so the third request has nth 3 and fills
    // g_sizes[2]. As nth starts at 1, a g_refused of 0 refuses nothing.
    const int nth = g_allocations.fetch_add(1) + 1;
    if (nth <= zolvic::kRecordedSizes) g_sizes[nth - 1] = size;
    if (nth == g_refused) return nullptr;
  }
  return __real__ZN6zolvic19ZolvicAllocInternalEPKNS_8CallSiteEmim(site, kind, align, size);
}
