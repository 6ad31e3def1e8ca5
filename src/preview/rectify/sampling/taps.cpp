#include "preview/rectify/sampling/taps.h"

#include <algorithm>

#include "basic/utils/neon.h"

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace zolvic::rectify {
namespace {

#if !defined(__AVX2__)
bool GatherGroup(const GrayView& src, const int16_t* xy, uint16_t* upper, uint16_t* lower) {
  uint16x8_t upper_taps;
  uint16x8_t lower_taps;
  if (!PickGroup(src, xy, upper_taps, lower_taps)) return false;
  vst1q_u16(upper, upper_taps);
  vst1q_u16(lower, lower_taps);
  return true;
}
#endif

#if defined(__AVX2__)
// The constants of GatherGroups, which a caller's loop makes once.
struct GroupConstants {
  // Each half's x in its low 8 bytes and y in its high ones.
  __m256i split = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15, 0, 1, 4, 5,
                                   8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
  __m256i last_dx = _mm256_set1_epi16(kWindowWidth - 2);  // The last x within the window,
  __m256i last_dy = _mm256_set1_epi16(1);                 // and the last y.
  __m256i right = _mm256_set1_epi16(0x100);               // Adds 1 to each pair's second byte.

  // Hidden from the compiler, which would otherwise make them again in every pass.
  void Hold() { asm("" : "+x"(split), "+x"(last_dx), "+x"(last_dy), "+x"(right)); }
};

// A map is smooth, so eight neighbours nearly always read within one window of 16 x 3 pixels, from
// which byte shuffles pick their taps: the groups of positions at `xy` and `next` at once, each in
// a half of the processor's 32-byte registers, whose shuffles keep to their halves. The taps of
// both go to 16 entries from `upper` and `lower`. False when either group reads outside its window.
// Taken in whole by its callers: called, it made the warp a tenth slower.
[[gnu::always_inline]] inline bool GatherGroups(const GrayView& src, const int16_t* xy,
                                                const int16_t* next, uint16_t* upper,
                                                uint16_t* lower, const GroupConstants& constants) {
  const int left = std::min<int>(xy[0], src.width - kWindowWidth);
  const int top = std::min(xy[1], xy[2 * kGroup - 1]);
  const int next_left = std::min<int>(next[0], src.width - kWindowWidth);
  const int next_top = std::min(next[1], next[2 * kGroup - 1]);
  if ((left | top | next_left | next_top) < 0 || std::max(top, next_top) > src.height - 3) {
    return false;
  }

  const auto halves = [](__m128i low, __m128i high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
  };
  // Each half's x and y apart, then each group's x and y together.
  const __m256i split = constants.split;
  const __m256i first = _mm256_permute4x64_epi64(
      _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(xy)), split),
      0b11011000);
  const __m256i second = _mm256_permute4x64_epi64(
      _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(next)), split),
      0b11011000);
  const __m256i dx = _mm256_subs_epi16(_mm256_permute2x128_si256(first, second, 0x20),
                                       halves(_mm_set1_epi16(left), _mm_set1_epi16(next_left)));
  const __m256i dy = _mm256_subs_epi16(_mm256_permute2x128_si256(first, second, 0x31),
                                       halves(_mm_set1_epi16(top), _mm_set1_epi16(next_top)));
  const __m256i beyond = _mm256_or_si256(_mm256_subs_epu16(dx, constants.last_dx),
                                         _mm256_subs_epu16(dy, constants.last_dy));
  if (_mm256_testz_si256(beyond, beyond) == 0) return false;

  const __m256i pairs =
      _mm256_add_epi16(_mm256_or_si256(dx, _mm256_slli_epi16(dx, 8)), constants.right);
  const auto pick = [&](int row) {
    return _mm256_shuffle_epi8(
        halves(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(src.row(top + row) + left)),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(src.row(next_top + row) + next_left))),
        pairs);
  };
  const __m256i at_top = _mm256_cmpeq_epi16(dy, _mm256_setzero_si256());
  const __m256i middle = pick(1);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(upper),
                      _mm256_blendv_epi8(middle, pick(0), at_top));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(lower),
                      _mm256_blendv_epi8(pick(2), middle, at_top));
  return true;
}

// One group: both halves of GatherGroups take it.
bool GatherGroup(const GrayView& src, const int16_t* xy, uint16_t* upper, uint16_t* lower) {
  alignas(32) uint16_t both[2][2 * kGroup];
  if (!GatherGroups(src, xy, xy, both[0], both[1], GroupConstants{})) return false;
  std::copy_n(both[0], kGroup, upper);
  std::copy_n(both[1], kGroup, lower);
  return true;
}
#endif

}  // namespace

void GatherTaps(GrayView src, const int16_t* xy, int count, Taps& taps) {
  const GrayView plane = src;  // A local, which the vector stores cannot alias.
  const auto group = [&](int begin) {
    const int end = std::min(begin + kGroup, count);
    if (end - begin == kGroup &&
        GatherGroup(plane, xy + 2 * begin, taps.upper + begin, taps.lower + begin)) {
      return;
    }
    for (int i = begin; i < end; ++i) {
      taps.upper[i] = PairAt(plane, xy[2 * i], xy[2 * i + 1]);
      taps.lower[i] = PairAt(plane, xy[2 * i], xy[2 * i + 1] + 1);
    }
  };
  int begin = 0;
#if defined(__AVX2__)
  GroupConstants constants;
  constants.Hold();
  // The pairs that miss their windows are kept for a loop of their own, so that this one makes no
  // call and keeps its counters and constants in registers.
  int missed[Taps::kCapacity / (2 * kGroup)];
  int misses = 0;
  for (; begin + 2 * kGroup <= count; begin += 2 * kGroup) {
    const int16_t* const first = xy + 2 * begin;
    missed[misses] = begin;
    misses += GatherGroups(plane, first, first + 2 * kGroup, taps.upper + begin, taps.lower + begin,
                           constants)
                  ? 0
                  : 1;
  }
  for (int i = 0; i < misses; ++i) {
    group(missed[i]);  // Either may still read within its own window.
    group(missed[i] + kGroup);
  }
#endif
  for (; begin < count; begin += kGroup) group(begin);
}

}  // namespace zolvic::rectify
