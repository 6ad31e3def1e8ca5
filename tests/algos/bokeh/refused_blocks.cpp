// Replaces the plain forms of operator new and delete for this binary. The aligned forms stay the
// library's.
#include "algos/bokeh/refused_blocks.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<size_t> g_refused_size{0};  // 0: none is refused.
}  // namespace

namespace zolvic {

// The size is one value for the whole process, so guards do not nest: a second one replaces the
// first's size, and the end of either ends the refusal.
RefusedBlock::RefusedBlock(size_t size) { g_refused_size = size; }
RefusedBlock::~RefusedBlock() { g_refused_size = 0; }

}  // namespace zolvic

void* operator new(size_t size) {
  // A request of 0 bytes must get past this test, since a stored 0 means that nothing is refused.
  if (size != 0 && size == g_refused_size.load(std::memory_order_relaxed)) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  // The throwing form does the work, so a refused size comes back here as null.
  try {
    return operator new(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return operator new(size, std::nothrow);
}
// Each form of new above takes its block from malloc, so free is the match for each delete.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
