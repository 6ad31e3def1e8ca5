// The work memory that a DSP library keeps from one call to the next.
#include <gtest/gtest.h>

#include "skeleton.h"

namespace zolvic::dsp {
namespace {

// Operations that run side by side, as the block matching and the blur do, ask for blocks of
// their own sizes in either order: each takes back its own, and none is made again.
TEST(ScratchTest, EachSizeTakesBackItsOwnBlock) {
  constexpr size_t kSmall = 1 << 10, kLarge = 1 << 20;
  uint8_t *small = nullptr, *large = nullptr;
  {
    const Scratch small_block(kSmall);
    const Scratch large_block(kLarge);  // Given back first: the first of the spares.
    small = small_block.data();
    large = large_block.data();
  }
  for (int round = 0; round < 2; ++round) {
    const Scratch small_block(kSmall);
    const Scratch large_block(kLarge);
    EXPECT_EQ(small_block.data(), small);
    EXPECT_EQ(large_block.data(), large);
  }
}

}  // namespace
}  // namespace zolvic::dsp
