#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

#include "basic/utils/plane_view.h"

namespace zolvic {
namespace {

constexpr uint8_t kUntouched = 0xA5;

std::vector<uint8_t> Counting(size_t bytes) {
  std::vector<uint8_t> values(bytes);
  for (size_t i = 0; i < bytes; ++i) values[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return values;
}

// Row bytes, rows, pitches and where the destination starts past an aligned block. The large ones
// take the copy that bypasses the caches, with rows that start and end inside cache lines.
struct Shape {
  int row_bytes, rows, src_pitch, dst_pitch, dst_offset;
};

TEST(CopyPlaneTest, EachRowArrivesWholeAndNothingAroundItChanges) {
  const Shape shapes[] = {
      {1440, 1080, 1440, 1536, 0},  // A host's frame into an engine's image.
      {1440, 540, 1536, 1440, 0},   // An engine's chroma out to a host.
      {1441, 400, 1500, 1503, 7},  {4096, 130, 4096, 4096, 63},
      {257, 2100, 300, 257, 1},    {5, 3, 8, 9, 1},
      {200, 4000, 200, 256, 32},   {0, 4, 8, 8, 0},
  };
  for (const Shape& s : shapes) {
    SCOPED_TRACE(testing::Message() << s.row_bytes << " bytes x " << s.rows << " rows, pitches "
                                    << s.src_pitch << " and " << s.dst_pitch);
    const std::vector<uint8_t> src = Counting(size_t{1} * s.src_pitch * s.rows);
    std::vector<uint8_t> dst(size_t{1} * s.dst_pitch * s.rows + 64 + 128, kUntouched);
    uint8_t* const start =
        dst.data() + (-reinterpret_cast<uintptr_t>(dst.data()) & 63) + 64 + s.dst_offset;
    CopyPlane(PlaneView<const uint8_t>{src.data(), s.row_bytes, s.rows, 1, s.src_pitch},
              PlaneView<uint8_t>{start, s.row_bytes, s.rows, 1, s.dst_pitch});

    for (size_t i = 0; i < dst.size(); ++i) {
      const ptrdiff_t at = dst.data() + i - start;
      const bool in_row =
          at >= 0 && at < ptrdiff_t{s.dst_pitch} * s.rows && at % s.dst_pitch < s.row_bytes;
      const uint8_t expected =
          in_row ? src[at / s.dst_pitch * s.src_pitch + at % s.dst_pitch] : kUntouched;
      if (dst[i] != expected) FAIL() << "byte " << at << " from the start";
    }
  }
}

// Planes of one buffer copy as memmove does row by row, whether they share bytes (either way
// round) or not, and whichever way the source's rows run.
TEST(CopyPlaneTest, PlanesOfOneBufferCopyAsMemmoveRowByRow) {
  constexpr int kRowBytes = 1440, kRows = 600, kPitch = 1536;
  const ptrdiff_t shifts[] = {-kPitch - 5, -3, 3, 2 * kPitch + 9, (kRows + 1) * kPitch + 1};
  for (const bool flipped : {false, true}) {
    for (const ptrdiff_t shift : shifts) {
      SCOPED_TRACE(testing::Message() << "shift " << shift << (flipped ? ", flipped" : ""));
      std::vector<uint8_t> bytes = Counting(size_t{kPitch} * (2 * kRows + 6));
      std::vector<uint8_t> expected = bytes;
      const size_t base = 3 * kPitch;
      const auto views = [&](std::vector<uint8_t>& buffer) {
        const PlaneView<uint8_t> src{buffer.data() + base, kRowBytes, kRows, 1, kPitch};
        const PlaneView<uint8_t> dst{buffer.data() + base + shift, kRowBytes, kRows, 1, kPitch};
        return std::make_pair(flipped ? src.flipped() : src, dst);
      };
      const auto [src, dst] = views(bytes);
      CopyPlane(PlaneView<const uint8_t>(src), dst);
      const auto [reference_src, reference_dst] = views(expected);
      for (int y = 0; y < kRows; ++y) {
        std::memmove(reference_dst.row(y), reference_src.row(y), kRowBytes);
      }
      EXPECT_EQ(bytes, expected);
    }
  }
}

}  // namespace
}  // namespace zolvic
