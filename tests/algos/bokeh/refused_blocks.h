// The standard allocator of the bokeh tests, which can refuse blocks of one size.
#pragma once

#include <cstddef>

namespace zolvic {

// While it lives, every block of `size` bytes from operator new is refused with std::bad_alloc.
class RefusedBlock {
 public:
  explicit RefusedBlock(size_t size);
  ~RefusedBlock();
  RefusedBlock(const RefusedBlock&) = delete;
  RefusedBlock& operator=(const RefusedBlock&) = delete;
};

}  // namespace zolvic
