#include "basic/utils/plane_view.h"

#include <algorithm>
#include <utility>

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace zolvic {
namespace {

#if defined(__AVX2__)
// The first and the last byte after the bytes that the rows cover, in memory order.
std::pair<const uint8_t*, const uint8_t*> Span(PlaneView<const uint8_t> plane) {
  const uint8_t* first = plane.row(0);
  const uint8_t* last = plane.row(plane.height - 1);
  return {std::min(first, last), std::max(first, last) + plane.width};
}

bool Overlap(PlaneView<const uint8_t> a, PlaneView<const uint8_t> b) {
  const auto [a_begin, a_end] = Span(a);
  const auto [b_begin, b_end] = Span(b);
  return a_begin < b_end && b_begin < a_end;
}

// A plane of this many bytes or more is not read again from the caches that its copy would fill:
// it outgrows a core's L2, and the planes of a frame come from and go to memory that the caches
// do not hold. Writing around them spares the reads of the lines that would be stored into.
constexpr int64_t kStreamFrom = 512 * 1024;
constexpr int kLine = 64;

// Whole lines go around the caches; the part lines at the ends of a row, which the neighbouring
// bytes may share, are stored as usual.
void StreamRow(const uint8_t* src, uint8_t* dst, int bytes) {
  const int head =
      std::min(bytes, static_cast<int>(-reinterpret_cast<uintptr_t>(dst) & (kLine - 1)));
  std::memcpy(dst, src, head);
  int x = head;
  for (; x + kLine <= bytes; x += kLine) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x + 32));
    _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + x), low);
    _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + x + 32), high);
  }
  std::memcpy(dst + x, src + x, bytes - x);
}

bool Streams(PlaneView<const uint8_t> src, PlaneView<uint8_t> dst) {
  return int64_t{dst.width} * dst.height >= kStreamFrom && dst.width >= 4 * kLine &&
         !Overlap(src, dst);
}

// A smaller plane is copied through the caches, for the thread that reads it next. Its destination
// was mostly last read on another core, so that each line stored waits to be taken over from there
// or from memory; asked for, to be written, this many rows ahead, the lines come while the rows
// before them are copied. Beyond the first cache's size.
constexpr int kRowsAhead = 6;
constexpr int64_t kAskAheadFrom = 32 * 1024;

void CopyRowsAskingAhead(PlaneView<const uint8_t> src, PlaneView<uint8_t> dst) {
  for (int y = 0; y < dst.height; ++y) {
    if (y + kRowsAhead < dst.height) {
      uint8_t* const ahead = dst.row(y + kRowsAhead);
      for (int x = 0; x < dst.width; x += kLine) __builtin_prefetch(ahead + x, 1, 3);
    }
    std::memcpy(dst.row(y), src.row(y), dst.width);
  }
}
#endif

}  // namespace

void CopyPlaneBytes(PlaneView<const uint8_t> src, PlaneView<uint8_t> dst) {
  if (dst.height < 1 || dst.width < 1) return;
#if defined(__AVX2__)
  if (Streams(src, dst)) {
    for (int y = 0; y < dst.height; ++y) StreamRow(src.row(y), dst.row(y), dst.width);
    _mm_sfence();
    return;
  }
  if (int64_t{dst.width} * dst.height >= kAskAheadFrom && !Overlap(src, dst)) {
    return CopyRowsAskingAhead(src, dst);
  }
#endif
  for (int y = 0; y < dst.height; ++y) std::memmove(dst.row(y), src.row(y), dst.width);
}

}  // namespace zolvic
