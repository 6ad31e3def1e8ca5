#include <cstring>
#include <vector>

#include "basic/utils/memory.h"
#include "bench.h"

namespace zolvic {
namespace {

// ION blocks as the blur stage makes its temporaries on every job: three of the length that it
// asks most often at 1440x1080 got, filled and freed, so that each takes a freed buffer's pages
// again, zeroed.
const BenchRows kRows([] {
  AddRow("memory/ion_blocks_3x1636864", [] {
    constexpr size_t kBytes = 1636864;
    std::vector<void*> blocks;
    for (int block = 0; block < 3; ++block) {
      void* bytes = ZolvicAllocateIon(kBytes);
      if (!bytes) return -1;
      std::memset(bytes, block + 1, kBytes);
      blocks.push_back(bytes);
    }
    for (void* block : blocks) ZolvicFree(block);
    return 0;
  });
});

}  // namespace
}  // namespace zolvic
